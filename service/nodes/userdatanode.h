// Node UDMG: the pipe end of the user data manager. Tag, note, rating and exchange-file commands
// become calls of the manager; the tag-list commands answer with the list (LRDY).
#pragma once

#include "foundation/cardinallist.h"
#include "platform/pipe.h"
#include "service/host/pipeserver.h"
#include "service/library/userdata.h"
#include "service/payloads/userdatapayload.h"

#include <string>
#include <string_view>

namespace service {

class TVQKDXUserdataManagerNode : public TPipeServerNode {
public:
    TVQKDXUserdataManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXUserdataManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.UserdataManagerNode"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"UserdataManager", MakeTag("UDMG"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

    // Whether a peer with these kernel credentials may have a service that runs as aServiceUid
    // open an exchange file at a path of the peer's choosing: only its own user or root.
    static bool MayUseExchangeFile(const platform::TPeerCredentials& aPeer, uid_t aServiceUid);

private:
    void HandleExchange(TVQKDXCommand* aCommand, bool aExport);
    // The tag-list commands: read the request record, run the command, answer with the list.
    void HandleListRequest(TVQKDXCommand* aCommand, uint32_t aTag);
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId, bool aFullList);

    TUserdataManager* fUserdataManager;
};

} // namespace service
