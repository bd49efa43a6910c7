#include "service/nodes/ignoredfonts.h"

#include "foundation/initializer.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>

namespace service {

namespace {

void IgnoredFontsNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXIgnoredFontsNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(IgnoredFontsNodeUnit, 55);

} // namespace

TVQKDXIgnoredFontsNode::TVQKDXIgnoredFontsNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fIgnoredFonts(&aService.GetModule<TIgnoredFontsModule>()) {}

void TVQKDXIgnoredFontsNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    if (tag != MakeTag("LIST") && tag != MakeTag("UNIG")) {
        UnknownCommand(aCommand);
        return;
    }
    uint32_t requestId = 0, length = 0;
    const uint8_t* data = nullptr;
    if (!ReadRequestRecord(aCommand, requestId, data, length)) {
        LogWarning("%s refused: the request record does not fit its %d bytes",
                   {aCommand->CommandTagAsString(), aCommand->DataSize()});
        return;
    }
    if (tag == MakeTag("UNIG")) {
        foundation::TCardinalList ids;
        if (!ids.DeSerialize(data, length)) {
            LogWarning("UNIG refused: the id list does not read completely");
            return;
        }
        fIgnoredFonts->UnIngoreItems(ids);
    }
    ReplyList(aCommand, requestId);
}

void TVQKDXIgnoredFontsNode::ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId) {
    ReplyWithGrid(*this, MakeTag("LRDY"), aCommand, aRequestId, fIgnoredFonts->GetIgnoredList());
}

} // namespace service
