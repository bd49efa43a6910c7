// The pre-indexer: decides with one indexed query per file whether the catalogue already holds a
// found file unchanged. Known files are only touched; new and changed ones go on to the grabber.
#pragma once

#include "foundation/job.h"
#include "foundation/threadpool.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontfiles/indexdata.h"
#include "service/host/modules.h"
#include "service/indexing/preindexerstatus.h"

#include <memory>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EFontPreIndexerException, ECorvaneModuleException);
// The pool, its jobs and their job data name this type in FOUNDATION_CLASS. It is based on
// Exception, not on ECorvaneModuleException, so a handler for module exceptions does not cover it.
FOUNDATION_EXCEPTION(EFontPreIndexerPoolException, Exception);

class TResourceGrabber;

// A new job starts out as jrNotIndexed, so that value alone does not prove a lookup was made;
// Failed() is a separate flag to read beside it.
enum class TFontPreIndexerJobResult { jrNotIndexed, jrAlreadyIndexed, jrChangedIndexed, jrFolderFinished };

// A touch to write when the pool's run ends: a folder row, a file row, or a damaged-file row.
class TCommitItem {
public:
    TCommitItem(uint32_t aResId, uint32_t aTouched) : fResId(aResId), fTouched(aTouched) {}
    // Virtual because the pool's commit list owns every kind of item through pointers to this
    // base. No field names the kind, so only the dynamic type tells a folder from a file.
    virtual ~TCommitItem() = default;
    uint32_t ResId() const { return fResId; }
    uint32_t Touched() const { return fTouched; }

private:
    uint32_t fResId;
    uint32_t fTouched;
};

// A folder whose walk finished.
class TFolderCommitItem : public TCommitItem {
public:
    TFolderCommitItem(uint32_t aResId, uint32_t aTouched, bool aRecursive)
        : TCommitItem(aResId, aTouched), fRecursive(aRecursive) {}
    bool Recursive() const { return fRecursive; }

private:
    bool fRecursive;
};

// The damaged-file item derives from this class, so a cast to TFileCommitItem matches both kinds;
// code that tells them apart has to test for TErrorFileCommitItem first.
class TFileCommitItem : public TCommitItem {
public:
    using TCommitItem::TCommitItem;
};

// A file known only by its damaged-file row: the touch goes to that table.
class TErrorFileCommitItem : public TFileCommitItem {
public:
    using TFileCommitItem::TFileCommitItem;
};

// A database connection with its query and result set. The pool owns these objects and hands them
// out by index, while a job merely borrows one through a plain pointer.
class TFontPreIndexerJobData : public foundation::TObjectEx {
public:
    explicit TFontPreIndexerJobData(uint32_t aIndex);
    ~TFontPreIndexerJobData() override;
    FOUNDATION_CLASS(TFontPreIndexerJobData, EFontPreIndexerPoolException);
    TDBConnection& DBConn() { return *fDBConn; }
    TDBQuery& Query() { return *fQuery; }
    TDBResultSet& Result() { return *fResult; }

private:
    // Declared before the result set, so that member destruction releases the result set first and
    // the connection last.
    std::unique_ptr<TSQLite3Connection> fDBConn;
    // Null until set; Query() dereferences it unchecked.
    TDBQuery* fQuery = nullptr;
    std::unique_ptr<TDBResultSet> fResult;
};

class TFontPreIndexerPool;

class TFontPreIndexerJob : public foundation::TPoolJob {
public:
    // Takes over the index data but not the pool, which has to outlive the job.
    TFontPreIndexerJob(TFontPreIndexerPool* aPool, std::unique_ptr<TFontIndexData> aIndexData)
        : fIndexData(std::move(aIndexData)), fPool(aPool) {}
    FOUNDATION_CLASS(TFontPreIndexerJob, EFontPreIndexerPoolException);
    void BeforeExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;

