/*
 * Drives the main controller with a fake service and a fake user interface, and checks the view it
 * builds, the messages it shows and what it changes in the registry and on disk. A test sets the
 * fake's status, refreshes, queues the folders the user would pick and calls an action. Messages
 * and progress runs are collected in the fake interface, so a refusal shows as a message with no
 * run recorded. The service itself is never touched.
 */
#include "configutil/maincontroller.h"

#include "configutil/copyxxx.h"
#include "configutil/fileops.h"
#include "configutil/mutex.h"
#include "foundation/restoreswap.h"
#include "foundation/versioninfo.h"
#include "platform/registry.h"
#include "testsupport.h"

#include <deque>
#include <filesystem>

using namespace configutil;
using namespace cutest;

namespace {

// Holds the service's state as a plain value that tests set directly. Install and Uninstall change
// it at once, and StartService always fails with a fixed reason, so the error text can be checked.
class TFakeService : public IServiceControl {
public:
    void Refresh() override {}
    // Reads the state without taking a step from fNext; only Status does that. IsRunning, IsPaused
    // and IsStopped go through Status, so each of them uses up a step too.
    bool IsInstalled() const override { return fStatus != ssNotInstalled; }
    uint32_t Status() const override {
        // A service on its way: each reading may find the next state.
        if (!fNext.empty()) {
            // The last state taken stays in fStatus, so once the queue is empty every later
            // reading repeats it.
            fStatus = fNext.front();
            fNext.pop_front();
        }
        return fStatus;
    }
    void Install() override { fStatus = ssStopped; }
    void Uninstall() override { fStatus = ssNotInstalled; }
    bool StartService(std::string& aError) override {
        aError = "Access is denied.";
        return false;
    }
    bool StopService(std::string&) override { return true; }
    // Mutable because Status is const, yet moves the queue on.
    mutable uint32_t fStatus = ssNotInstalled;
    mutable std::deque<uint32_t> fNext;
};

// Answers for the user from prepared values and keeps each text in order. The prefix tells an
// error from a notice or a question, so one comparison checks both kind and wording.
class TFakeUI : public IUtilityUI {
public:
    void ShowError(const std::string& aText) override { Messages.push_back("error: " + aText); }
    void ShowInfo(const std::string& aText) override { Messages.push_back("info: " + aText); }
    bool Confirm(const std::string& aText) override {
        Messages.push_back("confirm: " + aText);
        return Answer;
    }
    bool PickFolder(std::string& aFolder, const std::string& aTitle) override {
        Titles.push_back(aTitle);
        // An empty queue behaves like a user who cancels the folder dialog. Each pick is used
        // once, so tests fill the queue again before the next action.
        if (Picks.empty()) return false;
        aFolder = Picks.front();
        Picks.pop_front();
        return true;
    }
    bool RunProgress(foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                     bool aCaptionProgress) override {
        // Carries out the work through TRunner, and Record is the same for the whole test, so Runs
        // at 0 means that no action so far started a copy.
        return TRunner(Record)(aThread, aCaption, aCaptionProgress);
    }
    std::vector<std::string> Messages, Titles;
    std::deque<std::string> Picks;
    bool Answer = true;
    TRunRecord Record;
};

class MainControllerTest : public TRootTest {
protected:
    void SetUp() override {
        TRootTest::SetUp();
        auto service = std::make_unique<TFakeService>();
        // The controller takes ownership of the fake, so this plain pointer is valid only as long
        // as fCtrl lives.
        fService = service.get();
        fCtrl = std::make_unique<TMainController>(std::move(service), DefaultUtilityPaths(), fUI);
        // The lambda reads fDriveType at each call, so a test can change the drive type after the
        // controller has been built.
        fCtrl->SetDriveTypeSource([this](const std::string&) { return fDriveType; });
    }
    void SetServicePath(const char* aValue, const std::string& aPath) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Corvane\\", true));
        ASSERT_TRUE(reg.WriteString(aValue, aPath));
    }
    std::string ServicePath(const char* aValue) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        if (!reg.OpenKeyReadOnly("\\Software\\Orvendal\\Corvane\\")) return "";
        return reg.ReadString(aValue).value_or("");
    }
    // A service folder pair with catalogue and vault files, named in the registry.
    void MakeServiceFolders() {
        // The databases contain their own names and the vault file contains "vault", so a test can
        // recognise files that were left alone or put back.
        fData = Folder("svc/data");
        fVault = Folder("svc/vault");
        for (const char* name : {"fonts.db3", "views.db3"})
            Write(fData + name, name);
        Write(fVault + "vault.vlt", "vault");
        SetServicePath("DataPath", fData);
        SetServicePath("VaultPath", fVault);
    }
    // Declared before fCtrl and therefore destroyed after it, as the controller is built on a
    // reference to it.
    TFakeUI fUI;
    TFakeService* fService = nullptr;
    std::unique_ptr<TMainController> fCtrl;
    // With this type both moves and backups are allowed; tests of a refusal set another one.
    int fDriveType = 3;
    std::string fData, fVault;
};

} // namespace

