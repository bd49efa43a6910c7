// The desktop program's one connection to the service: loads the client library, connects,
// receives the library's connection callbacks, owns the client modules and runs their phases,
// and turns a fatal error into the error report on the main thread.
#pragma once

#include "app/client/lxmodule.h"
#include "clientlib/glyphraneapi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace app {

enum TClientStatus : uint8_t { csDisconnected, csConnecting, csConnected, csReadyToRock, csFatalError };
enum TClientDisconnectReason : uint8_t { cdrUnknown, cdrStarting, cdrStopping, cdrFatalError };
enum TVQKDXErrorCode : uint32_t { ecUnknown = 0, ecDiskFull = 1 };

// What the connection has done so far, so that the disconnect undoes exactly that.
enum class TClientOperation : uint8_t { coLoadLibrary, coLoadModules, coStartModules };
class TClientOperations {
public:
    bool Contains(TClientOperation aOperation) const { return fBits & Bit(aOperation); }
    void Include(TClientOperation aOperation) { fBits |= Bit(aOperation); }
    void Exclude(TClientOperation aOperation) { fBits &= uint8_t(~Bit(aOperation)); }

private:
    static uint8_t Bit(TClientOperation aOperation) { return uint8_t(1u << unsigned(aOperation)); }
    uint8_t fBits = 0;
};

class TLettrixSettings;
class TLettrixChangeNotifier;
class TLettrixNotificationManager;
class TLettrixProxyMonitor;
class TLettrixPluginManager;
class TLettrixIgnoredFonts;
class TLettrixFontOperator;
class TLettrixRegistryFixer;
class TLettrixCycleManager;
class TLettrixStatistics;
class TLettrixFontStatusMonitor;
class TLettrixViewGenerator;
class TLettrixTagManager;
class TLettrixLibraryManager;
class TLettrixGroupManager;
class TLettrixSummaryGenerator;
class TLettrixPreviewGenerator;
class TLettrixFontCache;
class TLettrixFontGrabber;
class TLettrixSelectedFontHandler;
class ISelectedFontCache;

// States the program's names and version (the service admits desktop clients from 11.0 on).
void RegisterLettrixVersionInfo();

// What the start-up state machine asks of the client object; tests give a fake.
class IStarterClient {
public:
    virtual ~IStarterClient() = default;
    virtual bool LoadLibrary() = 0;
    virtual bool IsServiceInstalled() = 0;
    virtual bool IsServiceRunning() = 0;
    virtual bool Connect() = 0;
    virtual std::string LastError() const = 0;
    virtual TClientStatus Status() const = 0;
    virtual TClientDisconnectReason DisconnectReason() const = 0;
    virtual void Disconnect() = 0;
    virtual bool SettingsLoaded() = 0;
    virtual void NotifyModuleSettingsChanged() = 0;
};

class TLettrixClient final : public clientlib::IGlyphraneClient, public IStarterClient {
public:
    static constexpr const char* kLogTag = "LettrixClient";
    // Shows the error report on the main thread (the program's window sets it).
    using TFatalErrorHandler = std::function<void(TVQKDXErrorCode aCode, const std::string& aMessage)>;

    TLettrixClient();
    ~TLettrixClient() override;
    TLettrixClient(const TLettrixClient&) = delete;
    TLettrixClient& operator=(const TLettrixClient&) = delete;

    bool LoadLibrary() override;
    bool IsServiceInstalled() override;
    bool IsServiceRunning() override;
    bool Connect() override;
    void Disconnect() override;
    bool SettingsLoaded() override;
    void NotifyModuleSettingsChanged() override;
    std::string LastError() const override;
    TClientStatus Status() const override { return fStatus.load(); }
    TClientDisconnectReason DisconnectReason() const override { return fDisconnectReason.load(); }

    // Only the first fatal error while the status is not yet fatal is reported.
    void SetFatalError(uint32_t aCode, const std::string& aMessage);
    void SetFatalErrorHandler(TFatalErrorHandler aHandler);
    const std::string& FatalErrorText() const { return fFatalText; }

