#include "service/nodes/changenotifier.h"

#include "foundation/initializer.h"

#include <cstring>

namespace service {

namespace {

void ChangeNotifierNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TPipeChangeNotifierNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(ChangeNotifierNodeUnit, 55);

std::string TwoIds(uint32_t aFirst, uint32_t aSecond) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &aFirst, 4);
    std::memcpy(bytes.data() + 4, &aSecond, 4);
    return bytes;
}

using TNode = TPipeChangeNotifierNode;

} // namespace

TPipeChangeNotifierNode::TPipeChangeNotifierNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fChangeNotifier(&aService.GetModule<TChangeNotifier>()) {
    LogString("Registering change notifiers");
    fChangeNotifier->AddActiveChangeNotifier(TActiveChangedEvent::Of<&TNode::ActiveChanged>(this));
    fChangeNotifier->AddLibraryChangeNotifier(TLibraryChangedEvent::Of<&TNode::LibraryChanged>(this));
    fChangeNotifier->AddLibraryManagerChangeNotifier(
        TLibraryManagerChangedEvent::Of<&TNode::LibraryManagerChanged>(this));
    fChangeNotifier->AddPluginManagerChangeNotifier(
        TPluginManagerChangedEvent::Of<&TNode::PluginManagerChanged>(this));
    fChangeNotifier->AddGroupChangeNotifier(TGroupChangedEvent::Of<&TNode::GroupChanged>(this));
    fChangeNotifier->AddUserDataChangeNotifier(TUserDataChangedEvent::Of<&TNode::UserDataChanged>(this));
    fChangeNotifier->AddRegistryIssuesChangedNotifier(
        TRegistryIssuesChangedEvent::Of<&TNode::RegistryIssuesChanged>(this));
    fChangeNotifier->AddTagManagerChangedNotifier(
        TTagManagerChangedEvent::Of<&TNode::TagManagerChanged>(this));
}

TPipeChangeNotifierNode::~TPipeChangeNotifierNode() {
    LogString("Unregistering change notifiers");
    fChangeNotifier->RemoveActiveChangeNotifier(TActiveChangedEvent::Of<&TNode::ActiveChanged>(this));
    fChangeNotifier->RemoveLibraryChangeNotifier(TLibraryChangedEvent::Of<&TNode::LibraryChanged>(this));
    fChangeNotifier->RemoveLibraryManagerChangeNotifier(
        TLibraryManagerChangedEvent::Of<&TNode::LibraryManagerChanged>(this));
    fChangeNotifier->RemovePluginManagerChangeNotifier(
        TPluginManagerChangedEvent::Of<&TNode::PluginManagerChanged>(this));
    fChangeNotifier->RemoveGroupChangeNotifier(TGroupChangedEvent::Of<&TNode::GroupChanged>(this));
    fChangeNotifier->RemoveUserDataChangeNotifier(TUserDataChangedEvent::Of<&TNode::UserDataChanged>(this));
    fChangeNotifier->RemoveRegistryIssuesChangedNotifier(
        TRegistryIssuesChangedEvent::Of<&TNode::RegistryIssuesChanged>(this));
    fChangeNotifier->RemoveTagManagerChangedNotifier(
        TTagManagerChangedEvent::Of<&TNode::TagManagerChanged>(this));
}

void TPipeChangeNotifierNode::RecvCommand(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("REGN")) {
        UnknownCommand(aCommand);
        return;
    }
    LogString("Client is registering for change notifications!");
    // A connection is listed once however often it registers.
    foundation::TLockGuard guard(fNotifierSockets);
    if (fNotifierSockets.IndexOf(aCommand->SourceCID()) < 0) fNotifierSockets.Add(aCommand->SourceCID());
}

bool TPipeChangeNotifierNode::TryRecvInline(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != MakeTag("REGN")) return false;
    RecvCommand(aCommand);
    return true;
}

void TPipeChangeNotifierNode::SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) {
    TPipeServerNode::SocketChanged(aSocket, aEventType);
    if (aEventType != setRemove) return;
    foundation::TLockGuard guard(fNotifierSockets);
    while (fNotifierSockets.Remove(aSocket->SocketID()) >= 0) {
    }
}

std::vector<uint32_t> TPipeChangeNotifierNode::RegisteredSockets() {
    foundation::TLockGuard guard(fNotifierSockets);
    std::vector<uint32_t> ids;
    for (int i = 0; i < fNotifierSockets.Count(); ++i)
        ids.push_back(fNotifierSockets.Items(i));
    return ids;
}

void TPipeChangeNotifierNode::SendToAll(const char (&aTag)[5], const std::string& aPayload) {
    foundation::TLockGuard guard(fNotifierSockets);
    for (int i = 0; i < fNotifierSockets.Count(); ++i) {
        TManagedRef<TVQKDXCommand> packet = TManagedRef<TVQKDXCommand>::Adopt(
            TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
        packet->SetDestNID(NodeId());
        packet->SetDestCID(fNotifierSockets.Items(i));
        SendEx(MakeTag(aTag), packet.get());
    }
}

void TPipeChangeNotifierNode::ActiveChanged() {
    LogStringFmt("Sending active change notification to %d clients", {fNotifierSockets.Count()});
    SendToAll("ACHG", {});
}

void TPipeChangeNotifierNode::LibraryChanged() {
    LogStringFmt("Sending library change notification to %d clients", {fNotifierSockets.Count()});
    SendToAll("LCHG", {});
}

void TPipeChangeNotifierNode::LibraryManagerChanged() {
    LogStringFmt("Sending library manager change notification to %d clients", {fNotifierSockets.Count()});
    SendToAll("LMCH", {});
}

void TPipeChangeNotifierNode::PluginManagerChanged() {
    LogStringFmt("Sending plugin manager change notification to %d clients", {fNotifierSockets.Count()});
    SendToAll("PMCH", {});
}

void TPipeChangeNotifierNode::GroupChanged(uint32_t aSourceGroup, uint32_t aDestGroup) {
    LogStringFmt("Sending group change notification to %d clients S: %d  D: %d",
                 {fNotifierSockets.Count(), aSourceGroup, aDestGroup});
    SendToAll("GCHG", TwoIds(aSourceGroup, aDestGroup));
}

void TPipeChangeNotifierNode::UserDataChanged(const TChangeNotificationList& aChanges) {
    LogStringFmt("Sending userdata change notification to %d clients - %d changes",
                 {fNotifierSockets.Count(), int32_t(aChanges.Count())});
    SendToAll("UCHG", aChanges.Serialize());
}

void TPipeChangeNotifierNode::RegistryIssuesChanged(uint32_t aLastIssueId, uint32_t aTotalIssues) {
    LogStringFmt("Sending RegistryFixer event notification to %d clients L: %d  T: %d",
                 {fNotifierSockets.Count(), aLastIssueId, aTotalIssues});
    SendToAll("FCHG", TwoIds(aLastIssueId, aTotalIssues));
}

void TPipeChangeNotifierNode::TagManagerChanged() {
    LogStringFmt("Sending tagmanager change notification to %d clients", {fNotifierSockets.Count()});
    SendToAll("TMCH", {});
}

} // namespace service
