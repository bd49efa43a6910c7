// A connected pipe end turned into a packet connection: one thread per connection reads whole
// packets, sends queued packets one at a time and reports everything to a chain of handlers.
#pragma once

#include "service/protocol/clienttypes.h"
#include "service/protocol/commands.h"
#include "service/protocol/handler.h"
#include "service/protocol/namedpipes.h"
#include "service/protocol/protocolconstants.h"

#include "foundation/threadex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EVQKDXCommandSocketException, Exception);

enum TVQKDXCommandSocketStatus : uint8_t {
    cssConnecting = 0,
    cssConnected = 1,
    cssActive = 2,
    cssDisconnecting = 3,
    cssDisconnected = 4,
    cssError = 5,
};
std::string SocketStatusName(TVQKDXCommandSocketStatus aStatus);

constexpr uint32_t kInfinite = 0xFFFFFFFF;

class TVQKDXCommandSocket;
// Sockets are made with foundation::TThreadEx::Create<TVQKDXCommandSocket>(id, pipe end).
using TVQKDXCommandSocketPtr = foundation::TThreadExPtr<TVQKDXCommandSocket>;

class TVQKDXCommandSocket : public foundation::TThreadEx {
public:
    // Takes ownership of the pipe end; the thread starts at once and waits for Start. A pipe end
    // with blocking reads (platform::TPipeConnection::EnableBlockingReads) has the thread wait for
    // its peer in the receive itself whenever nothing else can want it.
    TVQKDXCommandSocket(uint32_t aSocketID, std::unique_ptr<TNamedPipeSocket> aSocket);
    ~TVQKDXCommandSocket() override;
    FOUNDATION_CLASS(TVQKDXCommandSocket, EVQKDXCommandSocketException);
    int GetLogTag() const override;

    void AddHandler(IVQKDXSocketEventHandler* aHandler);
    void RemoveHandler(IVQKDXSocketEventHandler* aHandler);
    size_t HandlerCount() const;
    void Start();
    // Sends the packet: over an idle connection at once, from whichever thread, else through the
    // queue (which takes its own reference); false when the socket is ending.
    bool SendCommand(TVQKDXCommand* aCommand);
    virtual bool SendCommandEx(TVQKDXCommandSignature aCommandSig, TVQKDXCommand* aCommand);
    void DisconnectAfterQueueIsEmpty();
    // For other threads: ends the connection and waits for the socket's thread.
    void Disconnect();
    // Parks an object the socket frees after the current dispatch (or when it is freed).
    void HandshakeBugFix(foundation::TObjectEx* aObject);

    uint32_t SocketID() const { return fSocketID; }
    uint32_t TimeOut() const { return fTimeOut.load(); }
    void SetTimeOut(uint32_t aTimeOut);
    TVQKDXCommandSocketStatus Status() const { return fStatus.load(); }
    TVQKDXClientType ClientType() const { return fClientType.load(); }
    void SetClientType(TVQKDXClientType aType) { fClientType.store(aType); }
    // The peer's process and account as the kernel reported them when it connected.
    const platform::TPeerCredentials& PeerCredentials() const { return fPeer; }
    // Stands in for the kernel's answer (tests of the account checks); before Start only.
    void OverridePeerCredentials(const platform::TPeerCredentials& aPeer);
    // Messages above this size end the connection; set before Start or on the socket's thread.
    void SetMaxMessage(size_t aMax) { fPipeSocket->Connection().SetMaxMessage(aMax); }
    bool OnSocketThread() const { return foundation::TThreadEx::Current() == this; }
    // Waits until aDone holds, the connection has ended or aTimeoutMs (< 0: no limit) has passed, and
    // returns aDone(). While no other thread reads the connection the caller reads it itself, so that
    // an answer it waits for reaches it without the socket's thread waking it; whatever it reads is
    // dispatched to the handlers as the socket's thread would (the packets of others to their nodes,
    // on this thread or a worker). Callers waiting at once take turns at reading; the socket's thread
    // reads again once none has waited for kResumeMs. The caller holds the socket (HoldForCaller).
    // On the socket's thread, or inside a dispatch of this caller's own reading, it only looks.
    bool ReadUntil(const std::function<bool()>& aDone, int aTimeoutMs);
    // Has callers in ReadUntil look at their conditions again: one was met elsewhere (a worker).
    void WakeCallers();
    bool HasCallers() const { return fCallers.load() > 0; }
    // Counts a caller that will call ReadUntil; whoever frees the socket waits for every hold to be
    // released (WaitHoldsReleased, after ending the connection, which ends their waits).
    void HoldForCaller() { fHolds.fetch_add(1); }
    void ReleaseCaller();
    bool Held() const { return fHolds.load() > 0; }
    void WaitHoldsReleased();
    static constexpr int kResumeMs = 5;
    // The clock of the time-out (tests).
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(TClock aClock) { fClock = std::move(aClock); }

protected:
    // Terminate wakes the loop; on the socket's own thread the connection closes after the dispatch.
    void TerminatedSet() override;
    void Execute() override;

private:
    void ReadNextCommand();
    void CompleteRead();
    // Starts the packet's write on the calling thread when nothing is queued or being written.
    bool TrySendNow(TVQKDXCommand* aCommand);
    void SendNextCommand();
    // Moves the write on and completes it when it is done; true when it completed.
    bool CollectWrite();
    void CompleteWrite();
    // Reports the writes other threads got out whole while the thread slept in a blocked read.
    bool DispatchDoneWrites();
    // Wakes the loop for something it must look at, out of a blocked read too.
    void Kick();
    bool DispatchRead(TVQKDXCommand* aCommand);
    bool DispatchWrite(TVQKDXCommand* aCommand);
    void DispatchTimeOut();
    void FreeParked();
    // One turn of a caller that holds the reading role: waits on the connection for at most aWaitMs
    // unless bytes are there, and dispatches the message that has come whole.
    void CallerReadTurn(int aWaitMs);
    // A new turn for the callers waiting in ReadUntil.
    void NotifyCallers();
    std::chrono::steady_clock::time_point Now() const {
        return fClock ? fClock() : std::chrono::steady_clock::now();
    }

