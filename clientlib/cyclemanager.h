// The cycle manager node: the service's status report of its current work cycle, on request.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneCycleManagerNode : public TDataRequestNode<IGlyphraneCycleManager> {
public:
    explicit TGlyphraneCycleManagerNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneCycleManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.CycleManagerNode"); }

    int32_t RequestCycleInfo(TOnCycleManagerInfoReady aCallback, void* aUserData) override;
};

void CycleManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
