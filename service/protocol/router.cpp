/*
 * Routes packets between sockets and nodes. A socket enters through AddSocket, passes its
 * handshake and moves to the active list; its packets then reach ISocketReadComplete, which finds
 * the destination node and lets it answer on the reading thread or queues a job for a pool worker.
 * Answers go back through the node's Send to the router's SendCommand, which picks the socket
 * under the active list's lock. A counted TVQKDXNodeCall covers each delivery, so UnregisterNode
 * can wait until a node is no longer in use. Ended sockets are only flagged at first; a later
 * sweep frees them.
 */
#include "service/protocol/router.h"

#include <algorithm>
#include <optional>

namespace service {

// --- TVQKDXCommandNode -----------------------------------------------------------------------------

TVQKDXCommandNode::TVQKDXCommandNode(const std::string& aName, uint32_t aNodeID, bool aForceOrder,
                                     TVQKDXCommandRouter* aRouter)
    : fName(aName), fNodeID(aNodeID), fForceOrder(aForceOrder), fRouter(aRouter) {
    // From here other threads can find the node, which is why its fields are set before. A second
    // node with the same id makes RegisterNode raise, and the construction fails with it.
    aRouter->RegisterNode(this);
}

// UnregisterNode raises for a node that is not on the list; a destructor must not let that out, so
// it is logged. After an earlier Detach the router pointer is null and nothing happens here.
TVQKDXCommandNode::~TVQKDXCommandNode() {
    try {
        Detach();
    } catch (const foundation::Exception& e) {
        LogError(e.Message());
    }
}

void TVQKDXCommandNode::Detach() {
    TVQKDXCommandRouter* router = fRouter.load();
    if (!router) return;
    // Calls still under way may answer; only then is the node cut off.
    router->UnregisterNode(this);
    fRouter.store(nullptr);
}

void TVQKDXCommandNode::SocketChanged(TVQKDXCommandSocket*, TVQKDXSocketEventType) {}

// fetch_add returns the old value, so with the counter at 4 the packet gets id 5 and the counter
// agrees with it. The id is used up and returned even when the node has no router and nothing is
// sent.
uint32_t TVQKDXCommandNode::Send(TVQKDXCommand* aCommand) {
    uint32_t id = uint32_t(fPacketId.fetch_add(1) + 1);
    aCommand->SetSourcePID(id);
    aCommand->SetSourceNID(fNodeID);
    if (TVQKDXCommandRouter* router = fRouter.load()) router->SendCommand(aCommand);
    return id;
}

uint32_t TVQKDXCommandNode::SendEx(TVQKDXCommandSignature aCommandSig, TVQKDXCommand* aCommand) {
    aCommand->SetCommandSig(aCommandSig);
    return Send(aCommand);
}

// Turns the addresses of the request round. A request with id 12 from node 3 of client 7 is
// answered to client 7, node 3, with DestPID 12 to match it by; Send then adds the reply's own id
// and source node.
uint32_t TVQKDXCommandNode::Reply(TVQKDXCommandSignature aCommandSig, const TVQKDXCommand* aSource,
                                  TVQKDXCommand* aReply) {
    aReply->SetCommandSig(aCommandSig);
    aReply->SetDestPID(aSource->SourcePID());
    aReply->SetDestCID(aSource->SourceCID());
    aReply->SetDestNID(aSource->SourceNID());
    return Send(aReply);
}

void TVQKDXCommandNode::UnknownCommand(const TVQKDXCommand* aCommand) {
    std::string text = foundation::SafeFormat("## Node \"%s\" received an unknown command \"%s\"",
                                              {fName, aCommand->CommandTagAsString()});
    LogError(text);
    Assert(false, text);
}

// A node without forced order gets the packet at once on the calling worker. Otherwise the packet
// is queued and one worker at a time drains the client's queue. With 4 delivered last, a worker
// bringing 6 queues it, finds no 5 and leaves; the worker bringing 5 then delivers 5 and 6.
void TVQKDXCommandNode::DeliverCommand(TVQKDXCommand* aCommand) {
    if (!fForceOrder) {
        RecvCommand(aCommand);
        return;
    }
    std::shared_ptr<TVQKDXNodeClient> client;
    {
        // The list's lock is taken before the client's, and KillSocket below takes the active
        // sockets' lock inside both. The shared pointer keeps the client alive for the loop even
        // if it is unregistered meanwhile.
        std::lock_guard listGuard(fClients.Lock());
        client = fClients.FindClient(aCommand->SourceCID());
        if (!client) {
            LogWarning("Node \"%s\" dropped a packet of unknown client %d", {fName, aCommand->SourceCID()});
            return;
        }
        std::lock_guard clientGuard(client->Lock());
        switch (client->QueuePacket(aCommand)) {
        case TQueueResult::qrQueued:
            break;
        case TQueueResult::qrStale:
            LogWarning("Node \"%s\" dropped packet %d of client %d: that id was already received",
                       {fName, aCommand->SourcePID(), aCommand->SourceCID()});
            return;
        case TQueueResult::qrOverflow:
            // A client whose numbering has a gap that never closes would otherwise grow without end.
            LogError("Node \"%s\": client %d holds too many packets out of order, disconnecting",
                     {fName, aCommand->SourceCID()});
            if (TVQKDXCommandRouter* router = fRouter.load()) router->KillSocket(aCommand->SourceCID());
            return;
        }
        // Checked under the same lock as the queueing. Either the busy worker still finds this
        // packet, or it has already cleared the flag and this worker takes over; no packet is left
        // behind without a worker.
        if (client->IsBusy()) return;
        client->SetBusy(true);
    }
    for (;;) {
        TVQKDXCommand* next;
        {
            // Locked only to take the next packet. RecvCommand runs unlocked, so other workers can
            // queue more meanwhile, while the busy flag keeps them from delivering out of turn.
            std::lock_guard clientGuard(client->Lock());
            next = client->GetNextCommand();
            if (!next) {
                client->SetBusy(false);
                break;
            }
        }
        // Takes over the reference QueuePacket added and drops it at the end of each turn. The
        // exception is caught inside the loop, because leaving the loop early would keep the
        // client busy and block its later packets.
        TManagedRef<TVQKDXCommand> hold = TManagedRef<TVQKDXCommand>::Adopt(next);
        try {
            RecvCommand(next);
        } catch (const std::exception& e) {
            LogError("Failed to deliver packet to node! Node: %d, Tag: %s, Exception: %s",
                     {fNodeID, next->CommandTagAsString(), std::string(e.what())});
        }
    }
}

// Tries to have the node answer on the calling thread. True means the packet is spent; false means
// nothing was counted or queued and the caller must give it to a worker.
bool TVQKDXCommandNode::DeliverInline(TVQKDXCommand* aCommand) {
    std::shared_ptr<TVQKDXNodeClient> client;
    if (fForceOrder) {
        std::lock_guard listGuard(fClients.Lock());
        client = fClients.FindClient(aCommand->SourceCID());
        // An unknown client's packet is the worker's to drop and log.
        if (!client) return false;
    }
    // The client stays locked while the node answers: a worker that got a later packet of it
    // meanwhile queues it behind this one.
    std::unique_lock<std::mutex> clientGuard;
    // Only the very next packet may pass the queue. With 7 delivered last, nothing held and no
    // worker busy, packet 8 goes on here, while packet 9 is left to a worker, which holds it until
    // 8 has come.
    if (client) {
        clientGuard = std::unique_lock<std::mutex>(client->Lock());
        if (!client->IsNextNow(aCommand)) return false;
    }
    bool delivered;
    try {
        delivered = TryRecvInline(aCommand);
    } catch (const std::exception& e) {
        // As on a worker: a packet whose handling raised is spent.
        LogError("Failed to deliver packet to node! Node: %d, Tag: %s, Exception: %s",
                 {fNodeID, aCommand->CommandTagAsString(), std::string(e.what())});
        delivered = true;
    }
    // Counted only once delivered. If a refused packet were counted, the worker's QueuePacket
    // would take its id for one already received and drop it.
    if (delivered && client) client->DeliveredNow();
    return delivered;
}

// Stands in for the router on sockets that failed the handshake or were not accepted. Their end
// starts a sweep but fires no setRemove, since no setAdd was fired for them.
void TDeadSocketCleaner::ISocketDisconnected(TVQKDXCommandSocket* aSocket) {
    aSocket->RemoveHandler(this);
    fRouter->FlagDeadSocket();
}

// --- TVQKDXCommandRouter ---------------------------------------------------------------------------

TVQKDXNodeCall::TVQKDXNodeCall(TVQKDXCommandRouter& aRouter, TVQKDXCommandNode* aNode)
    : fRouter(aRouter), fNode(aNode) {
    // The caller must hold fNodesLock or another call on the same node. Without either the node
    // could leave between being found and being counted.
    fNode->fPendingCalls.fetch_add(1);
}

// Clearing fNode first makes a second Release do nothing, so one call is never subtracted twice.
void TVQKDXNodeCall::Release() {
    if (!fNode) return;
    TVQKDXCommandNode* node = fNode;
    fNode = nullptr;
    // The node may be freed as soon as the count reaches zero: it is not touched after that. The
    // wake is needed only while a node is leaving: a leaver counts itself before it looks at the
    // count, so either it sees zero or this sees it waiting.
    if (node->fPendingCalls.fetch_sub(1) == 1 && fRouter.fCallWaiters.load() > 0) {
        // The leaver holds this lock from its look at the count until it sleeps, so the wake
        // cannot fall in between and be missed.
        std::lock_guard guard(fRouter.fCallsLock);
        fRouter.fCallEnded.notify_all();
    }
}

TVQKDXCommandRoute::TVQKDXCommandRoute(TVQKDXCommand* aCommand, std::unique_ptr<TVQKDXNodeCall> aCall)
    : fCommand(TManagedRef<TVQKDXCommand>::Share(aCommand)), fCall(std::move(aCall)) {}

// Exceptions of a node without forced order end here; DeliverCommand has already caught those of
// an ordered one. The node may still be used after the delivery because fCall is still counted.
void TVQKDXCommandRoute::Execute(uint32_t) {
    TVQKDXCommandNode* node = fCall->Node();
    try {
        node->DeliverCommand(fCommand.get());
    } catch (const std::exception& e) {
        LogError("Failed to deliver packet to node! Node: %d, Tag: %s, Exception: %s",
                 {node->NodeId(), fCommand->CommandTagAsString(), std::string(e.what())});
    }
    // The packet may be what a caller reading the connection waits for.
    if (TVQKDXCommandRouter* router = node->Router(); router && router->Waiters() > 0) router->WakeWaiters();
}

// A pool size of 0 becomes 1, since a packet that is not answered inline needs a worker.
TVQKDXCommandRouter::TVQKDXCommandRouter(bool aServerRouter, unsigned aPoolSize, int aPriority)
    : TThreadPool(aPoolSize == 0 ? 1 : aPoolSize, aPriority), fIsServerRouter(aServerRouter) {
    fAutoStart = true;
    // A packet wakes one worker, which runs it at once: no pool thread in between.
    fDirectHandOff = true;
}

TVQKDXCommandRouter::~TVQKDXCommandRouter() {
    // The deleter has ended the pool; now every socket goes, active ones first.
    for (TVQKDXCommandSocket* s : fActiveSockets.Snapshot())
        FreeSocket(s);
    for (TVQKDXCommandSocket* s : fHandshakeSockets.Snapshot())
        FreeSocket(s);
    for (;;) {
        // Declared outside the locked block, so the socket is destroyed after fOwnedLock is
        // released. The loop takes what neither list held.
        TVQKDXCommandSocketPtr s;
        {
            std::lock_guard guard(fOwnedLock);
            if (fOwned.empty()) break;
            s = std::move(fOwned.back());
            fOwned.pop_back();
        }
    }
    {
        // Nodes that outlive their router (a host still holding a feature) must not call into it.
        std::lock_guard guard(fNodesLock);
        for (TVQKDXCommandNode* node : fNodes)
            node->fRouter.store(nullptr);
        fNodes.clear();
        fNodeIds.clear();
    }
    std::lock_guard guard(fSocketEventsLock);
    Assert(fOnSocketEvents.empty(), "Not all OnSocketEvents have unregistered themselves!");
}

int TVQKDXCommandRouter::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Router");
}