    // The write side (the pipe's write state and the packet being written) is shared with the
    // threads that start a write themselves.
    std::mutex fWriteLock;
    TVQKDXCommand* fCurrentCommand = nullptr;
    // Whether fCurrentCommand is set, read without the lock: the socket's thread takes the lock for
    // the write side only while there is one, and so does not hold up the next send of a caller.
    std::atomic<bool> fWriting{false};
    // With blocking reads a caller that got its packet out whole completes the write itself, and
    // the handlers hear of it on the socket's thread at its next wake, in order.
    bool fBlockingReads = false;
    std::mutex fDoneLock;
    std::vector<TVQKDXCommand*> fDoneWrites;
    std::atomic<bool> fHasDoneWrites{false};
    mutable std::recursive_mutex fHandlersLock;
    std::vector<IVQKDXSocketEventHandler*> fHandlers;
    TVQKDXCommandList fOutQueue;
    std::unique_ptr<TNamedPipeSocket> fPipeSocket;
    platform::TPipeWakeup fWakeup;
    std::atomic<bool> fReadWakeup{false};
    std::atomic<bool> fWriteWakeup{false};
    uint32_t fSocketID;
    std::atomic<uint32_t> fTimeOut{kInfinite};
    std::atomic<TVQKDXCommandSocketStatus> fStatus{cssConnected};
    std::atomic<TVQKDXClientType> fClientType{sctUnknown};
    std::mutex fParkLock;
    std::vector<std::unique_ptr<foundation::TObjectEx>> fFreeObjects;
    platform::TPeerCredentials fPeer;
    TClock fClock;
    // The reading role: held by the socket's thread while it waits for and reads packets, or by the
    // one caller of ReadUntil reading in its place. The pipe's read state is touched under it only.
    std::mutex fReadLock;
    // Callers in ReadUntil, how many have entered it so far, and holds on the socket for it.
    std::atomic<int> fCallers{0};
    std::atomic<uint32_t> fCallerEntries{0};
    std::atomic<int> fHolds{0};
    // The socket's thread has left the reads to callers and does not watch the connection for them.
    std::atomic<bool> fParked{false};
    // Turns of the waiting callers: a new one when the role is let go, a packet was dispatched or the
    // connection ends.
    std::mutex fCallersLock;
    std::condition_variable fCallersCond;
    uint64_t fCallerTurn = 0;
    // Wakes the reading caller out of its wait on the connection.
    platform::TPipeWakeup fCallerWakeup;
};

// The service's pipe server: every connected pipe end becomes a command socket.
class TVQKDXCommandSocketServer : public TNamedPipeServer {
public:
    using TOnCommandSocketServerConnect =
        std::function<void(TVQKDXCommandSocketServer* aServer, TVQKDXCommandSocketPtr aSocket)>;

    // Made with foundation::TThreadEx::Create<TVQKDXCommandSocketServer>(name); listens from Start.
    explicit TVQKDXCommandSocketServer(const std::string& aName = kServicePipeName)
        : TNamedPipeServer(aName) {}
    FOUNDATION_CLASS(TVQKDXCommandSocketServer);
    void SetOnConnect(TOnCommandSocketServerConnect aEvent) {
        fOnCommandSocketServerConnect = std::move(aEvent);
    }
    // Asked on the listening thread before a connection gets its socket; false keeps it waiting.
    void SetOnCanAdmit(std::function<bool()> aEvent) { fOnCanAdmit = std::move(aEvent); }

protected:
    void ClientConnected(std::unique_ptr<TNamedPipeServerSocket> aSocket) override;
    bool CanAdmitClient() override { return !fOnCanAdmit || fOnCanAdmit(); }
    // A connection waits no longer for admission than its handshake may take.
    uint32_t AdmissionTimeLimit() const override;

private:
    std::atomic<uint32_t> fSocketID{0};
    TOnCommandSocketServerConnect fOnCommandSocketServerConnect;
    std::function<bool()> fOnCanAdmit;
};

// A locked list of sockets (not owning).
class TVQKDXCommandSocketList {
public:
    void Add(TVQKDXCommandSocket* aSocket);
    bool Remove(TVQKDXCommandSocket* aSocket);
    TVQKDXCommandSocket* SocketById(uint32_t aSocketId) const;
    bool SocketIdExists(uint32_t aSocketId) const { return SocketById(aSocketId) != nullptr; }
    std::vector<TVQKDXCommandSocket*> Snapshot() const;
    std::recursive_mutex& Lock() const { return fLock; }
    std::vector<TVQKDXCommandSocket*>& Items() { return fItems; }

private:
    mutable std::recursive_mutex fLock;
    std::vector<TVQKDXCommandSocket*> fItems;
};

} // namespace service
