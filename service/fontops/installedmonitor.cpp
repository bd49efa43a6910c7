/*
 * Keeps the catalogue's record of installed fonts in step with the registry's font values, on a
 * thread of its own. Notifications from outside only set flags and signal fWakeEvent; the thread
 * then runs a pass. A pass reads the registry into a temporary table, compares it with the entries
 * known from earlier passes, resolves new or moved entries to catalogue resources, and writes the
 * resulting font changes to active_installed. Triggers on the known entries note which collections
 * changed, and the last step compares just those. The steps must keep this order, as each works on
 * what the one before left.
 */
#include "service/fontops/installedmonitor.h"

#include "foundation/crc32.h"
#include "foundation/exceptionhandler.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/filesystem.h"
#include "service/db/registry.h"
#include "service/fontops/registrycache.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/workcounter.h"
#include "service/payloads/changenotification.h"

#include <cerrno>
#include <chrono>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

constexpr const char* kRegistryTable = "registry";
// Two tables go by this name. The permanent active_installed pairs fonts with resources; the
// temporary one, addressed as __temp__active_installed, holds one row per known registry entry and
// lasts from pass to pass.
constexpr const char* kActiveTable = "active_installed";
// How long the resolution step holds one turn on the catalogue.
constexpr auto kResolveSlice = std::chrono::milliseconds(8);

// A step's transaction: committed by Commit, rolled back when left any other way.

// Registry paths in one form: doubled separators collapse, except the two characters that open a
// network location.
std::string NormaliseRegistryPath(const std::string& aPath) {
    // The search starts again after each erased character, so longer runs shrink too:
    // "/usr//share///x" becomes "/usr/share/x", while "//host//share" keeps its opening and
    // becomes "//host/share".
    if (aPath.size() < 2) return aPath;
    std::string head = aPath.substr(0, 2), rest = aPath.substr(2);
    for (size_t at; (at = rest.find("//")) != std::string::npos;)
        rest.erase(at, 1);
    return head + rest;
}

// The first class that fits decides, as in the POSIX permission check: with mode 0604 a member of
// the file's group is refused, although others may read it. The three masks carry the bit asked
// for in its owner, group and other form.
bool Permits(const struct stat& aInfo, uid_t aUid, const std::vector<gid_t>& aGroups, mode_t aUser,
             mode_t aGroup, mode_t aOther) {
    if (aUid == 0) return true;
    if (aInfo.st_uid == aUid) return aInfo.st_mode & aUser;
    for (gid_t g : aGroups)
        if (g == aInfo.st_gid) return aInfo.st_mode & aGroup;
    return aInfo.st_mode & aOther;
}

} // namespace

