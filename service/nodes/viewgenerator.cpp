#include "service/nodes/viewgenerator.h"

#include "foundation/bytereader.h"
#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/db/serialization.h"
#include "service/payloads/viewparts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace service {

namespace {

constexpr size_t kBytesPerWriter = size_t(4) << 20;
constexpr size_t kMostWriters = 4;

void ViewGeneratorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXViewGeneratorNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(ViewGeneratorNodeUnit, 55);

std::vector<std::string> SplitAtLineFeeds(const std::string& aText) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = aText.find('\n', start);
        parts.push_back(aText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Writes aPieces one after the other at aOut. A large reply is written by a few threads side by
// side, each a stretch of its bytes: most of a single copy's time goes into taking fresh pages.
void CopyPieces(const std::vector<std::pair<const char*, size_t>>& aPieces, uint8_t* aOut) {
    size_t total = 0;
    for (const auto& piece : aPieces)
        total += piece.second;
    const size_t most = std::min<size_t>(kMostWriters, std::max(1u, std::thread::hardware_concurrency()));
    const size_t writers = std::clamp<size_t>(total / kBytesPerWriter, 1, most);
    // Bytes [aFrom, aTo) of the whole reply.
    auto copyRange = [&](size_t aFrom, size_t aTo) {
        size_t at = 0;
        for (const auto& [data, size] : aPieces) {
            const size_t from = std::max(aFrom, at), to = std::min(aTo, at + size);
            if (from < to) std::memcpy(aOut + from, data + (from - at), to - from);
            at += size;
            if (at >= aTo) break;
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < writers; ++i) {
        const size_t from = total * i / writers, to = total * (i + 1) / writers;
        try {
            threads.emplace_back(copyRange, from, to);
        } catch (const std::system_error&) {
            // No thread to spare: this stretch is copied here.
            copyRange(from, to);
        }
    }
    copyRange(0, total / writers);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

std::string TVQKDXViewGeneratorNode::OvertakeKey(const TVQKDXCommand& aCommand, uint32_t aEnd) {
    // The tag and every byte of the payload after the request id: the client library keys its own
    // requests the same way, so both ends agree on which answer stands for which.
    const uint32_t end = std::min(aEnd, aCommand.DataSize());
    std::string key = aCommand.CommandTagAsString();
    if (end > 4) key.append(reinterpret_cast<const char*>(aCommand.Data()) + 4, end - 4);
    return key;
}

struct TVQKDXViewGeneratorNode::TLink {
    std::mutex Lock;
    TVQKDXViewGeneratorNode* Node = nullptr;
};

class TVQKDXViewGeneratorNode::TNodeRequest : public TViewGeneratorRequest {
public:
    TNodeRequest(TVQKDXCommand* aCommand, TViewGeneratorRequestReady aReady)
        : TViewGeneratorRequest(std::move(aReady)), fCommand(TManagedRef<TVQKDXCommand>::Share(aCommand)) {}
    FOUNDATION_CLASS(TVQKDXViewGeneratorNodeRequest);
    TVQKDXCommand* Command() const { return fCommand.get(); }
    // The run of parts under way, the number of parts sent in it (written by the one thread that
    // sends the request's parts at a time) and of those the client acknowledged.
    std::atomic<uint32_t> PartRun{0};
    uint32_t PartsInRun = 0;
    std::atomic<uint32_t> PartsAcked{0};
    // The memory of the reply's parts, once sent, for its next ones: a part of a large view is
    // several MB, which the allocator maps afresh for each; at a million fonts that was a third of
    // the page faults of the service's whole reply.
    std::shared_ptr<TPacketBlockPool> PartBlocks;

private:
    TManagedRef<TVQKDXCommand> fCommand;
};

TVQKDXViewGeneratorNode::TVQKDXViewGeneratorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fViewGenerator(&aService.GetModule<TViewGenerator>()), fLink(std::make_shared<TLink>()) {
    fLink->Node = this;
}

TVQKDXViewGeneratorNode::~TVQKDXViewGeneratorNode() {
    {
        std::lock_guard<std::mutex> guard(fLink->Lock);
        fLink->Node = nullptr;
    }
    std::vector<TNodeRequest*> pending;
    {
        std::lock_guard<std::mutex> guard(fRequestsLock);
        pending.swap(fRequests);
    }
    for (TNodeRequest* request : pending) {
        request->SetAborted(true);
        request->_Release();
    }
}

size_t TVQKDXViewGeneratorNode::PendingRequests() {
    std::lock_guard<std::mutex> guard(fRequestsLock);
    return fRequests.size();
}

TVQKDXViewGeneratorNode::TNodeRequest* TVQKDXViewGeneratorNode::NewRequest(TVQKDXCommand* aCommand) {
    std::weak_ptr<TLink> link = fLink;
    auto* request = new TNodeRequest(aCommand, [link](TViewGeneratorRequest* aRequest) {
        std::shared_ptr<TLink> strong = link.lock();
        if (!strong) return;
        std::lock_guard<std::mutex> guard(strong->Lock);
        if (strong->Node) strong->Node->RequestReady(aRequest);
    });
    // The reply only carries the sets on, so they may come as grids already.
    request->SetWantGrids(true);
    request->SetClientId(aCommand->SourceCID());
    // A request that no job will answer leaves the list at once.
    request->SetOnDropped([link](TViewGeneratorRequest* aRequest) {
        std::shared_ptr<TLink> strong = link.lock();
        if (!strong) return;
        std::lock_guard<std::mutex> guard(strong->Lock);
        if (!strong->Node) return;
        // The parts the client holds are let go there too.
        if (aRequest->SentInParts() && !aRequest->Aborted())
            strong->Node->SendPart(*static_cast<TNodeRequest*>(aRequest), {}, {}, {}, vpfAbandoned);
        strong->Node->Forget(aRequest);
    });
    request->_AddRef();
    std::lock_guard<std::mutex> guard(fRequestsLock);
    fRequests.push_back(request);
    return request;
}

void TVQKDXViewGeneratorNode::SetPartSink(TNodeRequest& aRequest) {
    std::weak_ptr<TLink> link = fLink;
    // The job that makes and sends the parts holds the request.
    TNodeRequest* request = &aRequest;
    // As many blocks as the readers and the parts in flight hold at a time.
    aRequest.PartBlocks = std::make_shared<TPacketBlockPool>(kMostPartBlocks);
    // Each part's packet is written by the reader that read it, beside the others: only its
    // numbering and sending wait for its turn.
    aRequest.SetPartMaker([link, request](const TViewGrid& aStatic, const TViewGrid& aDynamic) {
        TManagedRef<TVQKDXCommand> part = MakePart(*request, aStatic, aDynamic, TViewGrid{});
        const uint32_t rows = uint32_t(std::max(0, aStatic.RowCount));
        return TViewPartSend([link, request, part, rows](bool aFirst) {
            {
                std::shared_ptr<TLink> strong = link.lock();
                if (!strong) throw std::runtime_error("the view node is gone");
                std::lock_guard<std::mutex> guard(strong->Lock);
                if (!strong->Node) throw std::runtime_error("the view node is gone");
                if (aFirst) {
                    request->PartsInRun = 0;
                    request->PartsAcked = 0;
                    ++request->PartRun;
                }
                strong->Node->SendMadePart(*request, *part, rows, 0);
            }
            // The client's acknowledgements pace the parts: a part is held until the socket has
            // written it, and the service never learns of that sooner.
            auto progress = std::chrono::steady_clock::now();
            uint32_t acked = request->PartsAcked.load();
            while (request->PartsInRun - std::min(acked, request->PartsInRun) > kPartsInFlight) {
                if (request->Aborted()) throw std::runtime_error("the view request was aborted");
                if (std::chrono::steady_clock::now() - progress > kPartStall)
                    throw std::runtime_error("the client takes no more of the view");
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                const uint32_t now = request->PartsAcked.load();
                if (now != acked) progress = std::chrono::steady_clock::now();
                acked = now;
            }
        });
    });
}

void TVQKDXViewGeneratorNode::HandlePartAck(TVQKDXCommand* aCommand) {
    TViewPartAck ack;
    if (!ReadViewPartAck(aCommand->Data(), aCommand->DataSize(), ack)) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    std::lock_guard<std::mutex> guard(fRequestsLock);
    for (TNodeRequest* request : fRequests)
        if (request->Command()->SourceCID() == aCommand->SourceCID() && request->ViewId() == ack.RequestId &&
            request->PartRun.load() == ack.Run) {
            ++request->PartsAcked;
            return;
        }
}

TManagedRef<TVQKDXCommand> TVQKDXViewGeneratorNode::MakePart(const TNodeRequest& aRequest,
                                                              const TViewGrid& aStatic,
                                                              const TViewGrid& aDynamic, const TViewGrid& aTags) {
    const uint32_t lengths[3] = {uint32_t(aStatic.Size()), uint32_t(aDynamic.Size()), uint32_t(aTags.Size())};
    const size_t blocks = size_t(lengths[0]) + lengths[1] + lengths[2];
    const uint32_t size = uint32_t(16 + blocks + kViewPartTrailerSize);
    // Every byte of a pooled part is written below or by its trailer.
    TManagedRef<TVQKDXCommand> part = TManagedRef<TVQKDXCommand>::Adopt(
        aRequest.PartBlocks ? TVQKDXCommand::CreatePooled(aRequest.PartBlocks, size)
                            : TVQKDXCommand::Create(size));
    uint8_t* out = part->Data();
    std::memcpy(out, aRequest.Command()->Data(), 4);
    std::memcpy(out + 4, lengths, 12);
    std::vector<std::pair<const char*, size_t>> pieces;
    aStatic.Pieces(pieces);
    aDynamic.Pieces(pieces);
    aTags.Pieces(pieces);
    CopyPieces(pieces, out + 16);
    return part;
}

void TVQKDXViewGeneratorNode::SendMadePart(TNodeRequest& aRequest, TVQKDXCommand& aPart, uint32_t aRows,
                                           uint32_t aFlags) {
    WriteViewPartTrailer({aFlags, aRows, aRequest.PartRun, aRequest.PartsInRun},
                         aPart.Data() + aPart.DataSize() - kViewPartTrailerSize);
    if (aFlags == 0) ++aRequest.PartsInRun;
    Reply(MakeTag("VRDY"), aRequest.Command(), &aPart);
}

void TVQKDXViewGeneratorNode::SendPart(TNodeRequest& aRequest, const TViewGrid& aStatic,
                                       const TViewGrid& aDynamic, const TViewGrid& aTags, uint32_t aFlags) {
    TManagedRef<TVQKDXCommand> part = MakePart(aRequest, aStatic, aDynamic, aTags);
    SendMadePart(aRequest, *part, uint32_t(std::max(0, aStatic.RowCount)), aFlags);
}

void TVQKDXViewGeneratorNode::Forget(TViewGeneratorRequest* aRequest) {
    TNodeRequest* found = nullptr;
    {
        std::lock_guard<std::mutex> guard(fRequestsLock);
        auto it = std::find(fRequests.begin(), fRequests.end(), aRequest);
        if (it == fRequests.end()) return;
        found = *it;
        fRequests.erase(it);
    }
    found->_Release();
}

void TVQKDXViewGeneratorNode::RecvCommand(TVQKDXCommand* aCommand) {
    // The fixed requests of the node, one row each; VCMP carries a source of its own length.
    using TParams = TViewRequestParams;
    using TRequestRef = TManagedRef<TNodeRequest>;
    struct TRoute {
        TVQKDXCommandSignature Tag;
        TParams Params;
        void (*Handle)(TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields);
    };
    static constexpr TRoute kRoutes[] = {
        {MakeTag("VNAM"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             aNode.fViewGenerator->GetNamedView(aRequest.get(), foundation::Utf16ToUtf8(aFields.Name));
         }},
        {MakeTag("ACTI"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest&) {
             aNode.fViewGenerator->GetActiveView(aRequest.get());
         }},
        {MakeTag("VGRP"), TParams::Group,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             aNode.fViewGenerator->GetGroupView(aRequest.get(), aFields.GroupId, aFields.Recursive);
         }},
        {MakeTag("VLST"), TParams::Section,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             if (aFields.Section > 2) {
                 // No job would answer it; keep it out of the pending list.
                 aNode.Forget(aRequest.get());
                 return;
             }
             aNode.fViewGenerator->GetViewList(aRequest.get(), aFields.Section);
         }},
        {MakeTag("VSRC"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             aNode.fViewGenerator->GetViewSource(aRequest.get(), foundation::Utf16ToUtf8(aFields.Name));
         }},
        {MakeTag("VDEL"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             aNode.fViewGenerator->DeleteView(aRequest.get(), foundation::Utf16ToUtf8(aFields.Name));
         }},
        {MakeTag("VREN"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest& aFields) {
             const std::vector<std::string> parts = SplitAtLineFeeds(foundation::Utf16ToUtf8(aFields.Name));
             if (parts.size() < 2) {
                 aNode.LogError("VREN without a new name");
                 aNode.Forget(aRequest.get());
                 return;
             }
             aNode.fViewGenerator->RenameView(aRequest.get(), parts[0], parts[1]);
         }},
        {MakeTag("VRER"), TParams::None,
         [](TVQKDXViewGeneratorNode& aNode, TRequestRef& aRequest, const TViewRequest&) {
             aNode.fViewGenerator->GetResErrorView(aRequest.get());
         }},
    };
    foundation::TLockGuard guard(fLock);
    const uint32_t tag = aCommand->CommandSig();
    if (tag == MakeTag("VCMP")) {
        HandleCompileView(aCommand);
        return;
    }
    if (tag == MakeTag("VACK")) {
        HandlePartAck(aCommand);
        return;
    }
    const TRoute* route = nullptr;
    for (const TRoute& r : kRoutes)
        if (r.Tag == tag) route = &r;
    if (!route) {
        UnknownCommand(aCommand);
        return;
    }
    TViewRequest fields;
    if (!ReadViewRequest(aCommand->Data(), aCommand->DataSize(), route->Params, fields)) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    TRequestRef request = TRequestRef::Adopt(NewRequest(aCommand));
    request->SetViewId(fields.RequestId);
    if (fields.InParts && tag == MakeTag("VNAM")) SetPartSink(*request);
    // A client's older read is overtaken only by a newer one that asks exactly the same; what
    // changes the views always runs.
    if (tag != MakeTag("VDEL") && tag != MakeTag("VREN"))
        request->SetOvertakeKey(OvertakeKey(*aCommand, kViewRequestHeaderSize));
    route->Handle(*this, request, fields);
}

void TVQKDXViewGeneratorNode::HandleCompileView(TVQKDXCommand* aCommand) {
    const uint32_t size = aCommand->DataSize();
    if (size < 8) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    const foundation::TByteReader data(aCommand->Data(), size);
    uint32_t id = 0, length = 0;
    data.ReadU32LEAt(0, id);
    data.ReadU32LEAt(4, length);
    const int32_t requestId = int32_t(id);
    if (length > (size - 8) / 2) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    LogStringFmt("HandleCompileView vHeader.ViewID %d", {requestId});
    TViewIDCounter* counter = nullptr;
    if (!fSocketData.GetSocketData(aCommand->SourceCID(), counter)) {
        LogError("Unable to find appropriate socket data for ViewGenerator! ID: %d",
                 {int64_t(aCommand->SourceCID())});
        return;
    }
    LogStringFmt("HandleCompileView vIDCounter.ViewID %d", {counter->ViewId});
    if (counter->ViewId > requestId) return;
    counter->ViewId = requestId;
    std::u16string text(length, u'\0');
    std::memcpy(text.data(), aCommand->Data() + 8, size_t(length) * 2);
    const std::string source = foundation::Utf16ToUtf8(text);
    LogString("HandleCompileView vSource " + source);
    TManagedRef<TNodeRequest> request = TManagedRef<TNodeRequest>::Adopt(NewRequest(aCommand));
    request->SetViewId(requestId);
    request->SetOvertakeKey(OvertakeKey(*aCommand, 8 + length * 2));
    uint8_t flags = 0;
    if (data.ReadU8At(8 + size_t(length) * 2, flags) && (flags & TViewRequest::kInPartsFlag))
        SetPartSink(*request);
    fViewGenerator->GetCompileView(request.get(), source);
}

void TVQKDXViewGeneratorNode::SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) {
    TPipeServerNode::SocketChanged(aSocket, aEventType);
    const uint32_t id = aSocket->SocketID();
    if (aEventType == setAdd) {
        fSocketData.AddSocket(id, std::make_unique<TViewIDCounter>());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(fRequestsLock);
        for (TNodeRequest* request : fRequests)
            if (request->Command()->SourceCID() == id) request->SetAborted(true);
    }
    fSocketData.RemoveSocket(id);
}

void TVQKDXViewGeneratorNode::RequestReady(TViewGeneratorRequest* aRequest) {
    auto* request = static_cast<TNodeRequest*>(aRequest);
    TManagedRef<TNodeRequest> hold = TManagedRef<TNodeRequest>::Share(request);
    Forget(request);
    if (request->Aborted()) {
        LogString("Request ready, but aborted");
        return;
    }
    LogString("Request ready");
    if (request->SentInParts()) {
        // The rows went out in parts: the last one carries the tag counts.
        TViewGrid tags = std::move(request->TagGrid());
        if (!tags.Present && request->TagSet())
            tags.Bytes = TStringDBResultSet::Serialize(*request->TagSet());
        SendPart(*request, {}, {}, tags, vpfLast);
        return;
    }
    TViewGrid grids[3];
    std::unique_ptr<TDBResultSet>* sets[3] = {&request->StaticSet(), &request->DynamicSet(),
                                              &request->TagSet()};
    TViewGrid* ready[3] = {&request->StaticGrid(), &request->DynamicGrid(), &request->TagGrid()};
    for (int i = 0; i < 3; ++i) {
        if (ready[i]->Present) {
            grids[i] = std::move(*ready[i]);
            continue;
        }
        if (!*sets[i]) continue;
        grids[i].Bytes = TStringDBResultSet::Serialize(**sets[i]);
        foundation::TGarbageCollector::Collect(std::move(*sets[i]));
    }
    uint32_t lengths[3] = {uint32_t(grids[0].Size()), uint32_t(grids[1].Size()), uint32_t(grids[2].Size())};
    TManagedRef<TVQKDXCommand> reply =
        TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(16 + lengths[0] + lengths[1] + lengths[2]));
    uint8_t* out = reply->Data();
    std::memcpy(out, request->Command()->Data(), 4);
    std::memcpy(out + 4, lengths, 12);
    std::vector<std::pair<const char*, size_t>> pieces;
    for (const TViewGrid& grid : grids)
        grid.Pieces(pieces);
    CopyPieces(pieces, out + 16);
    // Freed as soon as copied: a large view's reply is not held twice for long.
    for (TViewGrid& grid : grids)
        grid = {};
    Reply(MakeTag("VRDY"), request->Command(), reply.get());
}

} // namespace service