    TFontIndexData* IndexData() const { return fIndexData.get(); }
    // Leaves the job without its data: IndexData() returns null afterwards, while Result() and
    // Failed() still answer.
    std::unique_ptr<TFontIndexData> TakeIndexData() { return std::move(fIndexData); }
    TFontPreIndexerJobResult Result() const { return fResult; }
    bool Failed() const { return fFailed; }

private:
    friend class TFontPreIndexerPool;
    std::unique_ptr<TFontIndexData> fIndexData;
    TFontPreIndexerJobData* fJobData = nullptr;
    TFontPreIndexerPool* fPool;
    TFontPreIndexerJobResult fResult = TFontPreIndexerJobResult::jrNotIndexed;
    // Per resource: whether the matching row is a damaged-file row.
    std::vector<bool> fErrorRows;
    bool fFailed = false;
};

class TFontPreIndexerPool : public foundation::TThreadPool {
public:
    explicit TFontPreIndexerPool(TMREWSynchronizer* aSync);
    FOUNDATION_CLASS(TFontPreIndexerPool, EFontPreIndexerPoolException, "Modules.FontPreIndexer");
    void BeforeDestruction() override;

    void SetServiceObjects(TFontPreIndexerStatus* aStatus, TResourceGrabber* aResGrabber);
    void SetAutoStart(bool aValue) { fAutoStart = aValue; }
    // The index is not range-checked. The reference survives growth of the vector, since the
    // entries are held by pointer.
    TFontPreIndexerJobData& JobData(uint32_t aIndex) { return *fJobData[aIndex]; }
    // Touches waiting for the end of a run (tests).
    size_t PendingCommits() const { return fCommitList.size(); }
    // Either sign is enough: a set flag with 0 jobs is busy, and so is a clear flag with 1 job.
    // The two are read one after the other, not as a single snapshot.
    bool Busy() const { return fRunning.load() || JobCount() > 0; }

protected:
    // Receives ownership of the job, so index data that must outlive the call has to be moved out
    // of it.
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void DoPoolActivated() override;
    void PoolStarted() override;
    void PoolFinished() override;
    void PoolStopped() override;

private:
    void HandFilesOver();
    void WriteCommitList();
    void ForgetVanishedErrorFiles(const TFolderCommitItem& aFolder);

    uint32_t fCommitTime = 0;
    TFontIndexDataList fFiles;
    std::vector<std::unique_ptr<TCommitItem>> fCommitList;
    std::vector<std::unique_ptr<TFontPreIndexerJobData>> fJobData;
    std::unique_ptr<TMREWSClient> fMainDBSync;
    bool fReadAccess = false;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    // Neither the status nor the grabber is owned here; both are null until set and must outlive
    // their use by the pool.
    TFontPreIndexerStatus* fStatus = nullptr;
    TResourceGrabber* fResGrabber = nullptr;
    std::atomic<bool> fRunning{false};
};

class TFontPreIndexer : public TCorvaneModule {
public:
    explicit TFontPreIndexer(TCorvaneInstance& aService);
    TFontPreIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync);
    ~TFontPreIndexer() override;
    FOUNDATION_CLASS(TFontPreIndexer, EFontPreIndexerException, "Modules.FontPreIndexer");
    static const char* StaticClassName() { return "TFontPreIndexer"; }

    void Load() override;
    void Load(TCycleManager& aCycleManager, TResourceGrabber* aResGrabber);
    void Start() override;
    void Stop() override;
    void Unload() override;

    // Both overloads take the data by value, so the caller gives it up.
    void AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData);
    void AddFontIndexData(TFontIndexDataList aIndexData);

    TResourceGrabber* ResGrabber() const { return fResGrabber; }
    TFontPreIndexerStatus* Status() const { return fStatus.get(); }
    TFontPreIndexerPool& Pool() { return *fPool; }
    bool Busy() const;

private:
    TResourceGrabber* fResGrabber = nullptr;
    std::unique_ptr<TFontPreIndexerStatus> fStatus;
    // Declared after the status so that it is destroyed first: the pool keeps a plain pointer to a
    // status object, which would dangle if the order were swapped.
    foundation::TThreadExPtr<TFontPreIndexerPool> fPool;
};

} // namespace service