// Answers from the account database and the mode bits, without taking on the user's identity. An
// unknown user, a relative path or a failing stat gives false.
bool UserMayReadFile(const std::string& aUser, const std::string& aPath) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwnam_r returns 0 for a user that does not exist as well and then leaves found null, so
    // both are tested.
    if (getpwnam_r(aUser.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // With too small an array getgrouplist returns a negative value and sets count to the number
    // needed. For a user in 100 groups the first call fails, the array grows from 64 to 100, and
    // the second call fills it.
    if (getgrouplist(aUser.c_str(), found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (getgrouplist(aUser.c_str(), found->pw_gid, groups.data(), &count) < 0) return false;
    }
    // Cuts off the unused slots. They hold zero, which is a valid group id, and would make the
    // user pass for a member of group 0.
    groups.resize(size_t(count));
    if (aPath.empty() || aPath[0] != '/') return false;
    // Every folder on the way must be searchable by the user.
    for (size_t slash = aPath.find('/', 1); slash != std::string::npos; slash = aPath.find('/', slash + 1)) {
        // For "/a/b/f.ttf" the loop tests "/a" and "/a/b" with the search bits; the file itself is
        // tested after it with the read bits.
        struct stat folder {};
        if (stat(aPath.substr(0, slash).c_str(), &folder) != 0 ||
            !Permits(folder, found->pw_uid, groups, S_IXUSR, S_IXGRP, S_IXOTH))
            return false;
    }
    struct stat file {};
    return stat(aPath.c_str(), &file) == 0 && Permits(file, found->pw_uid, groups, S_IRUSR, S_IRGRP, S_IROTH);
}

TInstalledFontsMonitor::TInstalledFontsMonitor(TCorvaneInstance& aService)
    : TFontStatusMonitorThread(aService, "TInstalledFontsMonitor"),
      fDBSync(aService.MainDBSync()->NewClient("TInstalledFontsMonitor")),
      fDBConn(TMainDBMgr::NewConnection("TInstalledFontsMonitor")) {
    // Two result sets, because ResolveResource runs its query while ResolveResources is still
    // walking the rows of the first. Using one for both would end the outer loop's rows.
    fSharedRes1 = fDBConn->NewResultSet();
    fSharedRes2 = fDBConn->NewResultSet();
    fDBResPathSQL = std::make_unique<TDBResPathSQL>(*fDBConn);
    // The three watches share one callback, which does no more than wake the thread. It need not
    // say what changed, since a pass reads the keys again in full.
    auto makeWatch = [this] {
        auto watch = std::make_unique<TRegistryChangeNotifier>();
        watch->OnChange = [this](TRegistryChangeNotifier*) { RegistryChanged(); };
        watch->SetEnabled(true);
        return watch;
    };
    // The user's watch is created here but opened in UserSIDChanged, once it is known whose hive
    // to watch.
    fRegWatchTTF = makeWatch();
    fRegWatchTTFUser = makeWatch();
    fRegWatchType1 = makeWatch();
    // A fresh machine has no font keys until the first install; made here, they can be watched.
    {
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        machine.CreateKey(std::string("\\") + kFontsRegKey);
        machine.CreateKey(std::string("\\") + kType1RegKey);
    }
    fRegWatchTTF->Open(platform::TRegHive::LocalMachine, kFontsRegKey, true, REG_NOTIFY_CHANGE_LAST_SET);
    fRegWatchType1->Open(platform::TRegHive::LocalMachine, kType1RegKey, true, REG_NOTIFY_CHANGE_LAST_SET);
    fEnabled.store(true);
    // The record starts empty, as do the temporary tables, so the first pass finds the installed
    // fonts as new and records them again.
    if (!fDBConn->Query(std::string_view("DELETE FROM active_loaded")) ||
        !fDBConn->Query(std::string_view("DELETE FROM active_installed")))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});

    if (!TMainDBMgr::CreateTempTable(kRegistryTable, *fDBConn))
        RaiseFmt("Create: Failed to create temporary table \"registry\": %s", {fDBConn->GetLastError()});
    if (!TMainDBMgr::CreateTempTable(kActiveTable, *fDBConn))
        RaiseFmt("Create: Failed to create temporary table \"active_installed\": %s",
                 {fDBConn->GetLastError()});
    // The signature is the CRC32 of the name. It serves the indexed lookup; the name is compared
    // as well, because two names can share a CRC.
    fInsertTemp =
        Prepare("fInsertTemp", "INSERT INTO __temp__registry(name, path, signature) VALUES(?, ?, ?)");
    // Registry rows and known entries pair on signature and name: new, gone, then moved to
    // another file.
    fSelTempChanges = Prepare(
        "fSelTempChanges",
        "SELECT action, id, name, path FROM ("
        "SELECT 1 AS action, R.id AS id, R.name AS name, NULL AS path, 1 AS k FROM __temp__registry R"
        " WHERE NOT EXISTS (SELECT 1 FROM __temp__active_installed E WHERE E.signature = R.signature AND"
        " E.name = R.name)"
        " UNION ALL SELECT -1, E.id, E.name, E.path, 2 FROM __temp__active_installed E"
        " WHERE NOT EXISTS (SELECT 1 FROM __temp__registry R WHERE R.signature = E.signature AND"
        " R.name = E.name)"
        " UNION ALL SELECT 0, E.id, R.name, R.path, 3 FROM __temp__registry R JOIN __temp__active_installed E"
        " ON E.signature = R.signature AND E.name = R.name WHERE E.path <> R.path) ORDER BY k, id");
    fDelTempAct = Prepare("fDelRegistry", "DELETE FROM __temp__active_installed WHERE id = ?");
    // A new entry starts without collection or resource (-1) and with valid 'N', which
    // fSelUnresolved picks up. The later states are 'W' for waiting until the catalogue has the
    // file, 'Y' for resolved, 'E' for found in resources_error and 'A' for found in
    // resources_noaccess.
    fInsTempAct =
        Prepare("fInsRegistry",
                "INSERT INTO __temp__active_installed(id, collection_id, resource_id, valid, name, path,"
                " signature, unclocation) SELECT NULL, -1, -1, 'N', name, path, signature, 'N'"
                " FROM __temp__registry WHERE id = ?");
    // Going back to 'N' sends the moved entry through resolution again; its old collection and
    // resource ids stay until that step replaces them.
    fUpdTempAct =
        Prepare("fUpdRegistry", "UPDATE __temp__active_installed SET path = ?, valid = 'N' WHERE id = ?");
    // Fonts of resolved collections that are not recorded with that resource yet; recorded fonts
    // whose collection no entry names (or that are gone from the catalogue); and recorded fonts
    // whose collection is still named, but none of whose recorded files is: their entry moved to
    // another file of the collection, which replaces the old one instead of joining it.
    // Only the collections whose entries changed since the last pass are compared: a change of one
    // entry is work for its collection's fonts, not for every installed font.
    for (const char* sql :
         {"CREATE INDEX __temp__active_installed_collection ON __temp__active_installed(collection_id)",
          "CREATE INDEX __temp__active_installed_name ON __temp__active_installed(name)",
          // Each recorded entry is looked up among the registry's, a lookup and not a scan.
          "CREATE INDEX __temp__registry_signature ON __temp__registry(signature)",
          "CREATE TEMPORARY TABLE __temp__changed_collections(collection_id INTEGER PRIMARY KEY)",
          "CREATE TEMPORARY TABLE __temp__changed_names(name TEXT PRIMARY KEY)",
          "CREATE TEMPORARY TRIGGER __temp__changed_ai AFTER INSERT ON __temp__active_installed BEGIN"
          " INSERT OR IGNORE INTO __temp__changed_collections VALUES(NEW.collection_id);"
          " INSERT OR IGNORE INTO __temp__changed_names VALUES(NEW.name); END",
          "CREATE TEMPORARY TRIGGER __temp__changed_ad AFTER DELETE ON __temp__active_installed BEGIN"
          " INSERT OR IGNORE INTO __temp__changed_collections VALUES(OLD.collection_id);"
          " INSERT OR IGNORE INTO __temp__changed_names VALUES(OLD.name); END",
          "CREATE TEMPORARY TRIGGER __temp__changed_au AFTER UPDATE ON __temp__active_installed BEGIN"
          " INSERT OR IGNORE INTO __temp__changed_collections VALUES(OLD.collection_id);"
          " INSERT OR IGNORE INTO __temp__changed_collections VALUES(NEW.collection_id);"
          " INSERT OR IGNORE INTO __temp__changed_names VALUES(OLD.name);"
          " INSERT OR IGNORE INTO __temp__changed_names VALUES(NEW.name); END"})
        if (!fDBConn->Query(std::string_view(sql)))
            RaiseFmt("Create: Failed to track changed entries: %s", {fDBConn->GetLastError()});
    // Fonts of changed collections that are not recorded with that resource yet; recorded fonts
    // of changed collections that no entry names any more, and (after a deletion) recorded fonts
    // gone from the catalogue; and recorded fonts of changed collections that are still named, but
    // none of whose recorded files is: their entry moved to another file of the collection, which
    // replaces the old one instead of joining it. The changed collections lead (CROSS JOIN keeps the
    // order), so that the work follows them and not the tables' sizes.
    auto changes = [](bool aOrphans) {
        // Font 7 is recorded with resource 3. If its collection's entry now names resource 5
        // instead, the first SELECT leaves the font out, because none of its recorded resources is
        // named any more, and the last one gives action 0 with resource 5. If entries name both 3
        // and 5, the first SELECT gives action 1 and a second row is added. The orphan part has no
        // changed collection to start from and walks the whole of active_installed, which is why
        // it is a separate variant.
        return std::string(
                   "SELECT action, font_id, resource_id FROM ("
                   "SELECT DISTINCT 1 AS action, F.id AS font_id, E.resource_id AS resource_id, 1 AS k"
                   " FROM __temp__changed_collections D"
                   " CROSS JOIN __temp__active_installed E ON E.collection_id = D.collection_id"
                   " CROSS JOIN fonts F ON F.collection_id = E.collection_id"
                   " WHERE NOT EXISTS (SELECT 1 FROM active_installed A WHERE A.font_id = F.id AND"
                   " A.resource_id = E.resource_id)"
                   " AND (NOT EXISTS (SELECT 1 FROM active_installed A WHERE A.font_id = F.id)"
                   " OR EXISTS (SELECT 1 FROM active_installed A JOIN __temp__active_installed N"
                   " ON N.collection_id = F.collection_id AND N.resource_id = A.resource_id WHERE A.font_id "
                   "= "
                   "F.id))"
                   " UNION ALL SELECT DISTINCT -1, A.font_id, NULL, 2 FROM __temp__changed_collections D"
                   " CROSS JOIN fonts F ON F.collection_id = D.collection_id"
                   " CROSS JOIN active_installed A ON A.font_id = F.id"
                   " WHERE NOT EXISTS (SELECT 1 FROM __temp__active_installed E"
                   " WHERE E.collection_id = F.collection_id)") +
               (aOrphans ? " UNION ALL SELECT DISTINCT -1, A.font_id, NULL, 2 FROM active_installed A"
                           " LEFT JOIN fonts F ON F.id = A.font_id WHERE F.id IS NULL"
                         : "") +
               " UNION ALL SELECT DISTINCT 0, F.id, (SELECT min(E.resource_id) FROM __temp__active_installed "
               "E"
               " WHERE E.collection_id = F.collection_id), 3"
               " FROM __temp__changed_collections D CROSS JOIN fonts F ON F.collection_id = D.collection_id"
               " CROSS JOIN active_installed A0 ON A0.font_id = F.id"
               " WHERE EXISTS (SELECT 1 FROM __temp__active_installed E WHERE E.collection_id = "
               "F.collection_id)"
               " AND NOT EXISTS (SELECT 1 FROM active_installed A JOIN __temp__active_installed N"
               " ON N.collection_id = F.collection_id AND N.resource_id = A.resource_id WHERE A.font_id = "
               "F.id))"
               " ORDER BY k, font_id";
    };
    fSelChanges = Prepare("fSelChanges", changes(false));
    fSelChangesOrphans = Prepare("fSelChangesOrphans", changes(true));
    fInsActive = Prepare("fInsActive", "INSERT INTO active_installed(font_id, resource_id) VALUES(?, ?)");
    // A font can have several rows, one per resource; deleting by font id takes them together.
    fDelActive = Prepare("fDelActive", "DELETE FROM active_installed WHERE font_id = ?");
    fUpdActive = Prepare("fUpdActive", "UPDATE active_installed SET resource_id = ? WHERE font_id = ?");
    // 'Y' and 'E' entries are not looked at again until their path changes, and 'A' entries not
    // until their path changes or fUpdUNCAvailable sets them back to 'N'.
    fSelUnresolved =
        Prepare("fSelUnresolved",
                "SELECT id, path, valid, name FROM __temp__active_installed WHERE valid IN ('N', 'W')");
    fUpdUnresolved = Prepare("fUpdUnresolved", "UPDATE __temp__active_installed SET collection_id = ?,"
                                               " resource_id = ?, valid = ?, unclocation = ? WHERE id = ?");
    // The numbered parameters are shared by the three parts, so three bindings serve them all.
    // ResolveResource takes the first row alone, and k therefore sets the precedence: a usable
    // resource before a no-access row, and that before an error row. The constants in the
    // no-access part fill columns for which it supplies no file data.
    fSelResource = Prepare(
        "fSelResource",
        "SELECT source, id, collection_id, file_size, file_modified, file_created, available, touched FROM ("
        "SELECT 'res' AS source, id, collection_id, file_size, file_modified, file_created, available, "
        "touched,"
        " 1 AS k FROM resources WHERE file_path_id = ?1 AND signature3 = ?2 AND file_full_name = ?3 AND"
        " available = 'Y'"
        " UNION ALL SELECT 'nac', id, -1, 0, 0, 0, 'N', 0, 2 FROM resources_noaccess WHERE file_path_id = ?1"
        " AND signature3 = ?2 AND file_full_name = ?3"
        " UNION ALL SELECT 'err', id, -1, file_size, file_modified, file_created, available, touched, 3"
        " FROM resources_error WHERE file_path_id = ?1 AND signature3 = ?2 AND file_full_name = ?3 AND"
        " available = 'Y') ORDER BY k");
    // The %s takes the table name, which SQL cannot bind as a parameter; the question marks stay
    // for the bindings.
    const std::string markUnavailable =
        "UPDATE %s SET available = 'N' WHERE file_path_id = ? AND signature3 = ? AND file_full_name = ?";
    fUpdResource = Prepare("fUpdResource", foundation::Format(markUnavailable, {std::string("resources")}));
    fUpdResourceErr =
        Prepare("fUpdResourceErr", foundation::Format(markUnavailable, {std::string("resources_error")}));
    // Must run before fDelUNCAvailable: its subquery finds the entries through the very rows that
    // the other statement deletes.
    fUpdUNCAvailable =
        Prepare("fUpdUNCAvailable",
                "UPDATE __temp__active_installed SET valid = 'N' WHERE valid = 'A' AND resource_id"
                " IN (SELECT id FROM resources_noaccess WHERE locator = 'N')");
    fDelUNCAvailable = Prepare("fDelUNCAvailable", "DELETE FROM resources_noaccess WHERE locator = 'N'");
}

