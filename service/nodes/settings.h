// Node SETT: clients read the whole settings store (GSET) and send the values they changed (SSET).
// The desktop program's sections are any client's to change; the service's own sections change
// only for a peer that runs as the service's user or as root.
#pragma once

#include "platform/pipe.h"
#include "service/host/pipeserver.h"
#include "service/host/settings.h"

#include <string>

namespace service {

class TVQKDXSettingsNode : public TPipeServerNode {
public:
    TVQKDXSettingsNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXSettingsNode);
    int GetLogTag() const override { return RegLogTag("Nodes.Settings"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"Settings", MakeTag("SETT"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    // A read of the store is answered on the thread that received it unless a save holds the store.
    bool TryRecvInline(TVQKDXCommand* aCommand) override;

    // The sections the service keeps for itself.
    static bool IsServiceSection(const std::string& aName);
    // Whether a peer with these kernel credentials may change aSection of a service that runs
    // as aServiceUid.
    static bool MayWriteSection(const std::string& aSection, const platform::TPeerCredentials& aPeer,
                                uid_t aServiceUid);

private:
    void HandleSet(TVQKDXCommand* aCommand);
    void ReplySettings(const TVQKDXCommand* aRequest, const std::string& aData);

    TServiceSettings* fSettings;
};

} // namespace service
