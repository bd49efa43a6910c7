// The font operator node OPER: clients hand it font operations (PERF) and hear feedback (FEED)
// and the end (PERD); clients that work in a user's session register (SLOD), and the first of
// them does the operator's session steps (QLOD, QUNL, QDEL, QSAV).
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/fontops/request.h"
#include "service/host/pipeserver.h"
#include "service/protocol/clienttypes.h"
#include "service/protocol/commands.h"
#include "service/protocol/monitor.h"

#include "platform/pipe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace service {

class TFontOperator;
class TRemoteFontOpList;

constexpr TVQKDXCommandSignature kNodeOPER = MakeTag("OPER");
constexpr TVQKDXCommandSignature kCmdPERF = MakeTag("PERF");
constexpr TVQKDXCommandSignature kCmdFEED = MakeTag("FEED");
constexpr TVQKDXCommandSignature kCmdPERD = MakeTag("PERD");
constexpr TVQKDXCommandSignature kCmdSLOD = MakeTag("SLOD");
constexpr TVQKDXCommandSignature kCmdQLOD = MakeTag("QLOD");
constexpr TVQKDXCommandSignature kCmdQUNL = MakeTag("QUNL");
constexpr TVQKDXCommandSignature kCmdQDEL = MakeTag("QDEL");
constexpr TVQKDXCommandSignature kCmdQSAV = MakeTag("QSAV");

// The PERF payload head: RequestId, SessionId, Operation, DataType, DataSize, then the data.
constexpr uint32_t kFontOperatorPacketHead = 17;

FOUNDATION_EXCEPTION(EPipeFontOperatorException, Exception);

// What the node needs of the pipe: answers to a request's sender, packets to a socket, and what
// the router knows of a connection.
class IFontOperatorNodeTransport {
public:
    virtual ~IFontOperatorNodeTransport() = default;
    virtual void Reply(TVQKDXCommandSignature aTag, const TVQKDXCommand* aRequest, TVQKDXCommand* aReply) = 0;
    virtual void SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, TVQKDXCommand* aPacket) = 0;
    virtual TVQKDXClientType ClientType(const TVQKDXCommand* aCommand) = 0;
    virtual bool PeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) = 0;
};

// A request built from a PERF packet; it keeps the packet alive for the answers.
class TPipeFontOperatorNodeRequest : public TFontOperatorRequest {
public:
    TPipeFontOperatorNodeRequest(TVQKDXCommand* aCommand, uint8_t aClientType,
                                 TFontOperatorRequestReady aCallback);
    FOUNDATION_CLASS(TPipeFontOperatorNodeRequest, EPipeFontOperatorException);
    TVQKDXCommand* Command() const { return fCommand.get(); }
    int32_t RequestId() const { return fRequestId; }

private:
    TManagedRef<TVQKDXCommand> fCommand;
    int32_t fRequestId = 0;
};

// The node's decisions, apart from the pipe: tests drive it with a transport of their own.
class TFontOperatorNodeLogic : public foundation::TObjectEx, public IFontLoaderInterface {
public:
    using TPerform = std::function<void(TFontOperatorRequest*)>;
    TFontOperatorNodeLogic(IFontOperatorNodeTransport& aTransport, TPerform aPerform);
    ~TFontOperatorNodeLogic() override;
    FOUNDATION_CLASS(TPipeFontOperator, EPipeFontOperatorException, "Nodes.FontOperator");

    // False for a tag the node does not know.
    bool RecvCommand(TVQKDXCommand* aCommand);
    void SocketRemoved(uint32_t aSocketId);
    uint32_t ActiveSocket() const { return fSocketMonitor.ActiveSocket(); }

    bool QueueLoad(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) override;
    bool QueueUnload(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) override;
    bool QueueDelete(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) override;
    bool QueueSave(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCallback) override;
    void CancelRequests(IFontLoaderIntfRequestReady* aCallback) override;

    // Merges a session's answer into a work queue: by position when the counts agree, else by font
    // id. False when an answer at a position names another font.
    static bool MergeQueue(TFontOperatorWorkQueue& aQueue, const TRemoteFontOpList& aList);

private:
    struct TRemoteRequest {
        int32_t RequestId;
        uint32_t SocketId;
        TFontOperatorWorkQueue* WorkQueue;
        IFontLoaderIntfRequestReady* Callback;
    };

    void HandlePerform(TVQKDXCommand* aCommand);
    void HandleRegister(TVQKDXCommand* aCommand);
    void HandleAnswer(TVQKDXCommand* aCommand);
    bool ProcessRemoteOperation(TVQKDXCommandSignature aTag, TFontOperatorWorkQueue* aQueue,
                                IFontLoaderIntfRequestReady* aCallback);
    void ActiveSocketChanged(uint32_t aOldId, uint32_t aNewId);

    IFontOperatorNodeTransport& fTransport;
    TPerform fPerform;
    std::recursive_mutex fRemoteLock;
    std::vector<TRemoteRequest> fRemoteRequests;
    std::atomic<int32_t> fRequestCounter{0};
    TVQKDXActiveSocketMonitor fSocketMonitor;
    std::mutex fRegisteredLock;
    std::vector<uint32_t> fRegistered;
};

// The pipe node over the logic.
class TPipeFontOperator : public TPipeServerNode, private IFontOperatorNodeTransport {
public:
    TPipeFontOperator(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TPipeFontOperator() override;
    FOUNDATION_CLASS(TPipeFontOperator);
    static TPipeServerNodeInfo GetNodeInfo() { return {"FontOperator", kNodeOPER, true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) override;

private:
    void Reply(TVQKDXCommandSignature aTag, const TVQKDXCommand* aRequest, TVQKDXCommand* aReply) override;
    void SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, TVQKDXCommand* aPacket) override;
    TVQKDXClientType ClientType(const TVQKDXCommand* aCommand) override;
    bool PeerCredentials(uint32_t aSocketId, platform::TPeerCredentials& aPeer) override;

    TFontOperator& fFontOperator;
    std::unique_ptr<TFontOperatorNodeLogic> fLogic;
};

} // namespace service
