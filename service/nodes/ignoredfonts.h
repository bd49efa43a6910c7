// Node IGNF: lists the ignored fonts (LIST) and takes entries off the list (UNIG); both answer
// with the list as it then stands (LRDY).
#pragma once

#include "service/host/pipeserver.h"
#include "service/library/ignoredfonts.h"

namespace service {

class TVQKDXIgnoredFontsNode : public TPipeServerNode {
public:
    TVQKDXIgnoredFontsNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXIgnoredFontsNode);
    int GetLogTag() const override { return RegLogTag("Nodes.IgnoredFonts"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"IgnoredFonts", MakeTag("IGNF"), false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId);

    TIgnoredFontsModule* fIgnoredFonts;
};

} // namespace service
