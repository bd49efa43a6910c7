// The statistics worker: recounts the available fonts and the active ones (loaded plus active
// fonts the catalogue does not know) each time it is woken, and hands them to the statistics status.
#pragma once

#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EStatisticsModuleException, ECorvaneModuleException);

class TFontStatisticsStatus;

class TStatisticsWorkerThread : public foundation::TThreadEx {
public:
    // Created suspended: TThreadEx::Create<TStatisticsWorkerThread>(service).
    explicit TStatisticsWorkerThread(TCorvaneInstance& aService);
    ~TStatisticsWorkerThread() override;
    FOUNDATION_CLASS(TStatisticsWorkerThread, EStatisticsModuleException, "Modules.StatisticsModule.Worker");
    void AfterConstruction() override;

    // Wakes the worker for another count; wake-ups during a count collapse into one more.
    void Refresh() { fWakeEvent.Signal(); }
    void SetStatus(TFontStatisticsStatus* aStatus) { fStatus = aStatus; }
    // Counts finished (successful or not), for those who wait for one.
    uint32_t UpdateCount() const { return fUpdates.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override {
        fWakeEvent.Signal();
        fService.WakeStartWaiters();
    }

private:
    void Update();
    int32_t Count(TDBQuery* aQuery);

    TCorvaneInstance& fService;
    foundation::TEventObject fWakeEvent{"TStatisticsWorkerThread.fTermEvent", false, true};
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fDBSync;
    TDBQuery* fSelFontCount = nullptr;
    TDBQuery* fSelActiveCount = nullptr;
    TFontStatisticsStatus* fStatus = nullptr;
    std::atomic<uint32_t> fUpdates{0};
};

} // namespace service
