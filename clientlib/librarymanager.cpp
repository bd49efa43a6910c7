#include "clientlib/librarymanager.h"

#include <vector>

namespace clientlib {

using service::MakeTag;

void LibraryManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneLibraryManagerNode>,
                                            kLibraryManagerGuid);
}

TGlyphraneLibraryManagerNode::TGlyphraneLibraryManagerNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("librarymanager"), MakeTag("LIBM"), aRouter, MakeTag("LIST"),
                       {"Errm... got a library list while not requesting one ?! - Removed from queue ?",
                        "HandleLibraryListReady callback raised exception!"}) {}

TGlyphraneLibraryManagerNode::~TGlyphraneLibraryManagerNode() {
    EndAllWithoutList("the library manager went");
}

bool TGlyphraneLibraryManagerNode::Connected() const {
    service::TVQKDXCommandRouter* router = Router();
    return !fConnectionGone.load() && router && router->ActiveSocketCount() > 0;
}

int32_t TGlyphraneLibraryManagerNode::RequestListOrFailure(TOnLibraryManagerListReady aReady,
                                                           TListFailedCallback aFailed, void* aUserData) {
    LogString("IRequestList");
    if (!aReady || !aFailed) return kRequestRefused;
    const int32_t id = NextId();
    try {
        // Listed before the packet leaves: its reply may come on a worker before the send returns.
        {
            std::lock_guard<std::mutex> guard(fFailuresLock);
            fFailures[id] = TFailure{aFailed, aUserData};
        }
        fRequests.Add(
            std::make_unique<TDataRequest>(TDataRequest{id, service::TickCount(), aReady, aUserData}));
        // Without a connection the packet would go nowhere and no end would ever come.
        if (Connected()) {
            SendPacket(MakeTag("LIST"), NewRecordPacket(id, nullptr, 0));
            // A connection that ended meanwhile may have gone before the request was listed.
            if (Connected()) return id;
        }
        LogWarning("The library list was not asked for: no connection to the service");
    } catch (const std::exception& e) {
        LogError("Request failed: %s", {std::string(e.what())});
    }
    // Refused only when nothing else has ended it; otherwise its end is on its way.
    if (!fRequests.Extract(id)) return id;
    std::lock_guard<std::mutex> guard(fFailuresLock);
    fFailures.erase(id);
    return kRequestRefused;
}

void TGlyphraneLibraryManagerNode::RecvCommand(service::TVQKDXCommand* aCommand) {
    uint32_t id = 0, size = 0;
    const uint8_t* data = nullptr;
    const bool list = aCommand->CommandSig() == MakeTag("LIST");
    if (list && ReadRecordReply(*aCommand, id, data, size)) {
        TDataRequestNode::RecvCommand(aCommand);
        std::lock_guard<std::mutex> guard(fFailuresLock);
        fFailures.erase(int32_t(id));
        return;
    }
    // The service's node answers under LIST only: anything else that names a request is its
    // error, and no list will come for that request.
    if (TReplyReader(*aCommand).U32(0, id))
        EndWithoutList(id, list ? "the reply did not read" : "the service answered under another tag");
    TDataRequestNode::RecvCommand(aCommand);
}

void TGlyphraneLibraryManagerNode::SocketChanged(service::TVQKDXCommandSocket*,
                                                 service::TVQKDXSocketEventType aEventType) {
    fConnectionGone = aEventType == service::setRemove;
    if (aEventType == service::setRemove) EndAllWithoutList("the connection to the service ended");
}

void TGlyphraneLibraryManagerNode::EndWithoutList(uint32_t aRequestId, const char* aWhy) {
    TFailure failure{};
    {
        std::lock_guard<std::mutex> guard(fFailuresLock);
        auto it = fFailures.find(int32_t(aRequestId));
        if (it == fFailures.end()) return;
        failure = it->second;
        fFailures.erase(it);
    }
    // Whoever takes the request out of the list ends it, so it ends once.
    if (!fRequests.Extract(int32_t(aRequestId))) return;
    LogWarning("Library list request %d ended without a list: %s", {aRequestId, std::string(aWhy)});
    try {
        failure.Callback(failure.UserData, aRequestId, aWhy);
    } catch (...) {
        LogError("HandleLibraryListReady callback raised exception!");
    }
}

void TGlyphraneLibraryManagerNode::EndAllWithoutList(const char* aWhy) {
    std::vector<int32_t> ids;
    {
        std::lock_guard<std::mutex> guard(fFailuresLock);
        for (const auto& [id, failure] : fFailures)
            ids.push_back(id);
    }
    for (int32_t id : ids)
        EndWithoutList(uint32_t(id), aWhy);
}

int32_t TGlyphraneLibraryManagerNode::RequestList(TOnLibraryManagerListReady aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("LIST"), aCallback, aUserData);
}

int32_t TGlyphraneLibraryManagerNode::AddEntry(TOnLibraryManagerListReady aCallback, void* aUserData,
                                               const uint8_t* aData, int32_t aSize) {
    LogString("IAddEntry - Size: %d", {aSize});
    return Request(MakeTag("ADD "), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneLibraryManagerNode::RemoveEntry(TOnLibraryManagerListReady aCallback, void* aUserData,
                                                  int32_t aEntryId) {
    LogString("IRemoveEntry - Entry: %d", {aEntryId});
    return Request(MakeTag("DEL "), aCallback, aUserData, &aEntryId, 4);
}

int32_t TGlyphraneLibraryManagerNode::Refresh(TOnLibraryManagerListReady aCallback, void* aUserData,
                                              int32_t aEntryId) {
    LogString("IRefresh - Entry: %d  (-1 = all)", {aEntryId});
    return Request(MakeTag("REFR"), aCallback, aUserData, &aEntryId, 4);
}

int32_t TGlyphraneLibraryManagerNode::RefreshAll(TOnLibraryManagerListReady aCallback, void* aUserData) {
    LogString("IRefreshAll");
    return Refresh(aCallback, aUserData, -1);
}

void TGlyphraneLibraryManagerNode::ConvertToGroups(int32_t aEntryId) {
    LogString("IConvertToGroups - EntryID: %d", {aEntryId});
    try {
        SendPacket(MakeTag("TOGR"), NewPacket(&aEntryId, 4));
    } catch (const std::exception& e) {
        LogError("ConvertToGroups failed: %s", {std::string(e.what())});
    }
}

int32_t TGlyphraneLibraryManagerNode::ModifyEntry(TOnLibraryManagerListReady aCallback, void* aUserData,
                                                  const uint8_t* aData, int32_t aSize) {
    LogString("IModifyEntry - Size: %d", {aSize});
    return Request(MakeTag("MOD "), aCallback, aUserData, aData, aSize);
}

} // namespace clientlib
