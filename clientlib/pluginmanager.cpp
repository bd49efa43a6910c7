#include "clientlib/pluginmanager.h"

namespace clientlib {

using service::MakeTag;

void PluginManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphranePluginManagerNode>,
                                            kPluginManagerGuid);
}

TGlyphranePluginManagerNode::TGlyphranePluginManagerNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("pluginmanager"), MakeTag("PMGR"), aRouter, MakeTag("LIST"),
                       {"Errm... got a plugin list while not requesting one ?! - Removed from queue ?",
                        "HandlePluginListReady callback raised exception!"}) {}

int32_t TGlyphranePluginManagerNode::RequestList(TOnPluginManagerListReady aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("LIST"), aCallback, aUserData);
}

int32_t TGlyphranePluginManagerNode::InstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                                   void* aUserData) {
    LogString("IInstallPlugin");
    return Request(MakeTag("INST"), aCallback, aUserData, &aPluginId, 4);
}

int32_t TGlyphranePluginManagerNode::UnInstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                                     void* aUserData) {
    LogString("IUnInstallPlugin");
    return Request(MakeTag("UNST"), aCallback, aUserData, &aPluginId, 4);
}

int32_t TGlyphranePluginManagerNode::UpdatePlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                                  void* aUserData) {
    LogString("IUpdatePlugin");
    return Request(MakeTag("UPDT"), aCallback, aUserData, &aPluginId, 4);
}

} // namespace clientlib
