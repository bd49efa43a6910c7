// Connects sockets and nodes: runs the handshake on new sockets, admits or refuses them, delivers
// every packet of an admitted socket to its node as a pool job, sends the nodes' packets out, sends
// status packets and frees dead sockets. The service and the client library each build one.
#pragma once

#include "service/protocol/handshake.h"
#include "service/protocol/packetsniffer.h"
#include "service/protocol/queue.h"
#include "service/protocol/status.h"

#include "foundation/threadpool.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EVQKDXRouterException, Exception);

enum TVQKDXSocketEventType : uint8_t { setAdd = 0, setRemove = 1 };

class TVQKDXCommandRouter;
class TVQKDXNodeCall;

// The base of every node: the endpoint of one service area, known to the router by its id.
class TVQKDXCommandNode : public foundation::TIObjectEx {
public:
    TVQKDXCommandNode(const std::string& aName, uint32_t aNodeID, bool aForceOrder,
                      TVQKDXCommandRouter* aRouter);
    ~TVQKDXCommandNode() override;
    FOUNDATION_CLASS(TVQKDXCommandNode);

    virtual void RecvCommand(TVQKDXCommand* aCommand) = 0;
    // Offered a packet on the thread that read it, before it is queued for a worker. A node that
    // can answer at once, waiting on nothing (no lock held across I/O or a long job, no other
    // packet), handles it here and returns true; false leaves it to a worker. Offered only while
    // no other call to the node is under way or queued, so it never overtakes an earlier packet.
    virtual bool TryRecvInline(TVQKDXCommand*) { return false; }
    virtual void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType);

    // Stamps the packet with the node's next packet id and its id, and hands it to the router.
    uint32_t Send(TVQKDXCommand* aCommand);
    uint32_t SendEx(TVQKDXCommandSignature aCommandSig, TVQKDXCommand* aCommand);
    // Addresses aReply back to the sender of aSource.
    uint32_t Reply(TVQKDXCommandSignature aCommandSig, const TVQKDXCommand* aSource, TVQKDXCommand* aReply);
    void UnknownCommand(const TVQKDXCommand* aCommand);

    // Called on a router worker with every packet for this node.
    void DeliverCommand(TVQKDXCommand* aCommand);
    // Called on the socket's thread: TryRecvInline within the client's numbering of a forced-order
    // node; true when the packet was delivered.
    bool DeliverInline(TVQKDXCommand* aCommand);
    // Leaves the router: once this returns no packet or socket event reaches the node and nothing
    // it sends goes out. An owner calls it before destroying a node that other threads can reach.
    void Detach();

    const std::string& Name() const { return fName; }
    uint32_t NodeId() const { return fNodeID; }
    bool ForceOrder() const { return fForceOrder; }
    // Null once the router has gone before the node.
    TVQKDXCommandRouter* Router() const { return fRouter.load(); }
    TVQKDXNodeClientList& Clients() { return fClients; }

private:
    friend class TVQKDXCommandRouter;
    friend class TVQKDXNodeCall;
    std::string fName;
    uint32_t fNodeID;
    std::atomic<int32_t> fPacketId{0};
    TVQKDXNodeClientList fClients;
    bool fForceOrder;
    std::atomic<TVQKDXCommandRouter*> fRouter;
    // Router calls under way or queued for this node (socket events, packets to deliver).
    std::atomic<int> fPendingCalls{0};
};

class TVQKDXCommandRouter;

// Attached to sockets being refused: sweeps them once they have gone.
class TDeadSocketCleaner : public TVQKDXSocketEventHandler {
public:
    explicit TDeadSocketCleaner(TVQKDXCommandRouter* aRouter) : fRouter(aRouter) {}
    FOUNDATION_CLASS(TDeadSocketCleaner);
    bool ISocketReadComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return true; }
    bool ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return true; }
    void ISocketDisconnected(TVQKDXCommandSocket* aSocket) override;

private:
    TVQKDXCommandRouter* fRouter;
};

