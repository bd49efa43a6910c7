// Read and write turns on one database: any number of readers together, a writer alone, granted
// strictly in the order of asking, so a waiting writer holds back every reader that asks after it.
// The synchroniser is its own thread, which hands out the turns; every worker takes its own client.
#pragma once

#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EMREWSynchronizerException, Exception);

enum class TMREWSAction { acRead, acWrite };

class TMREWSClient;

struct TMREWSRequest {
    TMREWSRequest(TMREWSAction aAction, TMREWSClient* aClient, uint8_t aPriority, uint8_t aDuration,
                  uint32_t aThreadId);
    TMREWSAction Action;
    TMREWSClient* Client;
    uint8_t Duration;
    uint8_t Priority;
    uint32_t ThreadId; // the thread that asked
    foundation::TEventObject Event;
};

class TMREWSynchronizer : public foundation::TThreadEx {
public:
    // Create with TThreadEx::Create<TMREWSynchronizer>(name); the owner starts it.
    explicit TMREWSynchronizer(const std::string& aName);
    ~TMREWSynchronizer() override;
    FOUNDATION_CLASS(TMREWSynchronizer, EMREWSynchronizerException);

    // The caller owns the client and frees it before the synchroniser.
    std::unique_ptr<TMREWSClient> NewClient(const std::string& aName);
    std::unique_ptr<TMREWSClient> NewClient(std::string_view aFormat, const foundation::TVarRecs& aArgs) {
        return NewClient(foundation::Format(aFormat, aArgs));
    }

    const std::string& SyncName() const { return fSyncName; }
    // Diagnostics: requests waiting, turns granted, the longest queue seen.
    size_t PendingCount();
    size_t ActiveCount();
    int32_t MaxPending() const { return fMax.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override { fRequestEvent.Signal(); }

private:
    friend class TMREWSClient;
    void AddRequest(TMREWSRequest* aRequest);
    void ReleaseRequest(TMREWSClient* aClient);
    void Grant(TMREWSRequest* aRequest);
    void RemoveClient(TMREWSClient* aClient);

    std::string fSyncName;
    std::atomic<int32_t> fMax{0};
    TMREWSAction fAction = TMREWSAction::acRead;
    std::vector<TMREWSRequest*> fActiveRequests;
    foundation::TCriticalSection fClientLock;
    std::vector<TMREWSClient*> fClients;
    foundation::TEventObject fRequestEvent;
    foundation::TCriticalSection fRequestLock;
    std::deque<TMREWSRequest*> fRequests;
};

class TMREWSClient : public foundation::TObjectEx {
public:
    TMREWSClient(TMREWSynchronizer* aSynchronizer, std::string aName);
    ~TMREWSClient() override;
    FOUNDATION_CLASS(TMREWSClient, EMREWSynchronizerException);

    // Block until the turn is granted; nested calls of the holding thread only count up. The
    // priority and duration are recorded for diagnostics; they do not change the order.
    void BeginRead(uint8_t aPriority, uint8_t aDuration);
    void BeginWrite(uint8_t aPriority, uint8_t aDuration);
    void EndRead();
    void EndWrite();

    const std::string& Name() const { return fName; }
    bool IsReading() const { return fIsReading; }
    bool IsWriting() const { return fIsWriting; }

private:
    friend class TMREWSynchronizer;
    void Begin(TMREWSAction aAction, uint8_t aPriority, uint8_t aDuration);
    void End(TMREWSAction aAction);
    std::string LockText() const;

    std::atomic<bool> fIsReading{false};
    std::atomic<bool> fIsWriting{false};
    std::string fName;
    int32_t fReadCount = 0;
    int32_t fWriteCount = 0;
    TMREWSynchronizer* fSynchronizer;
    std::atomic<uint32_t> fThreadId{0};
    foundation::TCriticalSection fRequestLock;
    std::unique_ptr<TMREWSRequest> fActiveRequest;
};

// Holds a read or write turn for one scope.
class TMREWSReadTurn {
public:
    TMREWSReadTurn(TMREWSClient& aClient, uint8_t aPriority, uint8_t aDuration) : fClient(aClient) {
        fClient.BeginRead(aPriority, aDuration);
    }
    ~TMREWSReadTurn() { fClient.EndRead(); }
    TMREWSReadTurn(const TMREWSReadTurn&) = delete;
    TMREWSReadTurn& operator=(const TMREWSReadTurn&) = delete;

private:
    TMREWSClient& fClient;
};

class TMREWSWriteTurn {
public:
    TMREWSWriteTurn(TMREWSClient& aClient, uint8_t aPriority, uint8_t aDuration) : fClient(aClient) {
        fClient.BeginWrite(aPriority, aDuration);
    }
    ~TMREWSWriteTurn() { fClient.EndWrite(); }
    TMREWSWriteTurn(const TMREWSWriteTurn&) = delete;
    TMREWSWriteTurn& operator=(const TMREWSWriteTurn&) = delete;

private:
    TMREWSClient& fClient;
};

} // namespace service
