/*
 * Connects font operations asked for by the host with the service, and the service's font queues
 * with the session's workers. Outgoing, a session gathers items of one kind, the node packs them
 * into a PERF packet and remembers the request, and a PERD with the same id ends it and runs the
 * callback. Incoming, a queue is read, given to the worker for its tag and sent back with the
 * results. A queue that touches a folder not yet known waits in a process-wide list until a
 * library list request ends. Each session holds a reference to its node, so the node outlives its
 * sessions.
 */
#include "clientlib/fontoperator.h"

#include "clientlib/fontloader.h"
#include "clientlib/librarymanager.h"
#include "clientlib/sessionpaths.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "service/payloads/remotefontop.h"

#include <cstring>
#include <memory>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

// A queue held back until a library list asked for after it has come: the service sends a save
// into a library folder as soon as the folder is in its catalogue, before the session has heard
// of it. Its list request ends one way or another (the library manager reports every end), and
// the queue is answered then. The lock is held while a held queue is answered, so that its node
// cannot go meanwhile; nothing that takes the client's node list lock is called under it (nodes
// go under that lock). A library manager that goes reports its requests' ends while that lock is
// held, which is the allowed order.
struct THeldQueue {
    // A plain pointer without a reference: the node's destructor answers and removes its own
    // entries, so none is left pointing at a node that is gone.
    TGlyphraneFontOperatorNode* Node;
    // The library manager asked (only compared: request ids are its own) and its request id.
    const void* ListSource;
    int32_t ListRequest;
    // A reference of its own, because the answer is built from the command after HandleQueue has
    // returned.
    service::TManagedRef<TVQKDXCommand> Command;
    uint32_t RequestId;
    std::unique_ptr<TGlyphraneFontWorker> Worker;
    service::TRemoteFontOpList Queue;
};

namespace {
// Copies in the machine's byte order. memcpy is needed because offsets such as 13 are not aligned;
// the string must already reach aOffset + 4.
void Put32(std::string& aOut, size_t aOffset, uint32_t aValue) {
    std::memcpy(aOut.data() + aOffset, &aValue, 4);
}

// Guards gHeld. Both are global because the library list callbacks are static and receive only the
// library manager's pointer.
std::mutex gHeldLock;
std::vector<std::unique_ptr<THeldQueue>> gHeld;

} // namespace

void FontOperatorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneFontOperatorNode>,
                                            kFontOperatorGuid);
}

// ---- TFontOperatorSession ----

TFontOperatorSession::TFontOperatorSession(TGlyphraneFontOperatorNode* aNode, int32_t aSessionId)
    : fSessionID(aSessionId), fOperatorNode(aNode) {
    // The session takes a reference to the node here and gives it back in its destructor.
    fRefCounted = true;
    fOperatorNode->AddRef();
}

TFontOperatorSession::~TFontOperatorSession() {
    LogString("Operator request destroying at: %.8x", {uint64_t(uintptr_t(this))});
    // Has to come before Release, which may drop the last reference and destroy the node with its
    // session list.
    fOperatorNode->SessionGone(this);
    fOperatorNode->Release();
}

// The item kind is left as it was: with both lists empty, Accepts takes any kind and the first
// item sets it anew.
void TFontOperatorSession::BeginOperation(uint32_t aOperation) {
    fOperation = aOperation;
    fItemIds.clear();
    fItemNames.clear();
}

void TFontOperatorSession::AbortOperation() {
    fItemIds.clear();
    fItemNames.clear();
}

// The kind can only move forward. Font ids 7 and 8 followed by group 3 turn font ids into
// dtGroupAndFonts, and a second group makes it dtGroupsAndFonts. After that a further font id or a
// third group is refused.
bool TFontOperatorSession::Accepts(uint8_t aKind) const {
    if (fItemIds.empty() && fItemNames.empty()) return true;
    // Font ids followed by one group (the fonts' group) or two (source and target).
    if (aKind == dtGroupAndFonts) return fItemType == dtFontIds;
    if (aKind == dtGroupsAndFonts) return fItemType == dtGroupAndFonts;
    return aKind == fItemType;
}

int32_t TFontOperatorSession::AddId(uint32_t aId, uint8_t aKind) {
    if (!Accepts(aKind)) {
        LogWarning("Refused an item of another kind than the operation's");
        return kRequestRefused;
    }
    // Running out of memory becomes a refusal instead of an exception reaching the host. The kind
    // changes only after the id is stored, so a failed add leaves the operation as it was.
    try {
        fItemIds.push_back(aId);
    } catch (...) {
        return kRequestRefused;
    }
    fItemType = aKind;
    // The position of the new id, counted from 0.
    return int32_t(fItemIds.size() - 1);
}

