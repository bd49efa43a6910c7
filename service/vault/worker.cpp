#include "service/vault/worker.h"

#include "service/db/dbmgr.h"

namespace service {

namespace {
const char* const kUpdResourceSQL =
    "  UPDATE     resources   SET     available=\"N\"   WHERE     id=:resource_id ";
}

TResourceManagerWorker::TResourceManagerWorker(TMREWSynchronizer* aSynchronizer)
    : foundation::TThreadEx("ResourceManager", true),
      fWakeEvent("TResourceManager.fWakeSignal", false, true) {
    fDBSync = aSynchronizer->NewClient("resource_manager");
    fDBConn = TMainDBMgr::NewConnection("resource_manager");
    fUpdResource = fDBConn->NewQuery();
}

void TResourceManagerWorker::AfterConstruction() {
    if (!fUpdResource->Prepare(std::string_view(kUpdResourceSQL)))
        RaiseFmt("Failed to prepare query: %s", {fDBConn->GetLastError()});
    foundation::TThreadEx::AfterConstruction();
}

TResourceManagerWorker::~TResourceManagerWorker() {
    if (fUpdResource) delete fUpdResource;
    if (fDBConn) fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

bool TResourceManagerWorker::Queue(int32_t aResourceId) {
    foundation::TLockGuard guard(fUpdateCache);
    if (fUpdateCache.IndexOf(aResourceId) >= 0) return false;
    fUpdateCache.Add(aResourceId);
    return true;
}

bool TResourceManagerWorker::Queued(int32_t aResourceId) {
    foundation::TLockGuard guard(fUpdateCache);
    return fUpdateCache.IndexOf(aResourceId) >= 0;
}

void TResourceManagerWorker::WriteBatch() {
    TMREWSWriteTurn turn(*fDBSync, 255, 40);
    foundation::TLockGuard queue(fUpdateCache);
    // On failure the ids stay queued for the next wake.
    TDBTransaction transaction(*fDBConn);
    for (int i = 0; i < fUpdateCache.Count(); ++i) {
        fUpdResource->BindInteger(1, fUpdateCache.Items(i));
        if (!fUpdResource->Execute(nullptr))
            RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    }
    transaction.Commit();
    fUpdateCache.Clear();
}

void TResourceManagerWorker::Execute() {
    while (!Terminated()) {
        fWakeEvent.WaitFor(foundation::INFINITE);
        if (Terminated()) break;
        if (fBatchDelay) Sleep(fBatchDelay);
        if (Terminated()) break;
        try {
            WriteBatch();
        } catch (const std::exception& e) {
            // A failed batch releases its turn, queue and transaction; the thread lives on.
            LogError(e.what());
        }
        ++fBatchCount;
    }
}

} // namespace service
