#include "service/nodes/previewgenerator.h"

#include "foundation/initializer.h"

#include <cstring>

namespace service {

namespace {

void PreviewGeneratorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXPreviewGeneratorNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PreviewGeneratorNodeUnit, 55);

} // namespace

struct TVQKDXPreviewGeneratorNode::TLink {
    std::mutex Lock;
    TVQKDXPreviewGeneratorNode* Node = nullptr;
};

TVQKDXPreviewGeneratorNode::TVQKDXPreviewGeneratorNode(TPipeServerConnector& aManager,
                                                       TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fPreviewGenerator(&aService.GetModule<TPreviewGenerator>()), fLink(std::make_shared<TLink>()) {
    fLink->Node = this;
}

TVQKDXPreviewGeneratorNode::~TVQKDXPreviewGeneratorNode() {
    std::lock_guard<std::mutex> guard(fLink->Lock);
    fLink->Node = nullptr;
}

void TVQKDXPreviewGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("PREQ")) {
        UnknownCommand(aCommand);
        return;
    }
    uint32_t dataSize = 0;
    if (aCommand->DataSize() < kPreviewPacketHeadSize - 1 ||
        (std::memcpy(&dataSize, aCommand->Data() + 4, 4), dataSize > aCommand->DataSize() - 8)) {
        LogWarning("PREQ refused: its data does not fit its %d bytes", {aCommand->DataSize()});
        return;
    }
    TManagedRef<TVQKDXCommand> command = TManagedRef<TVQKDXCommand>::Share(aCommand);
    std::weak_ptr<TLink> link = fLink;
    TManagedRef<TPreviewGeneratorRequest> request = TManagedRef<TPreviewGeneratorRequest>::Adopt(
        new TPreviewGeneratorRequest([link, command](TPreviewGeneratorRequest* aRequest) {
            std::shared_ptr<TLink> strong = link.lock();
            if (!strong) return;
            std::lock_guard<std::mutex> guard(strong->Lock);
            if (strong->Node) strong->Node->PreviewReady(aRequest, command.get());
        }));
    // A list that does not read completely would be acted on with made-up ids.
    if (!request->CollectionIds().DeSerialize(aCommand->Data() + 8, dataSize)) {
        LogWarning("PREQ refused: the id list does not read completely");
        return;
    }
    // No job would ever complete an empty request: answer it now.
    if (request->CollectionIds().empty()) {
        PreviewReady(request.get(), aCommand);
        return;
    }
    fPreviewGenerator->GetPreviews(request.get());
}

void TVQKDXPreviewGeneratorNode::PreviewReady(TPreviewGeneratorRequest* aRequest, TVQKDXCommand* aCommand) {
    const std::string list = aRequest->Previews().Serialize();
    const uint32_t length = uint32_t(list.size());
    TManagedRef<TVQKDXCommand> reply =
        TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(length + kPreviewPacketHeadSize));
    uint8_t* out = reply->Data();
    std::memcpy(out, aCommand->Data(), 4);
    std::memcpy(out + 4, &length, 4);
    std::memcpy(out + 8, list.data(), length);
    out[8 + length] = 0;
    Reply(MakeTag("PRDY"), aCommand, reply.get());
}

} // namespace service
