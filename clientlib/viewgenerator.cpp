#include "clientlib/viewgenerator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

void ViewGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneViewGeneratorNode>,
                                            kViewGeneratorGuid);
}

namespace {
std::u16string Text(const char16_t* aText) {
    return aText ? std::u16string(aText) : std::u16string();
}
} // namespace

TGlyphraneViewGeneratorNode::TGlyphraneViewGeneratorNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("ViewGenerator"), MakeTag("VGEN"), aRouter) {}

TGlyphraneViewGeneratorNode::~TGlyphraneViewGeneratorNode() {
    fRequests.Clear();
}

int32_t TGlyphraneViewGeneratorNode::Queue(std::u16string aName, TViewGeneratorReadyCallback aCallback,
                                           void* aUserData, std::string aKey) {
    const int32_t id = ++fViewCounter;
    fRequests.Add(std::make_unique<TViewGeneratorRequest>(TViewGeneratorRequest{
        id, std::move(aName), service::TickCount(), aCallback, aUserData, std::move(aKey)}));
    return id;
}

std::string TGlyphraneViewGeneratorNode::Key(service::TVQKDXCommandSignature aTag,
                                             const TVQKDXCommand& aPacket, uint32_t aEnd) {
    const uint32_t end = std::min(aEnd, aPacket.DataSize());
    std::string key = service::TagToString(aTag);
    if (end > 4) key.append(reinterpret_cast<const char*>(aPacket.Data()) + 4, end - 4);
    return key;
}

int32_t TGlyphraneViewGeneratorNode::FixedRequest(service::TVQKDXCommandSignature aTag,
                                                  TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                  service::TViewRequest aRequest,
                                                  service::TViewRequestParams aParams) {
    if (aRequest.Name.size() > kViewNameMaxChars) {
        LogError("Refused a view name of %d characters", {int(aRequest.Name.size())});
        return kRequestRefused;
    }
    int32_t id = 0;
    try {
        service::TManagedRef<TVQKDXCommand> packet =
            service::TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(kViewPayloadSize));
        aRequest.RequestId = 0;
        service::WriteViewRequest(aRequest, aParams, packet->Data());
        // Deleting and renaming change the views: the service answers each of them.
        const bool changes = aTag == MakeTag("VDEL") || aTag == MakeTag("VREN");
        id = Queue(aRequest.Name, aCallback, aUserData,
                   changes ? std::string() : Key(aTag, *packet, kViewPayloadSize));
        std::memcpy(packet->Data(), &id, 4);
        SendPacket(aTag, packet.Detach());
        return id;
    } catch (const std::exception& e) {
        if (id != 0) fRequests.Extract(id);
        LogError("View request failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

int32_t TGlyphraneViewGeneratorNode::CompileView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                 const char16_t* aName, const char16_t* aSource) {
    try {
        const std::u16string source = Text(aSource);
        const uint32_t n = uint32_t(source.size());
        TVQKDXCommand* packet = TVQKDXCommand::Create(10 + 2 * n);
        std::memcpy(packet->Data() + 4, &n, 4);
        std::memcpy(packet->Data() + 8, source.data(), 2 * size_t(n));
        // The byte after the source: a large reply may come in parts.
        packet->Data()[8 + 2 * size_t(n)] = service::TViewRequest::kInPartsFlag;
        const int32_t id = Queue(Text(aName), aCallback, aUserData, Key(MakeTag("VCMP"), *packet, 8 + 2 * n));
        std::memcpy(packet->Data(), &id, 4);
        SendPacket(MakeTag("VCMP"), packet);
        LogString("Requested compile view. RequestId: %d", {id});
        return id;
    } catch (const std::exception& e) {
        LogError("Compile request failed: %s", {std::string(e.what())});
        return kRequestRefused;
    }
}

int32_t TGlyphraneViewGeneratorNode::DeleteView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                const char16_t* aName) {
    return FixedRequest(MakeTag("VDEL"), aCallback, aUserData, {.Name = Text(aName)});
}

int32_t TGlyphraneViewGeneratorNode::RequestActiveView(TViewGeneratorReadyCallback aCallback,
                                                       void* aUserData) {
    return FixedRequest(MakeTag("ACTI"), aCallback, aUserData, {.Name = u"%active%"});
}

