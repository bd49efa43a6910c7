// Node VGEN: the service end of the views. Turns each view request into a request of the view
// generator and answers it with the view's result sets as grids (VRDY). Per client it keeps the
// newest compilation id, so that an overtaken compilation is not run.
#pragma once

#include "service/generators/viewgenerator.h"
#include "service/host/pipeserver.h"
#include "service/payloads/viewrequest.h"
#include "service/protocol/monitor.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace service {

// The request payload of every tag but VCMP (service/payloads/viewrequest.h).
inline constexpr uint32_t kViewRequestHeaderSize = TViewRequest::kSize;
inline constexpr uint32_t kViewNameChars = uint32_t(TViewRequest::kNameChars);

class TViewIDCounter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TViewIDCounter);
    int32_t ViewId = 0;
};

class TVQKDXViewGeneratorNode : public TPipeServerNode {
public:
    TVQKDXViewGeneratorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TVQKDXViewGeneratorNode() override;
    FOUNDATION_CLASS(TVQKDXViewGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.ViewGenerator"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"ViewGenerator", MakeTag("VGEN"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) override;
    size_t PendingRequests();
    // What a request asks for, apart from its id: the tag and the payload's bytes 4 to aEnd.
    static std::string OvertakeKey(const TVQKDXCommand& aCommand, uint32_t aEnd);
    // A reply sent in parts waits before its next part while this many of its parts wait for the
    // client's acknowledgement, and gives up when none comes for kPartStall.
    static constexpr uint32_t kPartsInFlight = 4;
    static constexpr std::chrono::seconds kPartStall{60};
    // The parts' blocks a reply keeps for its next parts.
    static constexpr size_t kMostPartBlocks = 16;

private:
    class TNodeRequest;
    struct TLink;

    void HandleCompileView(TVQKDXCommand* aCommand);
    // VACK: the client took a part of a reply in parts.
    void HandlePartAck(TVQKDXCommand* aCommand);
    TNodeRequest* NewRequest(TVQKDXCommand* aCommand);
    void Forget(TViewGeneratorRequest* aRequest);
    void RequestReady(TViewGeneratorRequest* aRequest);
    // Lets a large reply of aRequest go out in parts while it is read, at most kPartsInFlight of
    // them not acknowledged at a time.
    void SetPartSink(TNodeRequest& aRequest);
    // Sends one packet of a reply in parts: the two font sets' blocks (either may be empty), the
    // tag counts' block and the trailer.
    void SendPart(TNodeRequest& aRequest, const TViewGrid& aStatic, const TViewGrid& aDynamic,
                  const TViewGrid& aTags, uint32_t aFlags);
    // SendPart in two steps: the packet with the blocks, made on any thread, then sent with its
    // trailer (aRows, the static set's rows) as the next part of aRequest's run.
    static TManagedRef<TVQKDXCommand> MakePart(const TNodeRequest& aRequest, const TViewGrid& aStatic,
                                               const TViewGrid& aDynamic, const TViewGrid& aTags);
    void SendMadePart(TNodeRequest& aRequest, TVQKDXCommand& aPart, uint32_t aRows, uint32_t aFlags);

    TViewGenerator* fViewGenerator;
    TVQKDXSocketDataList<TViewIDCounter> fSocketData;
    std::mutex fRequestsLock;
    std::vector<TNodeRequest*> fRequests; // each holds a reference
    foundation::TCriticalSection fLock{"TVQKDXViewGeneratorNode.fLock"};
    // Lets callbacks that arrive after the node is gone find nothing.
    std::shared_ptr<TLink> fLink;
};

} // namespace service
