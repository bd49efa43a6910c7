#include "clientlib/cyclemanager.h"

namespace clientlib {

using service::MakeTag;

void CycleManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneCycleManagerNode>,
                                            kCycleManagerGuid);
}

TGlyphraneCycleManagerNode::TGlyphraneCycleManagerNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("cyclemanager"), MakeTag("CMGR"), aRouter, MakeTag("IRDY"),
                       {"Errm... got a cycle info while not requesting one ?! - Removed from queue ?",
                        "HandleCycleInfoReady callback raised exception!"}) {}

int32_t TGlyphraneCycleManagerNode::RequestCycleInfo(TOnCycleManagerInfoReady aCallback, void* aUserData) {
    LogString("IRequestCycleInfo");
    return Request(MakeTag("CINF"), aCallback, aUserData);
}

} // namespace clientlib
