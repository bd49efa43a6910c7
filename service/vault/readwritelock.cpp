/*
 * Passes each request from fRequests, where it waits, to fActiveRequests, where it holds its turn,
 * unless Begin can grant it on the spot. The asking thread sleeps on the request's own event, and
 * fRequestEvent wakes the lock's thread whenever a list has changed. fAction is the current mode
 * and decides what Execute may grant. Both lists, fAction and the results are changed under
 * fRequestLock. At shutdown the waiting requests are refused, and the lock stays alive until both
 * lists are empty.
 */
#include "service/vault/readwritelock.h"

namespace service {

using foundation::INFINITE;
using foundation::TCriticalSection;
using foundation::TLockGuard;

TReadWriteLockRequest::TReadWriteLockRequest(TReadWriteLockAction aAction, TReadWriteLock* aSync)
    : fAction(aAction),
      fEvent(foundation::SafeFormat("TMREWSRequest.fEvent(0x%.8x)", {static_cast<const void*>(this)}), false,
             true),
      fSync(aSync) {}

void TReadWriteLockRequest::End() {
    TReadWriteLock* sync = fSync;
    {
        TLockGuard<TCriticalSection> guard(sync->fRequestLock);
        Unlink();
        // Signalled inside the lock: once the guard ends, Shutdown may find the lists empty and
        // the lock may be freed, so sync is not used after that.
        sync->fRequestEvent.Signal();
    }
    delete this;
}

void TReadWriteLockRequest::EndRead() {
    Assert(fAction == TReadWriteLockAction::acRead, "Calling EndRead while you are writing?!");
    End();
}

void TReadWriteLockRequest::EndWrite() {
    Assert(fAction == TReadWriteLockAction::acWrite, "Calling EndWrite while you are reading?!");
    End();
}

TReadWriteLock::TReadWriteLock()
    : foundation::TThreadEx("TReadWriteLock", false),
      fRequestEvent("TReadWriteLock.fRequestEvent", false, true),
      fRequestLock("TReadWriteLock.fRequestLock") {}

bool TReadWriteLock::BeginRead(TReadWriteLockRequest*& aRequest) {
    return Begin(TReadWriteLockAction::acRead, aRequest);
}
bool TReadWriteLock::BeginWrite(TReadWriteLockRequest*& aRequest) {
    return Begin(TReadWriteLockAction::acWrite, aRequest);
}

bool TReadWriteLock::Begin(TReadWriteLockAction aAction, TReadWriteLockRequest*& aRequest) {
    aRequest = nullptr;
    auto* request = new TReadWriteLockRequest(aAction, this);
    {
        TLockGuard<TCriticalSection> guard(fRequestLock);
        if (fShuttingDown) {
            // The lock's thread has stopped granting; nobody would answer.
            delete request;
            return false;
        }
        // Nobody waits and the holders allow this turn: the lock's thread would grant it as it came,
        // so it is granted here, without two thread wake-ups per turn.
        if (fRequests.Count() == 0 &&
            (fActiveRequests.Count() == 0 ||
             (aAction == TReadWriteLockAction::acRead && fAction == TReadWriteLockAction::acRead))) {
            // Without this a writer granted here would leave the mode at acRead, and the next
            // reader would be let in beside it.
            fAction = aAction;
            fActiveRequests.Add(request);
            request->fResult = true;
            aRequest = request;
            return true;
        }
        fRequests.Add(request);
        fRequestEvent.Signal();
    }
    request->fEvent.WaitFor(INFINITE);
    if (request->fResult) {
        aRequest = request;
        return true;
    }
    {
        // Refused by Shutdown, which only signals. The request is unlinked here by its own thread,
        // and the signal makes Shutdown count the list again.
        TLockGuard<TCriticalSection> guard(fRequestLock);
        request->Unlink();
        fRequestEvent.Signal();
    }
    delete request;
    return false;
}

size_t TReadWriteLock::WaitingCount() {
    TLockGuard<TCriticalSection> guard(fRequestLock);
    return size_t(fRequests.Count());
}

// Called under fRequestLock. Adding to the active list also takes the request off the waiting one,
// which the loop in Execute relies on to advance. The result is set before the signal because the
// woken thread reads it at once.
void TReadWriteLock::Grant(TReadWriteLockRequest* aRequest) {
    fActiveRequests.Add(aRequest);
    aRequest->fResult = true;
    aRequest->fEvent.Signal();
}

void TReadWriteLock::Execute() {
    while (!Terminated()) {
        fRequestEvent.WaitFor(INFINITE);
        if (Terminated()) break;
        TLockGuard<TCriticalSection> guard(fRequestLock);
        // A change of mode and the grant that follows take two passes, hence the signals to
        // itself. For a queue of R1, R2, W, R3 in read mode, R1 and R2 are granted together. When
        // both have ended, one pass switches to write and the next grants W; after W the mode
        // turns back and R3 follows.
        if (fAction == TReadWriteLockAction::acWrite) {
            if (fRequests.Count() > 0 && fActiveRequests.Count() == 0) {
                TReadWriteLockRequest* first = fRequests.First();
                if (first->fAction == TReadWriteLockAction::acWrite) {
                    Grant(first);
                } else {
                    fAction = TReadWriteLockAction::acRead;
                    fRequestEvent.Signal();
                }
            }
        } else {
            while (fRequests.Count() > 0 && fRequests.First()->fAction == TReadWriteLockAction::acRead)
                Grant(fRequests.First());
            // The loop above took every leading reader, so whatever is first now is a writer, and
            // it must wait until the last active reader has ended.
            if (fActiveRequests.Count() == 0 && fRequests.Count() > 0) {
                fAction = TReadWriteLockAction::acWrite;
                fRequestEvent.Signal();
            }
        }
    }
    Shutdown();
}

// A lock freed before its thread ever ran never got to Execute: its waiters would wait forever and
// its holders end their turns on a freed lock. The freeing thread shuts it down instead.
void TReadWriteLock::BeforeDestruction() {
    if (!fShutDown) Shutdown();
    foundation::TThreadEx::BeforeDestruction();
}

void TReadWriteLock::Shutdown() {
    fShutDown = true;
    {
        TLockGuard<TCriticalSection> guard(fRequestLock);
        // Set under the lock, so a request either is already queued and gets refused below, or
        // sees the flag in Begin and is turned away.
        fShuttingDown = true;
        LogString(foundation::SafeFormat("TReadWriteLock - Signalling waiting threads (%d) !",
                                         {fRequests.Count()}));
        // The requests stay linked while the loop runs: a woken thread needs fRequestLock before
        // it can unlink and delete its own.
        for (TReadWriteLockRequest* r = fRequests.First(); r;
             r = static_cast<TReadWriteLockRequest*>(r->Next())) {
            r->fResult = false;
            r->fEvent.Signal();
        }
        LogString("TReadWriteLock - Finished signalling waiting threads!!");
    }
    auto waitUntilEmpty = [this](TReadWriteLockRequestList& aList) {
        for (;;) {
            {
                TLockGuard<TCriticalSection> guard(fRequestLock);
                if (aList.Count() == 0) return;
            }
            fRequestEvent.WaitFor(INFINITE);
        }
    };
    waitUntilEmpty(fRequests);
    LogString("TReadWriteLock - Finished waiting for waiting threads to release their locks!!");
    // Nothing is granted any more, so the list can only shrink. A thread that frees the lock while
    // holding a turn would wait here for itself.
    waitUntilEmpty(fActiveRequests);
    LogString("TReadWriteLock - Finished waiting for active request threads to release their locks!!");
    LogString("TReadWriteLock - Terminated!");
}

} // namespace service
