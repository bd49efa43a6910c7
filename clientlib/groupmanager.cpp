#include "clientlib/groupmanager.h"

#include <cstring>

namespace clientlib {

using service::MakeTag;

void GroupManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneGroupManagerNode>,
                                            kGroupManagerGuid);
}

TGlyphraneGroupManagerNode::TGlyphraneGroupManagerNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("groupmanager"), MakeTag("GMGR"), aRouter, MakeTag("LRDY"),
                       {"Errm... got a group list while not requesting one ?! - Removed from queue ?",
                        "HandleListReady callback raised exception!"}) {}

int32_t TGlyphraneGroupManagerNode::AddGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                             const uint8_t* aData, int32_t aSize) {
    LogString("IAddGroup");
    return Request(MakeTag("GADD"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneGroupManagerNode::DelGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                             uint32_t aGroupId) {
    LogString("IDelGroup");
    return Request(MakeTag("GDEL"), aCallback, aUserData, &aGroupId, 4);
}

int32_t TGlyphraneGroupManagerNode::ModGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                             const uint8_t* aData, int32_t aSize) {
    LogString("IModGroup");
    return Request(MakeTag("GMOD"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneGroupManagerNode::MoveGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                              uint32_t aSourceId, uint32_t aDestId, uint8_t aOperation) {
    LogString("IMoveGroup  SourceId: %d  DestId: %d", {aSourceId, aDestId});
    uint8_t data[9];
    std::memcpy(data, &aSourceId, 4);
    std::memcpy(data + 4, &aDestId, 4);
    data[8] = aOperation;
    return Request(MakeTag("GMOV"), aCallback, aUserData, data, sizeof data);
}

int32_t TGlyphraneGroupManagerNode::AddToGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                               const uint8_t* aData, int32_t aSize) {
    LogString("IAddToGroup");
    return Request(MakeTag("ADTG"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneGroupManagerNode::MovToGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                               const uint8_t* aData, int32_t aSize) {
    LogString("IMovToGroup");
    return Request(MakeTag("MVTG"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneGroupManagerNode::DelFromGroup(TGroupListReadyCallback aCallback, void* aUserData,
                                                 const uint8_t* aData, int32_t aSize) {
    LogString("IDelFromGroup");
    return Request(MakeTag("DLFG"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneGroupManagerNode::RequestList(TGroupListReadyCallback aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("LIST"), aCallback, aUserData);
}

} // namespace clientlib