// The watches go first, as their callbacks use this object. The result sets and the path helper
// were made from fDBConn and are released before it is disconnected.
TInstalledFontsMonitor::~TInstalledFontsMonitor() {
    fRegWatchTTF.reset();
    fRegWatchTTFUser.reset();
    fRegWatchType1.reset();
    fDBResPathSQL.reset();
    fSharedRes1.reset();
    fSharedRes2.reset();
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

TDBQuery* TInstalledFontsMonitor::Prepare(const char* aField, const std::string& aSQL) {
    TDBQuery* query = fDBConn->NewPreparedQuery(aSQL);
    if (!query)
        RaiseFmt("Create: Failed to prepare query %s: %s", {std::string(aField), fDBConn->GetLastError()});
    return query;
}

// Bindings carry no index: the order of the Bind calls is the order of the question marks, and
// callers start again from the first one after each run. A failure leaves by exception, which
// rolls back a transaction the caller has not committed.
void TInstalledFontsMonitor::Run(TDBQuery* aQuery, const char* aMessage, TDBResultSet* aResult) {
    if (!aQuery->Execute(aResult)) RaiseFmt(aMessage, {fDBConn->GetLastError()});
}

void TInstalledFontsMonitor::Load() {
    TFontStatusMonitorThread::Load();
    // A completed cycle is a reason to look again, because entries left at 'W' may by then have
    // their files in the catalogue.
    fCycleManager = &fService.GetModule<TCycleManager>();
    fCycleManager->RegisterCycleComplete(
        foundation::TMethod<uint32_t>::Of<&TInstalledFontsMonitor::CycleComplete>(this));
}

void TInstalledFontsMonitor::Unload() {
    TFontStatusMonitorThread::Unload();
    // The pointer is null when Load did not run or Unload ran before, and there is then nothing to
    // unregister.
    if (fCycleManager)
        fCycleManager->UnRegisterCycleComplete(
            foundation::TMethod<uint32_t>::Of<&TInstalledFontsMonitor::CycleComplete>(this));
    fCycleManager = nullptr;
}

void TInstalledFontsMonitor::CycleComplete(uint32_t) {
    fWakeEvent.Signal();
}

void TInstalledFontsMonitor::SetEnabled(bool aEnabled) {
    // The exchange makes a repeated call with the same value do nothing. Disabling silences the
    // registry watches but not the thread: other signals still start a pass.
    if (fEnabled.exchange(aEnabled) == aEnabled) return;
    LogStringFmt("Enabled=%s", {aEnabled});
    fRegWatchTTF->SetEnabled(aEnabled);
    fRegWatchTTFUser->SetEnabled(aEnabled);
    fRegWatchType1->SetEnabled(aEnabled);
    // Changes made while the watches were off were not announced, so enabling asks for a pass to
    // pick them up.
    if (aEnabled) RegistryChanged();
}

// Queues the id and leaves the database work to ProcessDeletedCollections in the monitor's thread,
// so the caller needs no turn on the catalogue.
void TInstalledFontsMonitor::DeleteCollection(uint32_t aCollectionId) {
    fFontDeleted.store(true);
    {
        std::lock_guard<std::mutex> guard(fDelLock);
        fDelCollections.push_back(aCollectionId);
    }
    fWakeEvent.Signal();
}

void TInstalledFontsMonitor::ProviderAvailable(char16_t aProvider) {
    // 'N' is also the locator value by which the statements of DoUNCAvailableThingy pick their
    // rows; other providers are of no concern here.
    if (aProvider != u'N') return;
    LogString("The network provider became available again!");
    fUNCAvailable.store(true);
    fWakeEvent.Signal();
}

void TInstalledFontsMonitor::UserSIDChanged(const std::string& aUserSID) {
    LogString("Received notification that the UserSID has changed");
    SetCurrentUserSID(aUserSID);
    {
        std::lock_guard<std::mutex> guard(fSIDLock);
        // For the same user the watch is already set up, so neither reopening it nor waking the
        // thread is needed.
        if (aUserSID == fUsedDirtyUserSID2) return;
        fUsedDirtyUserSID2 = aUserSID;
    }
    if (!aUserSID.empty()) {
        // The watch is closed, the key created and the watch opened again, in that order: the key
        // has to exist before it can be watched. For an empty SID this is skipped, and the next
        // pass reads no user keys, so that the previous user's entries count as uninstalled.
        fRegWatchTTFUser->Close();
        // The user's hive has no font key until something is installed for that user.
        platform::TRegistry(aUserSID).CreateKey(std::string("\\") + kFontsRegKey);
        fRegWatchTTFUser->Open(platform::TRegHive::CurrentUser, kFontsRegKey, true,
                               REG_NOTIFY_CHANGE_LAST_SET, aUserSID);
    }
    fWakeEvent.Signal();
}

std::string TInstalledFontsMonitor::UsedSID() {
    // The SID is set from the notifying thread and read by the monitor's, so a copy is handed out
    // under the lock.
    std::lock_guard<std::mutex> guard(fSIDLock);
    return fUsedDirtyUserSID2;
}

void TInstalledFontsMonitor::RegistryChanged() {
    LogString("Got a registry change notification, waking up registry monitor");
    fWakeEvent.Signal();
}

void TInstalledFontsMonitor::SetFileIndexer(TFileIndexer aIndexer) {
    std::lock_guard<std::mutex> guard(fIndexerLock);
    fIndexer = std::move(aIndexer);
}

// The thread can be waiting in two places, for the service's start or for its wake event, and both
// waits are ended here so that Execute can see the termination.
void TInstalledFontsMonitor::TerminatedSet() {
    fRegWatchTTF->SetEnabled(false);
    fRegWatchTTFUser->SetEnabled(false);
    fRegWatchType1->SetEnabled(false);
    fWakeEvent.Signal();
    fService.WakeStartWaiters();
}

void TInstalledFontsMonitor::Execute() {
    // A pass compares every installed font with the catalogue: not while the service starts.
    fService.WaitStartDone([this] { return Terminated(); });
    while (!Terminated()) {
        // A failed pass is rolled back and logged; the next wake-up tries again.
        bool done = false;
        try {
            Pass();
            // Pass returns normally when it breaks off for a stop, so a return alone does not
            // prove a complete pass.
            done = !Terminated();
        } catch (const std::exception& e) {
            LogError("Installed fonts pass failed: %s", {std::string(e.what())});
        }
        if (Terminated()) break;
        if (done) {
            ++fPasses;
            DoChange();
        }
        // The wait comes after the pass, so the first pass runs without any signal.
        fWakeEvent.WaitFor();
    }
}

// Reading comes first, so that the later steps work on current entries. The network and deletion
// steps precede resolution and comparison, which lets entries they reset or remove take effect in
// the same pass.
void TInstalledFontsMonitor::Pass() {
    ReadRegistry();
    if (Terminated()) return;
    if (fUNCAvailable.exchange(false)) DoUNCAvailableThingy();
    if (fFontDeleted.exchange(false)) {
        // Fonts may have left the catalogue: the next comparison looks for recorded ones that did.
        fOrphansDue = true;
        try {
            ProcessDeletedCollections();
        } catch (...) {
            // The collections are still listed: the next pass takes them again.
            fFontDeleted = true;
            throw;
        }
    }
    if (Terminated()) return;
    ResolveResources();
    ParseChanges();
}

// ---- Registry step ----

void TInstalledFontsMonitor::InsertEntry(const std::string& aName, const std::string& aPath) {
    // The signature covers the name and not the path. A value that now points to another file thus
    // still pairs with its known entry and is seen as moved, not as one font gone and another
    // added.
    fInsertTemp->BindText(std::string_view(aName));
    fInsertTemp->BindText(std::string_view(aPath));
    fInsertTemp->BindInt64(int64_t(foundation::TCRC32Hash::HashString(aName)));
    if (!fInsertTemp->Execute(nullptr))
        Raise("ReadFontsFromRegistry: Failed to insert record into active_registry");
}

// The prefix tells the hives and subkeys apart: a value "Sample" in subkey "A" of the machine key
// becomes "[TTF_HKLM]A Sample". The hive mark stays at the front at any depth, and
// ResolveResources relies on this to recognise a user's entries.
void TInstalledFontsMonitor::ReadTTFKey(platform::TRegistry& aReg, const std::string& aPrefix,
                                        const std::string& aKey) {
    aReg.CloseKey();
    if (!aReg.OpenKeyReadOnly("\\" + aKey)) return;
    std::vector<std::string> subKeys;
    aReg.GetKeyNames(subKeys);
    for (const std::string& sub : subKeys)
        ReadTTFKey(aReg, aPrefix + sub, aKey + "\\" + sub);
    // The recursive calls moved aReg to other keys, so this key has to be opened again before its
    // own values are read.
    aReg.CloseKey();
    if (!aReg.OpenKeyReadOnly("\\" + aKey)) return;
    std::vector<std::string> names;
    aReg.GetValueNames(names);
    for (const std::string& name : names) {
        if (Terminated()) return;
        try {
            platform::TRegDataType type;
            std::string data;
            // A value skipped here gets no row in the registry table; an entry known for it from
            // an earlier pass then counts as uninstalled.
            if (!aReg.ReadData(name, type, data)) {
                LogWarning("Cannot read registry value %s: %s", {name, aReg.LastError()});
                continue;
            }
            if (type != platform::rdString) {
                LogString("Registry integrity issue \"%s\" is not of type REG_SZ", {name});
                continue;
            }
            if (foundation::Trim(data).empty()) {
                LogString("Registry integrity issue, empty value for key \"%s\"", {name});
                continue;
            }
            std::string path = foundation::TShellFolders::IncludeFontsFolder(data);
            std::string trimmed = foundation::Trim(path);
            const std::string composite = ".compositefont";
            // The length test guards the substr, whose start would otherwise wrap below zero for a
            // path shorter than the 14 characters of the extension. Case is ignored, so
            // "x.CompositeFont" is skipped too.
            if (trimmed.size() >= composite.size() &&
                foundation::AnsiLowerCase(trimmed.substr(trimmed.size() - composite.size())) == composite) {
                LogString("Found a composite font \"%s\". Not supported (yet) skipping!", {path});
                continue;
            }
            InsertEntry(aPrefix + " " + name, NormaliseRegistryPath(path));
        } catch (const EFontInstallerInstalledMonitorException&) {
            // The monitor's own exception means that the database refused the row, and it ends the
            // pass. Other exceptions concern a single value and are logged, and the loop goes on.
            throw;
        } catch (const std::exception& e) {
            LogWarning("Cannot read registry value %s: %s", {name, std::string(e.what())});
        }
    }
}

void TInstalledFontsMonitor::ReadType1Key(platform::TRegistry& aReg, const std::string& aPrefix,
                                          const std::string& aKey) {
    aReg.CloseKey();
    if (!aReg.OpenKey("\\" + aKey, true)) return;
    std::vector<std::string> names;
    aReg.GetValueNames(names);
    for (const std::string& name : names) {
        if (Terminated()) return;
        try {
            platform::TRegDataType type;
            size_t size;
            if (!aReg.GetDataInfo(name, type, size)) continue;
            // Rejects the listed types by name; whatever else remains is left to ReadMultiString
            // and to the format check below.
            if (type == platform::rdString || type == platform::rdExpandString ||
                type == platform::rdInteger || type == platform::rdBinary) {
                LogString("Registry integrity issue \"%s\" is not of type REG_MULTI_SZ", {name});
                continue;
            }
            std::vector<std::string> lines;
            ReadMultiString(aReg, name, &lines);
            std::string text;
            // The lines become one text, which is stored in the path column like a plain path.
            // SplitType1Paths later takes it apart into the one or two files.
            if (!ParseType1RegistryEntry(lines, text, true)) {
                LogString("Registry integrity issue: Type1 value is not in proper format (%s)", {name});
                continue;
            }
            InsertEntry(aPrefix + " " + name, text);
        } catch (const EFontInstallerInstalledMonitorException&) {
            throw;
        } catch (const std::exception& e) {
            LogWarning("Cannot read registry value %s: %s", {name, std::string(e.what())});
        }
    }
}

void TInstalledFontsMonitor::ReadRegistry() {
    // The registry is read into this connection's own temporary tables, which no other connection
    // sees: no turn on the catalogue is needed until a file is marked unavailable, so the clients'
    // reads go on while the registry is read.
    TDBTransaction transaction(*fDBConn);
    // This table is a snapshot, rebuilt on each pass; what is known from earlier passes lives in
    // __temp__active_installed. If the pass fails here, the rollback brings back the former state
    // of both.
    if (!fDBConn->Query(std::string_view("DELETE FROM __temp__registry")))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    // One copy serves both key types, so a change of user during the reading cannot mix two users'
    // entries in one pass.
    const std::string sid = UsedSID();
    const bool userKeys = !sid.empty();
    if (!Terminated()) {
        // This entry goes in without a registry value behind it, so the comparison does not take
        // it for uninstalled when the keys lack it.
        InsertEntry("[TTF_NONE] Marlett (TrueType)",
                    foundation::TShellFolders::IncludeFontsFolder("marlett.ttf"));
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        ReadTTFKey(machine, "[TTF_HKLM]", kFontsRegKey);
        if (userKeys) {
            platform::TRegistry user(sid);
            ReadTTFKey(user, "[TTF_HKU]", kFontsRegKey);
        }
    }
    if (!Terminated()) {
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        ReadType1Key(machine, "[TYPE1_HKLM]", kType1RegKey);
        if (userKeys) {
            platform::TRegistry user(sid);
            ReadType1Key(user, "[TYPE1_HKU]", kType1RegKey);
        }
    }
    std::vector<std::string> gone;
    // After a stop the registry may be half read, and comparing then would report the values not
    // reached as uninstalled.
    if (!Terminated()) ParseRegistryFonts(gone);
    if (gone.empty()) {
        transaction.Commit();
        return;
    }
    // Catalogue tables are written from here on, so the write turn is taken now. It covers the
    // commit as well.
    TMREWSWriteTurn turn(*fDBSync, 20, 20);
    for (const std::string& file : gone)
        MarkResourceUnavailable(file);
    transaction.Commit();
}

void TInstalledFontsMonitor::ParseRegistryFonts(std::vector<std::string>& aGone) {
    Run(fSelTempChanges, "ParseRegistryFonts: Query failed: %s", fSharedRes1.get());
    TDBRow* row;
    // The registry's entries are read again at the next start: a stop leaves at once.
    while (!Terminated() && fSharedRes1->FetchRow(row)) {
        const int action = row->GetFieldByIndex(0)->GetAsInteger();
        // For action 1 this is the id of a registry row, for -1 and 0 that of a known entry; each
        // statement below expects its own kind.
        const int32_t id = row->GetFieldByIndex(1)->GetAsInteger();
        const std::string name = row->GetFieldByIndex(2)->GetAsWideString();
        switch (action) {
        case 1:
            LogString("ParseRegistryFonts: Font installed \"%s\"", {name});
            fInsTempAct->BindInteger(id);
            Run(fInsTempAct, "ParseRegistryFonts: Query failed: %s");
            break;
        case -1: {
            LogString("ParseRegistryFonts: Font uninstalled \"%s\"", {name});
            fDelTempAct->BindInteger(id);
            Run(fDelTempAct, "ParseRegistryFonts: Query failed: %s");
            // A value that went with its file (a font removed from a font folder) leaves the file
            // unavailable in the catalogue, not only uninstalled.
            std::string first, second;
            SplitType1Paths(row->GetFieldByIndex(3)->GetAsWideString(), first, second);
            // Only ENOENT proves that the file is gone; a refused access, for example, leaves the
            // catalogue as it is. The path is merely collected, because this method runs without a
            // write turn.
            if (!first.empty() && ::access(first.c_str(), F_OK) != 0 && errno == ENOENT)
                aGone.push_back(first);
            break;
        }
        case 0:
            LogString("ParseRegistryFonts: Font changed \"%s\"", {name});
            fUpdTempAct->BindText(std::string_view(row->GetFieldByIndex(3)->GetAsWideString()));
            fUpdTempAct->BindInteger(id);
            Run(fUpdTempAct, "ParseRegistryFonts: Query failed: %s");
            break;
        default:
            fSharedRes1->Clear();
            Raise("ParseRegistryFonts: Database inconsistency, unexpected action");
        }
    }
    fSharedRes1->Clear();
}

// ---- Network and deletion steps ----

void TInstalledFontsMonitor::DoUNCAvailableThingy() {
    LogString("TInstalledFontsMonitor.DoUNCAvailableThingy");
    // Both statements share one transaction: the entries go back to 'N' together with the removal
    // of the no-access rows they were matched through.
    TMREWSWriteTurn turn(*fDBSync, 10, 10);
    TDBTransaction transaction(*fDBConn);
    Run(fUpdUNCAvailable, "Query failed: %s");
    Run(fDelUNCAvailable, "Query failed: %s");
    transaction.Commit();
}

// Removes the known entries of deleted collections. Where the registry still holds the value, the
// next reading finds it unmatched and enters it again as 'N', so the file is resolved anew.
void TInstalledFontsMonitor::ProcessDeletedCollections() {
    LogString("TInstalledFontsMonitor.DeleteCollection");
    TMREWSWriteTurn turn(*fDBSync, 10, 10);
    TDBTransaction transaction(*fDBConn);
    // Held until the list is cleared, so that an id queued meanwhile is not wiped out unprocessed.
    // Clearing after the commit keeps the ids when a statement or the commit fails.
    std::lock_guard<std::mutex> guard(fDelLock);
    for (uint32_t id : fDelCollections)
        if (!fDBConn->Query("DELETE FROM __temp__active_installed WHERE collection_id = %d", {int64_t(id)}))
            RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
    transaction.Commit();
    fDelCollections.clear();
}

// ---- Resolution step ----

void TInstalledFontsMonitor::ResolveResources() {
    {
        // The turn covers the query alone; its rows stay in fSharedRes1 and are worked through in
        // the slices below.
        TMREWSReadTurn turn(*fDBSync, 0, 100);
        Run(fSelUnresolved, "ParseResources: Query failed: %s", fSharedRes1.get());
    }
    if (fSharedRes1->RowCount() == 0) {
        LogString("ResolveResources nothing todo");
        return;
    }
    // Declared before handOver, which refers to it: locals are destroyed in reverse order, so the
    // list is still there when the destructor reads it.
    std::vector<std::string> files;
    // The files found so far go to the locator even when the step fails.
    struct THandOver {
        TInstalledFontsMonitor& self;
        std::vector<std::string>& files;
        ~THandOver() {
            self.LogStringFmt("ResolveResources send to locator %d items", {int(files.size())});
            if (files.empty()) return;
            // The indexer is called under the lock, so SetFileIndexer cannot replace it during the
            // call. For the same reason the indexer must not call SetFileIndexer itself.
            std::lock_guard<std::mutex> guard(self.fIndexerLock);
            if (self.fIndexer) self.fIndexer(files);
        }
    } handOver{*this, files};
    const std::string sid = UsedSID();
    bool indexer;
    {
        std::lock_guard<std::mutex> guard(fIndexerLock);
        indexer = bool(fIndexer);
    }
    // Copies of the row's fields, as these entries are handled in a second loop after the rows
    // have been read.
    struct TChanged {
        int32_t Id;
        std::string Path, Name;
    };
    std::vector<TChanged> changed;
    // Resolving reads the catalogue and writes only this connection's own tables: read turns, each
    // given up after a slice, so that a writer queued behind holds back the clients' reads no longer
    // than a slice.
    bool more = true;
    while (more && !Terminated()) {
        TMREWSReadTurn turn(*fDBSync, 0, 10);
        TDBTransaction transaction(*fDBConn);
        const auto end = std::chrono::steady_clock::now() + kResolveSlice;
        TDBRow* row;
        // The assignment keeps apart the two ways out: no row left sets more to false and ends the
        // outer loop, while a used-up slice leaves it true and the next turn continues with the
        // following row.
        while (!Terminated() && (more = fSharedRes1->FetchRow(row))) {
            const int32_t id = row->GetFieldByIndex(0)->GetAsInteger();
            const std::string path = row->GetFieldByIndex(1)->GetAsWideString();
            // A 'W' entry was dealt with by an earlier pass and is only looked up again; if the
            // catalogue still lacks the file, it stays 'W'.
            const std::string valid = row->GetFieldByIndex(2)->GetAsWideString();
            foundation::TExceptionHandler::StoreInfo("ResolveResources Row " + valid,
                                                     foundation::Format("%d - %s", {id, path}));
            // A new entry whose files the catalogue holds as they are (every entry at a start) is
            // resolved at once: indexing it again would change nothing, and would hold the
            // catalogue for every installed font at every start.
            if (valid != "N" || CataloguedAsOnDisk(path))
                ResolveEntry(id, path);
            else if (!indexer)
                // With no locator to index the file again, the catalogue is taken as it stands.
                ResolveEntry(id, path, true);
            else
                changed.push_back({id, path, row->GetFieldByIndex(3)->GetAsWideString()});
            // Tested after the work, so a turn handles at least one entry however long it waited.
            if (std::chrono::steady_clock::now() >= end) break;
        }
        transaction.Commit();
    }
    // The files of the others are indexed again, their catalogued rows marked unavailable first:
    // catalogue writes, in slices as well.
    for (size_t next = 0; next < changed.size() && !Terminated();) {
        TMREWSWriteTurn turn(*fDBSync, 0, 10);
        TDBTransaction transaction(*fDBConn);
        const auto end = std::chrono::steady_clock::now() + kResolveSlice;
        while (next < changed.size() && !Terminated()) {
            const TChanged& entry = changed[next++];
            // fSelResource accepts available rows only. Without this the outdated row would
            // resolve the waiting entry on the next pass, before the file has been indexed again.
            MarkResourceUnavailable(entry.Path);
            // A user's own values name files with that user's rights, never the service's.
            const bool userEntry =
                entry.Name.rfind("[TTF_HKU]", 0) == 0 || entry.Name.rfind("[TYPE1_HKU]", 0) == 0;
            std::string first, second;
            SplitType1Paths(entry.Path, first, second);
            // In a pair both files must be readable by the user. A refused entry still goes to
            // 'W', so it resolves if the catalogue comes to hold the file by another way.
            if (userEntry &&
                (!UserMayReadFile(sid, first) || (!second.empty() && !UserMayReadFile(sid, second))))
                LogWarning("The user %s may not read %s; it is not indexed", {sid, entry.Path});
            else
                files.push_back(entry.Path);
            // In order: collection, resource, valid, unclocation, id. The update trigger notes the
            // old collection as well as the new value, so ParseChanges sees that the old one has
            // lost this entry.
            fUpdUnresolved->BindInteger(-1);
            fUpdUnresolved->BindInteger(-1);
            fUpdUnresolved->BindText(std::string_view("W"));
            fUpdUnresolved->BindText(std::string_view("N"));
            fUpdUnresolved->BindInteger(entry.Id);
            Run(fUpdUnresolved, "ParseResources: Query failed: %s");
            if (std::chrono::steady_clock::now() >= end) break;
        }
        transaction.Commit();
    }
    fSharedRes1->Clear();
}

// The caller must hold a write turn, as catalogue tables are written. Of a pair only the first
// file is marked. A folder the catalogue does not know has no rows to mark, so the method returns
// at once.
void TInstalledFontsMonitor::MarkResourceUnavailable(const std::string& aPath) {
    std::string first, second;
    SplitType1Paths(aPath, first, second);
    TPathInfo info;
    info.FromPath(first);
    int64_t folder = 0;
    if (!fDBResPathSQL->FindFullPath(info.Path, folder)) return;
    const std::string upper = info.FullNameUpperCase();
    for (auto [query, message] : {std::pair{fUpdResource, "fUpdResource Query failed: %s"},
                                  std::pair{fUpdResourceErr, "fUpdResourceErr Query failed: %s"}}) {
        query->BindInt64(folder);
        // Folder id, CRC of the upper-case name and the name itself form the same key that
        // ResolveResource looks up; the two must be built alike or rows would be missed.
        query->BindInteger(foundation::TCRC32Hash::SignedHashString(upper));
        query->BindText(std::string_view(upper));
        Run(query, message);
    }
}

// True when each file of the entry has a catalogue row matching the file on disk. An error row
// counts too: a file that failed before and has not changed since is not sent to the indexer
// again.
bool TInstalledFontsMonitor::CataloguedAsOnDisk(const std::string& aPath) {
    std::string first, second;
    SplitType1Paths(aPath, first, second);
    for (const std::string& file : {first, second}) {
        if (file.empty()) continue;
        // The network locator decides itself what it reaches.
        if (IsNetworkPath(file)) return false;
        int32_t resource = -1, collection = -1;
        bool error = false, noAccess = false, unchanged = false;
        if (!ResolveResource(file, resource, collection, error, noAccess, &unchanged) || noAccess ||
            !unchanged)
            return false;
    }
    // The loop skips empty names, so an entry without a first file would otherwise pass without
    // any test.
    return !first.empty();
}

// Gives false when the folder or the file is not catalogued and then leaves the output arguments
// untouched, so callers preset them. It uses fSharedRes2 and may therefore run inside a loop over
// fSharedRes1.
bool TInstalledFontsMonitor::ResolveResource(const std::string& aFile, int32_t& aResourceId,
                                             int32_t& aCollectionId, bool& aError, bool& aNoAccess,
                                             bool* aUnchanged) {
    TPathInfo info;
    info.FromPath(aFile);
    int64_t folder = 0;
    if (!fDBResPathSQL->FindFullPath(info.Path, folder)) return false;
    const std::string upper = info.FullNameUpperCase();
    fSelResource->BindInt64(folder);
    fSelResource->BindInteger(foundation::TCRC32Hash::SignedHashString(upper));
    fSelResource->BindText(std::string_view(upper));
    Run(fSelResource, "ResolveResource: Query failed: %s", fSharedRes2.get());
    TDBRow* row;
    bool found = fSharedRes2->FetchRow(row);
    if (found) {
        const std::string source = row->GetFieldByIndex(0)->GetAsWideString();
        // For a "nac" row this is an id of resources_noaccess, the one that fUpdUNCAvailable later
        // matches against its rows.
        aResourceId = row->GetFieldByIndex(1)->GetAsInteger();
        aCollectionId = row->GetFieldByIndex(2)->GetAsInteger();
        aError = source == "err";
        aNoAccess = source == "nac";
        if (aUnchanged) {
            // As the indexer compares a file with its catalogued row.
            TFileInfo info;
            // Stored times are read as signed and tested for being negative before the cast,
            // because -1 cast to unsigned would become a huge time instead of an invalid one.
            const int64_t modified = row->GetFieldByIndex(4)->GetAsInt64();
            const int64_t created = row->GetFieldByIndex(5)->GetAsInt64();
            *aUnchanged = !aNoAccess && GetFileInfo(aFile, info) &&
                          int64_t(row->GetFieldByIndex(3)->GetAsCardinal()) == info.Size && modified >= 0 &&
                          uint64_t(modified) == info.Modified && created >= 0 &&
                          uint64_t(created) == info.Created;
        }
    }
    fSharedRes2->Clear();
    return found;
}

void TInstalledFontsMonitor::ResolveEntry(int32_t aId, const std::string& aPath, bool aWaitWhenUnresolved) {
    std::string first, second;
    const bool pair = SplitType1Paths(aPath, first, second);
    int32_t resourceId = -1, collectionId = -1;
    bool error = false, noAccess = false;
    bool resolved = ResolveResource(first, resourceId, collectionId, error, noAccess);
    // The second file is looked up only after a clean first one. It can turn the result into an
    // error, no access or unresolved, but the ids kept are those of the first file.
    if (resolved && pair && !error && !noAccess) {
        int32_t secondResource = -1, secondCollection = -1;
        resolved = ResolveResource(second, secondResource, secondCollection, error, noAccess);
    }
    if (!resolved) {
        // Leaves the row as it was, which for an entry at 'W' means that it goes on waiting.
        if (!aWaitWhenUnresolved) return;
        collectionId = resourceId = -1;
    }
    fUpdUnresolved->BindInteger(collectionId);
    fUpdUnresolved->BindInteger(resourceId);
    // The order of the tests matters. If the first file gives collection 12 and resource 40 and
    // the second is found in resources_error, the entry is stored with 12, 40 and 'E'.
    fUpdUnresolved->BindText(std::string_view(!resolved ? "W" : error ? "E" : noAccess ? "A" : "Y"));
    fUpdUnresolved->BindText(std::string_view(resolved && IsNetworkPath(first) ? "Y" : "N"));
    fUpdUnresolved->BindInteger(aId);
    Run(fUpdUnresolved, "ParseResources: Query failed: %s");
}

// ---- Catalogue step ----

void TInstalledFontsMonitor::ClearChangedCollections() {
    // The notes are consumed by both the copy for the registry fixer and the font comparison, so
    // they may be emptied only after the two have run.
    if (!fDBConn->Query(std::string_view("DELETE FROM __temp__changed_collections")) ||
        !fDBConn->Query(std::string_view("DELETE FROM __temp__changed_names")))
        RaiseFmt("ParseChanges: Query failed: %s", {fDBConn->GetLastError()});
}

void TInstalledFontsMonitor::ForgetChanges(bool aOrphansChecked) {
    ClearChangedCollections();
    // A comparison made without the orphan part says nothing about orphans, so the flag then stays
    // as it is.
    if (aOrphansChecked) fOrphansDue = false;
}

// Deleting by changed name and inserting what is still there covers the three cases at once: a new
// entry is added, a moved one replaced, and a removed one disappears because the insert finds no
// row for it.
void TInstalledFontsMonitor::CopyTempToStaticTable() {
    try {
        TDBTransaction transaction(*fDBConn);
        // The first copy replaces what an earlier run left; after it only changed entries are.
        const bool whole = !fCopiedOnce;
        if (!fDBConn->Query(std::string_view(whole ? "DELETE FROM registry_fixer_data"
                                                   : "DELETE FROM registry_fixer_data WHERE name IN"
                                                     " (SELECT name FROM __temp__changed_names)")) ||
            !fDBConn->Query(std::string_view(
                std::string(
                    "INSERT INTO registry_fixer_data SELECT collection_id, resource_id, valid, name, path,"
                    " signature, unclocation FROM __temp__active_installed") +
                (whole ? "" : " WHERE name IN (SELECT name FROM __temp__changed_names)"))))
            RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
        transaction.Commit();
        // Set after the commit, so a first copy that failed is tried again as a whole.
        fCopiedOnce = true;
    } catch (const EFontInstallerInstalledMonitorException& e) {
        // The registry fixer keeps the previous copy; the installed state goes on.
    }
}

// Turns the noted collections into changes of the installed state. The copy comes first because it
// reads the changed names that are cleared further down; its transaction is closed before the one
// for the fonts begins.
void TInstalledFontsMonitor::ParseChanges() {
    TMREWSWriteTurn turn(*fDBSync, 3, 10);
    TDBWorkCounter work(*fDBConn);
    CopyTempToStaticTable();
    // Remembers which variant was run, so that the flag is reset only for a comparison that did
    // look for orphans.
    const bool orphans = fOrphansDue;
    Run(orphans ? fSelChangesOrphans : fSelChanges, "ParseChanges: Query failed: %s", fSharedRes1.get());
    if (fSharedRes1->RowCount() == 0 || Terminated()) {
        fSharedRes1->Clear();
        // With nothing to change, the notes are done with. After a stop they are kept, since the
        // rows found have not been applied.
        if (!Terminated()) ForgetChanges(orphans);
        return;
    }
    TChangeNotificationList list;
    bool added = false;
    TDBTransaction transaction(*fDBConn);
    TDBRow* row;
    while (fSharedRes1->FetchRow(row)) {
        if (Terminated()) {
            // A stop (a session's end) does not wait for the rest of a long pass: what is
            // recorded stays, and the next start compares the rest again.
            fSharedRes1->Clear();
            transaction.Commit();
            return;
        }
        const int action = row->GetFieldByIndex(0)->GetAsInteger();
        const int32_t fontId = row->GetFieldByIndex(1)->GetAsInteger();
        // A font whose file changed stays installed.
        list.Add(fontId).SetInstalled(action != -1);
        // The font remains installed, so only the resource is replaced and fonts.installed is left
        // alone. This statement takes the resource before the font id, the reverse of fInsActive.
        if (action == 0) {
            LogStringFmt("Font with id %d was changed!", {fontId});
            fUpdActive->BindInteger(row->GetFieldByIndex(2)->GetAsInteger());
            fUpdActive->BindInteger(fontId);
            Run(fUpdActive, "ParseChanges: Query failed: %s");
            added = true;
        } else if (action == 1) {
            LogStringFmt("Font with id %d was installed", {fontId});
            fInsActive->BindInteger(fontId);
            fInsActive->BindInteger(row->GetFieldByIndex(2)->GetAsInteger());
            Run(fInsActive, "ParseChanges: Query failed: %s");
            if (!fDBConn->Query("UPDATE fonts SET installed = 'Y' WHERE id = %d", {fontId}))
                RaiseFmt("ParseChanges: Query failed: %s", {fDBConn->GetLastError()});
            added = true;
        } else {
            // Reached for -1, which covers fonts whose collection no entry names and, in the
            // orphan variant, records whose font has left the catalogue; for the latter the update
            // of fonts matches no row.
            LogStringFmt("Font with id %d was uninstalled", {fontId});
            fDelActive->BindInteger(fontId);
            Run(fDelActive, "ParseChanges: Query failed: %s");
            if (!fDBConn->Query("UPDATE fonts SET installed = 'N' WHERE id = %d", {fontId}))
                RaiseFmt("ParseChanges: Query failed: %s", {fDBConn->GetLastError()});
        }
    }
    fSharedRes1->Clear();
    LogStringFmt("TInstalledFontsMonitor.ParseChanges %d", {int(list.Count())});
    // Inside the transaction, so that a rollback brings the notes back along with the old state
    // and the next pass compares the same collections again.
    ClearChangedCollections();
    // Announced once committed, so that a client reading again finds the change.
    transaction.Commit();
    // Reset after the commit, so a failed pass leaves the orphan check due.
    if (orphans) fOrphansDue = false;
    fParseWork.store(work.Steps());
    if (fChangeNotifier) {
        // Sent only when a font was installed or changed its file. A pass that merely uninstalled
        // fonts sends the list alone, with those fonts marked as not installed.
        if (added) fChangeNotifier->BroadcastActiveChange();
        fChangeNotifier->BroadcastUserDataChange(list);
    }
}

} // namespace service