int32_t TFontOperatorSession::AddGroupFontId(uint32_t aId) {
    // The check for an empty list is needed because the kind survives clearing: without it the
    // first group of a new operation could be taken for the second.
    const bool second = fItemType == dtGroupAndFonts && !fItemIds.empty();
    return AddId(aId, second ? dtGroupsAndFonts : dtGroupAndFonts);
}

void TFontOperatorSession::AddFontName(const char16_t* aName) {
    // Null is refused, and so is a name after ids, since the payload carries either ids or names.
    if (!aName || !Accepts(dtPostScriptNames)) return LogWarning("Refused a font name");
    try {
        fItemNames.push_back(foundation::Utf16ToUtf8(std::u16string_view(aName)));
        fItemType = dtPostScriptNames;
    } catch (...) {
        LogError("AddFontName failed");
    }
}

std::string TFontOperatorSession::BuildPayload(int32_t aRequestId) const {
    std::string items;
    // Accepts never lets the two lists fill together, so choosing ids first loses no names.
    if (!fItemIds.empty()) {
        items = fItemIds.Serialize();
    } else {
        foundation::TBinarySerializer writer;
        writer.Write(int8_t(1));
        writer.Write(int32_t(fItemNames.size()));
        writer.WriteString("");
        for (const std::string& name : fItemNames)
            writer.WriteString(name);
        items = writer.AsRawByteString();
    }
    // 18 is the head of 17 bytes plus the closing zero, so the whole payload still fits a 32-bit
    // size.
    if (items.size() > UINT32_MAX - 18) throw EGlyphraneClientException("Operation too large");
    // Request id at 0, session id at 4, operation at 8, item kind at 12, item size at 13, items
    // from 17, then a zero byte. Items of 20 bytes give a size field of 20 and a payload of 38
    // bytes, as the closing zero is not counted in the field.
    std::string payload(17, '\0');
    Put32(payload, 0, uint32_t(aRequestId));
    Put32(payload, 4, uint32_t(fSessionID));
    Put32(payload, 8, fOperation);
    payload[12] = char(fItemType);
    Put32(payload, 13, uint32_t(items.size()));
    payload += items;
    payload.push_back('\0');
    return payload;
}

int32_t TFontOperatorSession::EndOperation(TFontOperatorReadyCallback aCallback, void* aUserData) {
    if (fItemIds.empty() && fItemNames.empty()) {
        LogError("You should put atleast 1 font in the operation!");
        return kRequestRefused;
    }
    const int32_t id = fOperatorNode->Perform(*this, aCallback, aUserData);
    // Items are dropped only once the operation is sent; after a refusal they stay, and the host
    // can call EndOperation again or abort.
    if (id != kRequestRefused) AbortOperation();
    return id;
}

// ---- TGlyphraneFontOperatorNode ----

TGlyphraneFontOperatorNode::TGlyphraneFontOperatorNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("fontoperator"), MakeTag("OPER"), aRouter) {
    LogString("Letting service know that I can load fonts");
    SendPacket(MakeTag("SLOD"), TVQKDXCommand::CreateEmpty());
    // Asked for at the start so that library folders can be known before the first queue arrives.
    RefreshLibraryFolders();
}

TGlyphraneFontOperatorNode::~TGlyphraneFontOperatorNode() {
    // The service waits for every queue it sent: those still held are answered now.
    AnswerHeld([this](const THeldQueue& aHeld) { return aHeld.Node == this; }, "the font operator went");
    LogString("Clearing request");
    fRequests.Clear();
}

bool TGlyphraneFontOperatorNode::NewRequest(IGlyphraneFontOperatorRequest** aRequest) {
    if (!aRequest) return false;
    try {
        auto* session = new TFontOperatorSession(this, ++fSessionCounter);
        // This reference belongs to the caller.
        session->AddRef();
        {
            std::lock_guard<std::mutex> guard(fSessionsLock);
            fSessions.insert(session);
        }
        LogString("New operator session created with SessionId %d", {session->SessionId()});
        *aRequest = session;
        return true;
    } catch (const std::exception& e) {
        LogError("NewRequest failed: %s", {std::string(e.what())});
        *aRequest = nullptr;
        return false;
    }
}

// Called from the session's destructor, so the pointer serves only as a key and is not followed.
void TGlyphraneFontOperatorNode::SessionGone(TFontOperatorSession* aSession) {
    std::lock_guard<std::mutex> guard(fSessionsLock);
    fSessions.erase(aSession);
}

