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
    // The status report is built from counters under the manager's short lock: answered on the
    // thread that read the request.
    bool TryRecvInline(TVQKDXCommand* aCommand) override {
        RecvCommand(aCommand);
        return true;
    }

private:
    TCycleManager* fCycleManager;
};

} // namespace service
