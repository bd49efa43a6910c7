// The registry fixer: finds problems with the fonts the registry lists as installed (unusable or
// missing files, installed fonts the session has not loaded, collections registered twice, files
// on network shares) and keeps them in registry_fixer_issues for clients to list and repair.
#pragma once

#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace service {

class TChangeNotifier;

FOUNDATION_EXCEPTION(ERegistryFixerException, ECorvaneModuleException);

// The registry value name without its bracketed source prefix.
std::string CleanRegKey(const std::string& aText);

class TRegistryFixerWorker : public foundation::TThreadEx {
public:
    explicit TRegistryFixerWorker(TMREWSynchronizer& aSync);
    ~TRegistryFixerWorker() override;
    FOUNDATION_CLASS(TRegistryFixerWorker, ERegistryFixerException, "Modules.RegistryFixer.Worker");

    void SetServiceModules(TChangeNotifier* aChangeNotifier) { fChangeNotifier = aChangeNotifier; }
    void UpdateNow() { fWaitEvent.Signal(); }
    // Returns once a scan has finished, or at once when none will run (the worker has ended, or
    // the session's fonts were never matched, in which case the wake-up is skipped).
    void UpdateNowAndWaitFor();
    // One scan; false (rolled back, logged) on a database error.
    bool ScanForIssues();

    uint32_t LastIssueId() const { return fLastIssueId.load(); }
    uint32_t IssueCount() const { return fIssueCount.load(); }

    // The waits before the first scan and between scans (tests shorten them).
    static void SetIntervals(uint32_t aFirst, uint32_t aNext) {
        gFirstInterval.store(aFirst);
        gNextInterval.store(aNext);
    }

protected:
    void Execute() override;
    void TerminatedSet() override {
        fWaitEvent.Signal();
        fWaiterEvent.Signal();
    }

private:
    void ScanForFontErrors();
    void ScanForInstalledNotLoaded();
    void ScanForDuplicates();
    void ScanForNetworkFonts();
    void DeleteNonExisting();
    void ReadIssueStats();
    bool IsKnownIssue(int32_t aCollectionId, int32_t aResourceId, const std::string& aRegKey);
    void AddNewIssue(int aIssueType, int32_t aCollectionId, int32_t aResourceId, const std::string& aFontName,
                     const std::string& aRegKey, const std::string& aPath);
    TDBQuery* Prepare(const char* aField, const char* aSQL);

    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fDBSync;
    foundation::TEventObject fWaitEvent{"TRegistryFixer.fWaitEvent", false, true};
    foundation::TEventObject fWaiterEvent{"TRegistryFixer.fWaiterEvent", false, true};
    foundation::TCriticalSection fWaiterLock{"TRegistryFixerWorker.fWaiterLock"};
    int64_t fCheckedStamp = 0;
    TDBQuery *fInsNewIssue = nullptr, *fDelNonExisting = nullptr, *fSelDuplicate = nullptr,
             *fSelDuplicates = nullptr, *fSelFontErrors = nullptr, *fSelNetworkFonts = nullptr,
             *fSelNotLoaded = nullptr, *fUpdKnownIssue = nullptr;
    std::atomic<uint32_t> fLastIssueId{0}, fIssueCount{0};
    TChangeNotifier* fChangeNotifier = nullptr;
    static inline std::atomic<uint32_t> gFirstInterval{60000};
    static inline std::atomic<uint32_t> gNextInterval{300000};
};

class TRegistryFixerModule : public TCorvaneModule {
public:
    explicit TRegistryFixerModule(TCorvaneInstance& aService);
    ~TRegistryFixerModule() override;
    FOUNDATION_CLASS(TRegistryFixerModule, ERegistryFixerException, "Modules.RegistryFixer");
    static const char* StaticClassName() { return "TRegistryFixerModule"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    // The open issues; the caller owns the result set.
    std::unique_ptr<TDBResultSet> GetIssueList();
    void UpdateNow() { fWorker->UpdateNow(); }
    void UpdateNowAndWaitFor() { fWorker->UpdateNowAndWaitFor(); }
    uint32_t IssueCount() const { return fWorker->IssueCount(); }
    uint32_t LastIssueId() const { return fWorker->LastIssueId(); }
    TRegistryFixerWorker& Worker() { return *fWorker; }

private:
    foundation::TThreadExPtr<TRegistryFixerWorker> fWorker;
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    TDBQuery* fSelRegIssues = nullptr;
};

} // namespace service
