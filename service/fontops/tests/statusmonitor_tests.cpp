// The font status monitors inside a running service: registry values and session lists in,
// catalogue rows and change broadcasts out.
#include "service/fontops/fontstatusmonitor.h"
#include "service/db/dbrespathsql.h"
#include "service/fontops/registrycache.h"
#include "service/host/settings.h"
#include "service/library/changenotification.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include "foundation/crc32.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

class StatusMonitorServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentUserSID("");
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TFontStatusMonitor>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
        fClient.Send("CNOT", "REGN");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // REGN has no reply
    }
    void TearDown() override { SetCurrentUserSID(""); }

    TFontStatusMonitor& Monitor() { return fHost.Module<TFontStatusMonitor>(); }

    // A stand-in for the font locator: records what it is handed; IndexHandedFiles then plays
    // the indexer, which finds the catalogued files again, and the end of its cycle.
    void UseFakeLocator() {
        Monitor().Installed().SetFileIndexer([this](const std::vector<std::string>& aFiles) {
            std::lock_guard<std::mutex> guard(fHandedLock);
            fHanded.push_back(aFiles);
        });
    }
    size_t HandedCount() {
        std::lock_guard<std::mutex> guard(fHandedLock);
        return fHanded.size();
    }
    bool IndexHandedFiles() {
        for (int i = 0; i < 200 && HandedCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (HandedCount() == 0) return false;
        fHost.Exec("UPDATE resources SET available = 'Y'");
        Monitor().Installed().RegistryChanged();
        return true;
    }

    // A catalogued font of its own collection whose file is aPath; returns the font id.
    int AddFont(int aCollection, const std::string& aFolder, const std::string& aFile, const std::string& aName) {
        std::string upper = foundation::AnsiUpperCase(aFile);
        std::string dot = aFile.substr(aFile.rfind('.'));
        TDBResPathSQL tree(fHost.DB());
        int64_t parent = 0;
        bool created = false;
        std::string pathId = std::to_string(tree.MakeFullPath(aFolder, parent, created));
        fHost.Exec("INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
                   "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(" +
                   std::to_string(aCollection) + ", 's', 0, " +
                   std::to_string(foundation::TCRC32Hash::HashString(upper)) + ", '" +
                   aFile.substr(0, aFile.size() - dot.size()) + "', '" + dot + "', '" + upper + "', " + pathId +
                   ", 1, 0, 0)");
        std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts(collection_id, resource_id) VALUES(" + std::to_string(aCollection) + ", " +
                   resource + ")");
        int id = std::stoi(fHost.Scalar("SELECT last_insert_rowid()"));
        fHost.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1, signature3) VALUES(" +
                   std::to_string(id) + ", 1, '" + aName + "', 'sig', " +
                   std::to_string(foundation::TCRC32Hash::HashString(aName)) + ")");
        return id;
    }
    static void PutFontValue(const std::string& aName, const std::string& aData) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(reg.WriteString(aName, aData));
    }
    static void DeleteFontValue(const std::string& aName) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, false));
        ASSERT_TRUE(reg.DeleteValue(aName));
    }
    bool WaitForScalar(const std::string& aSQL, const std::string& aValue) {
        for (int i = 0; i < 200; ++i) {
            if (fHost.Scalar(aSQL) == aValue) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The Installed flag the next UCHG carries for the font, if one names it within the time.
    std::optional<bool> InstalledChange(int aFontId) {
        while (auto change = fClient.WaitFor("CNOT", "UCHG", 5000)) {
            TChangeNotificationList list;
            list.DeSerialize(change->Payload);
            for (size_t i = 0; i < list.Count(); ++i)
                if (list[i].Field() == nfInstalled && list[i].FontId() == aFontId) return list[i].Installed();
        }
        return std::nullopt;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
    std::mutex fHandedLock;
    std::vector<std::vector<std::string>> fHanded;
};

TEST_F(StatusMonitorServiceTest, FontsKeyValueInstallsAndItsDeletionUninstalls) {
    const std::string folder = fHost.Root() + "/outside/";
    int font = AddFont(7, folder, "Alpha.ttf", "Alpha");
    UseFakeLocator();
    PutFontValue("Alpha (TrueType)", folder + "Alpha.ttf");
    ASSERT_TRUE(IndexHandedFiles());

    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM fonts WHERE id = " + std::to_string(font)), "Y");
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(true));
    EXPECT_TRUE(fClient.WaitFor("CNOT", "ACHG", 5000));
    EXPECT_EQ(fHost.Scalar("SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Alpha (TrueType)'"), "Y");

    DeleteFontValue("Alpha (TrueType)");
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed", "0"));
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(false));
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM fonts WHERE id = " + std::to_string(font)), "N");
}