    TLettrixClientModuleList& Modules() { return fModules; }
    TLettrixSettings& Settings() { return *fSettings; }
    TLettrixChangeNotifier& ChangeNotifier() { return *fChangeNotifier; }
    TLettrixNotificationManager& NotificationManager() { return *fNotificationManager; }
    TLettrixPluginManager& PluginManager() { return *fPluginManager; }
    TLettrixIgnoredFonts& IgnoredFonts() { return *fIgnoredFonts; }
    TLettrixFontOperator& FontOperator() { return *fFontOperator; }
    TLettrixRegistryFixer& RegistryFixer() { return *fRegistryFixer; }
    TLettrixCycleManager& CycleManager() { return *fCycleManager; }
    TLettrixStatistics& Statistics() { return *fStatistics; }
    TLettrixViewGenerator& ViewGenerator() { return *fViewGenerator; }
    TLettrixTagManager& TagManager() { return *fTagManager; }
    TLettrixLibraryManager& LibraryManager() { return *fLibraryManager; }
    TLettrixGroupManager& GroupManager() { return *fGroupManager; }
    TLettrixSummaryGenerator& SummaryGenerator() { return *fSummaryGenerator; }
    TLettrixPreviewGenerator& PreviewGenerator() { return *fPreviewGenerator; }
    TLettrixFontCache& FontCache() { return *fFontCache; }
    TLettrixFontGrabber& FontGrabber() { return *fFontGrabber; }
    TLettrixSelectedFontHandler& SelectedFontHandler() { return *fSelectedFontHandler; }
    // The program drives its timer (a main-thread timer).
    TLettrixProxyMonitor& ProxyMonitorModule() { return *fProxyMonitor; }

    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; } // one object per process, freed by its owner
    int32_t _Release() override { return 1; }
    void IOnConnectFailed(uint32_t aErrorCode) override;
    void IOnConnected() override;
    void IOnReadyToRock() override;
    void IOnDisconnected() override;
    void IOnServiceStarting() override;
    void IOnServiceStopping() override;
    void IOnReceiveError(uint32_t aErrorCode, const char16_t* aMsg, uint32_t aMsgLen) override;
    // The answer the library's stopping callback gives: whether the program was still connecting.
    bool ServiceStopping();

private:
    void SetLastError(const std::string& aText);

    clientlib::IVQKDXClient* fClient = nullptr;
    // The font cache as the selected-font handler sees it; outlives the modules.
    std::unique_ptr<ISelectedFontCache> fSelectedFontCache;
    TLettrixClientModuleList fModules;
    TLettrixSettings* fSettings = nullptr;
    TLettrixChangeNotifier* fChangeNotifier = nullptr;
    TLettrixNotificationManager* fNotificationManager = nullptr;
    TLettrixProxyMonitor* fProxyMonitor = nullptr;
    TLettrixPluginManager* fPluginManager = nullptr;
    TLettrixIgnoredFonts* fIgnoredFonts = nullptr;
    TLettrixFontOperator* fFontOperator = nullptr;
    TLettrixRegistryFixer* fRegistryFixer = nullptr;
    TLettrixCycleManager* fCycleManager = nullptr;
    TLettrixStatistics* fStatistics = nullptr;
    TLettrixFontStatusMonitor* fStatusMonitor = nullptr;
    TLettrixViewGenerator* fViewGenerator = nullptr;
    TLettrixTagManager* fTagManager = nullptr;
    TLettrixLibraryManager* fLibraryManager = nullptr;
    TLettrixGroupManager* fGroupManager = nullptr;
    TLettrixSummaryGenerator* fSummaryGenerator = nullptr;
    TLettrixPreviewGenerator* fPreviewGenerator = nullptr;
    TLettrixFontCache* fFontCache = nullptr;
    TLettrixFontGrabber* fFontGrabber = nullptr;
    TLettrixSelectedFontHandler* fSelectedFontHandler = nullptr;
    std::atomic<TClientStatus> fStatus{csDisconnected};
    std::atomic<TClientDisconnectReason> fDisconnectReason{cdrUnknown};
    TClientOperations fOperations;
    mutable std::mutex fErrorLock;
    std::string fLastError;
    // Guards the module phases and the fatal state against each other; never held while waiting
    // on the library, whose threads call back into it.
    std::recursive_mutex fFatalSection;
    // Keeps two resets apart (the window's and the destructor's).
    std::recursive_mutex fDisconnectSection;
    bool fResetting = false; // under fFatalSection
    std::string fFatalText;
    uint32_t fFatalCode = 0;
    TFatalErrorHandler fFatalHandler;
};

} // namespace app
