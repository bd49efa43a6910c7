/*
 * Keeps the library-wide registry of node factories and the service controller, and runs a client
 * from construction to teardown. ClientUnit must create the registry before units register their
 * nodes; GetInterface then creates a node on first request and shares it afterwards. Connect hands
 * an open pipe to the router, whose status and socket events come back as host callbacks through
 * CallHost. Disconnect only starts the stop thread, which stops the router and then calls the
 * waiting stop callbacks. The destructor performs the same teardown for a host that never
 * disconnected.
 */
#include "clientlib/client.h"

#include "clientlib/export.h"

#include "foundation/strings.h"
#include "foundation/versioninfo.h"
#include "foundation/watchdog.h"
#include "service/protocol/handshake.h"
#include "service/protocol/namedpipes.h"
#include "service/protocol/protocolconstants.h"
#include "service/protocol/sockets.h"

#include <cstdio>
#include <cstring>

namespace clientlib {

using service::TVQKDXCommand;

std::atomic<TGlyphraneVQKDXClient*> gClient{nullptr};

namespace {
std::unique_ptr<TServiceController> gServiceController;
std::unique_ptr<TClientNodeList> gClientNodes;
} // namespace

// A controller that cannot be made is recorded and initialisation goes on; DoConnect later reports
// kConnectNotInstalled. On finalising, the entries are cleared first, so nodes are released while
// ClientNodes() still returns the registry.
void ClientUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) {
        gClientNodes = std::make_unique<TClientNodeList>();
        // Without a controller the service counts as not installed.
        try {
            gServiceController = std::make_unique<TServiceController>("", "VQkdx");
        } catch (const std::exception& e) {
            StoreFailure("Create", e.what());
        }
    } else if (aEvent == foundation::ieFinalize) {
        TGlyphraneVQKDXClient::FreeClientNodes();
        gClientNodes.reset();
        gServiceController.reset();
    }
}
namespace {
service::TVQKDXIdentInfo LibraryIdent() {
    const foundation::TVersionRec v = foundation::CompiledVersionInfo().FileVersionEx;
    return service::MakeIdentInfo("KDXL", service::TVersionRec{v.Major, v.Minor, v.Release, v.Build},
                                  "Orvendal Corvane Library", service::kClientLibraryIdentGUID);
}

// Copies the host's record from its fifth byte on, so the two structures must agree in layout from
// there. The assertion keeps the copy inside ident, and anything beyond the copied part stays
// zero.
service::TVQKDXIdentInfo ApplicationIdent(const TVQKDXAppInfo& aInfo) {
    service::TVQKDXIdentInfo ident{};
    static_assert(sizeof(TVQKDXAppInfo) - 4 <= sizeof(ident));
    std::memcpy(&ident, reinterpret_cast<const uint8_t*>(&aInfo) + 4, sizeof(TVQKDXAppInfo) - 4);
    return ident;
}
} // namespace

TServiceController* ServiceController() {
    return gServiceController.get();
}

TClientNodeList* ClientNodes() {
    return gClientNodes.get();
}

// ---- GUIDs ----
namespace {
// Writes the integer fields high byte first, whatever the machine's byte order: D1 = 0x01020304
// gives 01 02 03 04, where a plain copy on a little-endian machine would give 04 03 02 01. D4 is
// already a byte array and is copied as it stands.
void GuidBytes(const TGUID& aGuid, uint8_t (&aBytes)[16]) {
    for (int i = 0; i < 4; ++i)
        aBytes[i] = uint8_t(aGuid.D1 >> (24 - 8 * i));
    aBytes[4] = uint8_t(aGuid.D2 >> 8);
    aBytes[5] = uint8_t(aGuid.D2);
    aBytes[6] = uint8_t(aGuid.D3 >> 8);
    aBytes[7] = uint8_t(aGuid.D3);
    std::memcpy(aBytes + 8, aGuid.D4, 8);
}
} // namespace