void TVQKDXCommandRouter::PoolStarted() {
    fPoolBusy.store(true);
    // The flag is cleared before the sweep. A socket that ends during it raises the flag again and
    // is not forgotten.
    if (fDeadSocketFlag.exchange(false)) SweepDeadSockets();
}

// The sweep is left to a pool job because FreeSocket waits for the socket's thread. Callers of
// WaitActiveSocketsEnded are woken at once, without waiting for that job. A terminated router adds
// none; its destructor frees the sockets.
void TVQKDXCommandRouter::FlagDeadSocket() {
    fDeadSocketFlag.store(true);
    {
        std::lock_guard guard(fSocketEndLock);
        fSocketEnded.notify_all();
    }
    if (!Terminated()) AddJob(std::make_unique<TRemoveDeadSocketsJob>());
}

// True once each active socket is disconnected or in error, and at once when there are none; false
// when the time runs out. Sockets still in their handshake do not count.
bool TVQKDXCommandRouter::WaitActiveSocketsEnded(int aTimeoutMs) {
    std::unique_lock guard(fSocketEndLock);
    return fSocketEnded.wait_for(guard, std::chrono::milliseconds(aTimeoutMs), [this] {
        std::lock_guard listGuard(fActiveSockets.Lock());
        for (TVQKDXCommandSocket* s : fActiveSockets.Items())
            if (s->Status() != cssDisconnected && s->Status() != cssError) return false;
        return true;
    });
}

