// The loaded fonts monitor: stores the font lists the active session client reports and
// cross-matches the latest one with the catalogue into active_loaded and active_unknown.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontops/monitorthread.h"
#include "service/host/modules.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace service {

class TInstalledFontsMonitor;

FOUNDATION_EXCEPTION(EFontInstallerLoadedMonitorException, ECorvaneModuleException);

// Set once the first cross-match of the service's run found changes; the registry fixer waits on it.
bool LoadedFontsCrossMatched();
void SetLoadedFontsCrossMatched(bool aValue);

// A pass's match of the reported fonts (__temp__wm_fontchange) with the installed or loaded
// catalogue fonts of a known type, into __temp__active_loaded.
extern const char* const kResolveLoadedFontsSQL;

class TLoadedFontsMonitor : public TFontStatusMonitorThread {
public:
    explicit TLoadedFontsMonitor(TCorvaneInstance& aService);
    ~TLoadedFontsMonitor() override;
    FOUNDATION_CLASS(TLoadedFontsMonitor, EFontInstallerLoadedMonitorException,
                     "Modules.FontStatusMonitor.Loaded");

    // Chains this monitor's wake-up to every pass of the installed fonts monitor.
    using TFontStatusMonitorThread::Load;
    void Load(TInstalledFontsMonitor& aInstalled);
    void Unload() override;

    // Stores a reported list (rows by position: full name, family, style, italic, symbol,
    // monospaced, weight, font type, Windows font type). A first row "UserSID" is not a font: it
    // makes aPeerUser, the account the connection's credentials name, the user whose keys count.
    void SetLoadedFonts(int32_t aUpdateId, TDBResultSet& aData, const std::string& aPeerUser);

    int32_t UpdateId() const { return fUpdateId.load(); }
    // Cross-match passes that ran to their end (tests wait on it).
    uint32_t PassCount() const { return fPasses.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWakeEvent.Signal(); }

private:
    void CrossMatch(bool& aFirstCrossMatch);
    void ResetUsed();
    bool ResolveLoadedFonts();
    void RemoveDuplicateMatches();
    void ResolveUnknownFonts();
    int32_t GetFamilyId(const std::string& aFamily);
    TDBQuery* Prepare(const char* aField, const std::string& aSQL);
    void Run(TDBQuery* aQuery, const char* aMessage, TDBResultSet* aResult = nullptr);

    std::unique_ptr<TMREWSClient> fDBClient;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    TDBQuery *fDeleteLoaded = nullptr, *fDeleteUnknown = nullptr, *fDelVertical = nullptr,
             *fInsertFamily = nullptr, *fInsertLoaded = nullptr, *fInsertTemp = nullptr,
             *fInsertUnknown = nullptr, *fResolveLoaded = nullptr, *fSelectChanges = nullptr,
             *fSelectFamily = nullptr, *fSelectUnknown = nullptr, *fSelectDupes = nullptr,
             *fSelectDupe = nullptr, *fUpdateLoaded = nullptr, *fUpdateUnknown = nullptr;
    std::unique_ptr<TDBResultSet> fSharedRes1, fSharedRes2;
    bool fUpdateNeeded = false;
    // A load was confirmed in this pass; a font the list did not name goes in the next one.
    bool fConfirmed = false;
    foundation::TCriticalSection fTempTableLock{"TLoadedFontsMonitor.fTempTableLock"};
    std::atomic<int32_t> fUpdateId{-1};
    foundation::TEventObject fWakeEvent{"TLoadedFontsMonitor.fWakeEvent", false, true};
    TInstalledFontsMonitor* fInstalled = nullptr;
    std::atomic<uint32_t> fPasses{0};
};

} // namespace service
