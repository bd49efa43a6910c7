#include "service/nodes/cyclemanager.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/host/nodepackets.h"

#include <cstring>

namespace service {

namespace {

void CycleManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TPipeCycleManager>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(CycleManagerNodeUnit, 55);

} // namespace

TPipeCycleManager::TPipeCycleManager(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fCycleManager(&aService.GetModule<TCycleManager>()) {}

void TPipeCycleManager::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("CINF")) {
        UnknownCommand(aCommand);
        return;
    }
    if (aCommand->DataSize() < 4) {
        LogWarning("CINF without a request id refused (%d bytes)", {aCommand->DataSize()});
        return;
    }
    uint32_t requestId;
    std::memcpy(&requestId, aCommand->Data(), 4);
    ReplyWithBlock(*this, MakeTag("IRDY"), aCommand, requestId,
                   foundation::Utf8ToUtf16LEBytes(fCycleManager->GetStatusReport()));
}

} // namespace service
