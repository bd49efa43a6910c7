// A lock with its own thread that grants turns strictly in arrival order: consecutive readers
// together, each writer alone. Guards the vault's archives and index, apart from the database
// synchronisers.
#pragma once

#include "foundation/linkedlist.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EReadWriteLockException, Exception);

enum class TReadWriteLockAction { acRead, acWrite };

class TReadWriteLock;

class TReadWriteLockRequest : public foundation::TLinkedListItem {
public:
    TReadWriteLockRequest(TReadWriteLockAction aAction, TReadWriteLock* aSync);
    FOUNDATION_CLASS(TReadWriteLockRequest);

    // End the granted turn and free the request.
    void EndRead();
    void EndWrite();
    bool Result() const { return fResult; }
    TReadWriteLockAction Action() const { return fAction; }

private:
    friend class TReadWriteLock;
    void End();

    TReadWriteLockAction fAction;
    foundation::TEventObject fEvent;
    TReadWriteLock* fSync;
    bool fResult = false;
};

using TReadWriteLockRequestList = foundation::TLinkedList<TReadWriteLockRequest>;

class TReadWriteLock : public foundation::TThreadEx {
public:
    // Create with TThreadEx::Create<TReadWriteLock>(); it runs at once. Freeing it refuses the waiting
    // requests and returns once every holder has ended its turn.
    TReadWriteLock();
    FOUNDATION_CLASS(TReadWriteLock, EReadWriteLockException);

    // True: the turn is granted; end it with aRequest->EndRead / EndWrite. False: the lock is
    // shutting down, and aRequest is null.
    bool BeginRead(TReadWriteLockRequest*& aRequest);
    bool BeginWrite(TReadWriteLockRequest*& aRequest);
    // Requests not granted yet (tests wait on it).
    size_t WaitingCount();

protected:
    void Execute() override;
    void TerminatedSet() override { fRequestEvent.Signal(); }
    void BeforeDestruction() override;

private:
    friend class TReadWriteLockRequest;
    bool Begin(TReadWriteLockAction aAction, TReadWriteLockRequest*& aRequest);
    void Grant(TReadWriteLockRequest* aRequest);
    void Shutdown();

    TReadWriteLockAction fAction = TReadWriteLockAction::acRead;
    TReadWriteLockRequestList fActiveRequests;
    foundation::TEventObject fRequestEvent;
    foundation::TCriticalSection fRequestLock;
    TReadWriteLockRequestList fRequests;
    bool fShuttingDown = false;
    bool fShutDown = false; // Shutdown has run: on the lock's thread, or at destruction
};

// Holds a read or write turn for one scope; Granted() is false when the lock refused it.
class TReadWriteLockTurn {
public:
    TReadWriteLockTurn(TReadWriteLock& aLock, TReadWriteLockAction aAction) : fAction(aAction) {
        fGranted =
            aAction == TReadWriteLockAction::acRead ? aLock.BeginRead(fRequest) : aLock.BeginWrite(fRequest);
    }
    ~TReadWriteLockTurn() { End(); }
    TReadWriteLockTurn(const TReadWriteLockTurn&) = delete;
    TReadWriteLockTurn& operator=(const TReadWriteLockTurn&) = delete;
    bool Granted() const { return fGranted; }
    void End() {
        if (!fGranted) return;
        fGranted = false;
        if (fAction == TReadWriteLockAction::acRead)
            fRequest->EndRead();
        else
            fRequest->EndWrite();
    }

private:
    TReadWriteLockAction fAction;
    TReadWriteLockRequest* fRequest = nullptr;
    bool fGranted = false;
};

} // namespace service
