// Node PGEN: hands a client's list of collection ids to the preview generator and answers with
// the previews (PRDY) once all of them are done.
#pragma once

#include "service/generators/previewgenerator.h"
#include "service/host/pipeserver.h"

#include <memory>
#include <mutex>

namespace service {

// Request and reply head: request id, data size, then the data and one spare byte.
inline constexpr uint32_t kPreviewPacketHeadSize = 9;

class TVQKDXPreviewGeneratorNode : public TPipeServerNode {
public:
    TVQKDXPreviewGeneratorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TVQKDXPreviewGeneratorNode() override;
    FOUNDATION_CLASS(TVQKDXPreviewGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.PreviewGenerator"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"PreviewGenerator", MakeTag("PGEN"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    struct TLink;
    void PreviewReady(TPreviewGeneratorRequest* aRequest, TVQKDXCommand* aCommand);

    TPreviewGenerator* fPreviewGenerator;
    std::shared_ptr<TLink> fLink;
};

} // namespace service