std::string GuidToString(const TGUID& aGuid) {
    // The text is 38 characters, braces and dashes included, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", aGuid.D1, aGuid.D2,
                  aGuid.D3, aGuid.D4[0], aGuid.D4[1], aGuid.D4[2], aGuid.D4[3], aGuid.D4[4], aGuid.D4[5],
                  aGuid.D4[6], aGuid.D4[7]);
    return text;
}

// The result has 16 characters, one per byte: 0x41 becomes A, while 0x00 and 0xFF become blanks,
// which keeps the name printable in the log.
std::string GuidToName(const TGUID& aGuid) {
    uint8_t bytes[16];
    GuidBytes(aGuid, bytes);
    std::string name;
    for (uint8_t b : bytes)
        name += b < 32 || b > 126 ? ' ' : char(b);
    return name;
}

// ---- Node base ----
TGlyphraneVQKDXClientNode::TGlyphraneVQKDXClientNode(const std::string& aName, uint32_t aNodeID,
                                                     service::TVQKDXCommandRouter* aRouter)
    : service::TVQKDXCommandNode(aName, aNodeID, false, aRouter) {
    fRefCounted = true;
    LogString("Creating Node");
}

TGlyphraneVQKDXClientNode::~TGlyphraneVQKDXClientNode() {
    LogString("Destroying Node");
}

void TGlyphraneVQKDXClientNode::SendPacket(service::TVQKDXCommandSignature aTag, TVQKDXCommand* aCommand) {
    // Adopting the caller's reference first means the packet is let go even if sending throws. The
    // caller must pass a non-null packet and not use it afterwards unless it holds another
    // reference.
    service::TManagedRef<TVQKDXCommand> packet = service::TManagedRef<TVQKDXCommand>::Adopt(aCommand);
    aCommand->SetDestNID(NodeId());
    SendEx(aTag, aCommand);
}

TVQKDXCommand* TGlyphraneVQKDXClientNode::NewPacket(const void* aPayload, size_t aSize) {
    // Rejects what the 32-bit length cannot hold; the cast below would turn 4294967297 into 1. For
    // size 0 aPayload is not read and may be null.
    if (aSize > UINT32_MAX) throw EGlyphraneClientException("Payload too large");
    if (aSize == 0) return TVQKDXCommand::CreateEmpty();
    return TVQKDXCommand::CreateCopyBuffer(aPayload, uint32_t(aSize));
}

// ---- Registry ----
TClientNodeEntry::~TClientNodeEntry() {
    // Gives up the registry's own reference, if a node was created and ReleaseInstances has not
    // taken it already.
    if (Intf) Intf->_Release();
}

// Duplicates are not refused, but Find stops at the first match, so a second class under the same
// GUID is not reached.
void TClientNodeList::Add(TCreateInstance aClass, const TGUID& aGuid) {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    auto entry = std::make_unique<TClientNodeEntry>();
    entry->fClass = aClass;
    entry->fGuid = aGuid;
    fEntries.push_back(std::move(entry));
}

// Takes no lock itself. The entry is held by unique_ptr, so the pointer survives growth of the
// vector but not Clear; the caller keeps Lock() for as long as it uses the entry.
TClientNodeEntry* TClientNodeList::Find(const TGUID& aGuid) {
    for (auto& entry : fEntries)
        if (entry->fGuid == aGuid) return entry.get();
    return nullptr;
}

void TClientNodeList::ReleaseInstances() {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    // The pointer is nulled before the release, so code run by a dying node cannot find it here
    // again. The classes stay registered, and a later GetInterface creates a new instance.
    for (auto& entry : fEntries)
        if (IInterface* intf = std::exchange(entry->Intf, nullptr)) intf->_Release();
}

// Forgets the classes too, unlike ReleaseInstances; lookups find nothing until units register
// again.
void TClientNodeList::Clear() {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fEntries.clear();
}

void TGlyphraneVQKDXClient::RegisterNode(TCreateInstance aClass, const TGUID& aGuid) {
    TClientNodeList* nodes = ClientNodes();
    if (!nodes) throw EGlyphraneClientException("The library is not initialised");
    // A static method has no object to log through, hence the temporary one.
    foundation::TObjectEx().LogString("Node with guid \"%s\" = \"%s\" is registering",
                                      {GuidToString(aGuid), GuidToName(aGuid)});
    nodes->Add(aClass, aGuid);
}

