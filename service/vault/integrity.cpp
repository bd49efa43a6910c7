/*
 * Waits, decides from the stored time of the last check whether a new one is due, and then walks
 * the archives with one worker lent from the pool. The worker is kept for the whole walk, while
 * the read turn is taken anew for each slice. The time is stored only after a complete walk, so a
 * stopped or failed check is due again at the next start.
 */
#include "service/vault/integrity.h"

#include "service/payloads/settings.h"

#include "foundation/unix.h"
#include "foundation/updateguard.h"

namespace service {

namespace {
const char* const kSection = "system";
const char* const kLastCheck = "vault.lastintegritycheck";
} // namespace

TVaultIntegrityThread::TVaultIntegrityThread(TVaultWorkerDataPool* aPool, TReadWriteLock* aRWLock)
    : foundation::TThreadEx("TVaultIntegrityThread", true), fPool(aPool), fRWLock(aRWLock),
      fWaitEvent("TVaultIntegrityThread.fWaitEvent", false, true) {}

void TVaultIntegrityThread::TerminatedSet() {
    // The flag stops a walk between two slices; the signal ends the initial wait.
    fAbort = true;
    fWaitEvent.Signal();
}

void TVaultIntegrityThread::StoreNow() {
    {
        foundation::TUpdateGuard update(*fSettings);
        fSettings->WriteInt64(kSection, kLastCheck, foundation::UnixTimeNow());
    }
}

bool TVaultIntegrityThread::WalkArchives(TVaultWorkerData& aWorker) {
    fWalked = 0;
    for (size_t index = 0;; ++index) {
        // offset and eod outlive the turn: each slice of up to 50 entries resumes where the
        // previous one stopped.
        uint32_t offset = 0;
        bool eod = false;
        bool more = true;
        while (!eod && more) {
            if (Terminated() || fAbort) return false;
            TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acRead);
            if (!turn.Granted()) return false;
            // The list grows only under a write turn, so it is read under this turn alone.
            if (index >= aWorker.DataFiles().size()) return true;
            TVaultDataFile* archive = aWorker.DataFiles()[index]->ZipFile();
            bool abort = fAbort.load();
            if (abort) return false;
            {
                // Taken after the read turn and released before it, as it is declared later in the
                // same scope.
                std::unique_lock<std::mutex> writing;
                if (fArchiveLock) writing = std::unique_lock<std::mutex>(*fArchiveLock);
                more = archive->CheckIntegrity(abort, offset, kSliceEntries, eod);
            }
            // A missing end marker is only logged: the archive counts as walked and the next one
            // follows. Damage reported by exception leaves this method and ends the check in
            // Execute.
            if (!more)
                LogWarning("Vault file \"%s\" ends without its end marker at offset 0x%.8x",
                           {archive->Name(), offset});
        }
        ++fWalked;
    }
}

void TVaultIntegrityThread::Execute() {
    // A signal during the wait means stop; running out the time, five minutes by default, means go
    // on.
    if (fWaitEvent.WaitFor(fWaitTime)) return;
    if (Terminated() || !fSettings) return;
    int64_t last = 0;
    if (!fSettings->ReadInt64Ex(kSection, kLastCheck, last)) last = 0;
    if (last == 0) {
        LogString("No LastCheck value found, assuming first time run of service");
        StoreNow();
        return;
    }
    // With last at 1,000,000 the next check is due from 1,604,800 on.
    if (foundation::UnixTimeNow() < last + kCheckPeriod) {
        LogString("No integrity check necessary");
        return;
    }
    LogString("Integrity check required! Doing it now");
    TVaultWorkerData* worker = nullptr;
    fPool->Aquire(worker);
    try {
        const bool complete = WalkArchives(*worker);
        fPool->Release(worker);
        // Cleared so that the handlers below do not release the worker a second time if StoreNow
        // throws; the pool would raise on that.
        worker = nullptr;
        if (complete) StoreNow();
    } catch (const EVaultDataIntegrity& e) {
        if (worker) fPool->Release(worker);
        const std::string message = "Vault integrity check failed.\r\n\r\nPlease restore your most recent "
                                    "backup, or contact customer support."
                                    "\r\n\r\nThe error returned was: " +
                                    e.Message();
        LogError(message);
        if (fFatalError) fFatalError(message);
    } catch (...) {
        if (worker) fPool->Release(worker);
        throw;
    }
}

} // namespace service
