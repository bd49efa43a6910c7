// The jobs of the view generator: each answers one request by filling its result sets on the
// worker's own connections, under turns of the catalogue and views synchronisers, and calling Done.
#pragma once

#include "foundation/job.h"
#include "service/generators/viewgeneratorjobdata.h"
#include "service/generators/viewgeneratorrequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(EViewGeneratorJobException, Exception);

class TViewGeneratorPool;

// The statements that read a view table's three sets: the fonts' properties, their state and user
// data, and the tag counts.
std::string StaticSQL(const std::string& aTable);
// aRowFilter (" WHERE ..." over the view table as T1) reads those rows only; the rows come in
// the order of the view table's row ids.
std::string DynamicSQL(const std::string& aTable, const std::string& aRowFilter = "");
// aRowFilter (" AND ..." over the view table as T2) counts the tags of those rows only.
std::string TagSQL(const std::string& aTable, const std::string& aRowFilter = "");
// Whether a view's reply read from aQuery may answer later opens while the catalogue file stays
// as it was: false for a statement that reads the clock or chance, or a table outside the catalogue.
bool ReplyCanBeKept(const std::string& aQuery);

class TViewGeneratorJob : public foundation::TPoolJob {
public:
    // Holds a reference on the request for the job's life.
    TViewGeneratorJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest);
    ~TViewGeneratorJob() override;
    FOUNDATION_CLASS(TViewGeneratorJob, EViewGeneratorJobException, "ViewGeneratorJob");

    void BeforeExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;
    TViewGeneratorRequest* Request() const { return fRequest; }

    // Fills the request's three sets for the view called aName; false when there is no such view.
    bool OpenNamedView(const std::string& aName, bool aForceRebuild);
    // Builds the result table of a view from its query; returns the table's name.
    std::string RebuildTable(int aViewId, const std::string& aQuery);
    static std::string ViewTableName(int aViewId);
    // The table of the view's previous statement, kept beside its own.
    static std::string BesideTableName(int aViewId);

    // A view of at least kPartRows rows is read in stretches of its table side by side, on up to
    // PartReaders() connections of the worker's own.
    static constexpr int64_t kPartRows = 5000;
    static constexpr unsigned kMostPartReaders = 8;
    static constexpr unsigned kStretchesPerReader = 2;
    // The fonts' tags a read in stretches needs are read in this many ranges side by side.
    static constexpr unsigned kTagRanges = 4;
    static unsigned PartReaders();
    // A view of at least kStreamFromRows rows goes to a client that takes parts while it is read,
    // in stretches of kStreamStretches times the stretch size: the service never holds its whole
    // reply. Smaller replies are sent whole, and may be kept for later opens.
    static constexpr int64_t kStreamFromRows = 150000;
    static constexpr int64_t kStreamStretches = 4;
    // Replaceable least row count of a reply sent in parts (0: kStreamFromRows), for tests.
    static void SetStreamFromRows(int64_t aRows);
    // Replaceable stretch size (0: kPartRows), and a call after each statement of a read in
    // stretches, so tests can read small views in stretches and commit in the middle of a read.
    static void SetPartRows(int64_t aRows);
    static void SetPartReadHook(std::function<void()> aHook);

protected:
    virtual void Process() = 0;
    // The list of views of one section into the static set; false for an unknown section.
    bool FillViewList(int aSection);
    void Run(TDBConnection& aConn, const std::string& aSQL, TDBResultSet& aResult);
    void Run(TDBConnection& aConn, const std::string& aSQL);
    // Runs aSQL into aSet, or into aGrid (emptying aSet) when the request wants grids.
    void Fill(TDBConnection& aConn, const std::string& aSQL, std::unique_ptr<TDBResultSet>& aSet,
              TViewGrid& aGrid);
    // The three grids of a large view table in the views database: the static and dynamic ones read
    // in stretches side by side, the tag counts beside them; false (nothing filled) when the view
    // is small or the request wants sets.
    bool FillInParts(const std::string& aTable);
    // Reads the three sets from view table aTable and keeps the reply when the catalogue stayed at
    // aBefore. With aCheck, only when the table is one built from aQuery as view aViewId's and
    // still holds the rows aQuery gives: false (nothing read) otherwise.
    // aBeside: the table is the one kept beside view aViewId's.
    bool ReadViewTable(const std::string& aTable, const std::string& aName, const std::string& aQuery,
                       bool aStamped, uint64_t aBefore, bool aCheck, int aViewId = 0, bool aBeside = false);

    TViewGeneratorRequest* fRequest;
    TViewGeneratorJobData* fJobData = nullptr;
    TViewGeneratorPool& fPool;
    // Read by the service itself, not asked for by a client.
    bool fInBackground = false;
    // Set while a table's reads may be stopped: its rows proved to differ.
    std::atomic<bool>* fStopReads = nullptr;

    // A saved view's new definition not yet written: the table's rebuild writes it in its own
    // transaction, else it is written while the reply goes out.
    struct TPendingSave {
        int64_t Id = 0;
        std::string DisplayName, Source, Query;
        bool Pending = false;
    };
    TPendingSave fSave;
    // Writes fSave when pending, in the caller's transaction and views turn; false when it failed.
    bool WritePendingSave();
    // The table kept beside view Id's, read as the view's: it becomes the view's own.
    struct TPendingSwap {
        int Id = 0;
        bool Pending = false;
    };
    TPendingSwap fSwap;
    // Makes the pending swap and writes the pending save, in one transaction, in the caller's
    // views turn; false when the save failed.
    bool WritePending();
    // Hands the reply on, then writes what is pending, under the views' turn taken before.
    void DoneThenWritePending();
};

