// The utility against the real corvane program on a temporary machine root.
#include "configutil/copyxxx.h"
#include "configutil/fileops.h"
#include "configutil/maincontroller.h"
#include "foundation/testing/waituntil.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <thread>

using namespace configutil;
using namespace cutest;
using namespace std::chrono_literals;

namespace {

const char* const kFontsKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";

class TAnsweringUI : public IUtilityUI {
public:
    void ShowError(const std::string& aText) override { Messages.push_back("error: " + aText); }
    void ShowInfo(const std::string& aText) override { Messages.push_back("info: " + aText); }
    bool Confirm(const std::string&) override { return true; }
    bool PickFolder(std::string& aFolder, const std::string&) override {
        if (Picks.empty()) return false;
        aFolder = Picks.front();
        Picks.pop_front();
        return true;
    }
    bool RunProgress(foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                     bool aCaptionProgress) override {
        return TRunner(Record)(aThread, aCaption, aCaptionProgress);
    }
    std::vector<std::string> Messages;
    std::deque<std::string> Picks;
    TRunRecord Record;
};

class UtilityServiceTest : public TRootTest {
protected:
    void SetUp() override {
        TRootTest::SetUp();
        auto service = std::make_unique<TServiceControl>("VQkdx", CORVANE_PROGRAM);
        fService = service.get();
        fCtrl = std::make_unique<TMainController>(std::move(service), DefaultUtilityPaths(), fUI);
    }
    void TearDown() override {
        fService->WaitForPrograms();
        // A service the manager started is nobody's child here: end it whatever the test did.
        int pid = 0;
        if (platform::QueryServiceState("VQkdx", &pid) != platform::svsStopped && pid > 0) {
            kill(pid, SIGKILL);
            for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(10ms);
        }
        fCtrl.reset();
        TRootTest::TearDown();
    }
    bool WaitForText(const std::string& aText) {
        return foundation::testing::WaitUntil(
            [&] {
                fCtrl->Refresh();
                return fCtrl->View().ServiceText == aText;
            },
            std::chrono::seconds(120));
    }
    void Install() {
        fCtrl->Install();
        fService->WaitForPrograms();
        ASSERT_TRUE(WaitForText("Installed, Stopped")) << fCtrl->View().ServiceText;
    }
    void Start() {
        fCtrl->StartService();
        ASSERT_TRUE(WaitForText("Installed, Running")) << fCtrl->View().ServiceText;
    }
    void Stop() {
        fCtrl->StopService();
        ASSERT_TRUE(WaitForText("Installed, Stopped")) << fCtrl->View().ServiceText;
    }
    // The first field of the first row of a query on a catalogue database, or "" when it cannot run.
    static std::string Scalar(const std::string& aDatabase, const char* aSQL) {
        sqlite3* db = nullptr;
        std::string result;
        if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, aSQL, -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                if (const unsigned char* text = sqlite3_column_text(stmt, 0))
                    result = reinterpret_cast<const char*>(text);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return result;
    }
    std::string FontCount(const std::string& aDataFolder) {
        return Scalar(aDataFolder + "fonts.db3", "SELECT count(*) FROM fonts");
    }
    static void InstallFont(const std::string& aName, const std::string& aFile, bool aInstall = true) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kFontsKey, true));
        if (aInstall)
            ASSERT_TRUE(reg.WriteString(aName, aFile));
        else
            ASSERT_TRUE(reg.DeleteValue(aName));
    }
    // Copies a Debian font out of the system's folders and names it in the machine's Fonts key.
    void AddFont(const char* aFile) {
        const std::string folder = Folder("outside");
        std::filesystem::copy_file(std::string(kDejaVu) + aFile, folder + aFile,
                                   std::filesystem::copy_options::overwrite_existing);
        InstallFont(std::string(aFile) + " (TrueType)", folder + aFile);
    }

    TAnsweringUI fUI;
    TServiceControl* fService = nullptr;
    std::unique_ptr<TMainController> fCtrl;
};

} // namespace