// A route job that never runs lets its node go now: the collector may free it much later.
void TVQKDXCommandRouter::JobRefused(std::unique_ptr<foundation::TPoolJob> aJob) {
    aJob->AfterExecute(0);
    TThreadPool::JobRefused(std::move(aJob));
}

void TVQKDXCommandRouter::JobDiscarded(std::unique_ptr<foundation::TPoolJob> aJob) {
    aJob->AfterExecute(0);
    TThreadPool::JobDiscarded(std::move(aJob));
}

// Takes a call on each node under the lock, so that callers can then use the nodes without it. A
// loop over the result keeps all of them registered until it ends, because the vector lives that
// long.
std::vector<std::unique_ptr<TVQKDXNodeCall>> TVQKDXCommandRouter::CallAllNodes() {
    std::lock_guard guard(fNodesLock);
    std::vector<std::unique_ptr<TVQKDXNodeCall>> calls;
    for (TVQKDXCommandNode* node : fNodes)
        calls.push_back(std::make_unique<TVQKDXNodeCall>(*this, node));
    return calls;
}

// The socket leaves both lists first, so no new caller can find it there. Ownership is then moved
// out under fOwnedLock, which makes a second call for the same socket return without effect.
void TVQKDXCommandRouter::FreeSocket(TVQKDXCommandSocket* aSocket) {
    fActiveSockets.Remove(aSocket);
    fHandshakeSockets.Remove(aSocket);
    TVQKDXCommandSocketPtr owned;
    {
        std::lock_guard guard(fOwnedLock);
        auto it = std::find_if(fOwned.begin(), fOwned.end(), [&](auto& p) { return p.get() == aSocket; });
        if (it == fOwned.end()) return;
        owned = std::move(*it);
        fOwned.erase(it);
    }
    // Callers reading it leave once it has ended; it is freed after them.
    if (owned->Held()) {
        if (!owned->Terminated()) owned->Terminate();
        owned->WaitHoldsReleased();
    }
    owned.reset(); // disconnects and waits for its thread
}

