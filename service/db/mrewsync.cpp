/*
 * Queues requests for read and write turns and grants them from one dispatcher thread. Begin adds
 * a request and sleeps on that request's own event; Execute, woken by fRequestEvent, moves
 * requests from the head of fRequests to fActiveRequests and signals them; End removes the request
 * and wakes the thread again. The two lists and the current phase, fAction, are guarded by the
 * synchroniser's fRequestLock. The thread has to be running for a first Begin to return.
 */
#include "service/db/mrewsync.h"

#include "foundation/exceptionhandler.h"
#include "platform/sync.h"

#include <algorithm>
#include <cstdio>

namespace service {

namespace {
// Keeps the low 32 bits of the address: 0x7F123456789A gives "3456789A".
std::string Hex8(const void* aAddress) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08X", unsigned(reinterpret_cast<uintptr_t>(aAddress) & 0xFFFFFFFFu));
    return buf;
}
} // namespace

// The client side owns the request while the synchroniser's lists hold bare pointers, so it must
// stay alive until it has left both lists.
TMREWSRequest::TMREWSRequest(TMREWSAction aAction, TMREWSClient* aClient, uint8_t aPriority,
                             uint8_t aDuration, uint32_t aThreadId)
    : Action(aAction), Client(aClient), Duration(aDuration), Priority(aPriority), ThreadId(aThreadId),
      Event("TMREWSRequest.Event@0x" + Hex8(this), false, true) {}

// ---- TMREWSynchronizer

TMREWSynchronizer::TMREWSynchronizer(const std::string& aName)
    : TThreadEx("TMREWSynchronizer:" + aName, true), fSyncName(aName),
      fClientLock("TMREWSynchronizer.Create:fClientLock"),
      fRequestEvent("TMREWSynchronizer.fRequestEvent@0x" + Hex8(this), false, true),
      fRequestLock("TMREWSynchronizer.Create:fRequestLock") {}

TMREWSynchronizer::~TMREWSynchronizer() {
    // Requests still pending are never granted; their owners are gone with the modules.
    foundation::TLockGuard<foundation::TCriticalSection> guard(fClientLock);
    // A client that is still around sees null from here on: its destructor skips RemoveClient, a
    // new turn raises, and End frees the request itself.
    for (TMREWSClient* client : fClients)
        client->fSynchronizer = nullptr;
}

std::unique_ptr<TMREWSClient> TMREWSynchronizer::NewClient(const std::string& aName) {
    auto client = std::make_unique<TMREWSClient>(this, aName);
    foundation::TLockGuard<foundation::TCriticalSection> guard(fClientLock);
    // A bare pointer, taken out again by the client's destructor through RemoveClient.
    fClients.push_back(client.get());
    return client;
}

void TMREWSynchronizer::RemoveClient(TMREWSClient* aClient) {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fClientLock);
    fClients.erase(std::remove(fClients.begin(), fClients.end(), aClient), fClients.end());
}

size_t TMREWSynchronizer::PendingCount() {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
    return fRequests.size();
}

size_t TMREWSynchronizer::ActiveCount() {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
    return fActiveRequests.size();
}

// Refuses a second request from a thread that already waits or holds a turn, through whichever
// client. Such a thread could block on itself, for example by asking for a write while its own
// read keeps the writer out. Checking and queueing share one lock, so no request slips in between.
void TMREWSynchronizer::AddRequest(TMREWSRequest* aRequest) {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
    auto check = [&](const TMREWSRequest* aOther) {
        if (aOther->ThreadId == aRequest->ThreadId)
            RaiseFmt(
                "%s (%d) performs invalid call to AddRequest - another client %s (%d) already busy!!! - ",
                {aRequest->Client->Name(), aRequest->ThreadId, aOther->Client->Name(), aOther->ThreadId});
    };
    for (const TMREWSRequest* r : fRequests)
        check(r);
    for (const TMREWSRequest* r : fActiveRequests)
        check(r);
    fRequests.push_back(aRequest);
    fRequestEvent.Signal();
}

// The caller holds fRequestLock. The request also stays in fRequests until the caller pops it.
void TMREWSynchronizer::Grant(TMREWSRequest* aRequest) {
    fActiveRequests.push_back(aRequest);
    aRequest->Event.Signal();
}

void TMREWSynchronizer::ReleaseRequest(TMREWSClient* aClient) {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
    TMREWSRequest* request = aClient->fActiveRequest.get();
    auto it = std::find(fActiveRequests.begin(), fActiveRequests.end(), request);
    if (it == fActiveRequests.end())
        LogFatal("TMREWSynchronizer tries to remove an unknown request %d %s",
                 {static_cast<const void*>(aClient), aClient->Name()});
    else
        fActiveRequests.erase(it);
    // Destroys the request, so its pointer has to be out of fActiveRequests first.
    aClient->fActiveRequest.reset();
    // The turn given back may be the last one a waiting request was held up by.
    fRequestEvent.Signal();
}

