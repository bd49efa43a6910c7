/*
 * Sends summary requests to the service and hands each answer to the callback that asked for it.
 * RequestSummaries files the request in fRequests under a fresh id and sends that id along;
 * RecvCommand uses the id in the reply to take the request out again and calls back.
 */
#include "clientlib/summarygenerator.h"

#include <cstring>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

void SummaryGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneSummaryGeneratorNode>,
                                            kSummaryGeneratorGuid);
}

TGlyphraneSummaryGeneratorNode::TGlyphraneSummaryGeneratorNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("summarygenerator"), MakeTag("SGEN"), aRouter) {}

TGlyphraneSummaryGeneratorNode::~TGlyphraneSummaryGeneratorNode() {
    fRequests.Clear();
}

int32_t TGlyphraneSummaryGeneratorNode::RequestSummaries(TSummaryGeneratorReadyCallback aCallback,
                                                         uint16_t aBlocks, void* aUserData,
                                                         const uint8_t* aData, uint32_t aSize) {
    LogString("Received summary request");
    // Refused before an id is drawn or anything is filed.
    if (!ValidBlock(aData, aSize)) return kRequestRefused;
    const int32_t id = ++fRequestCounter;
    try {
        // Filed before the send, because the reply may arrive on another thread before SendPacket
        // returns.
        fRequests.Add(
            std::make_unique<TDataRequest>(TDataRequest{id, service::TickCount(), aCallback, aUserData}));
        TVQKDXCommand* packet = TVQKDXCommand::Create(aSize + 11);
        uint8_t* data = packet->Data();
        // Id at 0, block mask at 4, size at 6, data from 10: 20 data bytes fill 10 to 29.
        std::memcpy(data, &id, 4);
        std::memcpy(data + 4, &aBlocks, 2);
        std::memcpy(data + 6, &aSize, 4);
        if (aSize) std::memcpy(data + 10, aData, aSize);
        SendPacket(MakeTag("SREQ"), packet);
        return id;
    } catch (const std::exception& e) {
        // Without this, a request that was never sent would stay listed.
        fRequests.Extract(id);
        LogError("Summary request failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

void TGlyphraneSummaryGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("SRDY")) return UnknownCommand(aCommand);
    TReplyReader reader(*aCommand);
    uint32_t id = 0, size = 0;
    const uint8_t* block = nullptr;
    if (!reader.U32(0, id) || !reader.U32(6, size) || !reader.Block(10, size, block)) {
        // If the id at least is readable, its request is dropped too, as no usable answer will
        // follow.
        if (reader.U32(0, id)) fRequests.Extract(int32_t(id));
        return LogError("Dropped a summary reply whose size does not fit its payload");
    }
    // Taking the request out makes a second reply with this id find nothing, so the callback runs
    // once at most.
    std::unique_ptr<TDataRequest> request = fRequests.Extract(int32_t(id));
    if (!request)
        return LogString("Errm... got a summary while not requesting one ?! - Removed from queue ?");
    if (!request->fCallBack) return;
    try {
        request->fCallBack(request->fUserData, id, block, size);
    } catch (...) {
        LogError("HandleSummaryReady callback raised exception!");
    }
}

} // namespace clientlib