void TGlyphraneFontOperatorNode::SetOnFeedback(TFontOperatorOnFeedback aCallback, void* aUserData) {
    // Callback and user data change together under the lock, so HandleFeedback cannot pair one
    // caller's function with another's data.
    std::lock_guard<std::mutex> guard(fFeedbackLock);
    fOnFeedback = aCallback;
    fUserData = aUserData;
}

int32_t TGlyphraneFontOperatorNode::Perform(TFontOperatorSession& aSession,
                                            TFontOperatorReadyCallback aCallback, void* aUserData) {
    const int32_t id = ++fRequestCounter;
    try {
        const std::string payload = aSession.BuildPayload(id);
        // Recorded before the packet is sent, because the PERD may be handled on another thread
        // before SendPacket returns.
        fRequests.Add(std::make_unique<TFontOperatorRequest>(
            TFontOperatorRequest{id, service::TickCount(), aCallback, aUserData, aSession.SessionId()}));
        LogString("Received operator request");
        SendPacket(MakeTag("PERF"), NewPacket(payload.data(), payload.size()));
        return id;
    } catch (const std::exception& e) {
        // Takes the request out again, so the callback cannot run for an operation reported as
        // refused. If building the payload failed, there is nothing to find and the call changes
        // nothing.
        fRequests.Extract(id);
        LogError("Sending the operation failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

// Exceptions from the handlers end here as a log line. A tag that matches none of the branches
// goes to UnknownCommand.
void TGlyphraneFontOperatorNode::RecvCommand(TVQKDXCommand* aCommand) {
    const service::TVQKDXCommandSignature tag = aCommand->CommandSig();
    try {
        if (tag == MakeTag("FEED")) return HandleFeedback(aCommand);
        if (tag == MakeTag("QLOD") || tag == MakeTag("QUNL") || tag == MakeTag("QDEL") ||
            tag == MakeTag("QSAV"))
            return HandleQueue(aCommand);
        if (tag == MakeTag("SLOD")) {
            fSessionWorker = true;
            return LogString("Service is telling me i'm responsible for font loading !");
        }
        if (tag == MakeTag("PERD")) return HandlePerformed(aCommand);
    } catch (const std::exception& e) {
        return LogError("Handling %s failed: %s", {aCommand->CommandTagAsString(), std::string(e.what())});
    }
    UnknownCommand(aCommand);
}

void TGlyphraneFontOperatorNode::HandlePerformed(TVQKDXCommand* aCommand) {
    const TReplyReader reader(*aCommand);
    uint32_t id = 0, result = 0;
    // Both values need 8 bytes. A packet of 6 still gives the id, so its request is removed,
    // without its callback being called.
    if (!reader.U32(0, id) || !reader.U32(4, result)) {
        // Its request is over all the same: it is not kept for an answer that cannot come.
        if (reader.U32(0, id)) fRequests.Extract(int32_t(id));
        return LogError("Dropped a PERD too short for its values");
    }
    // Extracting before the call means a repeated PERD finds nothing, so the callback runs at most
    // once.
    std::unique_ptr<TFontOperatorRequest> request = fRequests.Extract(int32_t(id));
    if (!request)
        return LogString(
            "Errm... got a completed font operation while not requesting one ?! - Removed from queue ?");
    if (!request->fCallback) return;
    // The callback is the host's code; what it throws must not reach the command dispatch.
    try {
        request->fCallback(request->fUserData, id, result);
    } catch (...) {
        LogError("HandlePerformed callback raised exception!");
    }
}

void TGlyphraneFontOperatorNode::HandleFeedback(TVQKDXCommand* aCommand) {
    TFontOperatorOnFeedback callback;
    void* userData;
    {
        // Only the copy is made under the lock. The callback runs without it and may itself call
        // SetOnFeedback without a deadlock.
        std::lock_guard<std::mutex> guard(fFeedbackLock);
        callback = fOnFeedback;
        userData = fUserData;
    }
    if (!callback) return;
    try {
        callback(userData, aCommand->Data(), aCommand->DataSize());
    } catch (...) {
        LogError("Feedback callback raised exception!");
    }
}

void TGlyphraneFontOperatorNode::AnswerHeld(const std::function<bool(const THeldQueue&)>& aWhich,
                                            const char* aWithoutList) {
    // Stays locked through every answer, so aWhich and whatever AnswerQueue calls must not take
    // gHeldLock again.
    std::lock_guard<std::mutex> guard(gHeldLock);
    for (auto it = gHeld.begin(); it != gHeld.end();) {
        if (!aWhich(**it)) {
            ++it;
            continue;
        }
        THeldQueue& held = **it;
        // One queue's failure does not keep the others from being answered, and the entry is
        // erased in either case, so none is tried twice.
        try {
            if (aWithoutList)
                held.Node->LogWarning("Answering a held queue with the library folders as they stand: %s",
                                      {std::string(aWithoutList)});
            held.Node->AnswerQueue(held.Command.get(), held.RequestId, *held.Worker, held.Queue);
        } catch (const std::exception& e) {
            held.Node->LogError("Answering a held queue failed: %s", {std::string(e.what())});
        }
        it = gHeld.erase(it);
    }
}

size_t TGlyphraneFontOperatorNode::HeldCount() {
    std::lock_guard<std::mutex> guard(gHeldLock);
    return gHeld.size();
}

void TGlyphraneFontOperatorNode::LibraryListReady(void* aUserData, uint32_t aRequestId, const uint8_t* aData,
                                                  uint32_t aSize) {
    // Null while the list was taken. Otherwise it is the reason, which AnswerHeld logs for each
    // queue answered without a new list.
    const char* unread = nullptr;
    try {
        std::vector<std::string> paths;
        if (TSessionFolders::LibraryPathsOfGrid(aData, aSize, paths))
            TSessionFolders::SetListedLibraryFolders(paths);
        else
            unread = "the library list did not read";
    } catch (const std::exception&) {
        unread = "the library list could not be taken";
    }
    if (unread) foundation::TObjectEx().LogWarning("Library list %d: %s", {aRequestId, std::string(unread)});
    // Answered with the list as it now stands, allowed or not, so a queue is held back once only.
    AnswerHeld(
        [&](const THeldQueue& aHeld) {
            // A newer list also serves older waits: the list for request 7 answers queues waiting
            // for 5 and 7, but not one waiting for 8.
            return aHeld.ListSource == aUserData && aHeld.ListRequest <= int32_t(aRequestId);
        },
        unread);
}

void TGlyphraneFontOperatorNode::LibraryListFailed(void* aUserData, uint32_t aRequestId, const char* aWhy) {
    // Only the queues of this request: an earlier one still pending ends on its own.
    AnswerHeld(
        [&](const THeldQueue& aHeld) {
            // A failure brings no list, so only the exact request matches: if 7 fails, a queue
            // waiting for 5 goes on waiting.
            return aHeld.ListSource == aUserData && aHeld.ListRequest == int32_t(aRequestId);
        },
        aWhy);
}

// Returns null when there is no client or no such node. Otherwise the caller owns a reference and
// has to give it back with _Release.
IGlyphraneLibraryManager* TGlyphraneFontOperatorNode::LibraryManager() {
    // This client's library manager node: the service answers a node of its own kind.
    TGlyphraneVQKDXClient* client = gClient.load();
    IInterface* intf = nullptr;
    if (!client || !client->GetInterface(kLibraryManagerGuid, &intf)) return nullptr;
    return static_cast<IGlyphraneLibraryManager*>(intf);
}

// A null manager, or one of another class, gives kRequestRefused. The manager's pointer travels as
// user data and comes back to the callbacks, where it is compared with ListSource.
int32_t TGlyphraneFontOperatorNode::AskLibraryList(IGlyphraneLibraryManager* aLibrary) {
    auto* node = dynamic_cast<TGlyphraneLibraryManagerNode*>(aLibrary);
    const int32_t id =
        node ? node->RequestListOrFailure(LibraryListReady, LibraryListFailed, aLibrary) : kRequestRefused;
    if (id < 0) LogWarning("Asking for the library list failed");
    return id;
}

void TGlyphraneFontOperatorNode::RefreshLibraryFolders() {
    IGlyphraneLibraryManager* library = LibraryManager();
    AskLibraryList(library);
    if (library) library->_Release();
}

// The packet holds the request id at 0, the list size at 4 and the list from 8. A claim of 100 in
// a packet of 58 bytes is cut to 50. aList points into aData, so it is valid only as long as the
// packet.
bool ReadQueuePacket(const uint8_t* aData, size_t aSize, uint32_t& aRequestId, const uint8_t*& aList,
                     uint32_t& aListSize) {
    const TReplyReader reader(aData, aSize);
    uint32_t size = 0;
    // Past this line the packet has at least 8 bytes, so aSize - 8 cannot wrap around.
    if (!reader.U32(0, aRequestId) || !reader.U32(4, size)) return false;
    // A list that claims more than the packet holds is read as far as it goes.
    aListSize = uint32_t(std::min<uint64_t>(size, aSize - 8));
    aList = aData + 8;
    return true;
}

// Built like the incoming packet, with a closing zero that the size leaves out: a list of 50 bytes
// gives an answer of 59. Head and zero are the 9 bytes in the limit.
std::string TGlyphraneFontOperatorNode::QueueAnswer(uint32_t aRequestId, const std::string& aList) {
    if (aList.size() > UINT32_MAX - 9) throw EGlyphraneClientException("Answer too large");
    std::string answer(8, '\0');
    Put32(answer, 0, aRequestId);
    Put32(answer, 4, uint32_t(aList.size()));
    answer += aList;
    answer.push_back('\0');
    return answer;
}

// The tag alone picks the worker. QLOD and QUNL share the last branch, as the loader tells them
// apart by each item's flags.
void TGlyphraneFontOperatorNode::HandleQueue(TVQKDXCommand* aCommand) {
    const service::TVQKDXCommandSignature tag = aCommand->CommandSig();
    std::unique_ptr<TGlyphraneFontWorker> worker;
    if (tag == MakeTag("QDEL")) {
        LogString("HandleQueueDelete");
        worker = std::make_unique<TGlyphraneFontDeleter>();
    } else if (tag == MakeTag("QSAV")) {
        LogString("HandleQueueSave");
        worker = std::make_unique<TGlyphraneFontSaver>();
    } else {
        LogString("HandleQueueLoadEvent");
        worker = std::make_unique<TGlyphraneFontLoader>();
    }
    uint32_t requestId = 0, size = 0;
    const uint8_t* list = nullptr;
    service::TRemoteFontOpList queue;
    if (!ReadQueuePacket(aCommand->Data(), aCommand->DataSize(), requestId, list, size)) {
        // Still answered, with nothing done, when its id can be told: the service's step would
        // otherwise wait for it until its time-out.
        if (!TReplyReader(*aCommand).U32(0, requestId))
            return LogError("Dropped a queue too short for its head");
        LogError("A queue too short for its head is answered with nothing done");
        return AnswerQueue(aCommand, requestId, *worker, queue);
    }
    if (!queue.DeSerialize(list, size))
        LogWarning("The queue did not read completely; processing what it holds");
    const bool writes = tag == MakeTag("QDEL") || tag == MakeTag("QSAV");
    // Asked before any processing, as Process clears the flags this check reads.
    if (worker->WritesInUnknownFolders(queue)) {
        // Looked up before gHeldLock is taken, because the way to the node leads through the
        // client, whose node list lock must not be taken under it.
        IGlyphraneLibraryManager* library = LibraryManager();
        bool held = false;
        {
            // Listed before the list is asked for, whose answer may come on another worker.
            std::lock_guard<std::mutex> guard(gHeldLock);
            // Asking and storing happen under one lock, so an answer arriving on another thread
            // waits in AnswerHeld until the queue is in gHeld. The request must not report its end
            // from inside this call, as the mutex cannot be locked twice by one thread.
            const int32_t listRequest = AskLibraryList(library);
            if (listRequest >= 0) {
                LogString("Holding the queue until the library list has come");
                // Worker and queue are moved into the entry and may not be used here afterwards,
                // hence the return below. If asking was refused, both are still whole and the
                // queue is answered at once.
                gHeld.push_back(std::make_unique<THeldQueue>(THeldQueue{
                    this, library, listRequest, service::TManagedRef<TVQKDXCommand>::Share(aCommand),
                    requestId, std::move(worker), std::move(queue)}));
                held = true;
            }
        }
        // Released after gHeldLock is free: if this were the last reference, the manager would
        // report its pending requests as ended, and that leads back into AnswerHeld.
        if (library) library->_Release();
        if (held) return;
    }
    AnswerQueue(aCommand, requestId, *worker, queue);
    // Done here and not in AnswerQueue, which also runs under gHeldLock for held queues, where
    // looking up the library manager is not allowed.
    if (writes) RefreshLibraryFolders();
}

void TGlyphraneFontOperatorNode::AnswerQueue(TVQKDXCommand* aCommand, uint32_t aRequestId,
                                             TGlyphraneFontWorker& aWorker,
                                             service::TRemoteFontOpList& aQueue) {
    // Rewrites the queue in place, so what is serialized next is the result of each item and no
    // longer the request.
    aWorker.Process(aQueue);
    const std::string answer = QueueAnswer(aRequestId, aQueue.Serialize());
    // Adopt takes over the new packet's reference, so it is released when this method ends, also
    // when Reply throws.
    service::TManagedRef<TVQKDXCommand> packet =
        service::TManagedRef<TVQKDXCommand>::Adopt(NewPacket(answer.data(), answer.size()));
    packet->SetDestNID(NodeId());
    Reply(aCommand->CommandSig(), aCommand, packet.get());
}

} // namespace clientlib