int32_t TGlyphraneViewGeneratorNode::RequestGroupView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                      int32_t aGroupId, bool aRecursive) {
    return FixedRequest(MakeTag("VGRP"), aCallback, aUserData,
                        {.Name = u"%group%", .GroupId = uint32_t(aGroupId), .Recursive = aRecursive},
                        service::TViewRequestParams::Group);
}

int32_t TGlyphraneViewGeneratorNode::RequestNamedView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                      const char16_t* aName) {
    // A large view may come in parts: the service then never holds its whole reply.
    return FixedRequest(MakeTag("VNAM"), aCallback, aUserData, {.Name = Text(aName), .InParts = true});
}

int32_t TGlyphraneViewGeneratorNode::RequestViewList(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                     uint8_t aSection) {
    return FixedRequest(MakeTag("VLST"), aCallback, aUserData, {.Name = u"%viewlist%", .Section = aSection},
                        service::TViewRequestParams::Section);
}

int32_t TGlyphraneViewGeneratorNode::RequestViewSource(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                       const char16_t* aName) {
    return FixedRequest(MakeTag("VSRC"), aCallback, aUserData, {.Name = Text(aName)});
}

int32_t TGlyphraneViewGeneratorNode::RequestResErrorView(TViewGeneratorReadyCallback aCallback,
                                                         void* aUserData) {
    return FixedRequest(MakeTag("VRER"), aCallback, aUserData, {.Name = u"%reserror%"});
}

int32_t TGlyphraneViewGeneratorNode::RenameView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                                const char16_t* aOldName, const char16_t* aNewName) {
    return FixedRequest(MakeTag("VREN"), aCallback, aUserData,
                        {.Name = Text(aOldName) + u'\n' + Text(aNewName)});
}

void TGlyphraneViewGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("VRDY")) return UnknownCommand(aCommand);
    TReplyReader reader(*aCommand);
    uint32_t id = 0, size1 = 0, size2 = 0, size3 = 0;
    const uint8_t* blocks = nullptr;
    if (!reader.U32(0, id) || !reader.U32(4, size1) || !reader.U32(8, size2) || !reader.U32(12, size3) ||
        !reader.Block(16, uint64_t(size1) + size2 + size3, blocks)) {
        if (reader.U32(0, id)) fRequests.Extract(int32_t(id));
        return LogError("Dropped a view reply whose blocks do not fit its payload");
    }
    std::string whole;
    service::TViewPartTrailer trailer;
    const size_t end = 16 + size_t(size1) + size2 + size3;
    if (service::ReadViewPartTrailer(aCommand->Data(), aCommand->DataSize(), end, trailer)) {
        // The service sends the next parts once it hears that these came.
        if (!(trailer.Flags & (service::vpfLast | service::vpfAbandoned)))
            AcknowledgePart(int32_t(id), trailer);
        uint32_t staticSize = 0, dynamicSize = 0;
        if (!TakePart(int32_t(id), trailer, blocks, size1, size2, size3, whole, staticSize, dynamicSize))
            return;
        blocks = reinterpret_cast<const uint8_t*>(whole.data());
        size1 = staticSize;
        size2 = dynamicSize;
        size3 = uint32_t(whole.size() - staticSize - dynamicSize);
    } else {
        // A whole reply stands for any parts of the same request before it.
        std::lock_guard<std::mutex> guard(fPartialsLock);
        fPartials.erase(int32_t(id));
    }
    std::unique_ptr<TViewGeneratorRequest> request = fRequests.Extract(int32_t(id));
    if (!request) return LogString("Errm... got a view while not requesting one ?! - Removed from queue ?");
    // The service answers a client's run of equal requests with the newest one only: the older
    // ones of the run are answered with it, or their callers would wait for ever.
    std::vector<std::unique_ptr<TViewGeneratorRequest>> overtaken;
    if (!request->fKey.empty())
        overtaken = fRequests.ExtractIf([&](const TViewGeneratorRequest& aOlder) {
            return aOlder.fRequestId < request->fRequestId && aOlder.fKey == request->fKey;
        });
    for (const auto& older : overtaken)
        Deliver(*older, blocks, size1, size2, size3);
    Deliver(*request, blocks, size1, size2, size3);
}

