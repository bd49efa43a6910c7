#include "service/nodes/summarygenerator.h"

#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "platform/system.h"

#include <cstring>

namespace service {

namespace {

// Replies above this size leave enough freed memory behind to be worth handing back.
constexpr uint32_t kReleaseMemoryAbove = 1 << 20;
// While a large reply is written, each time this much more of it is in the packet.
constexpr int64_t kReleaseMemoryEvery = 4 << 20;

// Counts what would be written, keeping nothing.
class TSizeCounter : public foundation::TBinarySerializer {
public:
    void WriteData(const void*, int64_t aCount) override {
        if (aCount > 0) fSize += aCount;
    }
};

// Writes into a place of a known size; what would pass its end is counted, not written.
class TPlacedWriter : public foundation::TBinarySerializer {
public:
    TPlacedWriter(uint8_t* aTarget, int64_t aCapacity) : fTarget(aTarget), fCapacity(aCapacity) {}
    void WriteData(const void* aSource, int64_t aCount) override {
        if (aCount <= 0) return;
        if (fSize <= fCapacity && aCount <= fCapacity - fSize)
            std::memcpy(fTarget + fSize, aSource, size_t(aCount));
        fSize += aCount;
    }
    bool Fits() const { return fSize <= fCapacity; }

private:
    uint8_t* fTarget;
    int64_t fCapacity;
};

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
    // The list is written twice, once only to learn its size and once straight into the packet,
    // each summary freed as soon as it is in and the freed memory handed back as the packet fills:
    // a large reply is held once, not as a growing buffer, its copy and the packet beside every
    // summary, nor as the whole packet beside the whole list.
    std::vector<std::unique_ptr<TFontSummary>>& summaries = aRequest->Summaries();
    auto writeList = [&](foundation::TBinarySerializer& aWriter, bool aFree) {
        aWriter.Write(int32_t(summaries.size()));
        int64_t released = 0;
        for (uint32_t i = 0; i < summaries.size(); ++i) {
            if (summaries[i]) {
                summaries[i]->Serialize(aWriter);
                if (aFree) {
                    summaries[i].reset();
                    if (aWriter.Size() - released > kReleaseMemoryEvery) {
                        platform::ReleaseFreedMemory();
                        released = aWriter.Size();
                    }
                }
                continue;
            }
            // A slot left empty by a job that failed before its guarded part still answers in its place.
            TFontSummary placeholder;
            placeholder.FontId = int32_t(aRequest->FontIds()[i]);
            placeholder.Serialize(aWriter);
        }
    };
    TSizeCounter counter;
    writeList(counter, false);
    const uint32_t length = uint32_t(counter.Size());
    TManagedRef<TVQKDXCommand> reply =
        TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(length + kSummaryPacketHeadSize));
    uint8_t* out = reply->Data();
    std::memcpy(out, aCommand->Data(), 4);
    std::memset(out + 4, 0, 2);
    std::memcpy(out + 6, &length, 4);
    TPlacedWriter placed(out + 10, length);
    // Every job is done: the summaries go into the reply now and the request is not read again.
    writeList(placed, true);
    std::vector<std::unique_ptr<TFontSummary>>().swap(summaries);
    if (placed.Size() != counter.Size() || !placed.Fits()) {
        LogError("SRDY not sent: the summary list wrote another size the second time");
        return;
    }
    out[10 + length] = 0;
    Reply(MakeTag("SRDY"), aCommand, reply.get());
    if (length > kReleaseMemoryAbove) platform::ReleaseFreedMemory();
}

} // namespace service
