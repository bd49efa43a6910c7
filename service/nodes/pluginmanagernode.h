// Node PMGR: lists table plugins (LIST, answered by LIST) and starts an install (INST), uninstall
// (UNST) or update (UPDT) of one plug-in. Outcomes are not answered: clients hear of them through
// the plug-in manager change broadcast and list again. Installers run with the service's rights,
// so only a peer that runs as the service's user or as root may start one.
#pragma once

#include "platform/pipe.h"
#include "service/host/pipeserver.h"
#include "service/library/pluginmanager.h"

#include <sys/types.h>

namespace service {

class TVQKDXPluginManagerNode : public TPipeServerNode {
public:
    TVQKDXPluginManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TVQKDXPluginManagerNode() override;
    FOUNDATION_CLASS(TVQKDXPluginManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.PluginManager"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"PluginManager", MakeTag("PMGR"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

    // Whether a peer with these kernel credentials may run installers of a service that runs as
    // aServiceUid.
    static bool MayRunInstallers(const platform::TPeerCredentials& aPeer, uid_t aServiceUid);

private:
    void HandleList(TVQKDXCommand* aCommand);
    // The plug-in id of an INST, UNST or UPDT; false when its sender may not ask for it.
    bool ReadPluginRequest(TVQKDXCommand* aCommand, const char* aHandler, int32_t& aPluginId);

    TPluginManager* fPluginManager;
};

} // namespace service
