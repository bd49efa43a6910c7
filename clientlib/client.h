// The one client object of a host process: it opens the service's pipe, runs the handshake through
// the client router, turns the router's status and socket events into the host's callbacks and
// hands out the feature nodes by GUID. Also the registry of feature node classes and the base of
// every feature node.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "clientlib/methodthread.h"
#include "clientlib/services.h"

#include "foundation/initializer.h"
#include "service/protocol/router.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clientlib {

FOUNDATION_EXCEPTION(EGlyphraneClientException, Exception);

// The base of every feature node: a command node of the service node's id on the client's router,
// reference-counted through its feature interface.
class TGlyphraneVQKDXClientNode : public service::TVQKDXCommandNode {
public:
    TGlyphraneVQKDXClientNode(const std::string& aName, uint32_t aNodeID,
                              service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneVQKDXClientNode() override;
    FOUNDATION_CLASS(TGlyphraneVQKDXClientNode);

    // Sends a packet to the service node of this node's id and lets go of it.
    void SendPacket(service::TVQKDXCommandSignature aTag, service::TVQKDXCommand* aCommand);
    // A packet with aPayload's bytes.
    static service::TVQKDXCommand* NewPacket(const void* aPayload, size_t aSize);
};

// Gives a node its feature interface: the base interface's three methods over the node's count.
template <class TIntf> class TFeatureNode : public TGlyphraneVQKDXClientNode, public TIntf {
public:
    using TGlyphraneVQKDXClientNode::TGlyphraneVQKDXClientNode;
    int32_t QueryInterface(const TGUID&, void**) override { return kNoInterface; }
    int32_t _AddRef() override { return AddRef(); }
    int32_t _Release() override { return Release(); }
    // The node's interface holding one reference, for CreateInstance.
    TIntf* Acquire() {
        AddRef();
        return this;
    }
};

// Creates a node of one class on the router and returns its feature interface with one reference.
using TCreateInstance = IInterface* (*)(service::TVQKDXCommandRouter* aRouter);

struct TClientNodeEntry {
    TCreateInstance fClass = nullptr;
    TGUID fGuid{};
    IInterface* Intf = nullptr;
    ~TClientNodeEntry();
};

// The library-wide registry of feature node classes, in registration order.
class TClientNodeList {
public:
    void Add(TCreateInstance aClass, const TGUID& aGuid);
    // The first entry of that GUID, under the caller's hold of Lock().
    TClientNodeEntry* Find(const TGUID& aGuid);
    void ReleaseInstances();
    void Clear();
    size_t Count() const { return fEntries.size(); }
    std::recursive_mutex& Lock() { return fLock; }

private:
    std::recursive_mutex fLock;
    std::vector<std::unique_ptr<TClientNodeEntry>> fEntries;
};

// The GUID's text form, "{56494557-4745-...}".
std::string GuidToString(const TGUID& aGuid);
// The GUID's bytes in the order of the text form, read as characters (control bytes as blanks).
std::string GuidToName(const TGUID& aGuid);

class TGlyphraneVQKDXClient : public foundation::TIObjectEx, public IVQKDXClient {
public:
    TGlyphraneVQKDXClient(const TVQKDXAppInfo& aIdentInfo, IGlyphraneClient* aClient);
    ~TGlyphraneVQKDXClient() override;
    FOUNDATION_CLASS(TGlyphraneVQKDXClient);
    int GetLogTag() const override { return RegLogTag("TVQKDXClient"); }

    int32_t QueryInterface(const TGUID&, void**) override { return kNoInterface; }
    int32_t _AddRef() override { return AddRef(); }
    int32_t _Release() override { return Release(); }
    bool GetInterface(TGUID aGUID, IInterface** aIntf) override;
    bool SupportsInterface(TGUID aGUID) override;
    int32_t Connect() override;
    int32_t Disconnect(TThunkMethod aCallback, uintptr_t aUserData) override;
    void ForceCrash() override;

    // Registers a node class under its feature GUID (the units do so when the library initialises).
    static void RegisterNode(TCreateInstance aClass, const TGUID& aGuid);
    static void FreeClientNodes();
    void ClearInterfaces();
    void TestOnlyConnect() { Connect(); }
    service::TVQKDXCommandRouter& Router() { return *fRouter; }

private:
    int32_t DoConnect();
    void OnRouterStatus(service::TVQKDXStatusCode aStatus, service::TVQKDXErrorCode aErrCode,
                        const std::string& aMessage);
    void OnSocketEvent(service::TVQKDXSocketEventType aEvent);
    void StopRouter();
    void InvokeStopMethod();
    // Runs a host callback; what the host raises stays on this side.
    template <class F> void CallHost(const char* aWhat, F&& aCall);

    IGlyphraneClient* fLibClient;
    foundation::TThreadExPtr<service::TVQKDXCommandRouter> fRouter;
    foundation::TThreadExPtr<TMethodThread> fStopThread;
    foundation::TThreadExPtr<foundation::TCrashInstance> fCrashThread;
    std::mutex fStopLock;
    // Every Disconnect's callback is called once: by the stop thread, or at once when it has run.
    std::vector<TThunkRec> fStopMethods;
    bool fStopStarted = false;
    bool fStopDone = false;
    std::atomic<bool> fDisconnnecting{false};
    std::atomic<bool> fSocketEventsRegistered{false};
};

// ---- Library-wide state of the client unit (created when the library initialises) ----
// The controller of the service "VQkdx"; null before initialisation or when it could not be made.
TServiceController* ServiceController();
TClientNodeList* ClientNodes();
// The one client, or null. Holds no reference.
extern std::atomic<TGlyphraneVQKDXClient*> gClient;
// Creates the controller and the registry when the library initialises, frees them when it ends.
void ClientUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
