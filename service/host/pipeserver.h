// The service's only connector: owns the pipe server, the router and the service's nodes, and
// tells every client the service's state.
#pragma once

#include "service/host/connectors.h"
#include "service/protocol/router.h"
#include "service/protocol/sockets.h"

#include <atomic>
#include <memory>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(ECorvaneNodeManagerException, Exception);

class TPipeServerConnector;
class TPipeServerNode;

// What a node class says of its nodes.
struct TPipeServerNodeInfo {
    std::string Name;
    uint32_t Id = 0;
    bool ForceOrder = false;
};

// A class reference of a node: its self-description and how to create one.
struct TPipeServerNodeClass {
    TPipeServerNodeInfo (*GetNodeInfo)() = nullptr;
    TPipeServerNode* (*Create)(TPipeServerConnector& aManager, TCorvaneInstance& aService) = nullptr;
    bool operator==(const TPipeServerNodeClass& aOther) const { return Create == aOther.Create; }
};
using TPipeServerNodeClassList = foundation::lists::TThreadList<TPipeServerNodeClass>;
// The process's node classes, in registration order.
TPipeServerNodeClassList& PipeServerNodeClassList();

// Base of the service's nodes. A node class T has a static GetNodeInfo() and a constructor
// (TPipeServerConnector&, TCorvaneInstance&) that passes T::GetNodeInfo() on.
class TPipeServerNode : public TVQKDXCommandNode {
public:
    TPipeServerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService,
                    const TPipeServerNodeInfo& aInfo);
    FOUNDATION_CLASS(TPipeServerNode);

    template <class T> static void Register() {
        PipeServerNodeClassList().Add(TPipeServerNodeClass{
            &T::GetNodeInfo,
            [](TPipeServerConnector& aManager, TCorvaneInstance& aService) -> TPipeServerNode* {
                return new T(aManager, aService);
            }});
    }
    template <class T> static void Unregister() {
        PipeServerNodeClassList().Remove(TPipeServerNodeClass{
            &T::GetNodeInfo,
            [](TPipeServerConnector&, TCorvaneInstance&) -> TPipeServerNode* { return nullptr; }});
    }

    TPipeServerConnector& Manager() const { return fManager; }
    TCorvaneInstance& Service() const { return fService; }

protected:
    TPipeServerConnector& fManager;
    TCorvaneInstance& fService;
};

// The client status of a service state.
TVQKDXStatusCode StatusOfState(TCorvaneStatus aState, TVQKDXStatusCode aCurrent);

class TPipeServerConnector : public TCorvaneConnector {
public:
    // Connections in their handshake at once; more wait in the pipe server.
    static constexpr size_t kMaxHandshakes = 32;

    explicit TPipeServerConnector(TCorvaneInstance& aService);
    ~TPipeServerConnector() override;
    FOUNDATION_CLASS(TPipeServerConnector, ECorvaneNodeManagerException, "Connectors.PipeServer");
    static const char* StaticClassName() { return "TPipeServerConnector"; }

    void Start() override;
    void Stop() override;
    void ModulesLoaded() override;
    void ModulesUnloaded() override;
    void StatusChanged(TCorvaneStatus aStatus) override;

    TVQKDXCommandRouter& Router() { return *fRouter; }
    TVQKDXStatusCode Status() const { return fStatus.load(); }
    int NodeCount();

    // The name the server listens on; tests give each run its own.
    static void SetPipeName(const std::string& aName);

private:
    void CreateNodes();
    void FreeNodes();

    std::atomic<TVQKDXStatusCode> fStatus{scStarting};
    foundation::TThreadExPtr<TVQKDXCommandRouter> fRouter;
    foundation::lists::TThreadList<TPipeServerNode*> fNodes;
    foundation::TThreadExPtr<TVQKDXCommandSocketServer> fSocketServer;
};

} // namespace service