class TViewGeneratorActiveViewJob : public TViewGeneratorJob {
public:
    using TViewGeneratorJob::TViewGeneratorJob;
    FOUNDATION_CLASS(TViewGeneratorActiveViewJob);

protected:
    void Process() override;
};

class TViewGeneratorCompileJob : public TViewGeneratorJob {
public:
    TViewGeneratorCompileJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aSource)
        : TViewGeneratorJob(aPool, aRequest), fSource(std::move(aSource)) {}
    FOUNDATION_CLASS(TViewGeneratorCompileJob);
    // The view's internal name, new or that of the user view with that display name. A new view
    // is written at once; a changed one is left in fSave for the open to write.
    std::string SaveView(const std::string& aDisplayName, const std::string& aSource,
                         const std::string& aQuery);

    // Replaceable source of the four random hex digits of new view names (tests).
    static void SetNameRandom(std::function<uint32_t()> aRandom);

protected:
    void Process() override;

private:
    std::string fSource;
};

class TViewGeneratorGroupViewJob : public TViewGeneratorJob {
public:
    TViewGeneratorGroupViewJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, uint32_t aGroupId,
                               bool aRecursive)
        : TViewGeneratorJob(aPool, aRequest), fGroupId(aGroupId), fRecursive(aRecursive) {}
    FOUNDATION_CLASS(TViewGeneratorGroupViewJob);

protected:
    void Process() override;

private:
    uint32_t fGroupId;
    bool fRecursive;
};

class TViewGeneratorNamedViewJob : public TViewGeneratorJob {
public:
    TViewGeneratorNamedViewJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aName)
        : TViewGeneratorJob(aPool, aRequest), fName(std::move(aName)) {}
    FOUNDATION_CLASS(TViewGeneratorNamedViewJob);

protected:
    void Process() override;

private:
    std::string fName;
};

class TViewGeneratorViewListJob : public TViewGeneratorJob {
public:
    TViewGeneratorViewListJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, int aSection)
        : TViewGeneratorJob(aPool, aRequest), fSection(aSection) {}
    FOUNDATION_CLASS(TViewGeneratorViewListJob);

protected:
    void Process() override;
    int fSection;
};

class TViewGeneratorDeleteJob : public TViewGeneratorViewListJob {
public:
    TViewGeneratorDeleteJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aName);
    FOUNDATION_CLASS(TViewGeneratorDeleteJob);

protected:
    void Process() override;

private:
    std::string fName;
};

class TViewGeneratorRenameJob : public TViewGeneratorViewListJob {
public:
    TViewGeneratorRenameJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aOldName,
                            std::string aNewName);
    FOUNDATION_CLASS(TViewGeneratorRenameJob);

protected:
    void Process() override;

private:
    // Another saved view than aViewId already has the new name (as the views panel compares names).
    bool UserViewNameTaken(int32_t aViewId);
    std::string fOldName, fNewName;
};

class TViewGeneratorViewSourceJob : public TViewGeneratorJob {
public:
    TViewGeneratorViewSourceJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aName)
        : TViewGeneratorJob(aPool, aRequest), fName(std::move(aName)) {}
    FOUNDATION_CLASS(TViewGeneratorViewSourceJob);

protected:
    void Process() override;

private:
    std::string fName;
};

class TViewGeneratorResErrorJob : public TViewGeneratorJob {
public:
    using TViewGeneratorJob::TViewGeneratorJob;
    FOUNDATION_CLASS(TViewGeneratorResErrorJob);

protected:
    void Process() override;
};

} // namespace service
