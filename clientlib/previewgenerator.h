// The preview generator node: one block of request data in, one block of preview data back.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphranePreviewGeneratorNode : public TDataRequestNode<IGlyphranePreviewGenerator> {
public:
    explicit TGlyphranePreviewGeneratorNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphranePreviewGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.PreviewGenerator"); }

    int32_t RequestPreview(TPreviewGeneratorReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                           int32_t aSize) override;
};

void PreviewGeneratorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