// Lets the calling thread read the first active socket until aDone holds. False means that it
// still does not, either after the time limit or, without waiting, because no socket is active.
bool TVQKDXCommandRouter::WaitReading(const std::function<bool()>& aDone, int aTimeoutMs) {
    if (aDone()) return true;
    TVQKDXCommandSocket* socket = nullptr;
    {
        // Held before the list lets it go: a sweep frees it only once this caller has let it go.
        std::lock_guard guard(fActiveSockets.Lock());
        for (TVQKDXCommandSocket* s : fActiveSockets.Items())
            if (s->Status() == cssActive) {
                socket = s;
                break;
            }
        if (socket) socket->HoldForCaller();
    }
    if (!socket) return aDone();
    // Counted before reading, so that a worker finishing a packet sees a waiter and wakes it. Both
    // ways out undo the count and the hold; a hold left behind would make FreeSocket wait forever.
    fWaiters.fetch_add(1);
    bool done = false;
    try {
        done = socket->ReadUntil(aDone, aTimeoutMs);
    } catch (...) {
        fWaiters.fetch_sub(1);
        socket->ReleaseCaller();
        throw;
    }
    fWaiters.fetch_sub(1);
    socket->ReleaseCaller();
    return done;
}

// The list's lock keeps the sockets from being freed here, as FreeSocket must first take them off
// this list.
void TVQKDXCommandRouter::WakeWaiters() {
    std::lock_guard guard(fActiveSockets.Lock());
    for (TVQKDXCommandSocket* s : fActiveSockets.Items())
        if (s->HasCallers()) s->WakeCallers();
}

