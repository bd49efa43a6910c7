/*
 * Drives a plug-in's life from its table row: the row is marked as in progress, its fields are
 * read, a chain of checks runs, and only then a program is started and waited for. Each step takes
 * the module's lock and a database turn just for its own statement and gives them up before the
 * next, so neither is held while a program runs. Writes go through one helper that also announces
 * the change. At start the leftover progress codes are cleared first, then the rows are compared
 * with the disk, which can itself run an uninstaller.
 */
#include "service/library/pluginmanager.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "platform/process.h"
#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/host/certificate.h"
#include "service/host/settings.h"
#include "service/library/appmetadata.h"
#include "service/library/changenotifier.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace service {

namespace {

// The install statement's columns by name.
struct TInstallColumns {
    int Path, Name, Version, Digest;
    explicit TInstallColumns(const TDBResultSet& aSet)
        : Path(ColumnOf(aSet, "downloadpath")), Name(ColumnOf(aSet, "downloadname")),
          Version(ColumnOf(aSet, "version_downloaded")), Digest(ColumnOf(aSet, "installer_crc")) {}
};
// The uninstall statement's columns by name.
struct TUninstallColumns {
    int Uninstaller, AppPath;
    explicit TUninstallColumns(const TDBResultSet& aSet)
        : Uninstaller(ColumnOf(aSet, "uninstallpath")), AppPath(ColumnOf(aSet, "appinstallpath")) {}
};

// Registers the module class on the initialize event; other events pass without effect.
void PluginManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TPluginManager>();
}

// The initializer makes the registration happen during static initialization; the bool itself is
// not read.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PluginManagerUnit, 50);

// Guards gStarter. The starter and the time limit are shared by the whole process, not kept per
// manager.
std::mutex gStarterLock;
TPluginManager::TProgramStarter gStarter;
std::atomic<int> gRunTimeLimit{TPluginManager::kRunTimeLimit};

// The digest of a file's bytes as lower-case hexadecimal digits; empty when it cannot be read.
std::string FileDigest(const std::string& aPath, const EVP_MD* aMd) {
    // An empty result stands for every failure here. InstallPlugin relies on that: it accepts only
    // expected digests of 32 or 64 characters, so an empty one cannot match.
    std::ifstream in(aPath, std::ios::binary);
    if (!in) return std::string();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), aMd, nullptr) != 1) return std::string();
    std::string buffer(1 << 16, '\0');
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count, so gcount is hashed before the loop condition is tested again. A file of 70000 bytes
    // takes two reads, of 65536 and 4464 bytes.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(in.gcount())) != 1)
            return std::string();
    }
    // End of file also ends the loop, so only bad() tells a real read error from a complete read.
    if (in.bad()) return std::string();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &length) != 1) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}

bool FileExists(const std::string& aPath) {
    // The overload with an error code does not throw on a failed lookup; a missing path, a
    // directory or an unreachable file all give false.
    std::error_code ec;
    return std::filesystem::is_regular_file(aPath, ec);
}

std::string FileNameOf(const std::string& aPath) {
    // Without a slash the whole text is the name; a path that ends in a slash gives an empty name,
    // which IsProgramRunning answers with false.
    const size_t slash = aPath.find_last_of('/');
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

// The statement's rows with the connection's last error on failure.
std::unique_ptr<TDBResultSet> ReadRows(TSQLite3Connection& aConn, TDBQuery* aQuery, int32_t aId, bool& aOk) {
    // The caller must hold fDBLock and a read turn, and must read the connection's error before
    // letting go of the lock, as another thread's statement could replace it.
    std::unique_ptr<TDBResultSet> rows = aConn.NewResultSet();
    aQuery->BindInteger(aId);
    aOk = aQuery->Execute(rows.get());
    return rows;
}

} // namespace

