#include "service/fontops/statusmonitornode.h"

#include "foundation/initializer.h"
#include "platform/pipe.h"
#include "service/db/virtualset.h"
#include "service/protocol/clienttypes.h"
#include "service/protocol/router.h"

#include <algorithm>
#include <cstring>
#include <pwd.h>

namespace service {

namespace {

void FontStatusMonitorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXFontStatusMonitorNode>();
    if (aEvent == foundation::ieFinalize) TPipeServerNode::Unregister<TVQKDXFontStatusMonitorNode>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontStatusMonitorNodeUnit, 55);
    return true;
}();

std::string UserName(uid_t aUid) {
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(aUid, &pw, buf, sizeof buf, &result) == 0 && result) return pw.pw_name;
    return std::to_string(aUid);
}

using TCommandRef = TManagedRef<TVQKDXCommand>;

} // namespace

TVQKDXFontStatusMonitorNode::TVQKDXFontStatusMonitorNode(TPipeServerConnector& aManager,
                                                         TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fFontStatusMonitor(&aService.GetModule<TFontStatusMonitor>()) {
    fSocketMonitor.SetOnSocketChange(
        [this](uint32_t aOld, uint32_t aNew) { ActiveSocketChanged(aOld, aNew); });
    fFontStatusMonitor->SetOnBroadcastNeeded([this](int32_t aUpdateId) { BroadcastNeeded(aUpdateId); });
}

TVQKDXFontStatusMonitorNode::~TVQKDXFontStatusMonitorNode() {
    if (fFontStatusMonitor) fFontStatusMonitor->SetOnBroadcastNeeded(nullptr);
    fSocketMonitor.SetOnSocketChange(nullptr);
    fFontStatusMonitor = nullptr;
}

void TVQKDXFontStatusMonitorNode::RecvCommand(TVQKDXCommand* aCommand) {
    switch (aCommand->CommandSig()) {
    case kCmdSCHG:
        RegisterStatusClient(aCommand);
        break;
    case kCmdLFLS:
        ReceiveLoadedFonts(aCommand);
        break;
    default:
        UnknownCommand(aCommand);
    }
}

bool TVQKDXFontStatusMonitorNode::TryRecvInline(TVQKDXCommand* aCommand) {
    if (aCommand->CommandSig() != kCmdSCHG) return false;
    RegisterStatusClient(aCommand);
    return true;
}

void TVQKDXFontStatusMonitorNode::RegisterStatusClient(TVQKDXCommand* aCommand) {
    const uint32_t socket = aCommand->SourceCID();
    TVQKDXCommandRouter* router = Router();
    if (!router || !router->IsSessionClient(aCommand)) {
        LogWarning("SCHG refused from connection " + std::to_string(socket));
        return;
    }
    fSocketMonitor.AddSocket(socket);
}

void TVQKDXFontStatusMonitorNode::ReceiveLoadedFonts(TVQKDXCommand* aCommand) {
    const uint32_t socket = aCommand->SourceCID();
    if (socket == 0 || socket != fSocketMonitor.ActiveSocket()) return;
    if (aCommand->DataSize() < 4 || !aCommand->Data()) return;
    int32_t updateId;
    std::memcpy(&updateId, aCommand->Data(), 4);
    TVirtualResultSet fonts;
    if (!fonts.DeSerialize(aCommand->Data() + 4, aCommand->DataSize() - 4)) {
        LogWarning("LFLS with an unreadable font list from connection " + std::to_string(socket));
        return;
    }
    TVQKDXCommandRouter* router = Router();
    platform::TPeerCredentials peer;
    const std::string user =
        router && router->GetPeerCredentials(socket, peer) && peer.Valid ? UserName(peer.Uid) : std::string();
    fFontStatusMonitor->Loaded().SetLoadedFonts(updateId, fonts, user);
}

void TVQKDXFontStatusMonitorNode::SocketChanged(TVQKDXCommandSocket* aSocket,
                                                TVQKDXSocketEventType aEventType) {
    TPipeServerNode::SocketChanged(aSocket, aEventType);
    if (aEventType == setRemove) fSocketMonitor.RemoveSocket(aSocket->SocketID());
}

void TVQKDXFontStatusMonitorNode::ActiveSocketChanged(uint32_t, uint32_t aNewId) {
    if (aNewId != 0) SendTo(aNewId, kCmdSCHG, std::string());
}

void TVQKDXFontStatusMonitorNode::BroadcastNeeded(int32_t aUpdateId) {
    const uint32_t active = fSocketMonitor.ActiveSocket();
    if (active == 0) return;
    std::string payload(4, '\0');
    std::memcpy(payload.data(), &aUpdateId, 4);
    SendTo(active, kCmdBRDC, payload);
}

void TVQKDXFontStatusMonitorNode::SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag,
                                         const std::string& aPayload) {
    TCommandRef packet = TCommandRef::Adopt(
        aPayload.empty() ? TVQKDXCommand::CreateEmpty()
                         : TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
    packet->SetDestCID(aSocketId);
    packet->SetDestNID(kNodeFSMN);
    SendEx(aTag, packet.get());
}

} // namespace service