// A router call to a node, counted from the moment the node is picked out of the router's list
// (under its lock) until the call has ended, so that leaving the router can wait for it.
class TVQKDXNodeCall {
public:
    TVQKDXNodeCall(TVQKDXCommandRouter& aRouter, TVQKDXCommandNode* aNode);
    ~TVQKDXNodeCall() { Release(); }
    TVQKDXNodeCall(const TVQKDXNodeCall&) = delete;
    TVQKDXNodeCall& operator=(const TVQKDXNodeCall&) = delete;
    TVQKDXCommandNode* Node() const { return fNode; }
    void Release();

private:
    TVQKDXCommandRouter& fRouter;
    TVQKDXCommandNode* fNode;
};

// One packet on its way to its node, run on a router worker; holds its own reference to the packet.
class TVQKDXCommandRoute : public foundation::TPoolJob {
public:
    TVQKDXCommandRoute(TVQKDXCommand* aCommand, std::unique_ptr<TVQKDXNodeCall> aCall);
    FOUNDATION_CLASS(TVQKDXCommandRoute);
    void Execute(uint32_t aWorkerId) override;
    // The packet and the node are let go as soon as the packet is delivered, not when the job
    // shell is collected.
    void AfterExecute(uint32_t) override {
        fCommand = TManagedRef<TVQKDXCommand>();
        fCall.reset();
    }

private:
    TManagedRef<TVQKDXCommand> fCommand;
    std::unique_ptr<TVQKDXNodeCall> fCall;
};

// Does nothing but wake the pool, whose batch start sweeps dead sockets.
class TRemoveDeadSocketsJob : public foundation::TPoolJob {
public:
    FOUNDATION_CLASS(TRemoveDeadSocketsJob);
    void Execute(uint32_t) override {}
};

// A thread pool: made with foundation::TThreadEx::Create<TVQKDXCommandRouter>(server?, workers, 0).
class TVQKDXCommandRouter : public foundation::TThreadPool, public IVQKDXSocketEventHandler {
public:
    using TOnRouterCanAcceptSocket =
        std::function<void(TVQKDXCommandSocket* aSocket, uint32_t& aCode, std::string& aMsg,
                           TVQKDXErrorCode& aErrCode, bool& aCanAccept)>;
    using TOnRouterSocketEvent =
        std::function<void(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType)>;
    using TOnVQKDXRouterStatus =
        std::function<void(TVQKDXStatusCode aStatus, TVQKDXErrorCode aErrCode, const std::string& aMsg)>;

    TVQKDXCommandRouter(bool aServerRouter, unsigned aPoolSize = 4, int aPriority = 0);
    ~TVQKDXCommandRouter() override;
    FOUNDATION_CLASS(TVQKDXCommandRouter, EVQKDXRouterException);
    int GetLogTag() const override;