// One sweep runs at a time, and none while AddSocket is at work. It walks snapshots because
// FreeSocket changes the lists themselves.
void TVQKDXCommandRouter::SweepDeadSockets() {
    std::lock_guard sweep(fSweepLock);
    for (TVQKDXCommandSocket* s : fHandshakeSockets.Snapshot())
        if (s->Finished()) FreeSocket(s);
    for (TVQKDXCommandSocket* s : fActiveSockets.Snapshot()) {
        if (!s->Finished()) continue;
        for (auto& call : CallAllNodes()) {
            TVQKDXCommandNode* node = call->Node();
            try {
                // The client's queue goes only now, not at the disconnect, so packets read before
                // the end still find their client up to this sweep.
                if (node->ForceOrder()) node->Clients().UnRegisterClient(s->SocketID());
            } catch (const std::exception& e) {
                LogError("BroadcastSocketLeft caught exception while trying to dispatch event to Node: %s",
                         {std::string(e.what())});
            }
        }
        FreeSocket(s);
    }
}

void TVQKDXCommandRouter::AddSocket(TVQKDXCommandSocketPtr aSocket) {
    // A peer that hangs up at once ends the socket's thread before this thread has started it;
    // the sweep that frees the dead socket waits until this thread is done with it.
    std::lock_guard sweep(fSweepLock);
    TVQKDXCommandSocket* socket = aSocket.get();
    {
        std::lock_guard guard(fOwnedLock);
        fOwned.push_back(std::move(aSocket));
    }
    auto* handshake = new TVQKDXCommandSocketHandshake(socket);
    handshake->SetOnFinished([this](TVQKDXCommandSocketHandshake* h) { HandshakeFinished(h); });
    handshake->SetOnAbort([this](TVQKDXCommandSocketHandshake* h) { HandshakeAborted(h); });
    // Callbacks and list entry are in place before Start, because from then on the handshake may
    // finish on another thread, and HandshakeFinished expects the socket on this list.
    fHandshakeSockets.Add(socket);
    if (fIsServerRouter) {
        // Until admitted a peer may send handshake packets only, within the time limit.
        socket->SetMaxMessage(kHandshakeMaxMessage);
        handshake->ArmTimeLimit();
        socket->Start();
    } else {
        // Only the client's side starts the handshake; the server's side waits for it with the
        // time limit armed.
        socket->Start();
        handshake->Start();
    }
}

void TVQKDXCommandRouter::HandshakeAborted(TVQKDXCommandSocketHandshake* aHandshake) {
    if (fIsServerRouter) {
        // A socket that failed its handshake is swept as soon as it has gone.
        FlagDeadSocket();
    } else {
        // The client's host hears of the lost connection here, as the router is not yet a handler
        // of the socket and ISocketDisconnected would not report it.
        FireSocketEvent(aHandshake->Socket(), setRemove);
    }
}

// Decides what becomes of the socket. On the server it is admitted, refused with a status or left
// to the cleaner; on the client the router becomes its handler either way. The handshake is then
// detached and passed to the socket.
void TVQKDXCommandRouter::HandshakeFinished(TVQKDXCommandSocketHandshake* aHandshake) {
    TVQKDXCommandSocket* socket = aHandshake->Socket();
    if (fIsServerRouter) {
        if (aHandshake->Status() != hssCompleted) {
            LogWarning("-- Handshake for a socket failed");
            socket->AddHandler(&fDeadSocketCleaner);
        } else {
            fHandshakeSockets.Remove(socket);
            // These values stand when no callback is assigned: the socket is refused with a fatal
            // error. A callback may replace each of them.
            uint32_t code = scFatalError;
            std::string msg = "Fatal error, no OnCanAcceptSocket event assigned!";
            TVQKDXErrorCode errCode = ecUnknown;
            bool canAccept = false;
            if (fOnCanAcceptSocket) fOnCanAcceptSocket(socket, code, msg, errCode, canAccept);
            if (canAccept) {
                socket->AddHandler(this);
                socket->SetTimeOut(30000);
                // Lifts the small message limit that AddSocket set for the handshake.
                socket->SetMaxMessage(platform::kPipeDefaultMaxMessage);
                fActiveSockets.Add(socket);
                SendStatus(socket, code, errCode, msg);
                FireSocketEvent(socket, setAdd);
                BroadcastNodeChange(socket, setAdd);
            } else {
                LogWarning("Not accepting socket (OnAccept returned false)");
                // A refused socket is listed too, so that the sweep finds it once it has ended.
                // The cleaner is its handler instead of the router, so hosts and nodes never hear
                // of it.
                socket->AddHandler(&fDeadSocketCleaner);
                fActiveSockets.Add(socket);
                DropSocketWithError(socket, code, errCode, msg);
            }
        }
    } else if (aHandshake->Status() == hssCompleted) {
        // The socket stays on the handshake list for now. It becomes active only when the server's
        // scReady reaches ReceiveStatus.
        socket->AddHandler(this);
        socket->SetTimeOut(30000);
    } else {
        LogWarning("-- Handshake for a socket failed");
        // Stays attached so that the end of the connection still reaches the host.
        socket->AddHandler(this);
        if (fOnRouterStatus) fOnRouterStatus(scFatalError, ecUnknown, aHandshake->FailMessage());
    }
    // From here the socket's handlers report its end; the abort callback would report it a second
    // time.
    aHandshake->SetOnAbort(nullptr);
    aHandshake->Detach();
    socket->HandshakeBugFix(aHandshake);
}

