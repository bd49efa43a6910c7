// Node REGF: lists the open registry issues (LIST) and scans for them first (SCAN); both answer
// with the list (LRDY).
#pragma once

#include "service/fontops/registryfixer.h"
#include "service/host/pipeserver.h"
#include "service/protocol/commands.h"

namespace service {

class TVQKDXRegistryFixerNode : public TPipeServerNode {
public:
    TVQKDXRegistryFixerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXRegistryFixerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.RegistryFixer"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"RegistryFixer", MakeTag("REGF"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId);

    TRegistryFixerModule* fRegistryFixer;
};

} // namespace service
