/*
 * Runs the client's connection to the font service and the life of the modules built on it. The
 * constructor creates the modules, LoadLibrary brings in the library, and Connect asks it for a
 * client interface and starts connecting. Progress then arrives through the IOn callbacks, and
 * IOnReadyToRock loads and starts the modules. Each completed step is recorded in fOperations, and
 * Disconnect undoes the recorded ones in reverse. fFatalSection guards the module phases and the
 * fatal error state, and must not be held while calling into the library's disconnect or release.
 */
#include "app/client/client.h"

#include "app/client/changenotifier.h"
#include "app/client/fontoperator.h"
#include "app/client/ignoredfonts.h"
#include "app/client/cyclemanager.h"
#include "app/client/fontcache.h"
#include "app/client/fontgrabber.h"
#include "app/client/fontstatusmonitor.h"
#include "app/client/previewgenerator.h"
#include "app/client/groupmanager.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/pluginmanager.h"
#include "app/client/proxymonitor.h"
#include "app/client/registryfixer.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/client/statistics.h"
#include "app/client/summarygenerator.h"
#include "app/client/tagmanager.h"
#include "app/client/viewgenerator.h"
#include "clientlib/fontlibraryloader.h"
#include "clientlib/hostsupport.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace app {

namespace {
constexpr clientlib::TGUID kLettrixAppGuid{
    0xA5E0DD88, 0x46EB, 0x4DDE, {0x8E, 0x76, 0x92, 0xA0, 0xF8, 0x5E, 0x08, 0xED}};
// The maker's web address at the end of the lost-connection text.
constexpr const char* kMakerWebAddress = "https://www.orvendal.com/support";

// Zero-padded to eight lower-case digits: 5 becomes "00000005", and a result of -1, cast to
// unsigned, "ffffffff".
std::string Hex8(uint32_t aValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8x", aValue);
    return text;
}
} // namespace

// Starts from the compiled record and replaces three texts, so the fields not set here keep their
// compiled values.
void RegisterLettrixVersionInfo() {
    foundation::TVersionInfo info = foundation::CompiledVersionInfo();
    info.ProductName = "Orvendal Lettrix";
    info.InternalName = "lettrix";
    info.FileDescription = "Orvendal Lettrix";
    // The numbers are the build's own, which every program of the system carries alike.
    foundation::RegisterVersionInfo(info);
}

// The order matters: AddModule hands back a plain pointer, and later constructors take references
// to earlier modules. A module must therefore be added after those it is given.
TLettrixClient::TLettrixClient() {
    Log(kLogTag, "+ Creating modules");
    // The other modules of the program join here, in their fixed order, as they are built.
    // The tag manager comes first but listens to the change notifier, which is made before it.
    auto changeNotifier = std::make_unique<TLettrixChangeNotifier>();
    // The pointer passed here stays good when the notifier is moved into the module list further
    // down, since moving a unique_ptr does not move the object.
    fTagManager = fModules.AddModule(std::make_unique<TLettrixTagManager>(changeNotifier.get()));
    fNotificationManager = fModules.AddModule(std::make_unique<TLettrixNotificationManager>());
    fLibraryManager = fModules.AddModule(std::make_unique<TLettrixLibraryManager>());
    fPluginManager = fModules.AddModule(std::make_unique<TLettrixPluginManager>(*fNotificationManager));
    fSettings = fModules.AddModule(std::make_unique<TLettrixSettings>());
    fViewGenerator = fModules.AddModule(std::make_unique<TLettrixViewGenerator>());
    fCycleManager = fModules.AddModule(std::make_unique<TLettrixCycleManager>());
    // The lambda copies the settings pointer, so fSettings must be set before this line; set
    // later, the copy would not see it.
    fStatistics = fModules.AddModule(std::make_unique<TLettrixStatistics>(
        *fCycleManager, [settings = fSettings] { return settings->SettingsLoaded(); }));
    fGroupManager = fModules.AddModule(std::make_unique<TLettrixGroupManager>());
    fStatusMonitor = fModules.AddModule(std::make_unique<TLettrixFontStatusMonitor>());
    fIgnoredFonts = fModules.AddModule(std::make_unique<TLettrixIgnoredFonts>());
    fFontOperator = fModules.AddModule(std::make_unique<TLettrixFontOperator>());
    fSummaryGenerator = fModules.AddModule(std::make_unique<TLettrixSummaryGenerator>());
    fPreviewGenerator = fModules.AddModule(std::make_unique<TLettrixPreviewGenerator>());
    fFontCache = fModules.AddModule(std::make_unique<TLettrixFontCache>(*fPreviewGenerator, fSettings));
    fChangeNotifier = fModules.AddModule(std::move(changeNotifier));
    fRegistryFixer = fModules.AddModule(
        std::make_unique<TLettrixRegistryFixer>(*fNotificationManager, *fSettings, *fChangeNotifier));
    fProxyMonitor =
        fModules.AddModule(std::make_unique<TLettrixProxyMonitor>(*fNotificationManager, *fSettings));
    // Not a module itself, but the handler created next is given a reference to it, so it has to
    // exist first.
    fSelectedFontCache = std::make_unique<TSelectedFontCacheOf<TLettrixFontCache>>(*fFontCache);
    fSelectedFontHandler = fModules.AddModule(
        std::make_unique<TLettrixSelectedFontHandler>(*fSummaryGenerator, *fSelectedFontCache, fChangeNotifier));
    // The font grabber comes last: it stands on the summary generator and the font cache.
    fFontGrabber = fModules.AddModule(std::make_unique<TLettrixFontGrabber>(*fSummaryGenerator, *fFontCache));
    Log(kLogTag, "+ Modules created");
}

