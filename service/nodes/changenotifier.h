// Node CNOT: forwards every change the change notifier announces to each connection that
// registered with REGN.
#pragma once

#include "foundation/liststhreadlist.h"
#include "service/host/pipeserver.h"
#include "service/library/changenotifier.h"

namespace service {

class TPipeChangeNotifierNode : public TPipeServerNode {
public:
    TPipeChangeNotifierNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TPipeChangeNotifierNode() override;
    FOUNDATION_CLASS(TPipeChangeNotifierNode);
    int GetLogTag() const override { return RegLogTag("Nodes.ChangeNotifier"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"ChangeNotifier", MakeTag("CNOT"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    // A registration only lists the connection: answered on the thread that read it.
    bool TryRecvInline(TVQKDXCommand* aCommand) override;
    void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) override;

    // The registered connection ids, in order of registration.
    std::vector<uint32_t> RegisteredSockets();

private:
    void ActiveChanged();
    void LibraryChanged();
    void LibraryManagerChanged();
    void PluginManagerChanged();
    void GroupChanged(uint32_t aSourceGroup, uint32_t aDestGroup);
    void UserDataChanged(const TChangeNotificationList& aChanges);
    void RegistryIssuesChanged(uint32_t aLastIssueId, uint32_t aTotalIssues);
    void TagManagerChanged();
    // One packet per registered connection, each with its own copy of the payload.
    void SendToAll(const char (&aTag)[5], const std::string& aPayload);

    TChangeNotifier* fChangeNotifier;
    foundation::lists::TThreadList<uint32_t> fNotifierSockets;
};

} // namespace service