TEST_F(StatusMonitorServiceTest, UnknownFileGoesToTheIndexerOnceAndResolvesAfterACycle) {
    UseFakeLocator();
    const std::string folder = fHost.Root() + "/outside/";
    PutFontValue("Beta (TrueType)", folder + "/Beta.ttf"); // the doubled separator goes
    ASSERT_TRUE(WaitForScalar("SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Beta (TrueType)'", "W"));
    {
        std::lock_guard<std::mutex> guard(fHandedLock);
        ASSERT_EQ(fHanded.size(), 1u);
        EXPECT_EQ(fHanded[0], std::vector<std::string>{folder + "Beta.ttf"});
    }
    // The indexer takes the file in; the end of its cycle wakes the monitor.
    uint32_t passes = Monitor().Installed().PassCount();
    int font = AddFont(8, folder, "Beta.ttf", "Beta");
    Monitor().Installed().RegistryChanged();
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    EXPECT_GT(Monitor().Installed().PassCount(), passes);
    EXPECT_EQ(HandedCount(), 1u); // never handed over again
}

TEST_F(StatusMonitorServiceTest, BadValuesAreSkippedAndMarlettIsAlwaysThere) {
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(reg.WriteExpandString("Expand (TrueType)", "/x/e.ttf"));
        ASSERT_TRUE(reg.WriteString("Empty (TrueType)", "   "));
        ASSERT_TRUE(reg.WriteString("Composite", "/x/c.COMPOSITEFONT"));
        ASSERT_TRUE(reg.WriteString("Bare (TrueType)", "bare.ttf"));
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey + "\\Sub", true));
        ASSERT_TRUE(reg.WriteString("Deep (TrueType)", "//host/share//deep.ttf"));
    }
    Monitor().Installed().RegistryChanged();
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM registry_fixer_data", "3"));
    EXPECT_EQ(fHost.Scalar("SELECT path FROM registry_fixer_data WHERE name = '[TTF_HKLM] Bare (TrueType)'"),
              foundation::TShellFolders::IncludeFontsFolder("bare.ttf"));
    EXPECT_EQ(fHost.Scalar("SELECT path FROM registry_fixer_data WHERE name = '[TTF_HKLM]Sub Deep (TrueType)'"),
              "//host/share/deep.ttf");
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM registry_fixer_data WHERE name = '[TTF_NONE] Marlett (TrueType)'"),
              "1");
}

TEST_F(StatusMonitorServiceTest, AFailedPassIsRetriedAtTheNextWakeUp) {
    const std::string folder = fHost.Root() + "/outside/";
    int font = AddFont(9, folder, "Gamma.ttf", "Gamma");
    // A catalogue that refuses new installed rows makes the catalogue step fail.
    fHost.Exec("CREATE TRIGGER refuse BEFORE INSERT ON active_installed BEGIN SELECT RAISE(ABORT, 'refused'); END");
    UseFakeLocator();
    PutFontValue("Gamma (TrueType)", folder + "Gamma.ttf");
    ASSERT_TRUE(IndexHandedFiles());
    ASSERT_TRUE(WaitForScalar("SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Gamma (TrueType)'", "Y"));
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_installed"), "0");
    fHost.Exec("DROP TRIGGER refuse");
    Monitor().Installed().RegistryChanged();
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
}

} // namespace