TEST_F(UtilityServiceTest, InstallStartStopAndUninstallShowInTheStatus) {
    fCtrl->Refresh();
    EXPECT_EQ(fCtrl->View().ServiceText, "Not installed!");
    EXPECT_EQ(fCtrl->View().ServiceIcon, iiError);
    EXPECT_TRUE(fCtrl->View().InstallEnabled);
    EXPECT_FALSE(fCtrl->View().SelectEnabled);
    Install();
    EXPECT_TRUE(fCtrl->View().SelectEnabled);
    EXPECT_TRUE(fCtrl->View().BackupEnabled);
    EXPECT_TRUE(fCtrl->View().UninstallEnabled);
    Start();
    EXPECT_EQ(fCtrl->View().ServiceIcon, iiTick);
    EXPECT_TRUE(fCtrl->View().StopEnabled);
    EXPECT_FALSE(fCtrl->View().SelectEnabled);
    EXPECT_TRUE(fCtrl->View().SettingsNoteVisible);
    // Running comes as soon as the service's thread exists; the databases come in its start-up
    // after that, which a stop before the thread has begun skips. Once made, they outlive the stop.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            fCtrl->Refresh();
            return fCtrl->View().PathIcons[0] == iiTick && fCtrl->View().PathIcons[1] == iiTick;
        },
        std::chrono::seconds(120)));
    Stop();
    EXPECT_TRUE(fCtrl->View().MoveEnabled[0]);
    EXPECT_TRUE(fCtrl->View().MoveEnabled[1]);
    fCtrl->Uninstall();
    fService->WaitForPrograms();
    EXPECT_TRUE(WaitForText("Not installed!"));
    EXPECT_TRUE(fUI.Messages.empty()) << fUI.Messages.front();
}

TEST_F(UtilityServiceTest, MovedAndRestoredCataloguesAreTheOnesTheServiceServes) {
    if (!std::filesystem::exists(std::string(kDejaVu) + "DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    Install();
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"})
        AddFont(file);
    Start();
    fCtrl->Refresh();
    const std::string oldData = WithSeparator(fCtrl->View().Paths[0]);
    const std::string oldVault = WithSeparator(fCtrl->View().Paths[1]);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return FontCount(oldData) == "3"; }, std::chrono::seconds(120)))
        << FontCount(oldData);
    Stop();

    // Both folders move while the service is stopped; the registry names the new ones after.
    const std::string newData = Folder("elsewhere/data");
    const std::string newVault = Folder("elsewhere/vault");
    fUI.Picks = {newData, newVault};
    fCtrl->MovePath(TFolderKind::fkDatabases);
    fCtrl->MovePath(TFolderKind::fkVault);
    ASSERT_TRUE(fUI.Messages.empty()) << fUI.Messages.front();
    fCtrl->Refresh();
    EXPECT_EQ(WithSeparator(fCtrl->View().Paths[0]), newData);
    EXPECT_EQ(WithSeparator(fCtrl->View().Paths[1]), newVault);
    EXPECT_FALSE(Exists(oldData + "fonts.db3"));
    EXPECT_FALSE(Exists(oldVault + "vault.vlt"));

    Start();
    std::this_thread::sleep_for(1s); // let its monitors look at the installed fonts again
    EXPECT_EQ(FontCount(newData), "3");
    EXPECT_EQ(Scalar(newData + "fonts.db3", "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(Exists(oldData + "fonts.db3")) << "the service made a new catalogue in the old folder";
    Stop();

    // Backup, change the catalogue, restore: the earlier catalogue comes back.
    const std::string parent = Folder("backups");
    fUI.Picks = {parent};
    fCtrl->CreateBackup();
    ASSERT_EQ(fUI.Messages.back(), "info: Backup successfully created.");
    const std::string backup = parent + "kdxbackup" + TodayText() + "/";
    ASSERT_TRUE(IsValidBackup(backup));

    AddFont("DejaVuSerif.ttf");
    Start();
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return FontCount(newData) == "4"; }, std::chrono::seconds(120)))
        << FontCount(newData);
    Stop();
    InstallFont("DejaVuSerif.ttf (TrueType)", "", false);

    fUI.Picks = {backup};
    fCtrl->RestoreBackup();
    ASSERT_EQ(fUI.Messages.back(), "info: Backup successfully restored.");
    EXPECT_EQ(FontCount(newData), "3");
    Start();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(FontCount(newData), "3");
    EXPECT_EQ(Scalar(newData + "fonts.db3", "PRAGMA integrity_check"), "ok");
    Stop();
}