void TGlyphraneVQKDXClient::FreeClientNodes() {
    if (TClientNodeList* nodes = ClientNodes()) nodes->Clear();
}

void TGlyphraneVQKDXClient::ClearInterfaces() {
    if (TClientNodeList* nodes = ClientNodes()) nodes->ReleaseInstances();
}

// ---- Client ----
TGlyphraneVQKDXClient::TGlyphraneVQKDXClient(const TVQKDXAppInfo& aIdentInfo, IGlyphraneClient* aClient)
    : fLibClient(aClient) {
    LogString("VQKDXClient creating");
    fRefCounted = true;
    // Both idents are static settings of the handshake, put in place before this client has a
    // router or a socket.
    service::TVQKDXCommandSocketHandshake::SetLibIdent(LibraryIdent());
    service::TVQKDXCommandSocketHandshake::SetAppIdent(ApplicationIdent(aIdentInfo));
    // Balanced by the _Release in the destructor; the host's object has to outlive the callbacks.
    fLibClient->_AddRef();
    fRouter = foundation::TThreadEx::Create<service::TVQKDXCommandRouter>(false, 4u, 0);
    // The handlers capture this, so they must be out of use before the client goes away.
    fRouter->RegisterSocketEvent(this,
                                 [this](service::TVQKDXCommandSocket*, service::TVQKDXSocketEventType aType) {
                                     OnSocketEvent(aType);
                                 });
    // Disconnect and the destructor both exchange this flag, and only the one that finds it true
    // unregisters.
    fSocketEventsRegistered = true;
    fRouter->SetOnRouterStatus(
        [this](service::TVQKDXStatusCode aStatus, service::TVQKDXErrorCode aErrCode,
               const std::string& aMessage) { OnRouterStatus(aStatus, aErrCode, aMessage); });
    LogString("VQKDXClient created");
    // Only created here; the first Disconnect runs it. StopRouter is its work and InvokeStopMethod
    // what follows.
    fStopThread = foundation::TThreadEx::Create<TMethodThread>(
        "TGlyphraneVQKDXClient.fStopMethod", [this] { StopRouter(); },
        [this](TAbstractMethodThread*) { InvokeStopMethod(); });
}

TGlyphraneVQKDXClient::~TGlyphraneVQKDXClient() {
    LogString("VQKDXClient destroying");
    // The nodes were created on this client's router, so the registry lets go of them while the
    // router still exists.
    ClearInterfaces();
    LogString("Interfaces cleared!");
    // A host that never disconnected: the handler goes before the router, and no stop callback runs.
    fDisconnnecting = true;
    if (fSocketEventsRegistered.exchange(false)) fRouter->UnRegisterSocketEvent(this);
    {
        std::lock_guard<std::mutex> guard(fStopLock);
        // A stop already started still owes its callbacks, so the list is left alone in that case.
        if (!fStopStarted) fStopMethods.clear();
    }
    // Ends the stop thread, which stops the router's workers if no Disconnect did.
    fStopThread.reset();
    // Must follow the end of the stop thread, because StopRouter uses the router.
    fRouter.reset();
    LogString("Router has been freed");
    fLibClient->_Release();
    TGlyphraneVQKDXClient* self = this;
    // Clears gClient only if it still points to this client, leaving a different one in place. The
    // local copy is needed because a failed exchange overwrites its first argument.
    gClient.compare_exchange_strong(self, nullptr);
    fCrashThread.reset();
    LogString("VQKDXClient destroyed");
}

// Callers carry on after a host that throws; InvokeStopMethod, for one, goes on to the next
// callback.
template <class F> void TGlyphraneVQKDXClient::CallHost(const char* aWhat, F&& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        LogError("%s raised: %s", {std::string(aWhat), std::string(e.what())});
    } catch (...) {
        LogError("%s raised", {std::string(aWhat)});
    }
}

