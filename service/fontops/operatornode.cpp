/*
 * Turns packets of the OPER node into operator requests and turns the operator's session steps
 * into packets for the active session client. A PERF packet becomes a request that goes to the
 * performer, whose feedback and result travel back through the transport as FEED and PERD. In the
 * other direction a queued step is stored in fRemoteRequests and sent out, and it ends through its
 * callback when the answer arrives, when the active client changes or when the logic is destroyed.
 * The pipe node builds the logic, lends it to the operator and takes it back before destroying it.
 */
#include "service/fontops/operatornode.h"

#include "service/db/serialization.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/workqueue.h"
#include "service/host/corvanemain.h"
#include "service/payloads/remotefontop.h"

#include "foundation/cardinallist.h"
#include "foundation/initializer.h"

#include <cstring>
#include <pwd.h>

namespace service {

namespace {

void FontOperatorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TPipeFontOperator>();
    if (aEvent == foundation::ieFinalize) TPipeServerNode::Unregister<TPipeFontOperator>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontOperatorNodeUnit, 55);
    return true;
}();

// Copies instead of casting the pointer, because packet fields need not be aligned: the data size
// in a PERF head starts at offset 13.
template <class T> T Load(const uint8_t* aData) {
    T value;
    std::memcpy(&value, aData, sizeof value);
    return value;
}

// Falls back to the number as text when the account is unknown or its entry does not fit the
// buffer, so uid 1000 without an account gives "1000".
std::string UserName(uid_t aUid) {
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(aUid, &pw, buf, sizeof buf, &result) == 0 && result) return pw.pw_name;
    return std::to_string(aUid);
}

// Packets are let go by their creator once sent.
using TCommandRef = TManagedRef<TVQKDXCommand>;

} // namespace

// ---- TPipeFontOperatorNodeRequest ----

TPipeFontOperatorNodeRequest::TPipeFontOperatorNodeRequest(TVQKDXCommand* aCommand, uint8_t aClientType,
                                                           TFontOperatorRequestReady aCallback)
    : TFontOperatorRequest(0, 0, 0, aClientType, std::move(aCallback)),
      fCommand(TManagedRef<TVQKDXCommand>::Share(aCommand)) {
    const uint8_t* data = aCommand->Data();
    uint32_t size = aCommand->DataSize();
    // This has to come before the loads, which read up to offset 17, and it also keeps the
    // subtraction in the size check below from wrapping.
    if (size < kFontOperatorPacketHead) Raise("PERF payload shorter than its head");
    fRequestId = Load<int32_t>(data);
    fSessionId = Load<uint32_t>(data + 4);
    fOperation = Load<uint32_t>(data + 8);
    uint8_t dataType = data[12];
    uint32_t dataSize = Load<uint32_t>(data + 13);
    // A payload of 30 bytes leaves 13 for the data, so a dataSize of 13 passes and 14 is refused.
    // Bytes beyond dataSize are ignored.
    if (dataSize > size - kFontOperatorPacketHead) Raise("PERF data runs past the payload");
    if (dataType >= 9) Raise("Unknown datatype in TVQKDXFontOperatorNodeRequest.Create");
    fItemType = dataType;
    const uint8_t* list = data + kFontOperatorPacketHead;
    // The two name types carry a string list; the other accepted types carry a list of numeric
    // ids. One request therefore fills either fItemNames or fItemIds, not both.
    if (dataType == itFontNames || dataType == itGroupNames) {
        DeserializeStringList(list, dataSize, fItemNames);
    } else {
        foundation::TCardinalList ids;
        // A list cut short would leave zeros behind it, and a zero group id means the whole tree.
        if (!ids.DeSerialize(list, dataSize)) Raise("PERF id list does not read completely");
        fItemIds.assign(ids.begin(), ids.end());
    }
}

// ---- TFontOperatorNodeLogic ----

TFontOperatorNodeLogic::TFontOperatorNodeLogic(IFontOperatorNodeTransport& aTransport, TPerform aPerform)
    : fTransport(aTransport), fPerform(std::move(aPerform)) {
    // The handler captures this, which is why the destructor clears it before anything else.
    fSocketMonitor.SetOnSocketChange(
        [this](uint32_t aOld, uint32_t aNew) { ActiveSocketChanged(aOld, aNew); });
}

TFontOperatorNodeLogic::~TFontOperatorNodeLogic() {
    fSocketMonitor.SetOnSocketChange(nullptr);
    // Steps still waiting are reported as failed, so their callbacks hear an end although no
    // answer can be taken any more.
    std::lock_guard<std::recursive_mutex> guard(fRemoteLock);
    for (const TRemoteRequest& r : fRemoteRequests)
        r.Callback->LoaderRequestReady(r.WorkQueue, false);
    fRemoteRequests.clear();
}

