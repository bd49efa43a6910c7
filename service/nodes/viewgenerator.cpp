#include "service/nodes/viewgenerator.h"

#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/db/serialization.h"

#include <algorithm>
#include <cstring>

namespace service {

namespace {

void ViewGeneratorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXViewGeneratorNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(ViewGeneratorNodeUnit, 55);

int32_t ReadInt32(const uint8_t* aData) {
    int32_t value;
    std::memcpy(&value, aData, 4);
    return value;
}

// UTF-16 code units up to the first NUL, at most aChars of them.
std::string ReadUtf16(const uint8_t* aData, size_t aChars) {
    std::u16string text;
    for (size_t i = 0; i < aChars; ++i) {
        char16_t c;
        std::memcpy(&c, aData + 2 * i, 2);
        if (c == 0) break;
        text += c;
    }
    return foundation::Utf16ToUtf8(text);
}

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

} // namespace

struct TVQKDXViewGeneratorNode::TLink {
    std::mutex Lock;
    TVQKDXViewGeneratorNode* Node = nullptr;
};

class TVQKDXViewGeneratorNode::TNodeRequest : public TViewGeneratorRequest {
public:
    TNodeRequest(TVQKDXCommand* aCommand, TViewGeneratorRequestReady aReady)
        : TViewGeneratorRequest(std::move(aReady)), fCommand(TManagedRef<TVQKDXCommand>::Share(aCommand)) {}
    const char* ClassName() const override { return "TVQKDXViewGeneratorNodeRequest"; }
    TVQKDXCommand* Command() const { return fCommand.get(); }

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
        if (strong->Node) strong->Node->Forget(aRequest);
    });
    request->_AddRef();
    std::lock_guard<std::mutex> guard(fRequestsLock);
    fRequests.push_back(request);
    return request;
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
    foundation::TLockGuard guard(fLock);
    const uint32_t tag = aCommand->CommandSig();
    if (tag == MakeTag("VCMP")) {
        HandleCompileView(aCommand);
        return;
    }
    static const uint32_t kKnown[] = {MakeTag("VNAM"), MakeTag("ACTI"), MakeTag("VGRP"), MakeTag("VLST"),
                                      MakeTag("VSRC"), MakeTag("VDEL"), MakeTag("VREN"), MakeTag("VRER")};
    if (std::find(std::begin(kKnown), std::end(kKnown), tag) == std::end(kKnown)) {
        UnknownCommand(aCommand);
        return;
    }
    if (aCommand->DataSize() != kViewRequestHeaderSize) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    const uint8_t* header = aCommand->Data();
    const std::string name = ReadUtf16(header + 4, kViewNameChars);
    const uint8_t* params = header + 263;
    TManagedRef<TNodeRequest> request = TManagedRef<TNodeRequest>::Adopt(NewRequest(aCommand));
    request->SetViewId(ReadInt32(header));
    if (tag == MakeTag("VNAM")) {
        fViewGenerator->GetNamedView(request.get(), name);
    } else if (tag == MakeTag("ACTI")) {
        fViewGenerator->GetActiveView(request.get());
    } else if (tag == MakeTag("VGRP")) {
        uint32_t group;
        std::memcpy(&group, params, 4);
        fViewGenerator->GetGroupView(request.get(), group, params[4] != 0);
    } else if (tag == MakeTag("VLST")) {
        if (params[0] > 2) {
            // No job would answer it; keep it out of the pending list.
            Forget(request.get());
            return;
        }
        fViewGenerator->GetViewList(request.get(), params[0]);
    } else if (tag == MakeTag("VSRC")) {
        fViewGenerator->GetViewSource(request.get(), name);
    } else if (tag == MakeTag("VDEL")) {
        fViewGenerator->DeleteView(request.get(), name);
    } else if (tag == MakeTag("VREN")) {
        const std::vector<std::string> parts = SplitAtLineFeeds(name);
        if (parts.size() < 2) {
            LogError("VREN without a new name");
            Forget(request.get());
            return;
        }
        fViewGenerator->RenameView(request.get(), parts[0], parts[1]);
    } else {
        fViewGenerator->GetResErrorView(request.get());
    }
}

void TVQKDXViewGeneratorNode::HandleCompileView(TVQKDXCommand* aCommand) {
    const uint32_t size = aCommand->DataSize();
    if (size < 8) {
        LogError("INVALID parameter received for RecvCommand");
        return;
    }
    const int32_t requestId = ReadInt32(aCommand->Data());
    uint32_t length;
    std::memcpy(&length, aCommand->Data() + 4, 4);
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
    std::string grids[3];
    std::unique_ptr<TDBResultSet>* sets[3] = {&request->StaticSet(), &request->DynamicSet(),
                                              &request->TagSet()};
    TViewGrid* ready[3] = {&request->StaticGrid(), &request->DynamicGrid(), &request->TagGrid()};
    for (int i = 0; i < 3; ++i) {
        if (ready[i]->Present) {
            grids[i] = std::move(ready[i]->Bytes);
            continue;
        }
        if (!*sets[i]) continue;
        grids[i] = TStringDBResultSet::Serialize(**sets[i]);
        foundation::TGarbageCollector::Collect(std::move(*sets[i]));
    }
    uint32_t lengths[3] = {uint32_t(grids[0].size()), uint32_t(grids[1].size()), uint32_t(grids[2].size())};
    TManagedRef<TVQKDXCommand> reply =
        TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(16 + lengths[0] + lengths[1] + lengths[2]));
    uint8_t* out = reply->Data();
    std::memcpy(out, request->Command()->Data(), 4);
    std::memcpy(out + 4, lengths, 12);
    size_t offset = 16;
    for (const std::string& grid : grids) {
        std::memcpy(out + offset, grid.data(), grid.size());
        offset += grid.size();
    }
    Reply(MakeTag("VRDY"), request->Command(), reply.get());
}

} // namespace service