bool TGlyphraneVQKDXClient::GetInterface(TGUID aGUID, IInterface** aIntf) {
    try {
        TClientNodeList* nodes = ClientNodes();
        if (!nodes || !aIntf) return false;
        // Held over lookup and creation, so two threads asking for the same GUID get one node and
        // not two.
        std::lock_guard<std::recursive_mutex> guard(nodes->Lock());
        LogString("Received request for an interface with guid \"%s\"", {GuidToName(aGUID)});
        TClientNodeEntry* entry = nodes->Find(aGUID);
        if (!entry) return false;
        if (entry->Intf) {
            LogString("  Interface found. Returning instance...");
        } else {
            LogString("  Interface found, but has no instance. Creating...");
            // If the factory throws, Intf stays null and the next request tries again; this one
            // returns false with *aIntf untouched.
            entry->Intf = entry->fClass(fRouter.get());
        }
        // The factory's reference stays with the registry and this one goes to the caller, who
        // must release it.
        entry->Intf->_AddRef();
        *aIntf = entry->Intf;
        return true;
    } catch (const std::exception& e) {
        StoreFailure("GetInterface", e.what());
        return false;
    }
}

// Looks only at the registration and creates no node.
bool TGlyphraneVQKDXClient::SupportsInterface(TGUID aGUID) {
    TClientNodeList* nodes = ClientNodes();
    if (!nodes) return false;
    std::lock_guard<std::recursive_mutex> guard(nodes->Lock());
    return nodes->Find(aGUID) != nullptr;
}

// This catch also covers the controller queries, which lie outside DoConnect's own try block.
int32_t TGlyphraneVQKDXClient::Connect() {
    try {
        return DoConnect();
    } catch (const std::exception& e) {
        StoreFailure("Connect", e.what());
        return kConnectFailure;
    }
}

int32_t TGlyphraneVQKDXClient::DoConnect() {
    TServiceController* controller = ServiceController();
    // Checked in this order so that the host learns the first thing missing: the service, then its
    // running state, then its pipe.
    if (!controller || !controller->IsInstalled()) {
        LogString("Client tried to connect, but service is not installed!");
        return kConnectNotInstalled;
    }
    if (!controller->IsRunning()) {
        LogString("Client tried to connect, but service is not running!");
        return kConnectNotRunning;
    }
    try {
        auto pipe = std::make_unique<service::TNamedPipeClientSocket>();
        // Connect refuses a listener that is not the service's account before anything is sent.
        if (!pipe->Connect(service::kServicePipeName)) {
            LogString("Socket failed to connect (Pipe server does not exist?!)");
            return kConnectPipeNotOpen;
        }
        LogString("Socket successfully connected!");
        fRouter->AddSocket(foundation::TThreadEx::Create<service::TVQKDXCommandSocket>(0u, std::move(pipe)));
        // Means only that the pipe is open and its socket handed to the router; readiness is
        // reported later through IOnReadyToRock.
        return kConnectOk;
    } catch (const std::exception& e) {
        LogError("Connect failed: %s", {std::string(e.what())});
        return kConnectFailure;
    }
}

void TGlyphraneVQKDXClient::OnRouterStatus(service::TVQKDXStatusCode aStatus,
                                           service::TVQKDXErrorCode aErrCode, const std::string& aMessage) {
    LogString("VQKDXClient received status: (%d) \"%s\"", {int(aStatus), aMessage});
    // Once the flag is set, later statuses are logged and go no further. Fatal, starting and
    // stopping set it before calling the host, so a status arriving during the callback is dropped
    // too; ready leaves it alone. Nothing sets it back to false.
    if (fDisconnnecting.load()) return;
    switch (aStatus) {
    case service::scFatalError: {
        fDisconnnecting = true;
        // Lives only until the callback returns, so a host that wants the text later must copy it.
        // The length passed counts UTF-16 units: a character outside the basic plane counts as
        // two.
        const std::u16string text = foundation::Utf8ToUtf16(aMessage);
        CallHost("IOnReceiveError", [&] {
            fLibClient->IOnReceiveError(uint32_t(aErrCode), text.c_str(), uint32_t(text.size()));
        });
        break;
    }
    case service::scStarting:
        LogString("Received router status that service is still starting");
        fDisconnnecting = true;
        CallHost("IOnServiceStarting", [&] { fLibClient->IOnServiceStarting(); });
        break;
    case service::scStopping:
        LogString("Received router status that service is stopping");
        fDisconnnecting = true;
        CallHost("IOnServiceStopping", [&] { fLibClient->IOnServiceStopping(); });
        break;
    case service::scReady:
        CallHost("IOnReadyToRock", [&] { fLibClient->IOnReadyToRock(); });
        break;
    default:
        LogString("VQKDXClient received status: (%d) \"%s\"", {int(aStatus), aMessage});
    }
}