TEST_F(MainControllerTest, ServiceStateDecidesTextsIconsAndButtons) {
    struct TCase {
        uint32_t Status;
        const char* Text;
        bool Red;
        int Icon;
        bool Start, Stop, Install, Uninstall, SettingsAndBackup;
    };
    // Settings and backup are open only while the service is stopped, and their notes are visible
    // exactly when they are closed. A paused service can be both started and stopped, while one
    // that is starting can only be uninstalled.
    const TCase cases[] = {
        {ssNotInstalled, "Not installed!", true, iiError, false, false, true, false, false},
        {ssStopped, "Installed, Stopped", false, iiWarning, true, false, false, true, true},
        {ssRunning, "Installed, Running", false, iiTick, false, true, false, true, false},
        {ssPaused, "Installed, Paused", false, iiWarning, true, true, false, true, false},
        {ssStartPending, "Installed, Start pending", false, iiWarning, false, false, false, true, false},
    };
    for (const TCase& c : cases) {
        fService->fStatus = c.Status;
        fCtrl->Refresh();
        const TMainView& v = fCtrl->View();
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(v.ServiceText, c.Text);
        EXPECT_EQ(v.ServiceTextRed, c.Red);
        EXPECT_EQ(v.ServiceIcon, c.Icon);
        EXPECT_EQ(v.StartEnabled, c.Start);
        EXPECT_EQ(v.StopEnabled, c.Stop);
        EXPECT_EQ(v.InstallEnabled, c.Install);
        EXPECT_EQ(v.UninstallEnabled, c.Uninstall);
        EXPECT_EQ(v.SelectEnabled, c.SettingsAndBackup);
        EXPECT_EQ(v.BackupEnabled, c.SettingsAndBackup);
        EXPECT_EQ(v.SettingsNoteVisible, !c.SettingsAndBackup);
        EXPECT_EQ(v.BackupNoteVisible, !c.SettingsAndBackup);
    }
    // The fake refuses every start, so the message must join the controller's own words with the
    // reason returned in aError.
    fCtrl->StartService();
    EXPECT_EQ(fUI.Messages.back(), "error: Failed to start service: Access is denied.");
}

TEST_F(MainControllerTest, OtherProgramsShowFromTheirMutexes) {
    fCtrl->Refresh();
    EXPECT_EQ(fCtrl->View().LettrixText, "Not running");
    EXPECT_EQ(fCtrl->View().PellmorText, "Not running");
    EXPECT_TRUE(fCtrl->View().StartPellmorEnabled);
    // Opening these mutexes is what makes the programs count as running. The variables live to the
    // end of the test, so the names stay in use across each refresh.
    platform::NamedMutex lettrix, running, connected;
    bool existed = false;
    // As the desktop program and the proxy open them: in the user's session.
    ASSERT_EQ(lettrix.Open(kLettrixRunningMutex, 0600, existed, platform::TMutexScope::User), 0);
    ASSERT_EQ(running.Open(kPellmorRunningMutex, 0600, existed, platform::TMutexScope::User), 0);
    fCtrl->Refresh();
    EXPECT_EQ(fCtrl->View().LettrixText, "Running");
    EXPECT_EQ(fCtrl->View().LettrixIcon, iiTick);
    EXPECT_EQ(fCtrl->View().PellmorText, "Running, Not Connected");
    EXPECT_EQ(fCtrl->View().PellmorIcon, iiWarning);
    EXPECT_FALSE(fCtrl->View().StartPellmorEnabled);
    EXPECT_TRUE(fCtrl->View().StopPellmorEnabled);
    // The proxy has two mutexes: the first alone gives a warning icon and "Not Connected", and
    // only with the second as well does the icon become a tick.
    ASSERT_EQ(connected.Open(kPellmorConnectedMutex, 0600, existed, platform::TMutexScope::User), 0);
    fCtrl->Refresh();
    EXPECT_EQ(fCtrl->View().PellmorText, "Running, Connected");
    EXPECT_EQ(fCtrl->View().PellmorIcon, iiTick);
}