TPluginManager::TPluginManager(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fDBSync(aService.MainDBSync()->NewClient("TFontPlugin")),
      fDBConn(TMainDBMgr::NewConnection("FontPlugin")) {
    fListQuery = fDBConn->NewQuery();
    if (!fListQuery->Prepare("SELECT * FROM plugins"))
        RaiseFmt("Create: Failed to prepare List query: %s", {fDBConn->GetLastError()});
    // The query member is a reference to the class's pointer, so the loop below fills fSelInstall
    // and the others directly. The question marks are bound by order of the calls, so a changed
    // statement needs its Bind calls changed in step.
    struct {
        TDBQuery*& query;
        const char* name;
        const char* sql;
    } const statements[] = {
        {fSelInstall, "Install",
         "SELECT downloadpath, downloadname, version_downloaded, installer_crc FROM plugins WHERE id = ?"},
        {fSelUninstall, "Uninstall", "SELECT uninstallpath, appinstallpath FROM plugins WHERE id = ?"},
        {fSelMetaData, "MetaData", "SELECT appmetadata FROM plugins WHERE id = ?"},
        {fUpdStatus, "Status",
         "UPDATE plugins SET statuscode = ?, statusdate = strftime('%s', 'now') WHERE id = ?"},
        {fUpdAppData, "AppData", "UPDATE plugins SET appavailable = ?, appinstallpath = ? WHERE id = ?"},
        {fUpdInstalled, "Installed",
         "UPDATE plugins SET installed = ?, installpath = ?, uninstallpath = ?, version_installed = ? WHERE "
         "id = ?"},
    };
    for (const auto& s : statements) {
        s.query = fDBConn->NewQuery();
        if (!s.query->Prepare(std::string_view(s.sql)))
            RaiseFmt("Create: Failed to prepare %s query: %s", {s.name, fDBConn->GetLastError()});
    }
}

TPluginManager::~TPluginManager() {
    // The connection is closed and freed before the sync client that orders its access to the
    // database.
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

void TPluginManager::SetProgramStarter(TProgramStarter aStarter) {
    std::lock_guard<std::mutex> guard(gStarterLock);
    gStarter = std::move(aStarter);
}

void TPluginManager::SetRunTimeLimit(int aMilliseconds) {
    // Zero or a negative value restores the default. RunSilent reads the limit once per run, after
    // the program has started, so a later change leaves a running wait alone.
    gRunTimeLimit.store(aMilliseconds > 0 ? aMilliseconds : kRunTimeLimit);
}

std::string TPluginManager::VersionText(uint64_t aVersion) {
    // The lowest 16 bits come first and the top 16 are left out: 0x0004000300020001 gives "1_2_3".
    return foundation::Format(
        "%d_%d_%d", {int(aVersion & 0xFFFF), int((aVersion >> 16) & 0xFFFF), int((aVersion >> 32) & 0xFFFF)});
}

bool TPluginManager::IsProgramRunning(const std::string& aFileName) {
    // An unknown host path ends up here as an empty name and counts as not running.
    if (aFileName.empty()) return false;
    for (const platform::TProcessEntry& p : platform::ListProcesses()) {
        // The name from the program's path is preferred; the process name serves only when no path
        // is known. Folders are not compared, so a program of the same name elsewhere counts as
        // well.
        const std::string name = p.ExePath.empty() ? p.Name : FileNameOf(p.ExePath);
        if (foundation::SameText(name, aFileName)) return true;
    }
    return false;
}

// Installers run from the plug-ins folder, so only the service's account may write there.
void TPluginManager::MakePluginsFolder() {
    std::string folder = config::PluginsFolder();
    // Trailing slashes are cut, but a lone "/" stays, so the path does not become empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    // The error code is not looked at, because the stat below decides: a folder that already
    // exists passes, and a file in its place is reported. Failures here are only logged and do not
    // keep the module from starting.
    std::filesystem::create_directories(folder, ec);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        LogWarning("Cannot create the plug-ins folder %s", {folder});
        return;
    }
    if (info.st_uid != ::geteuid()) {
        LogWarning("The plug-ins folder %s belongs to another account", {folder});
        return;
    }
    // Takes write access from group and others, makes sure the owner has all three rights and
    // keeps the other bits: 0775 becomes 0755, and 0500 becomes 0700. The chmod is left out when
    // nothing would change.
    const mode_t mode = (info.st_mode & 07777 & ~mode_t(S_IWGRP | S_IWOTH)) | S_IRWXU;
    if (mode != (info.st_mode & 07777) && ::chmod(folder.c_str(), mode) != 0)
        LogWarning("Cannot restrict the rights of the plug-ins folder %s", {folder});
}

void TPluginManager::Load() {
    TCorvaneModule::Load();
    // Both pointers hold from here until Unload sets them to null; Broadcast and SignedByPublisher
    // test for null before using them.
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
    fSettings = &fService.GetModule<TServiceSettings>();
}

void TPluginManager::Start() {
    TCorvaneModule::Start();
    MakePluginsFolder();
    {
        // Codes 9 and 10 are pscStatusInstalling and pscStatusUninstalling. The block ends before
        // RefreshPlugins, which takes the lock and its own turns, and which may set code 10 again
        // for a plug-in it uninstalls.
        foundation::TLockGuard guard(fDBLock);
        TMREWSWriteTurn turn(*fDBSync, 1, 10);
        // Operations cut short by a stop of the service.
        if (!fDBConn->Query(
                std::string_view("UPDATE plugins SET statuscode = 0 WHERE statuscode IN (9, 10)")))
            RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    }
    RefreshPlugins();
}

void TPluginManager::Unload() {
    fChangeNotifier = nullptr;
    fSettings = nullptr;
    TCorvaneModule::Unload();
}

std::unique_ptr<TDBResultSet> TPluginManager::ListEntries() {
    foundation::TLockGuard guard(fDBLock);
    TMREWSReadTurn turn(*fDBSync, 0, 5);
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    if (!fListQuery->Execute(rows.get()))
        RaiseFmt("HandleList: Failed to select plugin items: %s", {fDBConn->GetLastError()});
    return rows;
}

void TPluginManager::Broadcast() {
    LogString("Broadcasting plugin manager change");
    if (fChangeNotifier) fChangeNotifier->BroadcastPluginmanagerChange();
}

// An exception from the statement skips the broadcast, so a failed change is not announced. An id
// without a row is no failure: the UPDATE changes nothing and the broadcast still goes out.
void TPluginManager::RunUpdate(TDBQuery* aQuery, const std::function<void()>& aBind,
                               const char* aErrorFormat) {
    {
        foundation::TLockGuard guard(fDBLock);
        TMREWSWriteTurn turn(*fDBSync, 10, 1);
        aBind();
        if (!aQuery->Execute(nullptr)) {
            // The text is copied before the reset, so that whatever the reset does to the
            // connection's error cannot alter the message.
            const std::string error = fDBConn->GetLastError();
            aQuery->Reset();
            RaiseFmt(aErrorFormat, {error});
        }
    }
    // Sent after the block has released the lock and the write turn, so the notifier is not called
    // while they are held.
    Broadcast();
}

void TPluginManager::SetPluginStatus(int32_t aId, int32_t aCode) {
    RunUpdate(
        fUpdStatus,
        [&] {
            fUpdStatus->BindInteger(aCode);
            fUpdStatus->BindInteger(aId);
        },
        "Query failed: %s");
}

void TPluginManager::SetPluginAppData(int32_t aId, bool aAvailable, const std::string& aPath) {
    RunUpdate(
        fUpdAppData,
        [&] {
            fUpdAppData->BindText(std::string_view(aAvailable ? "Y" : "N"));
            fUpdAppData->BindText(std::string_view(aPath));
            fUpdAppData->BindInteger(aId);
        },
        "Query error: %s");
}

void TPluginManager::SetPluginInstalled(int32_t aId, bool aInstalled, const std::string& aInstallPath,
                                        const std::string& aUninstallPath, uint64_t aVersion) {
    RunUpdate(
        fUpdInstalled,
        [&] {
            fUpdInstalled->BindText(std::string_view(aInstalled ? "Y" : "N"));
            fUpdInstalled->BindText(std::string_view(aInstallPath));
            fUpdInstalled->BindText(std::string_view(aUninstallPath));
            // SQLite integers are signed with 64 bits, so the packed version is stored by its bit
            // pattern.
            fUpdInstalled->BindInt64(int64_t(aVersion));
            fUpdInstalled->BindInteger(aId);
        },
        "Query error: %s");
}

bool TPluginManager::SignedByPublisher(const std::string& aPath) {
    std::string publisher = kDefaultPublisher;
    if (fSettings)
        publisher = fSettings->Settings().ReadString(kPublisherSection, kPublisherKey, kDefaultPublisher);
    // The signer's name comes only from a signature that verifies and chains to a trusted root.
    const std::string signer = GetSignerName(aPath);
    LogStringFmt("Plugin GetModuleCertificateAuthority %s", {signer});
    // The signer must equal the publisher's name followed by exactly one NUL character, and the
    // comparison is case-sensitive. An empty signer or an empty publisher setting matches nothing.
    return !signer.empty() && !publisher.empty() && signer == publisher + std::string(1, '\0');
}

// The checks run in a fixed order: file present, signer, digest, version, host application
// installed, host not running. The first that fails writes its status code and returns -1, so the
// installer starts only after all have passed. Database errors outside the meta data step leave as
// exceptions.
int32_t TPluginManager::InstallPlugin(int32_t aPluginId) {
    LogStringFmt("Installing plugin with id %d", {aPluginId});
    SetPluginStatus(aPluginId, pscStatusInstalling);

    std::string downloadPath, downloadName, expectedDigest;
    uint64_t versionDownloaded = 0;
    {
        foundation::TLockGuard guard(fDBLock);
        TMREWSReadTurn turn(*fDBSync, 1, 1);
        bool ok = false;
        std::unique_ptr<TDBResultSet> rows = ReadRows(*fDBConn, fSelInstall, aPluginId, ok);
        if (!ok) RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
        TDBRow* row = nullptr;
        // No status is written here: without a row, the update above had nothing to mark either.
        if (!rows->FetchRow(row)) return -1;
        const TInstallColumns& c = ColumnsOf<TInstallColumns>(*rows);
        downloadPath = row->GetFieldByIndex(c.Path)->GetAsWideString();
        downloadName = row->GetFieldByIndex(c.Name)->GetAsWideString();
        versionDownloaded = row->GetFieldByIndex(c.Version)->GetAsUInt64();
        // Lower case matches what FileDigest produces, so a digest stored in capitals compares
        // equal.
        expectedDigest = foundation::LowerCase(row->GetFieldByIndex(c.Digest)->GetAsWideString());
    }
    // Only when both parts are empty does the row count as not downloaded.
    if ((downloadPath + downloadName).empty()) {
        SetPluginStatus(aPluginId, pscStatusPluginNotDownloaded);
        return -1;
    }
    // The parts are joined without adding slashes, so the folder and downloadpath must bring their
    // own.
    const std::string installer = config::PluginsFolder() + downloadPath + downloadName;
    if (!FileExists(installer)) {
        SetPluginStatus(aPluginId, pscStatusFileNotFound);
        return -1;
    }
    if (!SignedByPublisher(installer)) {
        LogWarning("Plugin signature check failed (signer)");
        SetPluginStatus(aPluginId, pscStatusSigCheckFailed);
        return -1;
    }
    // 64 digits name a SHA-256 digest, 32 an MD5 digest; no other form passes.
    const EVP_MD* md = expectedDigest.size() == 64 ? EVP_sha256() : EVP_md5();
    const std::string digest = FileDigest(installer, md);
    if ((expectedDigest.size() != 64 && expectedDigest.size() != 32) || digest != expectedDigest) {
        LogWarning("Plugin signature check failed (MD5)");
        LogWarning("Expected %s but file has %s", {expectedDigest, digest});
        SetPluginStatus(aPluginId, pscStatusSigCheckFailed);
        return -1;
    }
    foundation::TVersionInfo version;
    if (!ReadFileVersionInfo(installer, version)) {
        LogWarning("Plugin signature check failed (No version info)");
        SetPluginStatus(aPluginId, pscStatusSigCheckFailed);
        return -1;
    }
    if (version.FileVersionEx.Version() != versionDownloaded) {
        LogWarning("Plugin signature check failed (Wrong version info)");
        SetPluginStatus(aPluginId, pscStatusSigCheckFailed);
        return -1;
    }

    // The host application is looked up afresh, as it may have come, gone or moved since the last
    // refresh, and the result is written to the row before it is acted on. Any exception in this
    // step ends as pscUnknownError.
    TApplicationMetaData meta;
    try {
        std::string text;
        {
            foundation::TLockGuard guard(fDBLock);
            TMREWSReadTurn turn(*fDBSync, 1, 1);
            bool ok = false;
            std::unique_ptr<TDBResultSet> rows = ReadRows(*fDBConn, fSelMetaData, aPluginId, ok);
            if (!ok) RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
            TDBRow* row = nullptr;
            if (rows->FetchRow(row)) text = row->GetFieldByIndex(0)->GetAsWideString();
        }
        // A text that does not parse found no host, whatever it set before it failed.
        const bool parsed = meta.Parse(text);
        if (!parsed) meta.Clear();
        SetPluginAppData(aPluginId, meta.AppInstalled(), meta.AppInstallPath());
    } catch (const std::exception& e) {
        LogError("InstallPlugin Exception!: %s", {std::string(e.what())});
        SetPluginStatus(aPluginId, pscUnknownError);
        return -1;
    }
    if (!meta.AppInstalled()) {
        SetPluginStatus(aPluginId, pscStatusAppNotAvailable);
        return -1;
    }
    // Tested last, directly before the installer starts, to keep the time in which the host could
    // be launched short.
    if (IsProgramRunning(FileNameOf(meta.AppInstallPath()))) {
        SetPluginStatus(aPluginId, pscStatusAppIsRunning);
        return -1;
    }

    // Each argument is its own element, so a target folder with spaces needs no quotes. The
    // switches are those of Inno Setup for a run without windows, prompts or restart.
    const int32_t result = RunSilent(installer,
                                     {"/SP-", "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES", "/NOICONS",
                                      "/DIR=" + meta.PlgInstallPath()},
                                     false);
    // Covers the installer's own error codes as well as -1 for a failed start and kStillActive for
    // a timeout.
    if (result != 0) {
        SetPluginStatus(aPluginId, pscStatusInstallFailed);
    } else {
        // The installed state is written before the status, so a client that sees pscStatusOk
        // finds the paths already there. The install path is a full path, while the uninstaller's
        // is relative to the plug-ins folder, which UnInstallPlugin puts in front.
        SetPluginInstalled(aPluginId, true, meta.PlgInstallPath() + meta.PlgInstallName(),
                           downloadPath + "unins000.exe", versionDownloaded);
        SetPluginStatus(aPluginId, pscStatusOk);
    }
    return result;
}

// Follows the pattern of InstallPlugin, but compares neither digest nor version. The host's path
// comes from the row as last stored, not from a new look at the meta data.
int32_t TPluginManager::UnInstallPlugin(int32_t aPluginId) {
    LogStringFmt("Uninstalling plugin with id %d", {aPluginId});
    SetPluginStatus(aPluginId, pscStatusUninstalling);

    std::string uninstallPath, appInstallPath;
    {
        foundation::TLockGuard guard(fDBLock);
        TMREWSReadTurn turn(*fDBSync, 1, 1);
        bool ok = false;
        std::unique_ptr<TDBResultSet> rows = ReadRows(*fDBConn, fSelUninstall, aPluginId, ok);
        if (!ok) RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
        TDBRow* row = nullptr;
        if (!rows->FetchRow(row)) return -1;
        const TUninstallColumns& c = ColumnsOf<TUninstallColumns>(*rows);
        uninstallPath = row->GetFieldByIndex(c.Uninstaller)->GetAsWideString();
        appInstallPath = row->GetFieldByIndex(c.AppPath)->GetAsWideString();
    }
    const std::string uninstaller = config::PluginsFolder() + uninstallPath;
    if (uninstallPath.empty() || !FileExists(uninstaller)) {
        SetPluginStatus(aPluginId, pscStatusUninstallerNotFound);
        return -1;
    }
    if (IsProgramRunning(FileNameOf(appInstallPath))) {
        SetPluginStatus(aPluginId, pscStatusAppIsRunning);
        return -1;
    }
    // The uninstaller runs with the service's rights, so it must verify as an installer does.
    if (!SignedByPublisher(uninstaller)) {
        LogWarning("Plugin uninstaller signature check failed");
        SetPluginStatus(aPluginId, pscStatusUninstallFailed);
        return -1;
    }
    const int32_t result =
        RunSilent(uninstaller, {"/SP-", "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}, true);
    if (result != 0) {
        SetPluginStatus(aPluginId, pscStatusUninstallFailed);
    } else {
        // Clears both paths and the version, so a later uninstall stops at
        // pscStatusUninstallerNotFound.
        SetPluginInstalled(aPluginId, false, "", "", 0);
        SetPluginStatus(aPluginId, pscStatusOk);
    }
    return result;
}

int32_t TPluginManager::UpdatePlugin(int32_t aPluginId) {
    LogStringFmt("Updating plugin with id %d", {aPluginId});
    const int32_t result = UnInstallPlugin(aPluginId);
    // The old plug-in must be gone first; on failure the status code set by UnInstallPlugin stays
    // and nothing is installed.
    if (result != 0) return result;
    return InstallPlugin(aPluginId);
}

int32_t TPluginManager::RunSilent(const std::string& aProgram, const std::vector<std::string>& aArgs,
                                  bool aUninstaller) {
    TProgramStarter starter;
    {
        std::lock_guard<std::mutex> guard(gStarterLock);
        // Works on a copy, so the lock is not held during the start and SetProgramStarter can be
        // called meanwhile.
        starter = gStarter;
    }
    int pid = 0;
    const int rc = starter ? starter(aProgram, aArgs, pid) : platform::StartProcess(aProgram, aArgs, pid);
    if (rc != 0) {
        LogWarning("Failed to start \"%s\": %d", {aProgram, rc});
        return -1;
    }
    const auto limit = std::chrono::milliseconds(gRunTimeLimit.load());
    const auto start = std::chrono::steady_clock::now();
    // Polls before it tests the time, so a program that ended during the last sleep still gives
    // its real exit code. With the defaults of 120000 and 100 milliseconds this makes up to about
    // 1200 polls.
    for (;;) {
        int code = 0;
        if (platform::PollProcessExit(pid, code)) return code;
        if (std::chrono::steady_clock::now() - start >= limit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollInterval));
    }
    LogWarning(aUninstaller ? "Plugin uninstaller timed out! Terminting process and hoping for the best"
                            : "Plugin installer timed out! Terminting process and hoping for the best");
    platform::TerminateProcess(pid, true);
    int code = 0;
    // Waits for the end of the terminated process; its exit code is dropped, and callers get
    // kStillActive, which they treat as a failure.
    platform::WaitForProcess(pid, -1, code);
    return kStillActive;
}

void TPluginManager::RefreshPlugins() {
    // The lock and read turn are released once the rows are returned, so the updates in the loop
    // can take their own.
    std::unique_ptr<TDBResultSet> rows = ListEntries();
    // The query selects all columns, so positions are looked up by name and do not depend on the
    // table's column order.
    const int cId = rows->GetColumnIndex("id"), cInstalled = rows->GetColumnIndex("installed"),
              cInstallPath = rows->GetColumnIndex("installpath"), cMeta = rows->GetColumnIndex("appmetadata"),
              cDownloadPath = rows->GetColumnIndex("downloadpath"),
              cVersion = rows->GetColumnIndex("version_downloaded");
    TApplicationMetaData meta;
    TDBRow* row = nullptr;
    while (rows->FetchRow(row)) {
        const int32_t id = row->GetFieldByIndex(cId)->GetAsInteger();
        if (meta.Parse(row->GetFieldByIndex(cMeta)->GetAsWideString())) {
            SetPluginAppData(id, meta.AppInstalled(), meta.AppInstallPath());
        } else {
            // The object is reused for each row; without clearing it, paths from a failed parse
            // could be taken for this plug-in's below.
            meta.Clear();
            SetPluginAppData(id, false, "");
            LogWarning("Failed to evaluate meta data for plugin id \"%d\". Plugin not installed?", {id});
        }
        const std::string installPath = row->GetFieldByIndex(cInstallPath)->GetAsWideString();
        // The stored path is tried first, then the place the meta data gives. A file counts as
        // found only when its version can be read, so version is valid whenever found is not
        // empty.
        foundation::TVersionInfo version;
        std::string found;
        if (!installPath.empty() && ReadFileVersionInfo(installPath, version)) {
            found = installPath;
        } else if (meta.AppInstalled() &&
                   ReadFileVersionInfo(meta.PlgInstallPath() + meta.PlgInstallName(), version)) {
            found = meta.PlgInstallPath() + meta.PlgInstallName();
        }
        if (row->GetFieldByIndex(cInstalled)->GetAsWideString() == "Y") {
            if (!found.empty()) continue;
            try {
                // The result is ignored: the file is gone, so the row is set to not installed with
                // pscStatusOk either way. An exception is logged so that the remaining rows are
                // still handled. The call can block until the run time limit.
                UnInstallPlugin(id);
            } catch (const std::exception& e) {
                LogError("Uninstalling plugin %d failed: %s", {id, std::string(e.what())});
            }
            SetPluginInstalled(id, false, "", "", 0);
            SetPluginStatus(id, pscStatusOk);
        } else if (!found.empty()) {
            // The plug-in is on disk but the row does not say so. Its uninstaller is derived from
            // the download path by swapping in the version found: with "x/2_1_0/" downloaded and
            // 2_0_5 on disk, the result is "x/2_0_5/unins000.exe". Only the first match is
            // replaced, and without a match the path stays as it is.
            foundation::TVersionRec v = version.FileVersionEx;
            v.Build = 0;
            const std::string downloaded = VersionText(row->GetFieldByIndex(cVersion)->GetAsUInt64());
            std::string uninstaller = row->GetFieldByIndex(cDownloadPath)->GetAsWideString();
            const size_t at = uninstaller.find(downloaded);
            if (at != std::string::npos) uninstaller.replace(at, downloaded.size(), VersionText(v.Version()));
            SetPluginInstalled(id, true, found, uninstaller + "unins000.exe", v.Version());
        }
    }
    // Goes out even when the table is empty and no update has announced anything.
    Broadcast();
}

} // namespace service