void TVQKDXCommandRouter::SendStatus(TVQKDXCommandSocket* aSocket, uint32_t aStatus, TVQKDXErrorCode aErrCode,
                                     const std::string& aMsg) {
    // A socket that is not active gets no status and no warning is logged. DropSocketWithError
    // goes on to disconnect it all the same.
    if (aSocket->Status() != cssActive) return;
    TManagedRef<TVQKDXCommand> stat =
        TManagedRef<TVQKDXCommand>::Adopt(CreateStatusPacket(aStatus, aErrCode, aMsg));
    aSocket->SendCommand(stat.get());
}

void TVQKDXCommandRouter::DropSocketWithError(TVQKDXCommandSocket* aSocket, uint32_t aStatus,
                                              TVQKDXErrorCode aErrCode, const std::string& aMsg) {
    if (!Assert(fIsServerRouter, "Cannot call DropSocketWithError on a client!")) return;
    SendStatus(aSocket, aStatus, aErrCode, aMsg);
    // Waits for the queue so that the status just sent still reaches the peer before the
    // connection closes.
    aSocket->DisconnectAfterQueueIsEmpty();
}

// The sockets stay on the list until they have ended and a sweep frees them;
// WaitActiveSocketsEnded waits for that end.
void TVQKDXCommandRouter::DisconnectAllSockets(uint32_t aCode, const std::string& aMessage,
                                               TVQKDXErrorCode aErrCode) {
    std::lock_guard guard(fActiveSockets.Lock());
    for (TVQKDXCommandSocket* s : fActiveSockets.Items())
        DropSocketWithError(s, aCode, aErrCode, aMessage);
}

// Terminates the socket without a status packet, unlike DropSocketWithError. An id that is no
// longer listed is ignored.
void TVQKDXCommandRouter::KillSocket(uint32_t aSocketId) {
    std::lock_guard guard(fActiveSockets.Lock());
    if (TVQKDXCommandSocket* s = fActiveSockets.SocketById(aSocketId)) s->Terminate();
}

TVQKDXClientType TVQKDXCommandRouter::GetVQKDXClientType(const TVQKDXCommand* aCommand) const {
    std::lock_guard guard(fActiveSockets.Lock());
    TVQKDXCommandSocket* s = fActiveSockets.SocketById(aCommand->SourceCID());
    return s ? s->ClientType() : sctUnknown;
}

// Copied under the lock, so the result stays valid after the socket is freed. When the id is
// unknown, aPeer is left as it was.
bool TVQKDXCommandRouter::GetPeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) const {
    std::lock_guard guard(fActiveSockets.Lock());
    TVQKDXCommandSocket* s = fActiveSockets.SocketById(aSocketId);
    if (!s) return false;
    aPeer = s->PeerCredentials();
    return true;
}

// Needs a socket that is still listed, one of the two client types and valid peer credentials. A
// packet whose socket has been swept meanwhile gives false.
bool TVQKDXCommandRouter::IsSessionClient(const TVQKDXCommand* aCommand) const {
    std::lock_guard guard(fActiveSockets.Lock());
    TVQKDXCommandSocket* s = fActiveSockets.SocketById(aCommand->SourceCID());
    return s && (s->ClientType() == sctPellmor || s->ClientType() == sctLettrix) &&
           s->PeerCredentials().Valid;
}

size_t TVQKDXCommandRouter::ActiveSocketCount() const {
    std::lock_guard guard(fActiveSockets.Lock());
    // Only the size is read through the cast. It includes refused sockets and ended ones that no
    // sweep has freed yet.
    return const_cast<TVQKDXCommandSocketList&>(fActiveSockets).Items().size();
}

size_t TVQKDXCommandRouter::HandshakeSocketCount() const {
    return fHandshakeSockets.Snapshot().size();
}

