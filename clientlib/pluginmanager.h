// The plug-in manager node: the plug-in list, and installing, removing and updating one plug-in.
// The service answers only the list; changes come back as change notices.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphranePluginManagerNode : public TDataRequestNode<IGlyphranePluginManager> {
public:
    explicit TGlyphranePluginManagerNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphranePluginManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.PluginManager"); }

    int32_t RequestList(TOnPluginManagerListReady aCallback, void* aUserData) override;
    int32_t InstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback, void* aUserData) override;
    int32_t UnInstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                            void* aUserData) override;
    int32_t UpdatePlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback, void* aUserData) override;
};

void PluginManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
