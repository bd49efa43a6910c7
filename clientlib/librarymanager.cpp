#include "clientlib/librarymanager.h"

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