TEST_F(MainControllerTest, SafeModeMissingReadsNormalAndTheToggleWritesIt) {
    fCtrl->Refresh();
    EXPECT_FALSE(fCtrl->View().SafeMode);
    fCtrl->SetSafeMode(true);
    fCtrl->Refresh();
    EXPECT_TRUE(fCtrl->View().SafeMode);
    // Reads the registry directly, so a mistake that the controller made in both writing and
    // reading would still be noticed. The switch is kept per user, unlike the folder paths in the
    // machine's hive.
    platform::TRegistry reg(platform::TRegHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Orvendal\\Lettrix\\"));
    EXPECT_EQ(reg.ReadInteger("SafeMode"), std::optional<int32_t>(1));
}

TEST_F(MainControllerTest, VersionListNamesEveryPartAndChangesOnlyWhenTheyDo) {
    // Refresh returns whether the version list changed: the first call builds it and returns true,
    // the second finds the same text and returns false.
    EXPECT_TRUE(fCtrl->Refresh());
    EXPECT_FALSE(fCtrl->Refresh()) << "an unchanged list is not rewritten";
    const std::string& text = fCtrl->View().VersionText;
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(text.rfind("[ Orvendal Corvane ]\nFile location : ", 0), 0u) << text;
    EXPECT_NE(
        text.find("\n\n[ Orvendal Lettrix ]\nFile location : \nFailed to retrieve version information!"),
        std::string::npos);
    EXPECT_NE(text.find("[ Orvendal Corvane Library ]"), std::string::npos);
    // No location is known for this program yet, as the empty line in the list shows, so starting
    // it must end in a message.
    fCtrl->StartLettrix();
    EXPECT_EQ(fUI.Messages.back(), "error: File not found.");
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Lettrix\\", true));
    ASSERT_TRUE(reg.WriteString("Path", fRoot + "/lettrix"));
    EXPECT_TRUE(fCtrl->Refresh());
    // The stored path has no separator at its end, yet the list must show ".../lettrix/pellmor".
    // The proxy is also looked for in the folder registered for the desktop program.
    EXPECT_NE(fCtrl->View().VersionText.find("File location : " + fRoot + "/lettrix/pellmor"),
              std::string::npos);
}

TEST_F(MainControllerTest, VersionListFindsTheProgramsBesideTheUtilityOrInItsBuildTreeAndReadsTheirVersions) {
    // A build tree: the utility in its own folder, the desktop program beside it, the proxy where
    // the tree builds it. Any program built with this code carries its version in its file.
    const std::string tree = Folder("tree");
    std::filesystem::create_directories(tree + "configutil");
    std::filesystem::create_directories(tree + "proxy");
    // Both names link to one real program, so version information can be read from them. The list
    // must show the path of the link, not the file it leads to.
    std::filesystem::create_symlink(CORVANE_PROGRAM, tree + "configutil/lettrix");
    std::filesystem::create_symlink(CORVANE_PROGRAM, tree + "proxy/pellmor");
    TUtilityPaths paths = DefaultUtilityPaths();
    // No file of this name is created in the tree; its folder is what the search for the other
    // programs starts from.
    paths.Utility = tree + "configutil/quorlane";
    TMainController ctrl(std::make_unique<TFakeService>(), paths, fUI);
    ctrl.Refresh();
    const std::string version = "Version       : " + foundation::CompiledVersionInfo().FileVersion;
    const std::string& text = ctrl.View().VersionText;
    EXPECT_NE(text.find("[ Orvendal Lettrix ]\nFile location : " + tree + "configutil/lettrix\n" + version),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ Orvendal Proxy ]\nFile location : " + tree + "proxy/pellmor\n" + version),
              std::string::npos)
        << text;
    // A file without the block still says so.
    Write(tree + "configutil/pellmor", "not a program");
    // The new file beside the utility takes precedence over proxy/pellmor, even though no version
    // can be read from it: the list names its path and reports the failure.
    ctrl.Refresh();
    EXPECT_NE(ctrl.View().VersionText.find("[ Orvendal Proxy ]\nFile location : " + tree +
                                           "configutil/pellmor\nFailed to retrieve version information!"),
              std::string::npos)
        << ctrl.View().VersionText;
}