// QLOD, QUNL, QDEL and QSAV arrive here as answers: the session client sends back the tag it was
// given, and the request id in the payload tells which step is meant.
bool TFontOperatorNodeLogic::RecvCommand(TVQKDXCommand* aCommand) {
    TVQKDXCommandSignature tag = aCommand->CommandSig();
    if (tag == kCmdPERF)
        HandlePerform(aCommand);
    else if (tag == kCmdSLOD)
        HandleRegister(aCommand);
    else if (tag == kCmdQLOD || tag == kCmdQUNL || tag == kCmdQDEL || tag == kCmdQSAV)
        HandleAnswer(aCommand);
    else
        return false;
    return true;
}

// Both callbacks capture the transport by reference and nothing of this object, so the transport
// must outlive each request handed to the performer.
void TFontOperatorNodeLogic::HandlePerform(TVQKDXCommand* aCommand) {
    uint8_t clientType = uint8_t(fTransport.ClientType(aCommand));
    IFontOperatorNodeTransport& transport = fTransport;
    auto ready = [&transport](TFontOperatorRequest* aRequest, TFontOperatorWorkQueue* aFaults, bool aFailed) {
        auto* request = static_cast<TPipeFontOperatorNodeRequest*>(aRequest);
        // The first fault decides the result, even when aFailed is set as well; ifsNotAvailable is
        // sent for a failure that left no faulty item.
        int32_t result = ifsSucceeded;
        if (aFaults->Count() > 0)
            result = (*aFaults)[0]->fStatus;
        else if (aFailed)
            result = ifsNotAvailable;
        // The PERD payload is eight bytes, the client's own request id and then the result, so a
        // client with several requests running can tell them apart.
        int32_t payload[2] = {request->RequestId(), result};
        TCommandRef reply = TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(payload, sizeof payload));
        transport.Reply(kCmdPERD, request->Command(), reply.get());
    };
    TManagedRef<TPipeFontOperatorNodeRequest> request;
    try {
        request = TManagedRef<TPipeFontOperatorNodeRequest>::Adopt(
            new TPipeFontOperatorNodeRequest(aCommand, clientType, ready));
    } catch (const std::exception& e) {
        // Logged here and thrown on, so the caller of RecvCommand sees the refusal too; nothing
        // has reached the performer at this point.
        LogWarning(std::string("PERF refused: ") + e.what());
        throw;
    }
    request->fOnFeedback = [&transport](TFontOperatorRequest* aRequest, TFontOperatorWorkQueue* aItems) {
        auto* r = static_cast<TPipeFontOperatorNodeRequest*>(aRequest);
        std::string grid = aItems->SerializeForFeedback();
        TCommandRef reply =
            TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(grid.data(), uint32_t(grid.size())));
        transport.Reply(kCmdFEED, r->Command(), reply.get());
    };
    // The local reference ends when this function returns, so a performer that works later has to
    // hold one of its own.
    fPerform(request.get());
}

void TFontOperatorNodeLogic::HandleRegister(TVQKDXCommand* aCommand) {
    uint32_t socket = aCommand->SourceCID();
    // Only programs that run in a user's session, on a connection whose peer the kernel named.
    TVQKDXClientType type = fTransport.ClientType(aCommand);
    platform::TPeerCredentials peer;
    if ((type != sctPellmor && type != sctLettrix) || !fTransport.PeerCredentials(socket, peer) ||
        !peer.Valid) {
        LogWarning("SLOD refused from connection " + std::to_string(socket));
        return;
    }
    {
        // A repeated SLOD from a registered connection changes nothing. The lock is released
        // before AddSocket, so it is not held during a change callback that the monitor may make.
        std::lock_guard<std::mutex> guard(fRegisteredLock);
        if (std::find(fRegistered.begin(), fRegistered.end(), socket) != fRegistered.end()) return;
        fRegistered.push_back(socket);
    }
    fSocketMonitor.AddSocket(socket);
}

// Called for connections that never registered as well; those are not in fRegistered and are left
// out of the socket monitor.
void TFontOperatorNodeLogic::SocketRemoved(uint32_t aSocketId) {
    {
        std::lock_guard<std::mutex> guard(fRegisteredLock);
        auto it = std::find(fRegistered.begin(), fRegistered.end(), aSocketId);
        if (it == fRegistered.end()) return;
        fRegistered.erase(it);
    }
    fSocketMonitor.RemoveSocket(aSocketId);
}

