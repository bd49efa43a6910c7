// Node SGEN: hands a client's list of font ids and wanted blocks to the summary generator and
// answers with the serialised summaries (SRDY) once every one is done.
#pragma once

#include "service/generators/summarygenerator.h"
#include "service/host/pipeserver.h"

#include <memory>
#include <mutex>

namespace service {

// Request and reply head: request id, blocks, data size, then the data and one spare byte.
inline constexpr uint32_t kSummaryPacketHeadSize = 11;

class TVQKDXSummaryGeneratorNode : public TPipeServerNode {
public:
    TVQKDXSummaryGeneratorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TVQKDXSummaryGeneratorNode() override;
    FOUNDATION_CLASS(TVQKDXSummaryGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.SummaryGenerator"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"SummaryGenerator", MakeTag("SGEN"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    struct TLink;
    void SummaryReady(TSummaryGeneratorRequest* aRequest, TVQKDXCommand* aCommand);

    TSummaryGenerator* fSummaryGenerator;
    std::shared_ptr<TLink> fLink;
};

} // namespace service