// The service's SQLite is the system's library here: the utility finds it where the service's loader
// does and reads the version the library reports, as sqlite3 itself prints it.
TEST_F(MainControllerTest, VersionListReadsTheSQLiteLibraryTheServiceLoads) {
    TUtilityPaths paths = DefaultUtilityPaths();
    paths.SQLite = SQLiteLibraryOf(CORVANE_PROGRAM);
    ASSERT_FALSE(paths.SQLite.empty());
    EXPECT_EQ(paths.SQLite[0], '/') << paths.SQLite;
    TMainController ctrl(std::make_unique<TFakeService>(), paths, fUI);
    ctrl.Refresh();
    // If the sqlite3 command is not installed, the pipe yields no line and only the leading "3" is
    // compared. Otherwise the tool prints the version first, followed by a space and further
    // details, so the text is cut at the first space.
    std::string expected = "3";
    if (FILE* pipe = popen("sqlite3 --version 2>/dev/null", "r")) {
        char line[256] = {};
        if (fgets(line, sizeof line, pipe))
            expected = std::string(line).substr(0, std::string(line).find(' '));
        pclose(pipe);
    }
    EXPECT_NE(ctrl.View().VersionText.find("[ Orvendal Corvane Support Library ]\nFile location : " +
                                           paths.SQLite + "\nVersion       : " + expected),
              std::string::npos)
        << ctrl.View().VersionText;
    // Asking a file that is not the library must give an empty version and not end the utility.
    EXPECT_EQ(SQLiteLibraryVersion(CORVANE_PROGRAM), "") << "a program is no SQLite library";
}

TEST_F(MainControllerTest, MoveRefusesDrivesThatCannotHoldTheFiles) {
    fService->fStatus = ssStopped;
    MakeServiceFolders();
    fCtrl->Refresh();
    EXPECT_TRUE(fCtrl->View().MoveEnabled[0]);
    EXPECT_TRUE(fCtrl->View().MoveEnabled[1]);
    const std::string target = Folder("moved");
    // All four types are refused for a move. Type 4 is nevertheless accepted for a backup in a
    // later test, so the two actions have rules of their own.
    for (int type : {0, 4, 5, 6}) {
        fDriveType = type;
        fUI.Picks = {target};
        fCtrl->MovePath(TFolderKind::fkVault);
        EXPECT_EQ(fUI.Messages.back(),
                  "error: The selected folder is a network path or a read-only drive and "
                  "cannot be used to store the vault.")
            << type;
    }
    // After four refusals the registry must still name the old folder.
    EXPECT_EQ(ServicePath("VaultPath"), fVault);
    // The drive type is still 6 from the loop, which would be refused as well. The message about
    // an invalid folder shows that the folder is checked before its drive.
    fUI.Picks = {fRoot + "/does-not-exist"};
    fCtrl->MovePath(TFolderKind::fkVault);
    EXPECT_EQ(fUI.Messages.back(), "error: The selected folder is not valid. Please try again.");
    EXPECT_EQ(fUI.Titles.back(), "Move Vault");

    fDriveType = 2; // removable drives are accepted
    fUI.Picks = {target};
    fCtrl->MovePath(TFolderKind::fkVault);
    EXPECT_EQ(ServicePath("VaultPath"), target);
    // The file must be in the new folder and gone from the old one, which tells a move from a
    // copy.
    EXPECT_TRUE(Exists(target + "vault.vlt"));
    EXPECT_FALSE(Exists(fVault + "vault.vlt"));
}

