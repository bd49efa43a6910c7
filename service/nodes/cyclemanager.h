// Node CMGR: answers a client's CINF with the status report (IRDY).
#pragma once

#include "service/host/pipeserver.h"
#include "service/library/cyclemanager.h"

namespace service {

class TPipeCycleManager : public TPipeServerNode {
public:
    TPipeCycleManager(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TPipeCycleManager);
    int GetLogTag() const override { return RegLogTag("Nodes.CycleManagerNode"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"CycleManager", MakeTag("CMGR"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    TCycleManager* fCycleManager;
};

} // namespace service