    // Takes the socket, attaches a handshake and starts it; a client router sends INIT at once.
    void AddSocket(TVQKDXCommandSocketPtr aSocket);
    void DisconnectAllSockets(uint32_t aCode, const std::string& aMessage, TVQKDXErrorCode aErrCode);
    TVQKDXClientType GetVQKDXClientType(const TVQKDXCommand* aCommand) const;
    // The kernel's credentials of an active socket's peer; false when there is no such socket.
    bool GetPeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) const;
    // A program that runs in a user's session (the proxy or the desktop program), on a connection
    // whose peer the kernel named: only such a client may take work meant for a session.
    bool IsSessionClient(const TVQKDXCommand* aCommand) const;
    void FlagDeadSocket();
    void RegisterSocketEvent(const void* aOwner, TOnRouterSocketEvent aEvent);
    void UnRegisterSocketEvent(const void* aOwner);
    void StopCallFromClientsOnly() {}
    void SetOnCanAcceptSocket(TOnRouterCanAcceptSocket aEvent) { fOnCanAcceptSocket = std::move(aEvent); }
    void SetOnRouterStatus(TOnVQKDXRouterStatus aEvent) { fOnRouterStatus = std::move(aEvent); }

    void RegisterNode(TVQKDXCommandNode* aNode);
    // Takes the node off the list and waits until no call to it is under way or queued.
    void UnregisterNode(TVQKDXCommandNode* aNode);
    TVQKDXCommandNode* NodeBySig(uint32_t aSig) const;

    // Sends a node's packet through the socket its DestCID names (or every active socket).
    void SendCommand(TVQKDXCommand* aCommand);
    void SendStatus(TVQKDXCommandSocket* aSocket, uint32_t aStatus, TVQKDXErrorCode aErrCode,
                    const std::string& aMsg);
    void DropSocketWithError(TVQKDXCommandSocket* aSocket, uint32_t aStatus, TVQKDXErrorCode aErrCode,
                             const std::string& aMsg);
    // Ends an active connection that broke the protocol (it is swept when its thread has ended).
    void KillSocket(uint32_t aSocketId);

    // A client's caller waiting for its own answer: waits until aDone holds, the connection has
    // ended or aTimeoutMs (< 0: no limit) has passed, reading the connection itself while nobody
    // else does (TVQKDXCommandSocket::ReadUntil); returns aDone(). Packets delivered on a worker
    // meanwhile wake it; an owner that meets the condition on another thread calls WakeWaiters.
    bool WaitReading(const std::function<bool()>& aDone, int aTimeoutMs = -1);
    void WakeWaiters();
    int Waiters() const { return fWaiters.load(); }

    bool Busy() const { return fPoolBusy.load() || JobCount() > 0; }
    // Waits until every active socket has ended (a socket told to disconnect ends once its queue
    // is sent); false when the time ran out first.
    bool WaitActiveSocketsEnded(int aTimeoutMs);
    bool IsServerRouter() const { return fIsServerRouter; }
    size_t ActiveSocketCount() const;
    // Sockets still in their handshake (or failing it).
    size_t HandshakeSocketCount() const;

    bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    bool ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    void ISocketDestroying(TVQKDXCommandSocket* aSocket) override;
    void ISocketDisconnected(TVQKDXCommandSocket* aSocket) override;
    void ISocketPrimaryHandler(TVQKDXCommandSocket* aSocket) override;
    void ISocketTimeOut(TVQKDXCommandSocket* aSocket, bool& aHandled, bool& aFlag) override;

private:
    friend class TVQKDXNodeCall;
    void HandshakeFinished(TVQKDXCommandSocketHandshake* aHandshake);
    void HandshakeAborted(TVQKDXCommandSocketHandshake* aHandshake);
    void ReceiveStatus(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand);
    void FireSocketEvent(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aType);
    void BroadcastNodeChange(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aType);
    void PoolStarted() override;
    void PoolFinished() override { fPoolBusy.store(false); }
    // A route job has let its packet and node go once run: its shell is freed on the worker, with
    // no collector to wake.
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override { aJob.reset(); }
    void JobRefused(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void JobDiscarded(std::unique_ptr<foundation::TPoolJob> aJob) override;
    // The node calls of the current nodes, taken under the list's lock.
    std::vector<std::unique_ptr<TVQKDXNodeCall>> CallAllNodes();
    void SweepDeadSockets();
    void FreeSocket(TVQKDXCommandSocket* aSocket);

    // Under fNodesLock.
    TVQKDXCommandNode* FindNodeLocked(uint32_t aNodeId) const;

    mutable std::recursive_mutex fNodesLock;
    std::vector<TVQKDXCommandNode*> fNodes;
    // fNodes' ids, in the same order.
    std::vector<uint32_t> fNodeIds;
    TVQKDXCommandSocketList fActiveSockets;
    TVQKDXCommandSocketList fHandshakeSockets;
    std::mutex fOwnedLock;
    std::vector<TVQKDXCommandSocketPtr> fOwned;
    TVQKDXCommandSniffer fCommandSniffer;
    bool fIsServerRouter;
    std::atomic<bool> fDeadSocketFlag{false};
    TDeadSocketCleaner fDeadSocketCleaner{this};
    TOnRouterCanAcceptSocket fOnCanAcceptSocket;
    std::mutex fSocketEventsLock;
    std::vector<std::pair<const void*, TOnRouterSocketEvent>> fOnSocketEvents;
    TOnVQKDXRouterStatus fOnRouterStatus;
    std::atomic<bool> fPoolBusy{false};
    std::mutex fSweepLock;
    std::mutex fCallsLock;
    std::condition_variable fCallEnded;
    // Threads in UnregisterNode waiting for a node's calls to end.
    std::atomic<int> fCallWaiters{0};
    // Callers in WaitReading.
    std::atomic<int> fWaiters{0};
    std::mutex fSocketEndLock;
    std::condition_variable fSocketEnded;
};

} // namespace service
