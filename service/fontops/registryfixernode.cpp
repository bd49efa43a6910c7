#include "service/fontops/registryfixernode.h"

#include "foundation/initializer.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>

namespace service {

namespace {

void RegistryFixerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXRegistryFixerNode>();
    if (aEvent == foundation::ieFinalize) TPipeServerNode::Unregister<TVQKDXRegistryFixerNode>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(RegistryFixerNodeUnit, 55);
    return true;
}();

constexpr TVQKDXCommandSignature kCmdLIST = MakeTag("LIST");
constexpr TVQKDXCommandSignature kCmdSCAN = MakeTag("SCAN");
constexpr TVQKDXCommandSignature kCmdLRDY = MakeTag("LRDY");

} // namespace

TVQKDXRegistryFixerNode::TVQKDXRegistryFixerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fRegistryFixer(&aService.GetModule<TRegistryFixerModule>()) {}

void TVQKDXRegistryFixerNode::RecvCommand(TVQKDXCommand* aCommand) {
    const TVQKDXCommandSignature tag = aCommand->CommandSig();
    if (tag != kCmdLIST && tag != kCmdSCAN) {
        UnknownCommand(aCommand);
        return;
    }
    // A request too short to carry its id gets no answer.
    if (aCommand->DataSize() < 4 || !aCommand->Data()) return;
    uint32_t requestId;
    std::memcpy(&requestId, aCommand->Data(), 4);
    if (tag == kCmdSCAN) fRegistryFixer->UpdateNowAndWaitFor();
    ReplyList(aCommand, requestId);
}

void TVQKDXRegistryFixerNode::ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId) {
    ReplyWithGrid(*this, kCmdLRDY, aCommand, aRequestId, fRegistryFixer->GetIssueList());
}

} // namespace service
