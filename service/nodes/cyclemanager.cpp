#include "service/nodes/cyclemanager.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"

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
    const std::string report = foundation::Utf8ToUtf16LEBytes(fCycleManager->GetStatusReport());
    const uint32_t length = uint32_t(report.size());
    TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(length + 9));
    uint8_t* out = reply->Data();
    std::memcpy(out, aCommand->Data(), 4);
    std::memcpy(out + 4, &length, 4);
    std::memcpy(out + 8, report.data(), length);
    out[8 + length] = 0;
    Reply(MakeTag("IRDY"), aCommand, reply.get());
}

} // namespace service