// Does not look at fDisconnnecting: after a fatal status the host can still hear IOnDisconnected,
// and it is the unregistering in Disconnect that ends these calls.
void TGlyphraneVQKDXClient::OnSocketEvent(service::TVQKDXSocketEventType aEvent) {
    if (aEvent == service::setAdd) CallHost("IOnConnected", [&] { fLibClient->IOnConnected(); });
    if (aEvent == service::setRemove) CallHost("IOnDisconnected", [&] { fLibClient->IOnDisconnected(); });
}

// Returns 0 without waiting for the router, even when an exception was recorded; completion is
// told through aCallback, normally on the stop thread.
int32_t TGlyphraneVQKDXClient::Disconnect(TThunkMethod aCallback, uintptr_t aUserData) {
    try {
        LogString("IDisconnect");
        foundation::TWatchDog::WatchIt(false, 10000);
        fDisconnnecting = true;
        if (fSocketEventsRegistered.exchange(false)) fRouter->UnRegisterSocketEvent(this);
        bool callNow = false;
        {
            // InvokeStopMethod sets fStopDone and takes the list under the same lock, so a
            // callback is either in the list it takes or is called from here.
            std::lock_guard<std::mutex> guard(fStopLock);
            if (fStopDone) {
                callNow = true;
            } else {
                fStopMethods.push_back({aCallback, aUserData});
                // The exchange lets only the first caller run the thread; later ones just add
                // their callback.
                if (!std::exchange(fStopStarted, true)) fStopThread->Run();
            }
        }
        // The stop already ran: a later caller must not wait for a callback that never comes.
        if (callNow && aCallback) CallHost("stop callback", [&] { aCallback(aUserData); });
    } catch (const std::exception& e) {
        StoreFailure("Disconnect", e.what());
    }
    return 0;
}

// Runs on the stop thread, so waiting for the router does not hold up the caller of Disconnect.
void TGlyphraneVQKDXClient::StopRouter() {
    LogString("Stopping router");
    fRouter->Terminate();
    fRouter->WaitFor();
    foundation::TThreadEx::Sleep(100);
    LogString("Router stopped");
}

void TGlyphraneVQKDXClient::InvokeStopMethod() {
    std::vector<TThunkRec> methods;
    {
        std::lock_guard<std::mutex> guard(fStopLock);
        fStopDone = true;
        // Swapped out so that callbacks run without fStopLock; one that calls Disconnect again
        // would otherwise deadlock. Two callbacks queued before this point run in the order they
        // were added, and null ones are skipped.
        methods.swap(fStopMethods);
    }
    LogString("Invoking fStopMethod");
    for (auto& entry : methods)
        if (entry.Method) CallHost("stop callback", [&] { entry.Method(entry.UserData); });
    LogString("fStopMethod invoked");
}

void TGlyphraneVQKDXClient::ForceCrash() {
    try {
        // A repeated call does nothing while the first thread object is still held.
        if (!fCrashThread)
            fCrashThread =
                foundation::TThreadEx::Create<foundation::TCrashInstance>("Glyphrane Forced Crash");
    } catch (const std::exception& e) {
        StoreFailure("ForceCrash", e.what());
    }
}

} // namespace clientlib