// Stops the modules and lets go of the client and library while the members that the callbacks use
// still exist.
TLettrixClient::~TLettrixClient() {
    Disconnect();
}

bool TLettrixClient::LoadLibrary() {
    if (!clientlib::loader::TFontLibraryLoader::SmartLoad()) {
        Log(kLogTag, clientlib::loader::TFontLibraryLoader::LastError());
        // A library missing an entry point stays loaded; the disconnect unloads it.
        if (clientlib::loader::TFontLibraryLoader::Loaded())
            fOperations.Include(TClientOperation::coLoadLibrary);
        return false;
    }
    // Disconnect unloads the library on the strength of this flag.
    fOperations.Include(TClientOperation::coLoadLibrary);
    return true;
}

bool TLettrixClient::IsServiceInstalled() {
    return clientlib::loader::IsServiceInstalled();
}

bool TLettrixClient::IsServiceRunning() {
    return clientlib::loader::IsServiceRunning();
}

// True means that connecting has begun, not that it is complete: IOnConnected and IOnReadyToRock
// report the later stages. On false, LastError has the text.
bool TLettrixClient::Connect() {
    try {
        // The braces value-initialise the record. The id and name are copied in below without a
        // terminator, so what follows them is left as initialised here; a longer name must still
        // fit its field.
        clientlib::TVQKDXAppInfo info{};
        info.Size = clientlib::kAppInfoSize;
        info.Valid = 0;
        std::copy_n(u"LXCL", 4, info.Id);
        const foundation::TVersionRec v = foundation::ProgramVersionInfo().ProductVersionEx;
        info.Version = {v.Major, v.Minor, v.Release, v.Build};
        const std::u16string name = u"Orvendal Lettrix 11.0";
        std::copy(name.begin(), name.end(), info.Name);
        info.AppGUID = kLettrixAppGuid;
        // Drops the interface of an earlier attempt and clears the pointer, so a failure below
        // cannot leave a released one behind.
        if (fClient) fClient->_Release();
        fClient = nullptr;

        const int32_t result = clientlib::loader::GetClientInterface(&info, this, &fClient);
        // A zero result alone is not enough, as the pointer is also needed for the call to
        // Connect.
        if (result != 0 || !fClient) {
            SetLastError("Failed to get client interface, errorcode: " + Hex8(uint32_t(result)));
            return false;
        }
        // Set before the call because callbacks may arrive on a library thread while it runs. Set
        // afterwards, it could overwrite csConnected, and IOnReadyToRock would refuse to load
        // modules while the status is still csDisconnected.
        fStatus = csConnecting;
        const std::string failure = clientlib::ConnectFailureText(fClient->Connect());
        if (failure.empty()) return true;
        SetLastError(failure);
        return false;
    } catch (const std::exception&) {
        SetLastError("Connect failed");
        return false;
    }
}

