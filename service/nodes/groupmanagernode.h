// Node GMGR: the clients' group requests (add, change, delete and move groups; add, remove and
// move fonts; list). Every request that succeeds is answered with the whole group list (LRDY).
#pragma once

#include "foundation/bytereader.h"
#include "service/host/pipeserver.h"
#include "service/library/groupmanager.h"

#include <cstdint>

namespace service {

class TVQKDXGroupManagerNode : public TPipeServerNode {
public:
    TVQKDXGroupManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXGroupManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.GroupManager"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"GroupManager", MakeTag("GMGR"), true}; }

    // A request whose fields do not fit its bytes raises before the group manager is called, and
    // gets no answer; so does one that the group manager refuses.
    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    // The id list of a body with its last aTrailing values taken off the end into aTrailing
    // values (the last value first).
    foundation::TCardinalList ReadIdList(TVQKDXCommand* aCommand, const foundation::TByteReader& aBody,
                                         uint32_t* aTrailing, size_t aTrailingCount);
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId);

    TGroupManager* fGroupManager;
};

} // namespace service
