#include "service/nodes/pluginmanagernode.h"

#include "foundation/initializer.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>
#include <unistd.h>

namespace service {

namespace {

void PluginManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXPluginManagerNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PluginManagerNodeUnit, 55);

} // namespace

TVQKDXPluginManagerNode::TVQKDXPluginManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fPluginManager(&aService.GetModule<TPluginManager>()) {}

TVQKDXPluginManagerNode::~TVQKDXPluginManagerNode() {
    fPluginManager = nullptr;
}

bool TVQKDXPluginManagerNode::MayRunInstallers(const platform::TPeerCredentials& aPeer, uid_t aServiceUid) {
    return aPeer.Valid && (aPeer.Uid == 0 || aPeer.Uid == aServiceUid);
}

void TVQKDXPluginManagerNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    int32_t id = 0;
    if (tag == MakeTag("LIST")) {
        HandleList(aCommand);
    } else if (tag == MakeTag("INST")) {
        if (ReadPluginRequest(aCommand, "HandleInstall", id)) fPluginManager->InstallPlugin(id);
    } else if (tag == MakeTag("UNST")) {
        if (ReadPluginRequest(aCommand, "HandleUninstall", id)) fPluginManager->UnInstallPlugin(id);
    } else if (tag == MakeTag("UPDT")) {
        if (ReadPluginRequest(aCommand, "HandleUpdate", id)) fPluginManager->UpdatePlugin(id);
    } else {
        UnknownCommand(aCommand);
    }
}

void TVQKDXPluginManagerNode::HandleList(TVQKDXCommand* aCommand) {
    if (aCommand->DataSize() < 4)
        Raise("TVQKDXPluginManagerNode.HandleList: Invalid packet size, expecting atleast 4 bytes");
    uint32_t requestId = 0;
    std::memcpy(&requestId, aCommand->Data(), 4);
    ReplyWithGrid(*this, MakeTag("LIST"), aCommand, requestId, fPluginManager->ListEntries());
}

bool TVQKDXPluginManagerNode::ReadPluginRequest(TVQKDXCommand* aCommand, const char* aHandler,
                                                int32_t& aPluginId) {
    if (aCommand->DataSize() < 12)
        RaiseFmt("TVQKDXPluginManagerNode.%s: Invalid packet size, expecting atleast 4 bytes", {aHandler});
    platform::TPeerCredentials peer;
    if (TVQKDXCommandRouter* router = Router()) router->GetPeerCredentials(aCommand->SourceCID(), peer);
    if (!MayRunInstallers(peer, geteuid())) {
        LogWarning("%s refused: connection %d may not run plug-in installers",
                   {aCommand->CommandTagAsString(), aCommand->SourceCID()});
        return false;
    }
    std::memcpy(&aPluginId, aCommand->Data() + 8, 4);
    return true;
}

} // namespace service