void TFontOperatorNodeLogic::ActiveSocketChanged(uint32_t, uint32_t aNewId) {
    {
        // Waiting steps are failed and dropped first, so a late answer from the previous client
        // finds no entry in HandleAnswer.
        std::lock_guard<std::recursive_mutex> guard(fRemoteLock);
        for (const TRemoteRequest& r : fRemoteRequests)
            r.Callback->LoaderRequestReady(r.WorkQueue, false);
        fRemoteRequests.clear();
    }
    if (aNewId == 0) {
        SetCurrentUserSID("");
        return;
    }
    // The per-user font values the operator touches are those of the session client's account.
    platform::TPeerCredentials peer;
    // An empty name is set when the credentials cannot be had, so the previous client's account
    // does not stay in force for the new one.
    SetCurrentUserSID(fTransport.PeerCredentials(aNewId, peer) && peer.Valid ? UserName(peer.Uid) : "");
    // An empty SLOD tells the client that it is now the active one.
    TCommandRef packet = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    fTransport.SendTo(aNewId, kCmdSLOD, packet.get());
}

// Returns false when no session client is active; then nothing is stored or sent and the callback
// will not be called. After true, the queue and the callback must stay valid until the callback
// has run or CancelRequests has returned.
bool TFontOperatorNodeLogic::ProcessRemoteOperation(TVQKDXCommandSignature aTag,
                                                    TFontOperatorWorkQueue* aQueue,
                                                    IFontLoaderIntfRequestReady* aCallback) {
    uint32_t active = fSocketMonitor.ActiveSocket();
    if (active == 0) return false;
    int32_t id = ++fRequestCounter;
    std::string list = aQueue->Serialize();
    // Layout: request id, list length, the list, one closing zero byte. A list of 100 bytes makes
    // a payload of 109 with a length field of 100, as the zero byte is not counted.
    std::string payload(8 + list.size() + 1, '\0');
    uint32_t length = uint32_t(list.size());
    std::memcpy(payload.data(), &id, 4);
    std::memcpy(payload.data() + 4, &length, 4);
    std::memcpy(payload.data() + 8, list.data(), list.size());
    {
        // Stored before the packet is sent, because the answer may arrive on another thread before
        // SendTo returns.
        std::lock_guard<std::recursive_mutex> guard(fRemoteLock);
        fRemoteRequests.push_back(TRemoteRequest{id, active, aQueue, aCallback});
    }
    TCommandRef packet =
        TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(payload.data(), uint32_t(payload.size())));
    fTransport.SendTo(active, aTag, packet.get());
    return true;
}

bool TFontOperatorNodeLogic::QueueLoad(TFontOperatorWorkQueue* aQueue,
                                       IFontLoaderIntfRequestReady* aCallback) {
    return ProcessRemoteOperation(kCmdQLOD, aQueue, aCallback);
}
bool TFontOperatorNodeLogic::QueueUnload(TFontOperatorWorkQueue* aQueue,
                                         IFontLoaderIntfRequestReady* aCallback) {
    return ProcessRemoteOperation(kCmdQUNL, aQueue, aCallback);
}
bool TFontOperatorNodeLogic::QueueDelete(TFontOperatorWorkQueue* aQueue,
                                         IFontLoaderIntfRequestReady* aCallback) {
    return ProcessRemoteOperation(kCmdQDEL, aQueue, aCallback);
}
bool TFontOperatorNodeLogic::QueueSave(TFontOperatorWorkQueue* aQueue,
                                       IFontLoaderIntfRequestReady* aCallback) {
    return ProcessRemoteOperation(kCmdQSAV, aQueue, aCallback);
}

// Drops the caller's steps without calling it back. Taking fRemoteLock waits for an answer being
// merged on another thread, so once this returns the dropped queues are no longer touched from
// here.
void TFontOperatorNodeLogic::CancelRequests(IFontLoaderIntfRequestReady* aCallback) {
    std::lock_guard<std::recursive_mutex> guard(fRemoteLock);
    std::erase_if(fRemoteRequests, [aCallback](const TRemoteRequest& r) { return r.Callback == aCallback; });
}