void TVQKDXCommandRouter::SendCommand(TVQKDXCommand* aCommand) {
    // Sending happens under the list's lock, so a sweep cannot free the socket meanwhile.
    std::lock_guard guard(fActiveSockets.Lock());
    // A broadcast skips sockets that are not active without a warning, whereas a packet for one
    // such socket is logged and dropped. The sender is told in neither case.
    if (aCommand->DestCID() == kBroadcastCID) {
        for (TVQKDXCommandSocket* s : fActiveSockets.Items())
            if (s->Status() == cssActive) s->SendCommand(aCommand);
        return;
    }
    TVQKDXCommandSocket* s = fActiveSockets.SocketById(aCommand->DestCID());
    if (!s)
        LogWarning("Trying to send a packet to a socket that does not exist!!");
    else if (s->Status() != cssActive)
        LogWarning("Trying to send a packet to a socket that is not in the active state!!");
    else
        s->SendCommand(aCommand);
}

// aOwner is only a key. One owner may register several events, and UnRegisterSocketEvent removes
// them together; the router's destructor asserts that none are left.
void TVQKDXCommandRouter::RegisterSocketEvent(const void* aOwner, TOnRouterSocketEvent aEvent) {
    std::lock_guard guard(fSocketEventsLock);
    fOnSocketEvents.emplace_back(aOwner, std::move(aEvent));
}

void TVQKDXCommandRouter::UnRegisterSocketEvent(const void* aOwner) {
    std::lock_guard guard(fSocketEventsLock);
    std::erase_if(fOnSocketEvents, [&](auto& e) { return e.first == aOwner; });
}

// The handlers are copied and called without the lock, so one may register or unregister events
// itself. A handler removed during the round can therefore still be called once.
void TVQKDXCommandRouter::FireSocketEvent(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aType) {
    std::vector<TOnRouterSocketEvent> handlers;
    {
        std::lock_guard guard(fSocketEventsLock);
        for (auto& e : fOnSocketEvents)
            handlers.push_back(e.second);
    }
    for (auto& h : handlers)
        h(aSocket, aType);
}

void TVQKDXCommandRouter::BroadcastNodeChange(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aType) {
    // One budget for what the connection holds out of order, whichever nodes hold it.
    const THeldBytes held = std::make_shared<std::atomic<uint64_t>>(0);
    for (auto& call : CallAllNodes()) {
        TVQKDXCommandNode* node = call->Node();
        // Caught for each node separately, so one that raises does not keep the news from the
        // others.
        try {
            node->SocketChanged(aSocket, aType);
            if (aType == setAdd && node->ForceOrder())
                node->Clients().RegisterClient(aSocket->SocketID(), held);
        } catch (const std::exception& e) {
            LogError("BroadcaseNodeChange caught exception while trying to dispatch event to Node: %s",
                     {std::string(e.what())});
        }
    }
}

void TVQKDXCommandRouter::RegisterNode(TVQKDXCommandNode* aNode) {
    std::lock_guard guard(fNodesLock);
    if (FindNodeLocked(aNode->NodeId())) Raise("A node with this same signature already exists!");
    // fNodes and fNodeIds run in parallel: the same index in both means the same node, so they
    // change together under fNodesLock.
    fNodes.push_back(aNode);
    fNodeIds.push_back(aNode->NodeId());
}

// Must not be called from within a delivery to the same node: that call is itself counted, and the
// wait would never end.
void TVQKDXCommandRouter::UnregisterNode(TVQKDXCommandNode* aNode) {
    {
        std::lock_guard guard(fNodesLock);
        auto it = std::find(fNodes.begin(), fNodes.end(), aNode);
        if (it == fNodes.end()) Raise("This node is not registered");
        // The id goes first because its index comes from the iterator, which the erase on fNodes
        // makes invalid. A node at index 2 takes the id at index 2 with it.
        fNodeIds.erase(fNodeIds.begin() + (it - fNodes.begin()));
        fNodes.erase(it);
    }
    // A stopped router runs no more jobs: packets still queued for the node are dropped, or the
    // wait below would never end.
    if (Terminated()) DiscardQueuedJobs();
    // Off the list no new call starts; those already taken end before the node may go.
    std::unique_lock guard(fCallsLock);
    fCallWaiters.fetch_add(1);
    fCallEnded.wait(guard, [aNode] { return aNode->fPendingCalls.load() == 0; });
    fCallWaiters.fetch_sub(1);
}

