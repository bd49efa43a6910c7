#include "clientlib/previewgenerator.h"

namespace clientlib {

using service::MakeTag;

void PreviewGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphranePreviewGeneratorNode>,
                                            kPreviewGeneratorGuid);
}

TGlyphranePreviewGeneratorNode::TGlyphranePreviewGeneratorNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("previewgenerator"), MakeTag("PGEN"), aRouter, MakeTag("PRDY"),
                       {"Errm... got a preview while not requesting one ?! - Removed from queue ?",
                        "HandlePreviewReady callback raised exception!"}) {}

int32_t TGlyphranePreviewGeneratorNode::RequestPreview(TPreviewGeneratorReadyCallback aCallback,
                                                       void* aUserData, const uint8_t* aData, int32_t aSize) {
    LogString("Received preview request");
    return Request(MakeTag("PREQ"), aCallback, aUserData, aData, aSize);
}

} // namespace clientlib
