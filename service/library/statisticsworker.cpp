#include "service/library/statisticsworker.h"

#include "foundation/performancemanager.h"
#include "service/db/dbmgr.h"
#include "service/library/statisticsstatus.h"

namespace service {

TStatisticsWorkerThread::TStatisticsWorkerThread(TCorvaneInstance& aService)
    : foundation::TThreadEx("TStatisticsWorkerThread", true), fService(aService),
      fDBConn(TMainDBMgr::NewConnection("TStatisticsWorkerThread")),
      fDBSync(aService.MainDBSync()->NewClient("TStatisticsWorkerThread")) {
    fSelFontCount = fDBConn->NewQuery();
    fSelActiveCount = fDBConn->NewQuery();
}

TStatisticsWorkerThread::~TStatisticsWorkerThread() {
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

void TStatisticsWorkerThread::AfterConstruction() {
    if (!fSelActiveCount->Prepare("SELECT (SELECT COUNT(1) FROM fonts WHERE loaded = 'Y') + "
                                  "(SELECT COUNT(1) FROM active_unknown)"))
        Raise("Failed to prepare query fSelActiveCount: " + fDBConn->GetLastError());
    if (!fSelFontCount->Prepare("SELECT COUNT(1) FROM fonts WHERE available = 'Y'"))
        Raise("Failed to prepare query fSelFontCount: " + fDBConn->GetLastError());
    foundation::TThreadEx::AfterConstruction();
}

int32_t TStatisticsWorkerThread::Count(TDBQuery* aQuery) {
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!aQuery->Execute(result.get())) RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return 0;
    return row->GetFieldByIndex(0)->GetAsInteger();
}

void TStatisticsWorkerThread::Update() {
    int32_t activeCount, fontCount;
    {
        TMREWSReadTurn turn(*fDBSync, 10, 10);
        LogString("Updating statistics");
        activeCount = Count(fSelActiveCount);
        fontCount = Count(fSelFontCount);
    }
    foundation::TPerformanceManager::StartTimer("UpdateStatistics");
    fStatus->SetLibraryStats(activeCount, fontCount);
    foundation::TPerformanceManager::PauseTimer("UpdateStatistics");
}

void TStatisticsWorkerThread::Execute() {
    if (!Assert(fStatus != nullptr, "Something is very wrong, fStatus is not assigned!")) return;
    // The counts read the whole catalogue: not while the service starts.
    fService.WaitStartDone([this] { return Terminated(); });
    while (!Terminated()) {
        // A failed count keeps the last values; the next change tries again.
        try {
            Update();
        } catch (const std::exception& e) {
            LogError("Updating statistics failed: %s", {std::string(e.what())});
        }
        ++fUpdates;
        fWakeEvent.WaitFor(foundation::INFINITE);
    }
}

} // namespace service
