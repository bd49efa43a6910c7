#include "service/fontops/registryfixernode.h"

#include "foundation/initializer.h"
#include "service/db/serialization.h"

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
    std::unique_ptr<TDBResultSet> issues = fRegistryFixer->GetIssueList();
    const std::string grid = TStringDBResultSet::Serialize(*issues);
    std::string payload(8 + grid.size() + 1, '\0');
    const uint32_t length = uint32_t(grid.size());
    std::memcpy(payload.data(), &aRequestId, 4);
    std::memcpy(payload.data() + 4, &length, 4);
    std::memcpy(payload.data() + 8, grid.data(), grid.size());
    TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(
        TVQKDXCommand::CreateCopyBuffer(payload.data(), uint32_t(payload.size())));
    Reply(kCmdLRDY, aCommand, reply.get());
}

} // namespace service