void TFontOperatorNodeLogic::HandleAnswer(TVQKDXCommand* aCommand) {
    uint32_t size = aCommand->DataSize();
    // An answer without a full id and length cannot be matched to a step, so the step stays
    // waiting.
    if (size < 8) return;
    const uint8_t* data = aCommand->Data();
    int32_t id = Load<int32_t>(data);
    uint32_t length = Load<uint32_t>(data + 4);
    // The merge and the callback run under the list's lock, so a step given up by its job is
    // never touched by a late answer.
    std::lock_guard<std::recursive_mutex> guard(fRemoteLock);
    // The id alone is not enough: the answer must also come from the connection the step was sent
    // to, so one client cannot finish another's step.
    auto it = std::find_if(fRemoteRequests.begin(), fRemoteRequests.end(), [&](const TRemoteRequest& r) {
        return r.RequestId == id && r.SocketId == aCommand->SourceCID();
    });
    if (it == fRemoteRequests.end()) return; // late, failed already, or from another connection
    // Copied and erased before the callback runs. The callback may enter this class again on the
    // same thread, which the recursive lock allows, and the iterator would not survive a change to
    // the list.
    TRemoteRequest request = *it;
    fRemoteRequests.erase(it);
    TRemoteFontOpList list;
    // The order matters: the length is checked before the list is read, and the list is read
    // completely before the queue is touched. With 108 bytes received, a length of 100 fits and
    // 101 does not. A bad answer still ends the step, with false.
    bool ok =
        length <= size - 8 && list.DeSerialize(data + 8, length) && MergeQueue(*request.WorkQueue, list);
    if (!ok) LogWarning("Session answer " + std::to_string(id) + " does not read completely");
    request.Callback->LoaderRequestReady(request.WorkQueue, ok);
}

bool TFontOperatorNodeLogic::MergeQueue(TFontOperatorWorkQueue& aQueue, const TRemoteFontOpList& aList) {
    auto merge = [](TFontOperatorWorkQueueItem* aItem, const TRemoteFontOpItem& aRemote) {
        // Flags add up over the steps of an operation, while the status is replaced by the latest
        // one.
        aItem->fPerformedFlags |= aRemote.fOpFlags;
        aItem->fStatus = aRemote.fStatus;
        aItem->fSessionConfirmed = true;
    };
    if (size_t(aQueue.Count()) == aList.size()) {
        // All ids are compared before anything is written, so a mismatch leaves the queue as it
        // was: a queue of fonts 5 and 7 answered with 5 and 8 returns false and font 5 is not
        // updated.
        for (int i = 0; i < aQueue.Count(); ++i)
            if (aQueue[i]->fFontId != aList[size_t(i)]->fFontOpId) return false;
        for (int i = 0; i < aQueue.Count(); ++i)
            merge(aQueue[i], *aList[size_t(i)]);
        return true;
    }
    // With differing counts, a queue of fonts 5, 7 and 9 answered with 7 alone updates 7 and
    // leaves the other two unconfirmed by this answer. Ids that the queue does not hold are
    // skipped, and the result is still true.
    for (const auto& remote : aList) {
        TFontOperatorWorkQueueItem* item;
        if (aQueue.FindItemByFontId(remote->fFontOpId, 0, item)) merge(item, *remote);
    }
    return true;
}

// ---- TPipeFontOperator ----

TPipeFontOperator::TPipeFontOperator(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()), fFontOperator(aService.GetModule<TFontOperator>()) {
    TFontOperator& op = fFontOperator;
    fLogic = std::make_unique<TFontOperatorNodeLogic>(
        static_cast<IFontOperatorNodeTransport&>(*this),
        [&op](TFontOperatorRequest* aRequest) { op.PerformOperation(aRequest); });
    // Done last, when the logic is complete, since the operator may queue session steps as soon as
    // it has the interface.
    fFontOperator.SetLoaderInterface(fLogic.get());
}

TPipeFontOperator::~TPipeFontOperator() {
    // The operator must lose the pointer before the logic goes, or it could queue a step on a
    // destroyed object.
    fFontOperator.SetLoaderInterface(nullptr);
    fLogic.reset();
}

void TPipeFontOperator::RecvCommand(TVQKDXCommand* aCommand) {
    if (!fLogic->RecvCommand(aCommand)) UnknownCommand(aCommand);
}

void TPipeFontOperator::SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) {
    TPipeServerNode::SocketChanged(aSocket, aEventType);
    if (aEventType == setRemove) fLogic->SocketRemoved(aSocket->SocketID());
}

void TPipeFontOperator::Reply(TVQKDXCommandSignature aTag, const TVQKDXCommand* aRequest,
                              TVQKDXCommand* aReply) {
    // The class name is needed: an unqualified call would find this override and call itself
    // without end.
    TPipeServerNode::Reply(aTag, aRequest, aReply);
}

void TPipeFontOperator::SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, TVQKDXCommand* aPacket) {
    aPacket->SetDestCID(aSocketId);
    aPacket->SetDestNID(kNodeOPER);
    SendEx(aTag, aPacket);
}

TVQKDXClientType TPipeFontOperator::ClientType(const TVQKDXCommand* aCommand) {
    TVQKDXCommandRouter* router = Router();
    // Without a router the type is unknown and the credentials below are refused, so
    // HandleRegister turns the connection away.
    return router ? router->GetVQKDXClientType(aCommand) : sctUnknown;
}

bool TPipeFontOperator::PeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) {
    TVQKDXCommandRouter* router = Router();
    return router && router->GetPeerCredentials(aSocketId, aPeer);
}

} // namespace service