TEST_F(MainControllerTest, MoveOfAnEmptyFolderWritesThePathAtOnceAndAFailedMoveWritesNothing) {
    fService->fStatus = ssStopped;
    MakeServiceFolders();
    fCtrl->Refresh();
    const std::string cache = fRoot + "/newcache";
    std::filesystem::create_directories(cache);
    fUI.Picks = {cache};
    // No cache folder has been registered, so there is nothing to move: the path is written
    // straight away and Runs stays at 0.
    fCtrl->MovePath(TFolderKind::fkCache);
    EXPECT_EQ(ServicePath("CachePath"), cache);
    EXPECT_EQ(fUI.Record.Runs, 0);

    // The target is a file's folder the move cannot write into: a folder named like the file.
    const std::string target = Folder("blocked");
    // A folder that is not empty cannot be replaced by a file of the same name, so moving
    // fonts.db3 here is bound to fail.
    std::filesystem::create_directories(target + "fonts.db3/inside");
    fUI.Picks = {target};
    fCtrl->MovePath(TFolderKind::fkDatabases);
    EXPECT_EQ(fUI.Record.State, foundation::TProgressThreadState::tfError);
    // The path is written only after a successful move. If it changed here, the service would look
    // for its databases in a folder that does not have them.
    EXPECT_EQ(ServicePath("DataPath"), fData);
    EXPECT_EQ(Read(fData + "fonts.db3"), "fonts.db3");
    EXPECT_EQ(Read(fData + "views.db3"), "views.db3");
}

TEST_F(MainControllerTest, MoveAndSelectWaitForAStoppedService) {
    fService->fStatus = ssRunning;
    MakeServiceFolders();
    fCtrl->Refresh();
    EXPECT_FALSE(fCtrl->View().MoveEnabled[0]);
    fUI.Picks = {Folder("elsewhere")};
    fCtrl->MovePath(TFolderKind::fkDatabases);
    EXPECT_EQ(fUI.Messages.back(), "error: These options can only be changed if the Corvane is not running");
    EXPECT_TRUE(Exists(fData + "fonts.db3"));

    // Replaces the whole queue, so it does not matter whether the refused move had already taken
    // its pick.
    fUI.Picks = {Folder("picked")};
    fCtrl->SelectPath(TFolderKind::fkDatabases);
    EXPECT_EQ(fUI.Titles.back(), "Select Databases Directory");
    EXPECT_EQ(ServicePath("DataPath"), fRoot + "/picked/");
}

TEST_F(MainControllerTest, OneRefreshShowsOneStateOfAServiceThatIsStopping) {
    MakeServiceFolders();
    // Stop pending at the first reading, stopped at every later one.
    fService->fNext = {ssStopPending, ssStopped};
    fCtrl->Refresh();
    const TMainView& v = fCtrl->View();
    // Either state is accepted, as the test does not fix which reading counts; the buttons only
    // have to agree with the text.
    const bool stopped = v.ServiceText == "Installed, Stopped";
    EXPECT_EQ(v.MoveEnabled[0], stopped) << v.ServiceText;
    EXPECT_EQ(v.MoveEnabled[1], stopped) << v.ServiceText;
    EXPECT_EQ(v.SelectEnabled, stopped) << v.ServiceText;
    EXPECT_EQ(v.StartEnabled, stopped) << v.ServiceText;
}

