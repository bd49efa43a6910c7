// The summary generator node: the fonts named in a block and the blocks of information wanted for
// each go out; one block of summary data comes back.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneSummaryGeneratorNode : public TFeatureNode<IGlyphraneSummaryGenerator> {
public:
    explicit TGlyphraneSummaryGeneratorNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneSummaryGeneratorNode() override;
    FOUNDATION_CLASS(TGlyphraneSummaryGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.SummaryGenerator"); }

    int32_t RequestSummaries(TSummaryGeneratorReadyCallback aCallback, uint16_t aBlocks, void* aUserData,
                             const uint8_t* aData, uint32_t aSize) override;
    void RecvCommand(service::TVQKDXCommand* aCommand) override;

private:
    TRequestList<TDataRequest> fRequests;
    std::atomic<int32_t> fRequestCounter{0};
};

void SummaryGeneratorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
