// The font status monitor node FSMN: session clients register (SCHG), the first of them reports
// its session's fonts (LFLS) and is asked to broadcast a font change after font operations (BRDC).
#pragma once

#include "service/fontops/fontstatusmonitor.h"
#include "service/host/pipeserver.h"
#include "service/protocol/commands.h"
#include "service/protocol/monitor.h"

#include <mutex>
#include <vector>

namespace service {

constexpr TVQKDXCommandSignature kNodeFSMN = MakeTag("FSMN");
constexpr TVQKDXCommandSignature kCmdSCHG = MakeTag("SCHG");
constexpr TVQKDXCommandSignature kCmdLFLS = MakeTag("LFLS");
constexpr TVQKDXCommandSignature kCmdBRDC = MakeTag("BRDC");

class TVQKDXFontStatusMonitorNode : public TPipeServerNode {
public:
    TVQKDXFontStatusMonitorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TVQKDXFontStatusMonitorNode() override;
    FOUNDATION_CLASS(TVQKDXFontStatusMonitorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.FontStatusMonitor"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"FontStatusMonitor", kNodeFSMN, false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    // A registration is answered on the thread that read it; a loaded-fonts list goes to a worker.
    bool TryRecvInline(TVQKDXCommand* aCommand) override;
    void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) override;

    uint32_t ActiveSocket() const { return fSocketMonitor.ActiveSocket(); }

private:
    void RegisterStatusClient(TVQKDXCommand* aCommand);
    void ReceiveLoadedFonts(TVQKDXCommand* aCommand);
    void ActiveSocketChanged(uint32_t aOldId, uint32_t aNewId);
    void BroadcastNeeded(int32_t aUpdateId);
    void SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, const std::string& aPayload);

    TFontStatusMonitor* fFontStatusMonitor;
    TVQKDXActiveSocketMonitor fSocketMonitor;
};

} // namespace service