void TLettrixClient::Disconnect() {
    // One disconnect at a time: fFatalSection is released in between, so it could not keep two
    // callers apart.
    std::lock_guard<std::recursive_mutex> serial(fDisconnectSection);
    clientlib::IVQKDXClient* client = nullptr;
    {
        // Waits for a load or start phase already running; one that has not begun yet is refused
        // from here on (fResetting), since it would find the modules torn down under it.
        std::lock_guard<std::recursive_mutex> lock(fFatalSection);
        Log(kLogTag, "-- RESET --");
        fResetting = true;
        client = fClient;
    }
    // Not under fFatalSection: the library's socket thread holds its socket lock while it calls
    // IOnReadyToRock, and the library's disconnect waits for that lock.
    if (client) {
        // Library threads may be waiting for the main thread to run a synchronised call. When the
        // main thread is the one waiting here, it must keep serving those calls or both sides
        // would block. On another thread the callback does nothing.
        const bool main = foundation::TMainThread::IsCurrent();
        clientlib::TVQKDXClientDisconnecter::Disconnect(client, -1, [main] {
            if (main) foundation::TMainThread::CheckSynchronize();
        });
        Log(kLogTag, "Disconnect signal received!");
    }
    {
        std::lock_guard<std::recursive_mutex> lock(fFatalSection);
        // Stop comes before Unload, the reverse of IOnReadyToRock, so that modules can still use
        // their interfaces while stopping. The flags skip phases that were not completed.
        if (fOperations.Contains(TClientOperation::coStartModules)) {
            Log(kLogTag, "Modules were started stopping them now...");
            fModules.Stop();
            fOperations.Exclude(TClientOperation::coStartModules);
        }
        if (fOperations.Contains(TClientOperation::coLoadModules)) {
            Log(kLogTag, "Modules were loaded unloading them now...");
            fModules.Unload();
            fOperations.Exclude(TClientOperation::coLoadModules);
        }
        // Taken out under the lock, so others see null from here on, while the release itself
        // happens after the lock is dropped.
        client = std::exchange(fClient, nullptr);
    }
    // Freeing the client takes its socket locks: not under fFatalSection either (see above).
    Log(kLogTag, "Cleaning up client");
    if (client) client->_Release();
    std::lock_guard<std::recursive_mutex> lock(fFatalSection);
    // Comes after the client's release, because the code behind that interface lives in the
    // library.
    if (fOperations.Contains(TClientOperation::coLoadLibrary)) {
        Log(kLogTag, "Library was loaded, unloading now");
        // An exception from the finalising is logged and goes no further, so the unload and the
        // state reset below still happen.
        try {
            clientlib::loader::FinalizeLibrary();
        } catch (const std::exception& e) {
            Log(kLogTag, e.what());
        }
        clientlib::loader::TFontLibraryLoader::UnLoadLibrary();
        fOperations.Exclude(TClientOperation::coLoadLibrary);
    }
    fStatus = csDisconnected;
    // Back to unknown, so that an unexpected drop of a later connection is reported again;
    // clearing fResetting lets modules load again.
    fDisconnectReason = cdrUnknown;
    fResetting = false;
}

bool TLettrixClient::SettingsLoaded() {
    return fSettings->SettingsLoaded();
}

void TLettrixClient::NotifyModuleSettingsChanged() {
    fModules.SettingsChanged();
}

void TLettrixClient::SetLastError(const std::string& aText) {
    std::lock_guard<std::mutex> lock(fErrorLock);
    fLastError = aText;
}

// Returns a copy made under the lock, since callbacks may replace the text from another thread.
std::string TLettrixClient::LastError() const {
    std::lock_guard<std::mutex> lock(fErrorLock);
    return fLastError;
}

void TLettrixClient::SetFatalErrorHandler(TFatalErrorHandler aHandler) {
    std::lock_guard<std::recursive_mutex> lock(fFatalSection);
    fFatalHandler = std::move(aHandler);
}