TEST_F(MainControllerTest, BackupAndRestoreChecksComeBeforeAnyCopy) {
    fService->fStatus = ssStopped;
    MakeServiceFolders();
    fCtrl->Refresh();
    struct TCase {
        bool Restore;
        std::string Pick;
        int DriveType;
        const char* Message;
    };
    const std::string parent = Folder("backups");
    const std::string invalid = Folder("backups/not-a-backup");
    // Made before backups had a manifest: its files are there, but nothing vouches for them.
    const std::string unchecked = Folder("old/kdxbackup20200101");
    for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"}) {
        std::filesystem::create_directories(std::filesystem::path(unchecked + name).parent_path());
        Write(unchecked + name, name);
    }
    // The folder fRoot/svc is the parent of both service folders, so it is refused for a backup
    // and for a restore alike. The last two restore cases differ in their message: one folder is
    // empty, while the other has the three required files but no manifest.
    const TCase cases[] = {
        {false, fRoot + "/svc", 3,
         "error: The selected folder is the current active vault or database and cannot be used to store a "
         "backup."},
        {false, parent, 5,
         "error: The selected folder is on a read-only drive and cannot be used to store the backup."},
        {false, parent, 0,
         "error: The selected folder is on a read-only drive and cannot be used to store the backup."},
        {true, invalid, 3, "error: The selected folder does not contain a valid backup."},
        {true, fRoot + "/svc", 3, "error: The selected folder contains the active vault and/or database."},
        {true, unchecked, 3,
         "error: The selected folder holds no backup manifest: the backup was cut short, or was made by a "
         "version that did not check its backups, so its files cannot be checked and it is not restored."},
    };
    for (const TCase& c : cases) {
        fDriveType = c.DriveType;
        fUI.Picks = {c.Pick};
        if (c.Restore)
            fCtrl->RestoreBackup();
        else
            fCtrl->CreateBackup();
        EXPECT_EQ(fUI.Messages.back(), c.Message) << c.Pick;
        // The picked folder is remembered before it is judged, and with a separator at its end:
        // "/svc" is stored as "/svc/".
        EXPECT_EQ(GetBackupPath(), WithSeparator(c.Pick)) << "kept even when refused";
    }
    EXPECT_EQ(fUI.Record.Runs, 0);
    // The parent folder holds this subfolder from the start, so the check for emptiness is made
    // one level down.
    EXPECT_TRUE(std::filesystem::is_empty(parent + "not-a-backup"));

    // A network drive is good enough for a backup; the restore asks first, and No changes nothing.
    fDriveType = 4;
    fUI.Picks = {parent};
    fCtrl->CreateBackup();
    EXPECT_EQ(fUI.Messages.back(), "info: Backup successfully created.");
    EXPECT_EQ(fUI.Titles.back(), "Create Backup");
    const std::string backup = parent + "kdxbackup" + TodayText() + "/";
    ASSERT_TRUE(IsValidBackup(backup));
    // Changed after the backup, so the content shows whether a restore took place: "changed" after
    // No, "fonts.db3" after Yes.
    Write(fData + "fonts.db3", "changed");
    fUI.Answer = false;
    fUI.Picks = {backup};
    fCtrl->RestoreBackup();
    // The question is still the last message, so nothing was reported after the user said No.
    EXPECT_EQ(fUI.Messages.back().rfind("confirm: Restoring a backup will remove all changes", 0), 0u);
    EXPECT_EQ(Read(fData + "fonts.db3"), "changed");
    fUI.Answer = true;
    fUI.Picks = {backup};
    fCtrl->RestoreBackup();
    // The pick was queued again because the declined attempt had used it up.
    EXPECT_EQ(fUI.Messages.back(), "info: Backup successfully restored.");
    EXPECT_EQ(Read(fData + "fonts.db3"), "fonts.db3");
}

TEST_F(MainControllerTest, BackupOfNothingSaysSo) {
    fService->fStatus = ssStopped;
    SetServicePath("DataPath", Folder("emptydata"));
    SetServicePath("VaultPath", Folder("emptyvault"));
    fCtrl->Refresh();
    fUI.Picks = {Folder("backups")};
    fCtrl->CreateBackup();
    EXPECT_EQ(fUI.Messages.back(), "error: No database or vault files were found to back up.");
    // The parent folder is created by the test itself; it has to stay empty, without a dated
    // folder for a backup that was never made.
    EXPECT_TRUE(std::filesystem::is_empty(fRoot + "/backups"));
}

// The utility's start finishes a restore whose swap a kill cut short, in the folders the service's
// registry values name.
TEST_F(MainControllerTest, TheStartFinishesAnInterruptedRestoreInTheServicesFolders) {
    MakeServiceFolders();
    const std::string staging = fVault + foundation::kRestoreStagingFolder;
    std::filesystem::create_directories(staging);
    // Differs from the "vault" already in place, so the final content shows whether the staged
    // file went in.
    Write(staging + "vault.vlt", "restored vault");
    // The data part had gone in already; the journal names both.
    std::ofstream(fData + foundation::kRestoreJournalName)
        << "quorlane restore swap 1\npart\nfolder " << fData
        << "\nmask *.db3\nname fonts.db3\nname views.db3\n"
        << "part\nfolder " << fVault << "\nmask *.vlt\nname vault.vlt\nend\n";
    std::string error;
    // Called without the controller and without any folder argument: the two paths come from the
    // registry values written by MakeServiceFolders.
    ASSERT_TRUE(FinishInterruptedRestore(error)) << error;
    EXPECT_EQ(Read(fVault + "vault.vlt"), "restored vault");
    EXPECT_EQ(Read(fData + "fonts.db3"), "fonts.db3");
    // The journal and the staging folder must both be gone, or the next start would find an
    // unfinished restore again.
    EXPECT_FALSE(Exists(fData + foundation::kRestoreJournalName));
    EXPECT_FALSE(Exists(staging));
}