// Each pass serves one phase. With R1, R2, W3, R4 queued in the read phase, R1 and R2 are granted
// and W3 stops the loop. Once both have ended, the phase turns to write and the next pass grants
// W3; R4 waits until W3 ends and the phase turns back.
void TMREWSynchronizer::Execute() {
    while (!Terminated()) {
        fRequestEvent.WaitFor(foundation::INFINITE);
        // TerminatedSet signals the same event, so a wake-up may mean shutdown and not work.
        if (Terminated()) break;
        foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
        // Measured before granting, so it includes requests that this very pass is about to serve.
        fMax = std::max<int32_t>(fMax.load(), int32_t(fRequests.size()));
        if (fAction == TMREWSAction::acWrite) {
            // A writer needs the active list empty, which rules out earlier readers and another
            // writer alike.
            if (!fRequests.empty() && fActiveRequests.empty()) {
                if (fRequests.front()->Action == TMREWSAction::acWrite) {
                    Grant(fRequests.front());
                    fRequests.pop_front();
                } else {
                    // Reached with no turn active, so the read branch can grant without looking
                    // for a running writer.
                    fAction = TMREWSAction::acRead;
                    // Changing the phase grants nothing, so the thread wakes itself for another
                    // pass; otherwise the queue could sit until some other call signals.
                    fRequestEvent.Signal();
                }
            }
        } else {
            // Every reader at the head of the queue starts together.
            while (!fRequests.empty() && fRequests.front()->Action == TMREWSAction::acRead) {
                Grant(fRequests.front());
                fRequests.pop_front();
            }
            // The head is now a writer or the queue is empty; the phase changes only after the
            // last reader has left.
            if (fActiveRequests.empty() && !fRequests.empty()) {
                fAction = TMREWSAction::acWrite;
                fRequestEvent.Signal();
            }
        }
    }
}

// ---- TMREWSClient

TMREWSClient::TMREWSClient(TMREWSynchronizer* aSynchronizer, std::string aName)
    : fName(std::move(aName)), fSynchronizer(aSynchronizer),
      fRequestLock("TMREWSClient.Create:fRequestLock") {}

TMREWSClient::~TMREWSClient() {
    if (fSynchronizer) fSynchronizer->RemoveClient(this);
}

std::string TMREWSClient::LockText() const {
    // Synchroniser "db" and client "w1" give "db::w1".
    return (fSynchronizer ? fSynchronizer->SyncName() : std::string()) + "::" + fName;
}

// The first call of a kind queues a request and waits; further ones from the same thread just
// count. A read inside a write is refused here, while a write inside the thread's own read goes on
// to AddRequest, which raises.
void TMREWSClient::Begin(TMREWSAction aAction, uint8_t aPriority, uint8_t aDuration) {
    bool write = aAction == TMREWSAction::acWrite;
    uint32_t thread = platform::CurrentThreadId();
    if (!write && fIsWriting) Raise("Cannot start a read request while a write is in progress");
    if (write ? fIsWriting.load() : fIsReading.load()) {
        if (thread != fThreadId)
            RaiseFmt(
                write ? "%s (%d) performs invalid call to BeginWrite - not within same thread (%d) context!!!"
                      : "%s (%d) performs invalid call to BeginRead - not within same thread (%d) context!!!",
                {fName, thread, fThreadId.load()});
    } else {
        if (!fSynchronizer) Raise("The synchronizer is gone");
        auto request = std::make_unique<TMREWSRequest>(aAction, this, aPriority, aDuration, thread);
        uint32_t previous = fThreadId.exchange(thread);
        try {
            fSynchronizer->AddRequest(request.get());
        } catch (...) {
            // The client may still hold a read turn when a write is refused; its EndRead compares
            // against the earlier thread id.
            fThreadId = previous;
            throw;
        }
        // The local pointer keeps the request alive during the wait, as the synchroniser knows it
        // by address.
        request->Event.WaitFor(foundation::INFINITE);
        {
            foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
            // ReleaseRequest finds the granted request through this field.
            fActiveRequest = std::move(request);
        }
        (write ? fIsWriting : fIsReading) = true;
    }
    ++(write ? fWriteCount : fReadCount);
    foundation::TExceptionHandler::BeginDBLock(LockText(), write);
}

void TMREWSClient::End(TMREWSAction aAction) {
    bool write = aAction == TMREWSAction::acWrite;
    uint32_t thread = platform::CurrentThreadId();
    int32_t& count = write ? fWriteCount : fReadCount;
    // Both checks come before any change, so a rejected call leaves the count and the turn as they
    // were.
    if (count <= 0)
        RaiseFmt(write ? "%s (%d) performs invalid call to EndWrite->EndDBLock; not in begin"
                       : "%s (%d) performs invalid call to EndRead->EndDBLock; not in begin",
                 {fName, thread});
    if (thread != fThreadId)
        RaiseFmt(write ? "%s (%d) performs invalid call to EndWrite - not within same thread (%d) context!!!"
                       : "%s (%d) performs invalid call to EndRead - not within same thread (%d) context!!!",
                 {fName, thread, fThreadId.load()});
    foundation::TExceptionHandler::EndDBLock(LockText());
    // Two BeginRead calls make the count 2: the first EndRead leaves 1 and the turn stays held,
    // the second reaches 0 and gives it back.
    if (--count == 0) {
        (write ? fIsWriting : fIsReading) = false;
        fThreadId = 0;
        // This takes the client's lock first and the synchroniser's inside ReleaseRequest; code
        // that needs both must keep that order or risk a deadlock.
        foundation::TLockGuard<foundation::TCriticalSection> guard(fRequestLock);
        if (fSynchronizer)
            fSynchronizer->ReleaseRequest(this);
        else
            fActiveRequest.reset();
    }
    AssertFmt(count >= 0, write ? "WRITE Reference count < 0 ? %d %s" : "READ Reference count < 0 ? %d %s",
              {count, fName});
}

void TMREWSClient::BeginRead(uint8_t aPriority, uint8_t aDuration) {
    Begin(TMREWSAction::acRead, aPriority, aDuration);
}
void TMREWSClient::BeginWrite(uint8_t aPriority, uint8_t aDuration) {
    Begin(TMREWSAction::acWrite, aPriority, aDuration);
}
void TMREWSClient::EndRead() {
    End(TMREWSAction::acRead);
}
void TMREWSClient::EndWrite() {
    End(TMREWSAction::acWrite);
}

} // namespace service
