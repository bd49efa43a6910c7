// Node VGEN: the service end of the views. Turns each view request into a request of the view
// generator and answers it with the view's result sets as grids (VRDY). Per client it keeps the
// newest compilation id, so that an overtaken compilation is not run.
#pragma once

#include "service/generators/viewgenerator.h"
#include "service/host/pipeserver.h"
#include "service/payloads/viewrequest.h"
#include "service/protocol/monitor.h"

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

private:
    class TNodeRequest;
    struct TLink;

    void HandleCompileView(TVQKDXCommand* aCommand);
    TNodeRequest* NewRequest(TVQKDXCommand* aCommand);
    void Forget(TViewGeneratorRequest* aRequest);
    void RequestReady(TViewGeneratorRequest* aRequest);

    TViewGenerator* fViewGenerator;
    TVQKDXSocketDataList<TViewIDCounter> fSocketData;
    std::mutex fRequestsLock;
    std::vector<TNodeRequest*> fRequests; // each holds a reference
    foundation::TCriticalSection fLock{"TVQKDXViewGeneratorNode.fLock"};
    // Lets callbacks that arrive after the node is gone find nothing.
    std::shared_ptr<TLink> fLink;
};

} // namespace service
