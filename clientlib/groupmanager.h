// The group manager node: adding, changing, deleting and moving groups, putting fonts into groups,
// moving and taking them out, and the group list; every request is answered with the whole list.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneGroupManagerNode : public TDataRequestNode<IGlyphraneGroupManager> {
public:
    explicit TGlyphraneGroupManagerNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneGroupManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.GroupManager"); }

    int32_t AddGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                     int32_t aSize) override;
    int32_t DelGroup(TGroupListReadyCallback aCallback, void* aUserData, uint32_t aGroupId) override;
    int32_t ModGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                     int32_t aSize) override;
    int32_t MoveGroup(TGroupListReadyCallback aCallback, void* aUserData, uint32_t aSourceId,
                      uint32_t aDestId, uint8_t aOperation) override;
    int32_t AddToGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                       int32_t aSize) override;
    int32_t MovToGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                       int32_t aSize) override;
    int32_t DelFromGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                         int32_t aSize) override;
    int32_t RequestList(TGroupListReadyCallback aCallback, void* aUserData) override;
};

void GroupManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
