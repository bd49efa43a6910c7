/*
 * Joins pipe clients to the service: the socket server passes connected sockets to the router, the
 * router asks the connector whether to accept them, and nodes created from a process-wide class
 * list attach to that router. The decision rests on one atomic client status, which
 * StatusChanged() derives from the service's state. Nodes live from ModulesLoaded() to
 * ModulesUnloaded(), while the router and the server last as long as the connector.
 */
#include "service/host/pipeserver.h"

#include "foundation/initializer.h"
#include "foundation/versioninfo.h"
#include "service/protocol/handshake.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace service {

namespace {

std::mutex gPipeNameLock;
std::string gPipeName = kServicePipeName;

std::string PipeName() {
    std::lock_guard<std::mutex> guard(gPipeNameLock);
    return gPipeName;
}

void PipeServerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) {
        // The result is dropped on purpose: the call makes sure the function-local list exists
        // once this unit is initialised.
        PipeServerNodeClassList();
        TAbstractCorvaneConnector::Register<TPipeServerConnector>();
    }
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PipeServerUnit, 45);

} // namespace

TPipeServerNodeClassList& PipeServerNodeClassList() {
    static TPipeServerNodeClassList list;
    return list;
}

// Reaches only connectors constructed afterwards, because the constructor reads the name once.
void TPipeServerConnector::SetPipeName(const std::string& aName) {
    std::lock_guard<std::mutex> guard(gPipeNameLock);
    gPipeName = aName;
}

TPipeServerNode::TPipeServerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService,
                                 const TPipeServerNodeInfo& aInfo)
    : TVQKDXCommandNode(aInfo.Name, aInfo.Id, aInfo.ForceOrder, &aManager.Router()), fManager(aManager),
      fService(aService) {}

// Relies on the numeric order of TCorvaneStatus: 0 to 11 are starting, 12 is ready, 13 to 24 are
// stopping and 25 is fatal. cvsStoppedService (16), for example, fails the first two tests and
// gives scStopping. A value above 25 keeps aCurrent.
TVQKDXStatusCode StatusOfState(TCorvaneStatus aState, TVQKDXStatusCode aCurrent) {
    if (aState <= cvsStarting) return scStarting;
    if (aState == cvsStarted) return scReady;
    if (aState <= cvsDestroyed) return scStopping;
    if (aState == cvsFatalError) return scFatalError;
    return aCurrent;
}

TPipeServerConnector::TPipeServerConnector(TCorvaneInstance& aService) : TCorvaneConnector(aService) {
    fSocketServer = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>(PipeName());
    // fRouter is still empty here; the lambda reads it when a client connects, and the server is
    // not started before Start().
    fSocketServer->SetOnConnect([this](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
        LogString("-- ClientConnected, passing socket to router");
        fRouter->AddSocket(std::move(aSocket));
    });
    fRouter = foundation::TThreadEx::Create<TVQKDXCommandRouter>(true, 4u, 0);
    // Each socket in its handshake holds a thread: a flood of connections waits its turn instead.
    fSocketServer->SetOnCanAdmit([this] { return fRouter->HandshakeSocketCount() < kMaxHandshakes; });
    fRouter->SetOnCanAcceptSocket([this](TVQKDXCommandSocket*, uint32_t& aCode, std::string& aMsg,
                                         TVQKDXErrorCode& aErrCode, bool& aCanAccept) {
        // Loaded once, so that the reported code and the decision agree even if the state changes
        // in between.
        const TVQKDXStatusCode status = fStatus.load();
        aCode = status;
        aMsg = fService.LastError();
        aErrCode = fService.LastErrorCode();
        aCanAccept = status == scReady;
    });
    const foundation::TVersionRec v = foundation::CompiledVersionInfo().FileVersionEx;
    TVQKDXCommandSocketHandshake::SetLibIdent(
        MakeIdentInfo("KDX ", TVersionRec{v.Major, v.Minor, v.Release, v.Build},
                      "Orvendal Font Management Service", kServiceAppGUID));
}

// Nodes detach from the router, so they go while it exists. The server's callbacks use fRouter, so
// Stop() must have ended the server's thread before this runs.
TPipeServerConnector::~TPipeServerConnector() {
    FreeNodes();
    fRouter.reset();
    fSocketServer.reset();
}

void TPipeServerConnector::Start() {
    TCorvaneConnector::Start();
    LogString("Server starting");
    fSocketServer->Start();
    LogString("Server started");
}

void TPipeServerConnector::Stop() {
    TCorvaneConnector::Stop();
    LogString("Server stopping");
    fSocketServer->Terminate();
    fSocketServer->WaitFor();
    LogString("Server stopped");
}

void TPipeServerConnector::ModulesLoaded() {
    CreateNodes();
}

void TPipeServerConnector::ModulesUnloaded() {
    FreeNodes();
}

int TPipeServerConnector::NodeCount() {
    foundation::TLockGuard guard(fNodes);
    return fNodes.Count();
}

void TPipeServerConnector::CreateNodes() {
    TPipeServerNodeClassList& classes = PipeServerNodeClassList();
    foundation::TLockGuard guard(classes);
    for (int i = 0; i < classes.Count(); ++i)
        fNodes.Add(classes.Items(i).Create(*this, fService));
}

// Runs from ModulesUnloaded() and again from the destructor, where an already emptied list makes
// it do nothing. Nodes go in reverse order of creation.
void TPipeServerConnector::FreeNodes() {
    foundation::TLockGuard guard(fNodes);
    for (int i = fNodes.Count() - 1; i >= 0; --i) {
        TPipeServerNode* node = fNodes.Extract(i);
        // Off the router first: a socket or packet thread may be calling it until then.
        node->Detach();
        delete node;
        LogString("[FreeNodes] Node \"?\" destroyed");
    }
}

void TPipeServerConnector::StatusChanged(TCorvaneStatus aStatus) {
    const TVQKDXStatusCode status = StatusOfState(aStatus, fStatus.load());
    // Stored before any socket is dropped, so a client that connects meanwhile is already refused
    // with the new status.
    fStatus = status;
    if (aStatus == cvsStopping) {
        fRouter->DisconnectAllSockets(scStopping, fService.LastError(), fService.LastErrorCode());
        // Each client gets its last status before the router and its sockets go.
        if (!fRouter->WaitActiveSocketsEnded(10000))
            LogWarning("Not every client was told that the service stops");
        // Unlike the wait above, this one has no time limit: the stop goes on only when the router
        // is idle.
        while (fRouter->Busy())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (aStatus == cvsFatalError) {
        fRouter->DisconnectAllSockets(scFatalError, fService.LastError(), fService.LastErrorCode());
    }
}

} // namespace service
