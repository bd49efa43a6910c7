#include "service/nodes/summarygenerator.h"

#include "foundation/initializer.h"
#include "platform/system.h"

#include <cstring>

namespace service {

namespace {

// Replies above this size leave enough freed memory behind to be worth handing back.
constexpr uint32_t kReleaseMemoryAbove = 1 << 20;

void SummaryGeneratorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXSummaryGeneratorNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(SummaryGeneratorNodeUnit, 55);

} // namespace

struct TVQKDXSummaryGeneratorNode::TLink {
    std::mutex Lock;
    TVQKDXSummaryGeneratorNode* Node = nullptr;
};

TVQKDXSummaryGeneratorNode::TVQKDXSummaryGeneratorNode(TPipeServerConnector& aManager,
                                                       TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fSummaryGenerator(&aService.GetModule<TSummaryGenerator>()), fLink(std::make_shared<TLink>()) {
    fLink->Node = this;
}

TVQKDXSummaryGeneratorNode::~TVQKDXSummaryGeneratorNode() {
    std::lock_guard<std::mutex> guard(fLink->Lock);
    fLink->Node = nullptr;
}

void TVQKDXSummaryGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("SREQ")) {
        UnknownCommand(aCommand);
        return;
    }
    LogString("Received summary request");
    uint32_t dataSize = 0;
    uint16_t blocks = 0;
    if (aCommand->DataSize() < kSummaryPacketHeadSize - 1 ||
        (std::memcpy(&dataSize, aCommand->Data() + 6, 4), dataSize > aCommand->DataSize() - 10)) {
        LogWarning("SREQ refused: its data does not fit its %d bytes", {aCommand->DataSize()});
        return;
    }
    std::memcpy(&blocks, aCommand->Data() + 4, 2);
    TManagedRef<TVQKDXCommand> command = TManagedRef<TVQKDXCommand>::Share(aCommand);
    std::weak_ptr<TLink> link = fLink;
    TManagedRef<TSummaryGeneratorRequest> request = TManagedRef<TSummaryGeneratorRequest>::Adopt(
        new TSummaryGeneratorRequest([link, command](TSummaryGeneratorRequest* aRequest) {
            std::shared_ptr<TLink> strong = link.lock();
            if (!strong) return;
            std::lock_guard<std::mutex> guard(strong->Lock);
            if (strong->Node) strong->Node->SummaryReady(aRequest, command.get());
        }));
    // A list that does not read completely would be acted on with made-up ids.
    if (!request->FontIds().DeSerialize(aCommand->Data() + 10, dataSize)) {
        LogWarning("SREQ refused: the id list does not read completely");
        return;
    }
    // No job would ever complete an empty request: answer it now.
    if (request->FontIds().empty()) {
        SummaryReady(request.get(), aCommand);
        return;
    }
    fSummaryGenerator->GetSummaries(request.get(), blocks);
}

void TVQKDXSummaryGeneratorNode::SummaryReady(TSummaryGeneratorRequest* aRequest, TVQKDXCommand* aCommand) {
    // A slot left empty by a job that failed before its guarded part still answers in its place.
    TFontSummaryList list;
    std::vector<std::unique_ptr<TFontSummary>> placeholders;
    for (uint32_t i = 0; i < aRequest->Summaries().size(); ++i) {
        if (!aRequest->Summaries()[i]) {
            placeholders.push_back(std::make_unique<TFontSummary>());
            placeholders.back()->FontId = int32_t(aRequest->FontIds()[i]);
            list.push_back(placeholders.back().get());
        } else {
            list.push_back(aRequest->Summaries()[i].get());
        }
    }
    std::string bytes = list.Serialize();
    const uint32_t length = uint32_t(bytes.size());
    TManagedRef<TVQKDXCommand> reply =
        TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(length + kSummaryPacketHeadSize));
    uint8_t* out = reply->Data();
    std::memcpy(out, aCommand->Data(), 4);
    std::memset(out + 4, 0, 2);
    std::memcpy(out + 6, &length, 4);
    std::memcpy(out + 10, bytes.data(), length);
    out[10 + length] = 0;
    Reply(MakeTag("SRDY"), aCommand, reply.get());
    // Every job is done: the summaries are in the reply now and the request is not read again.
    const bool large = length > kReleaseMemoryAbove;
    std::vector<std::unique_ptr<TFontSummary>>().swap(aRequest->Summaries());
    placeholders.clear();
    list.clear();
    std::string().swap(bytes);
    if (large) platform::ReleaseFreedMemory();
}

} // namespace service