// The result is not counted as a call, so nothing here keeps the node registered after the return.
TVQKDXCommandNode* TVQKDXCommandRouter::NodeBySig(uint32_t aSig) const {
    std::lock_guard guard(fNodesLock);
    return FindNodeLocked(aSig);
}

TVQKDXCommandNode* TVQKDXCommandRouter::FindNodeLocked(uint32_t aNodeId) const {
    // The ids lie side by side: finding one does not visit every node object.
    for (size_t i = 0; i < fNodeIds.size(); ++i)
        if (fNodeIds[i] == aNodeId) return fNodes[i];
    return nullptr;
}

// Node 0 is the router itself, which takes status packets only. Any other number is looked up
// among the nodes, and a packet for an unknown one is logged and dropped.
bool TVQKDXCommandRouter::ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                              bool& aHandled) {
    aHandled = true;
    uint32_t dest = aCommand->DestNID();
    if (dest == kReservedNID) Raise("Untested code!");
    if (dest != 0) {
        std::optional<TVQKDXNodeCall> call;
        {
            // The call is counted under the same lock as the search, so the node cannot leave in
            // between. It ends when this method returns.
            std::lock_guard guard(fNodesLock);
            if (TVQKDXCommandNode* n = FindNodeLocked(dest)) call.emplace(*this, n);
        }
        if (!call) {
            LogWarning("Asking me to deliver a command to a node that does not exist!");
            return true;
        }
        if (Terminated()) return true;
        // Answered here when the node can, with nothing of it pending: no worker to wake and no
        // queue to pass through.
        TVQKDXCommandNode* node = call->Node();
        // A count of 1 is this call alone. At 2 or more another delivery is queued or running for
        // the node, and the packet goes to a worker as well.
        if (node->fPendingCalls.load() == 1 && node->DeliverInline(aCommand)) return true;
        // The job's own call is counted before this one ends, so the node cannot leave in between.
        AddJob(std::make_unique<TVQKDXCommandRoute>(aCommand, std::make_unique<TVQKDXNodeCall>(*this, node)));
        return true;
    }
    if (aCommand->CommandSig() == kCmdSTAT)
        ReceiveStatus(aSocket, aCommand);
    else
        LogWarning("## Router received an unknown command \"%s\"", {aCommand->CommandTagAsString()});
    return true;
}

void TVQKDXCommandRouter::ReceiveStatus(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand) {
    if (fIsServerRouter) {
        LogWarning("Server router receiving a client status... that can't be right!");
        return;
    }
    uint32_t status = 0, code = 0;
    std::string msg;
    if (!ReadStatusPacket(*aCommand, status, code, msg)) {
        LogWarning("Dropped a status packet of %d bytes", {aCommand->DataSize()});
        return;
    }
    switch (status) {
    case scFatalError:
        LogWarning("RECEIVED > FATAL < status!");
        break;
    case scStarting:
        LogWarning("RECEIVED > WAIT < status!");
        break;
    case scStopping:
        LogWarning("RECEIVED > STOP < status!");
        break;
    default:
        break;
    }
    // Remove tells whether the socket was still in its handshake, so a second scReady does not
    // announce it again. The host's callback comes last, when the socket is already active and can
    // be sent to.
    if (status == scReady && fHandshakeSockets.Remove(aSocket)) {
        fActiveSockets.Add(aSocket);
        FireSocketEvent(aSocket, setAdd);
        BroadcastNodeChange(aSocket, setAdd);
    }
    if (fOnRouterStatus) fOnRouterStatus(TVQKDXStatusCode(status), TVQKDXErrorCode(code), msg);
}

bool TVQKDXCommandRouter::ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) {
    return true;
}

void TVQKDXCommandRouter::ISocketDestroying(TVQKDXCommandSocket* aSocket) {
    aSocket->RemoveHandler(this);
}

// Hosts and nodes are told while the socket still exists; only then is it flagged for the sweep
// that frees it.
void TVQKDXCommandRouter::ISocketDisconnected(TVQKDXCommandSocket* aSocket) {
    FireSocketEvent(aSocket, setRemove);
    BroadcastNodeChange(aSocket, setRemove);
    FlagDeadSocket();
}

void TVQKDXCommandRouter::ISocketPrimaryHandler(TVQKDXCommandSocket*) {
    LogString("ROUTER NOW PRIMARY HANDLER");
}

// Only logged: both flags are left as the socket passed them.
void TVQKDXCommandRouter::ISocketTimeOut(TVQKDXCommandSocket*, bool&, bool&) {
    LogString("Router received socket timeout notification");
}

} // namespace service