// The first fatal error wins: while the status is csFatalError, further ones are dropped and the
// stored text and code stay as they are. The handler runs with fFatalSection held, so it must not
// wait for another thread that needs this lock.
void TLettrixClient::SetFatalError(uint32_t aCode, const std::string& aMessage) {
    std::lock_guard<std::recursive_mutex> lock(fFatalSection);
    if (fStatus == csFatalError) return;
    fFatalText = aMessage;
    fFatalCode = aCode;
    fStatus = csFatalError;
    Log(kLogTag, "Fatal error: " + aMessage);
    // The handler is told of a full disk as such and of any other code as ecUnknown; fFatalCode
    // keeps the original value.
    if (fFatalHandler) fFatalHandler(TVQKDXErrorCode(aCode == ecDiskFull ? ecDiskFull : ecUnknown), aMessage);
}

void TLettrixClient::IOnConnectFailed(uint32_t aErrorCode) {
    Log(kLogTag, "TLettrixClient::IOnConnectFailed");
    SetLastError("Got IOnConnectFailed on the interface, errorcode: " + Hex8(aErrorCode));
    fStatus = csDisconnected;
}

void TLettrixClient::IOnConnected() {
    Log(kLogTag, "TLettrixClient::IOnConnected");
    fStatus = csConnected;
}

void TLettrixClient::IOnReadyToRock() {
    if (fDisconnectReason == cdrFatalError)
        Log(kLogTag, "Receiving IOnReadyToRock, while already in errorstate!");
    Log(kLogTag, "TLettrixClient::IOnReadyToRock");
    std::lock_guard<std::recursive_mutex> lock(fFatalSection);
    // Checked under the lock, so a reset either sees these phases finished or stops them from
    // starting. Without it, modules could load on a client that is being torn down.
    if (fStatus == csDisconnected || fResetting) return;
    Log(kLogTag, "Loading modules");
    fModules.Load(fClient);
    fOperations.Include(TClientOperation::coLoadModules);
    Log(kLogTag, "Starting modules");
    fModules.Start();
    fOperations.Include(TClientOperation::coStartModules);
    // Set last, so the ready status implies that the modules are loaded and started.
    fStatus = csReadyToRock;
}

void TLettrixClient::IOnDisconnected() {
    Log(kLogTag, "TLettrixClient::IOnDisconnected");
    // A drop counts as unexpected when no earlier callback has given a reason, such as a starting
    // or stopping service or a received error.
    if (fDisconnectReason == cdrUnknown)
        SetFatalError(ecUnknown,
                      std::string("Lettrix has lost the connection to the font service. Please restart "
                                  "the font service through the Quorlane utility and then restart "
                                  "Lettrix. If this problem persists, please contact customer support "
                                  "through our website at ") +
                          kMakerWebAddress);
    fStatus = csDisconnected;
}

void TLettrixClient::IOnServiceStarting() {
    if (fDisconnectReason == cdrFatalError)
        Log(kLogTag, "Receiving IOnServiceStarting, while already in errorstate!");
    Log(kLogTag, "TLettrixClient::IOnServiceStarting");
    // Marks the coming disconnect as explained, which keeps IOnDisconnected from raising the
    // lost-connection error.
    fDisconnectReason = cdrStarting;
}

void TLettrixClient::IOnServiceStopping() {
    ServiceStopping();
}

// Tells whether the stop arrived while still connecting. In csConnecting it records cdrStopping
// and returns true; in csReadyToRock it returns false and leaves the reason alone, so a following
// disconnect with cdrUnknown is reported as a lost connection.
bool TLettrixClient::ServiceStopping() {
    Log(kLogTag, "TLettrixClient::IOnServiceStopping");
    const TClientStatus status = fStatus;
    const bool connecting = status == csConnecting || status == csConnected;
    if (connecting) fDisconnectReason = cdrStopping;
    return connecting;
}

void TLettrixClient::IOnReceiveError(uint32_t aErrorCode, const char16_t* aMsg, uint32_t aMsgLen) {
    Log(kLogTag, "TLettrixClient::IOnReceiveError - aMsg: " +
                     Hex8(uint32_t(reinterpret_cast<uintptr_t>(aMsg))) + " - aMsgLen: " + Hex8(aMsgLen));
    // Set before the error is raised, so that a disconnect following it is not taken for an
    // unexplained one. The text is read by its length, not up to a terminator, and a null aMsg
    // gives an empty message.
    fDisconnectReason = cdrFatalError;
    SetFatalError(aErrorCode,
                  aMsg ? foundation::Utf16ToUtf8(std::u16string_view(aMsg, aMsgLen)) : std::string());
}

} // namespace app