void TGlyphraneViewGeneratorNode::AcknowledgePart(int32_t aRequestId,
                                                  const service::TViewPartTrailer& aTrailer) {
    try {
        TVQKDXCommand* packet = TVQKDXCommand::Create(service::kViewPartAckSize);
        service::WriteViewPartAck({aRequestId, aTrailer.Run, aTrailer.Index}, packet->Data());
        SendPacket(MakeTag("VACK"), packet);
    } catch (const std::exception& e) {
        LogError("View part acknowledgement failed: %s", {std::string(e.what())});
    }
}

bool TGlyphraneViewGeneratorNode::TakePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer,
                                           const uint8_t* aBlocks, uint32_t aSize1, uint32_t aSize2,
                                           uint32_t aSize3, std::string& aWhole, uint32_t& aStatic,
                                           uint32_t& aDynamic) {
    // A part that comes after its reply was answered (of a run started over, say) is not held.
    bool pending = false;
    fRequests.ExtractIf([&](const TViewGeneratorRequest& aRequest) {
        pending = pending || aRequest.fRequestId == aRequestId;
        return false;
    });
    if (!pending) return false;
    const char* blocks = reinterpret_cast<const char*>(aBlocks);
    TPartial partial;
    {
        std::lock_guard<std::mutex> guard(fPartialsLock);
        auto [it, added] = fPartials.try_emplace(aRequestId);
        TPartial& held = it->second;
        if (added || aTrailer.Run > held.Run) {
            held = {};
            held.Run = aTrailer.Run;
        }
        if (aTrailer.Run < held.Run || held.Abandoned) return false;
        if (aTrailer.Flags & service::vpfAbandoned) {
            held = {};
            held.Run = aTrailer.Run;
            held.Abandoned = true;
            LogError("The service abandoned a view reply in parts");
            return false;
        }
        if (aTrailer.Flags & service::vpfLast) {
            held.HasLast = true;
            held.Count = aTrailer.Index;
            held.Tags.assign(blocks + aSize1 + aSize2, aSize3);
        } else {
            held.Parts[aTrailer.Index] = {std::string(blocks, aSize1), std::string(blocks + aSize1, aSize2),
                                          aTrailer.Rows};
        }
        if (!held.HasLast || held.Parts.size() < held.Count) return false;
        partial = std::move(held);
        fPartials.erase(it);
    }
    uint64_t staticBytes = 0, dynamicBytes = 0, rows = 0;
    for (const auto& [index, part] : partial.Parts) {
        staticBytes += part.Static.size();
        dynamicBytes += part.Dynamic.size();
        rows += part.Rows;
    }
    const uint64_t total = staticBytes + dynamicBytes + partial.Tags.size();
    if (partial.Count == 0 || partial.Parts.size() != partial.Count ||
        partial.Parts.rbegin()->first != partial.Count - 1 || total > UINT32_MAX || rows > INT32_MAX) {
        LogError("Dropped a view reply in parts that does not make a whole one");
        return false;
    }
    aStatic = uint32_t(staticBytes);
    aDynamic = uint32_t(dynamicBytes);
    aWhole.reserve(size_t(total));
    // Each part goes as soon as it is copied, so the reply is held about once.
    for (std::string TPart::*grid : {&TPart::Static, &TPart::Dynamic})
        for (auto& [index, part] : partial.Parts) {
            aWhole.append(part.*grid);
            std::string().swap(part.*grid);
        }
    aWhole.append(partial.Tags);
    // The heads counted the first part's rows alone.
    if (!service::SetGridRowCount(aWhole.data(), aStatic, uint32_t(rows)) ||
        !service::SetGridRowCount(aWhole.data() + aStatic, aDynamic, uint32_t(rows))) {
        LogError("Dropped a view reply in parts whose grids have no head");
        return false;
    }
    return true;
}

void TGlyphraneViewGeneratorNode::Deliver(const TViewGeneratorRequest& aRequest, const uint8_t* aBlocks,
                                          uint32_t aSize1, uint32_t aSize2, uint32_t aSize3) {
    if (!aRequest.fCallBack) return;
    try {
        aRequest.fCallBack(aRequest.fUserData, uint32_t(aRequest.fRequestId), aBlocks, aBlocks + aSize1,
                           aBlocks + aSize1 + aSize2, aSize1, aSize2, aSize3);
    } catch (const std::exception& e) {
        LogError("HandleViewReady callback raised exception! \"%s\"", {std::string(e.what())});
    } catch (...) {
        LogError("HandleViewReady callback raised exception! \"%s\"", {std::string("unknown")});
    }
}

} // namespace clientlib
