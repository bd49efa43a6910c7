// The plug-in manager: installs, uninstalls and updates the plug-ins that table plugins describes,
// by running their installers and uninstallers silently, and keeps each row's installed state in
// line with what is on disk. An installer runs only when its signature verifies and names the
// expected publisher, and its digest and version are the ones the row gives; an uninstaller only
// when its signature does the same. Every change of the table is announced as a plug-in manager
// change.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(TPluginManagerException, ECorvaneModuleException);

// The values of plugins.statuscode, shared with the clients.
enum TPluginStatusCode : int32_t {
    pscStatusOk = 0,
    pscStatusPluginNotDownloaded = 1,
    pscStatusFileNotFound = 2,
    pscStatusSigCheckFailed = 3,
    pscStatusInstallFailed = 4,
    pscStatusUninstallFailed = 5,
    pscStatusAppNotAvailable = 6,
    pscStatusAppIsRunning = 7,
    pscStatusUninstallerNotFound = 8,
    pscStatusInstalling = 9,
    pscStatusUninstalling = 10,
    pscStatusUpdating = 12,
    pscUnknownError = 13,
};

class TChangeNotifier;
class TServiceSettings;

class TPluginManager : public TCorvaneModule {
public:
    explicit TPluginManager(TCorvaneInstance& aService);
    ~TPluginManager() override;
    FOUNDATION_CLASS(TPluginManager, TPluginManagerException, "Modules.PluginManager");
    static const char* StaticClassName() { return "TPluginManager"; }

    void Load() override;
    void Start() override;
    void Unload() override;

    // Every row and column of plugins, in table order; the caller owns the result.
    std::unique_ptr<TDBResultSet> ListEntries();
    // The installer's (uninstaller's) exit code, or -1 when none was run.
    int32_t InstallPlugin(int32_t aPluginId);
    int32_t UnInstallPlugin(int32_t aPluginId);
    // Uninstalls, and installs when that succeeded.
    int32_t UpdatePlugin(int32_t aPluginId);

    // The publisher whose signature installers and uninstallers must carry, unless the service's
    // setting names another.
    static constexpr const char* kDefaultPublisher = "Corvane Plug-in Publisher";
    static constexpr const char* kPublisherSection = "system";
    static constexpr const char* kPublisherKey = "PluginPublisher";
    // What a program that is still running after the time limit returns.
    static constexpr int32_t kStillActive = 259;
    static constexpr int kRunTimeLimit = 120000;
    static constexpr int kPollInterval = 100;

    // Starts a program with an argument vector: 0 and its process id, or an error number.
    using TProgramStarter =
        std::function<int(const std::string& aProgram, const std::vector<std::string>& aArgs, int& aPid)>;
    // Tests: another way to start programs, and a shorter time limit (empty / 0 restore them).
    static void SetProgramStarter(TProgramStarter aStarter);
    static void SetRunTimeLimit(int aMilliseconds);

    // "%d_%d_%d" of the three lower parts of a packed version.
    static std::string VersionText(uint64_t aVersion);
    // True when a process runs whose program file has that name (letter case aside).
    static bool IsProgramRunning(const std::string& aFileName);

private:
    void MakePluginsFolder();
    void SetPluginStatus(int32_t aId, int32_t aCode);
    void SetPluginAppData(int32_t aId, bool aAvailable, const std::string& aPath);
    void SetPluginInstalled(int32_t aId, bool aInstalled, const std::string& aInstallPath,
                            const std::string& aUninstallPath, uint64_t aVersion);
    void Broadcast();
    void RefreshPlugins();
    // Binds and runs one statement under the module's lock and a write turn, then broadcasts.
    void RunUpdate(TDBQuery* aQuery, const std::function<void()>& aBind, const char* aErrorFormat);
    bool SignedByPublisher(const std::string& aPath);
    int32_t RunSilent(const std::string& aProgram, const std::vector<std::string>& aArgs, bool aUninstaller);

    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    TDBQuery* fListQuery = nullptr;
    TDBQuery* fSelInstall = nullptr;
    TDBQuery* fSelUninstall = nullptr;
    TDBQuery* fSelMetaData = nullptr;
    TDBQuery* fUpdStatus = nullptr;
    TDBQuery* fUpdAppData = nullptr;
    TDBQuery* fUpdInstalled = nullptr;
    foundation::TCriticalSection fDBLock{"FontPlugin.fLock"};
    TChangeNotifier* fChangeNotifier = nullptr;
    TServiceSettings* fSettings = nullptr;
};

} // namespace service
