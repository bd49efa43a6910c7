// Keeps the report's library counts current: a worker recounts the available fonts and the active
// ones (loaded plus active fonts the catalogue does not know) whenever active fonts or the library
// change, and hands them to the statistics status.
#pragma once

#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EStatisticsModuleException, ECorvaneModuleException);

class TChangeNotifier;
class TCycleManager;
class TFontStatisticsStatus;

class TStatisticsWorkerThread : public foundation::TThreadEx {
public:
    // Created suspended: TThreadEx::Create<TStatisticsWorkerThread>(service).
    explicit TStatisticsWorkerThread(TCorvaneInstance& aService);
    ~TStatisticsWorkerThread() override;
    const char* ClassName() const override { return "TStatisticsWorkerThread"; }
    int GetLogTag() const override { return RegLogTag("Modules.StatisticsModule.Worker"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EStatisticsModuleException>();
    }
    void AfterConstruction() override;

    // Wakes the worker for another count; wake-ups during a count collapse into one more.
    void Refresh() { fWakeEvent.Signal(); }
    void SetStatus(TFontStatisticsStatus* aStatus) { fStatus = aStatus; }
    // Counts finished (successful or not), for those who wait for one.
    uint32_t UpdateCount() const { return fUpdates.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWakeEvent.Signal(); }

private:
    void Update();
    int32_t Count(TDBQuery* aQuery);

    foundation::TEventObject fWakeEvent{"TStatisticsWorkerThread.fTermEvent", false, true};
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fDBSync;
    TDBQuery* fSelFontCount = nullptr;
    TDBQuery* fSelActiveCount = nullptr;
    TFontStatisticsStatus* fStatus = nullptr;
    std::atomic<uint32_t> fUpdates{0};
};

class TStatisticsModule : public TCorvaneModule {
public:
    explicit TStatisticsModule(TCorvaneInstance& aService);
    ~TStatisticsModule() override;
    const char* ClassName() const override { return "TStatisticsModule"; }
    static const char* StaticClassName() { return "TStatisticsModule"; }
    int GetLogTag() const override { return RegLogTag("Modules.StatisticsModule"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EStatisticsModuleException>();
    }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    void Refresh() { fWorker->Refresh(); }
    TStatisticsWorkerThread& Worker() { return *fWorker; }

private:
    void Changed() { Refresh(); }

    TCycleManager* fCycleManager = nullptr;
    TChangeNotifier* fChangeNotifier = nullptr;
    foundation::TThreadExPtr<TStatisticsWorkerThread> fWorker;
    std::unique_ptr<TFontStatisticsStatus> fStatus;
};

} // namespace service
