// The font operator node: hosts put operations together in sessions and send them (PERF), hearing
// progress (FEED) and the end (PERD); as a session worker the node runs the service's queues of
// session work (QLOD, QUNL, QDEL, QSAV) with the workers of fontloader.h and answers each.
#pragma once

#include "clientlib/requestnode.h"

#include "foundation/cardinallist.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace service {
class TRemoteFontOpList;
}

namespace clientlib {

enum TFontOperatorPacketDataType : uint8_t {
    dtFontIds = 0,
    dtPostScriptNames = 1,
    dtGroupIds = 2,
    dtGroupNames = 3,
    dtRegIssueIds = 4,
    dtResErrIds = 5,
    dtCollectionIds = 6,
    dtGroupAndFonts = 7,
    dtGroupsAndFonts = 8,
};

class TGlyphraneFontOperatorNode;
class TGlyphraneFontWorker;
struct THeldQueue;

// One operation being put together. It holds a reference on its node, so the node outlives it.
class TFontOperatorSession : public foundation::TIObjectEx, public IGlyphraneFontOperatorRequest {
public:
    TFontOperatorSession(TGlyphraneFontOperatorNode* aNode, int32_t aSessionId);
    ~TFontOperatorSession() override;
    FOUNDATION_CLASS(TFontOperatorSession);
    int GetLogTag() const override { return RegLogTag("Nodes.FontOperator.Request"); }

    int32_t QueryInterface(const TGUID&, void**) override { return kNoInterface; }
    int32_t _AddRef() override { return AddRef(); }
    int32_t _Release() override { return Release(); }

    void BeginOperation(uint32_t aOperation) override;
    int32_t EndOperation(TFontOperatorReadyCallback aCallback, void* aUserData) override;
    void AbortOperation() override;
    int32_t AddFontId(uint32_t aId) override { return AddId(aId, dtFontIds); }
    void AddFontName(const char16_t* aName) override;
    int32_t AddGroupId(uint32_t aId) override { return AddId(aId, dtGroupIds); }
    int32_t AddRegIssueId(uint32_t aId) override { return AddId(aId, dtRegIssueIds); }
    int32_t AddResErrId(uint32_t aId) override { return AddId(aId, dtResErrIds); }
    int32_t AddCollectionId(uint32_t aId) override { return AddId(aId, dtCollectionIds); }
    int32_t AddGroupFontId(uint32_t aId) override;

    int32_t SessionId() const { return fSessionID; }
    uint32_t Operation() const { return fOperation; }
    uint8_t ItemType() const { return fItemType; }
    // The PERF payload of the session as it stands.
    std::string BuildPayload(int32_t aRequestId) const;

private:
    // Whether an item of aKind may join the items held: one kind per operation, so that the kind
    // byte sent always describes the data.
    bool Accepts(uint8_t aKind) const;
    int32_t AddId(uint32_t aId, uint8_t aKind);

    int32_t fSessionID;
    uint32_t fOperation = 0;
    TGlyphraneFontOperatorNode* fOperatorNode;
    foundation::TCardinalList fItemIds;
    std::vector<std::string> fItemNames;
    uint8_t fItemType = dtFontIds;
};

struct TFontOperatorRequest {
    int32_t fRequestId;
    uint32_t fRequestTime;
    TFontOperatorReadyCallback fCallback;
    void* fUserData;
    int32_t fSessionId;
};

class TGlyphraneFontOperatorNode : public TFeatureNode<IGlyphraneFontOperator> {
public:
    explicit TGlyphraneFontOperatorNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneFontOperatorNode() override;
    FOUNDATION_CLASS(TGlyphraneFontOperatorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.FontOperator"); }

    bool NewRequest(IGlyphraneFontOperatorRequest** aRequest) override;
    void SetOnFeedback(TFontOperatorOnFeedback aCallback, void* aUserData) override;
    void RecvCommand(service::TVQKDXCommand* aCommand) override;

    // Sends the session's operation; the request id, or -1.
    int32_t Perform(TFontOperatorSession& aSession, TFontOperatorReadyCallback aCallback, void* aUserData);
    void SessionGone(TFontOperatorSession* aSession);
    size_t PendingCount() const { return fRequests.Count(); }
    // Whether the service has answered this node's SLOD: from then on it sends this connection the
    // session's font queues, so operations that need the session no longer end with "no client".
    bool TakenAsSessionWorker() const { return fSessionWorker.load(); }
    // Queues of every node waiting for a library list.
    static size_t HeldCount();

    // The answer to a queue: the request id, the processed list, one spare byte.
    static std::string QueueAnswer(uint32_t aRequestId, const std::string& aList);

private:
    void HandlePerformed(service::TVQKDXCommand* aCommand);
    void HandleFeedback(service::TVQKDXCommand* aCommand);
    void HandleQueue(service::TVQKDXCommand* aCommand);
    // Runs the queue and answers it under the command's tag.
    void AnswerQueue(service::TVQKDXCommand* aCommand, uint32_t aRequestId, TGlyphraneFontWorker& aWorker,
                     service::TRemoteFontOpList& aQueue);
    // Asks the service's library manager for its entries, whose folders saves and deletes may act
    // in. Not waited for: the service may hold its catalogue while it waits for this client, and
    // the answer comes on a router worker, maybe this one. A queue that writes into a folder not
    // known yet is answered once a list asked for after it has come, so that a library folder
    // added a moment ago is usable at once.
    void RefreshLibraryFolders();
    // This client's library manager with a reference, or null.
    static IGlyphraneLibraryManager* LibraryManager();
    // The list request's id, or -1.
    int32_t AskLibraryList(IGlyphraneLibraryManager* aLibrary);
    static void LibraryListReady(void* aUserData, uint32_t aRequestId, const uint8_t* aData, uint32_t aSize);
    static void LibraryListFailed(void* aUserData, uint32_t aRequestId, const char* aWhy);
    // Answers the held queues aWhich picks with the library folders as they now stand; aWithoutList
    // (logged) says why no fresh list came, or is null.
    static void AnswerHeld(const std::function<bool(const THeldQueue&)>& aWhich, const char* aWithoutList);

    TRequestList<TFontOperatorRequest> fRequests;
    std::mutex fSessionsLock;
    std::set<TFontOperatorSession*> fSessions;
    std::mutex fFeedbackLock;
    TFontOperatorOnFeedback fOnFeedback = nullptr;
    void* fUserData = nullptr;
    std::atomic<int32_t> fRequestCounter{0};
    std::atomic<int32_t> fSessionCounter{0};
    std::atomic<bool> fSessionWorker{false};
};

// Reads a queue packet's request id and list bytes (clamped to the payload); false when the
// payload is shorter than its head.
bool ReadQueuePacket(const uint8_t* aData, size_t aSize, uint32_t& aRequestId, const uint8_t*& aList,
                     uint32_t& aListSize);

void FontOperatorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
