// The installed fonts monitor: keeps active_installed equal to the catalogued fonts whose files
// the machine's and the session user's font keys name, and tells clients what changed.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontops/monitorthread.h"
#include "service/fontops/registrynotifier.h"
#include "service/host/modules.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class TRegistry;
}

namespace service {

class TCycleManager;
class TDBResPathSQL;

FOUNDATION_EXCEPTION(EFontInstallerInstalledMonitorException, ECorvaneModuleException);

// Whether aUser's account may read the file (every folder on the way searchable, the file readable).
bool UserMayReadFile(const std::string& aUser, const std::string& aPath);

class TInstalledFontsMonitor : public TFontStatusMonitorThread {
public:
    // Hands files the catalogue does not know to the font locator for indexing.
    using TFileIndexer = std::function<void(const std::vector<std::string>& aFiles)>;

    // Watches the machine keys and empties active_loaded and active_installed.
    explicit TInstalledFontsMonitor(TCorvaneInstance& aService);
    ~TInstalledFontsMonitor() override;
    FOUNDATION_CLASS(TInstalledFontsMonitor, EFontInstallerInstalledMonitorException,
                     "Modules.FontStatusMonitor.Installed");

    void Load() override;
    void Unload() override;

    bool Enabled() const { return fEnabled.load(); }
    void SetEnabled(bool aEnabled);
    void DeleteCollection(uint32_t aCollectionId);
    void ProviderAvailable(char16_t aProvider);
    // Not on the registry notifier's thread: reopening the user watch waits for that thread.
    void UserSIDChanged(const std::string& aUserSID);
    void RegistryChanged();

    // Until the locator module is there, the service (or a test) sets where unknown files go;
    // without one, new entries are resolved against the catalogue as it stands.
    void SetFileIndexer(TFileIndexer aIndexer);
    // Passes that ran to their end (tests wait on it).
    uint32_t PassCount() const { return fPasses.load(); }
    // The catalogue work (statement steps) of the last comparison with the catalogue that found
    // changes.
    uint64_t ParseWork() const { return fParseWork.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    void Pass();
    void CycleComplete(uint32_t aCycle);
    std::string UsedSID();

    void ReadRegistry();
    void InsertEntry(const std::string& aName, const std::string& aPath);
    void ReadTTFKey(platform::TRegistry& aReg, const std::string& aPrefix, const std::string& aKey);
    void ReadType1Key(platform::TRegistry& aReg, const std::string& aPrefix, const std::string& aKey);
    // aGone: the files of removed values that are gone from disk, to be marked unavailable.
    void ParseRegistryFonts(std::vector<std::string>& aGone);
    void DoUNCAvailableThingy();
    void ProcessDeletedCollections();
    void ResolveResources();
    void MarkResourceUnavailable(const std::string& aPath);
    void ResolveEntry(int32_t aId, const std::string& aPath, bool aWaitWhenUnresolved = false);
    bool ResolveResource(const std::string& aFile, int32_t& aResourceId, int32_t& aCollectionId, bool& aError,
                         bool& aNoAccess, bool* aUnchanged = nullptr);
    // Whether every file of a new entry is catalogued as it is on disk now, so that indexing it
    // again would find nothing to change.
    bool CataloguedAsOnDisk(const std::string& aPath);
    void ParseChanges();
    void CopyTempToStaticTable();
    // The changed collections have been compared: none is pending any more.
    void ClearChangedCollections();
    void ForgetChanges(bool aOrphansChecked);
    TDBQuery* Prepare(const char* aField, const std::string& aSQL);
    void Run(TDBQuery* aQuery, const char* aMessage, TDBResultSet* aResult = nullptr);

    std::atomic<bool> fEnabled{false};
    TCycleManager* fCycleManager = nullptr;
    std::unique_ptr<TRegistryChangeNotifier> fRegWatchTTF, fRegWatchTTFUser, fRegWatchType1;
    std::mutex fDelLock;
    std::vector<uint32_t> fDelCollections;
    foundation::TEventObject fWakeEvent{"TInstalledFontsMonitor.fWakeEvent", false, true};
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    TDBQuery *fInsertTemp = nullptr, *fSelTempChanges = nullptr, *fDelTempAct = nullptr,
             *fInsTempAct = nullptr, *fUpdTempAct = nullptr, *fSelChanges = nullptr, *fInsActive = nullptr,
             *fDelActive = nullptr, *fUpdActive = nullptr, *fSelUnresolved = nullptr,
             *fUpdUnresolved = nullptr, *fSelResource = nullptr, *fUpdResource = nullptr,
             *fUpdResourceErr = nullptr, *fUpdUNCAvailable = nullptr, *fDelUNCAvailable = nullptr,
             *fSelChangesOrphans = nullptr;
    // Fonts left the catalogue since the last comparison; the first copy to the fixer's table is done.
    bool fOrphansDue = false, fCopiedOnce = false;
    std::atomic<uint64_t> fParseWork{0};
    std::atomic<bool> fUNCAvailable{false}, fFontDeleted{false};
    std::unique_ptr<TDBResPathSQL> fDBResPathSQL;
    std::unique_ptr<TDBResultSet> fSharedRes1, fSharedRes2;
    std::mutex fSIDLock;
    std::string fUsedDirtyUserSID2;
    std::mutex fIndexerLock;
    TFileIndexer fIndexer;
    std::atomic<uint32_t> fPasses{0};
};

} // namespace service
