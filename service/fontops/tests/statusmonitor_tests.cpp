// The font status monitors inside a running service: registry values and session lists in,
// catalogue rows and change broadcasts out.
#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/filesystem.h"
#include "service/db/registry.h"
#include "service/db/serialization.h"
#include "service/db/tests/testroot.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/loadedmonitor.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/statusmonitornode.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/statistics.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/changenotification.h"

#include "foundation/crc32.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "foundation/threadex.h"
#include "foundation/watchdog.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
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
        if (fWithStatistics) fHost.AddModule<TStatisticsModule>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXFontStatusMonitorNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
        fClient.Send("CNOT", "REGN");
        // REGN has no reply: the node now lists the connection.
        auto& notifier = dynamic_cast<TPipeChangeNotifierNode&>(*fHost.Node(MakeTag("CNOT")));
        for (int i = 0; i < 1000 && notifier.RegisteredSockets().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(notifier.RegisteredSockets().empty());
    }
    void TearDown() override { SetCurrentUserSID(""); }

    TFontStatusMonitor& Monitor() { return fHost.Module<TFontStatusMonitor>(); }

    // A stand-in for the font locator: records what it is handed; IndexHandedFiles then plays
    // the indexer, which finds the catalogued files again, and the end of its cycle.
    void UseFakeLocator() {
        // The start-up pass has run without a locator; only what follows is handed over.
        for (int i = 0; i < 400 && Monitor().Installed().PassCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_GT(Monitor().Installed().PassCount(), 0u);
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

    // A catalogued font of its own collection whose file is aPath, its signatures signed 32-bit
    // numbers as the indexer stores them; returns the font id.
    int AddFont(int aCollection, const std::string& aFolder, const std::string& aFile,
                const std::string& aName) {
        std::string upper = foundation::AnsiUpperCase(aFile);
        std::string dot = aFile.substr(aFile.rfind('.'));
        TDBResPathSQL tree(fHost.DB());
        int64_t parent = 0;
        bool created = false;
        std::string pathId = std::to_string(tree.MakeFullPath(aFolder, parent, created));
        fHost.Exec(
            "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(" +
            std::to_string(aCollection) + ", 's', 0, " +
            std::to_string(int32_t(foundation::TCRC32Hash::HashString(upper))) + ", '" +
            aFile.substr(0, aFile.size() - dot.size()) + "', '" + dot + "', '" + upper + "', " + pathId +
            ", 1, 0, 0)");
        std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts(collection_id, resource_id) VALUES(" + std::to_string(aCollection) +
                   ", " + resource + ")");
        int id = std::stoi(fHost.Scalar("SELECT last_insert_rowid()"));
        fHost.Exec(
            "INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1, signature3) VALUES(" +
            std::to_string(id) + ", 1, '" + aName + "', 'sig', " +
            std::to_string(int32_t(foundation::TCRC32Hash::HashString(aName))) + ")");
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

    bool fWithStatistics = false;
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

    ASSERT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM fonts WHERE id = " + std::to_string(font)), "Y");
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(true));
    EXPECT_TRUE(fClient.WaitFor("CNOT", "ACHG", 5000));
    EXPECT_EQ(
        fHost.Scalar("SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Alpha (TrueType)'"),
        "Y");

    DeleteFontValue("Alpha (TrueType)");
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed", "0"));
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(false));
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM fonts WHERE id = " + std::to_string(font)), "N");
}

TEST_F(StatusMonitorServiceTest, UnknownFileGoesToTheIndexerOnceAndResolvesAfterACycle) {
    UseFakeLocator();
    const std::string folder = fHost.Root() + "/outside/";
    PutFontValue("Beta (TrueType)", folder + "/Beta.ttf"); // the doubled separator goes
    ASSERT_TRUE(WaitForScalar(
        "SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Beta (TrueType)'", "W"));
    {
        std::lock_guard<std::mutex> guard(fHandedLock);
        ASSERT_EQ(fHanded.size(), 1u);
        EXPECT_EQ(fHanded[0], std::vector<std::string>{folder + "Beta.ttf"});
    }
    // The indexer takes the file in; the end of its cycle wakes the monitor.
    uint32_t passes = Monitor().Installed().PassCount();
    int font = AddFont(8, folder, "Beta.ttf", "Beta");
    Monitor().Installed().RegistryChanged();
    ASSERT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    // The pass is counted once it has committed its rows.
    for (int i = 0; i < 400 && Monitor().Installed().PassCount() <= passes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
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
    EXPECT_EQ(
        fHost.Scalar("SELECT path FROM registry_fixer_data WHERE name = '[TTF_HKLM]Sub Deep (TrueType)'"),
        "//host/share/deep.ttf");
    EXPECT_EQ(
        fHost.Scalar("SELECT count(*) FROM registry_fixer_data WHERE name = '[TTF_NONE] Marlett (TrueType)'"),
        "1");
}

TEST_F(StatusMonitorServiceTest, AFailedPassIsRetriedAtTheNextWakeUp) {
    const std::string folder = fHost.Root() + "/outside/";
    int font = AddFont(9, folder, "Gamma.ttf", "Gamma");
    // A catalogue that refuses new installed rows makes the catalogue step fail.
    fHost.Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON active_installed BEGIN SELECT RAISE(ABORT, 'refused'); END");
    UseFakeLocator();
    PutFontValue("Gamma (TrueType)", folder + "Gamma.ttf");
    ASSERT_TRUE(IndexHandedFiles());
    ASSERT_TRUE(WaitForScalar(
        "SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Gamma (TrueType)'", "Y"));
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_installed"), "0");
    fHost.Exec("DROP TRIGGER refuse");
    Monitor().Installed().RegistryChanged();
    EXPECT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
}

// A pass over many installed fonts, still writing the catalogue when the service is asked to stop
// (a session's end): it leaves between fonts, keeps what it recorded, and the stop writes no
// watchdog report. Each recorded font is made slow by a trigger, as on a loaded machine.
TEST_F(StatusMonitorServiceTest, AStopDuringALongPassEndsItWithoutAWatchdogReport) {
    const int kFonts = 300;
    const std::string folder = fHost.Root() + "/many/";
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 1; i <= kFonts; ++i) {
        const std::string name = "Many" + std::to_string(i);
        AddFont(1000 + i, folder, name + ".ttf", name);
        values.emplace_back(name + " (TrueType)", folder + name + ".ttf");
    }
    fHost.Exec("CREATE TRIGGER slow AFTER INSERT ON active_installed BEGIN SELECT count(*) FROM (WITH "
               "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) SELECT x FROM "
               "c); END");
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(reg.WriteStrings(values));
    }
    Monitor().Installed().RegistryChanged();
    // Well into the pass, which takes far longer than the watchdog allows a stop.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(Monitor().Installed().PassCount(), 1u) << "the pass over the fonts is still running";

    std::mutex lock;
    std::vector<std::string> reports;
    foundation::SetErrorReportObserver([&](const std::string& aMessage) {
        std::lock_guard<std::mutex> guard(lock);
        reports.push_back(aMessage);
    });
    std::atomic<int> exits{0};
    foundation::TWatchDog::SetHooks({nullptr, [&](int) { ++exits; }}); // the real wait, no exit
    fHost.Stop();
    foundation::SetErrorReportObserver(nullptr);
    foundation::TWatchDog::SetHooks(
        {[](foundation::TEventObject& aSignal, uint32_t) { return aSignal.WaitFor(foundation::INFINITE); },
         [](int) {}});
    EXPECT_EQ(exits.load(), 0);
    EXPECT_TRUE(std::find(reports.begin(), reports.end(), "WatchDog Timeout") == reports.end());
    const int recorded = std::stoi(fHost.Scalar("SELECT count(*) FROM active_installed"));
    EXPECT_LT(recorded, kFonts) << "the stop ended the pass before its end";
}

TEST_F(StatusMonitorServiceTest, WithoutALocatorACataloguedFileResolvesAtOnceAndLeavesWithItsCollection) {
    const std::string folder = fHost.Root() + "/outside/";
    int font = AddFont(21, folder, "Eta.ttf", "Eta");
    PutFontValue("Eta (TrueType)", folder + "Eta.ttf");
    ASSERT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    // The operator deletes the collection from the catalogue, then tells the monitor.
    fHost.Exec("DELETE FROM fonts WHERE collection_id = 21");
    fHost.Exec("DELETE FROM resources WHERE collection_id = 21");
    Monitor().Installed().DeleteCollection(21);
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM active_installed", "0"));
    // The value is still there: the next pass takes it as a new entry, which finds no file now.
    Monitor().Installed().RegistryChanged();
    EXPECT_TRUE(
        WaitForScalar("SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Eta (TrueType)'", "W"));
}

TEST_F(StatusMonitorServiceTest, EntryMovingToAnotherFileOfItsCollectionReplacesTheFontsFile) {
    const std::string folder = fHost.Root() + "/outside/";
    int font = AddFont(22, folder, "Twin.ttf", "Twin");
    // A second file of the same collection: the font's row comes with the first.
    AddFont(22, folder, "Twin2.ttf", "Twin");
    fHost.Exec("DELETE FROM fonts WHERE id > " + std::to_string(font));
    const std::string second = fHost.Scalar("SELECT id FROM resources WHERE file_full_name = 'TWIN2.TTF'");
    PutFontValue("Twin (TrueType)", folder + "Twin.ttf");
    ASSERT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(font), "1"));
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(true));

    PutFontValue("Twin (TrueType)", folder + "Twin2.ttf");
    ASSERT_TRUE(WaitForScalar("SELECT group_concat(resource_id) FROM active_installed", second));
    EXPECT_EQ(fHost.Scalar("SELECT installed || resource_id FROM fonts WHERE id = " + std::to_string(font)),
              "Y" + second);
    // Still installed, from its new file.
    EXPECT_EQ(InstalledChange(font), std::optional<bool>(true));
    EXPECT_TRUE(fClient.WaitFor("CNOT", "ACHG", 5000));
}

// Installing one more font costs the comparison with the catalogue the same work whether few or
// many fonts are installed already: only the changed entry's collection is looked at.
TEST_F(StatusMonitorServiceTest, InstallingOneFontIsWorkForOneFontHoweverManyAreInstalled) {
    const std::string folder = fHost.Root() + "/outside/";
    int installed = 0;
    auto installMore = [&](int aCount) {
        for (int i = 0; i < aCount; ++i, ++installed) {
            const std::string name = "Many" + std::to_string(installed);
            AddFont(1000 + installed, folder, name + ".ttf", name);
            PutFontValue(name + " (TrueType)", folder + name + ".ttf");
        }
        return WaitForScalar("SELECT count(*) FROM active_installed", std::to_string(installed));
    };
    ASSERT_TRUE(installMore(4));
    ASSERT_TRUE(installMore(1));
    const uint64_t few = Monitor().Installed().ParseWork();
    ASSERT_TRUE(installMore(200));
    ASSERT_TRUE(installMore(1));
    const uint64_t many = Monitor().Installed().ParseWork();
    ASSERT_GT(few, 0u);
    // Forty times the fonts: a comparison over every installed font would take tens of times the work.
    EXPECT_LT(many, few * 2) << "few " << few << ", many " << many;
}

TEST_F(StatusMonitorServiceTest, UserKeysAndType1KeysGiveTheirOwnEntries) {
    {
        platform::TRegistry machine(platform::TRegHive::LocalMachine), user(std::string("session-user"));
        ASSERT_TRUE(machine.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(machine.WriteString("Mine (TrueType)", "/m/mine.ttf"));
        ASSERT_TRUE(user.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(user.WriteString("Mine (TrueType)", "/u/mine.ttf"));
        ASSERT_TRUE(machine.OpenKey(std::string("\\") + kType1RegKey, true));
        std::vector<std::string> good{"T", "/t/a.pfm", "/t/a.pfb"}, pair{"/t/b.pfm", "/t/b.pfb"},
            badHead{"X", "/t/c.pfm", "/t/c.pfb"}, single{"/t/d.pfm"};
        WriteMultiString(machine, "A", &good);
        WriteMultiString(machine, "B", &pair);
        WriteMultiString(machine, "C", &badHead);
        WriteMultiString(machine, "D", &single);
        ASSERT_TRUE(machine.WriteString("E", "/t/e.pfm"));
    }
    Monitor().Installed().RegistryChanged();
    const std::string names = "SELECT group_concat(name || '=' || path, ';') FROM (SELECT name, path FROM "
                              "registry_fixer_data WHERE name NOT LIKE '[TTF_NONE]%' ORDER BY name)";
    EXPECT_TRUE(WaitForScalar(names,
                              "[TTF_HKLM] Mine (TrueType)=/m/mine.ttf;[TYPE1_HKLM] A=/t/a.pfm|/t/a.pfb;"
                              "[TYPE1_HKLM] B=/t/b.pfm|/t/b.pfb"));
    // The session user's keys join once the user is known, and changes to them are watched.
    Monitor().Installed().UserSIDChanged("session-user");
    EXPECT_TRUE(WaitForScalar(names,
                              "[TTF_HKLM] Mine (TrueType)=/m/mine.ttf;[TTF_HKU] Mine (TrueType)=/u/mine.ttf;"
                              "[TYPE1_HKLM] A=/t/a.pfm|/t/a.pfb;[TYPE1_HKLM] B=/t/b.pfm|/t/b.pfb"));
    {
        platform::TRegistry user(std::string("session-user"));
        ASSERT_TRUE(user.OpenKey(std::string("\\") + kFontsRegKey, false));
        ASSERT_TRUE(user.WriteString("More (TrueType)", "/u/more.ttf"));
    }
    EXPECT_TRUE(WaitForScalar(
        "SELECT count(*) FROM registry_fixer_data WHERE name = '[TTF_HKU] More (TrueType)'", "1"));
}

TEST(UserMayReadFileTest, FollowsTheUsersRightsOnTheFileAndEveryFolder) {
    if (platform::CurrentUserName() == "nobody") GTEST_SKIP();
    service::testing::TTempRoot root; // made 0700
    const std::string file = root / "f.ttf";
    std::ofstream(file) << "x";
    chmod(file.c_str(), 0644);
    EXPECT_TRUE(UserMayReadFile(platform::CurrentUserName(), file));
    EXPECT_FALSE(UserMayReadFile("nobody", file)); // the folder keeps others out
    chmod(root.Path().c_str(), 0755);
    EXPECT_TRUE(UserMayReadFile("nobody", file));
    chmod(file.c_str(), 0600);
    EXPECT_FALSE(UserMayReadFile("nobody", file));
    EXPECT_FALSE(UserMayReadFile("no-such-user-here", file));
    EXPECT_FALSE(UserMayReadFile("nobody", root / "missing.ttf"));
}

// A start finds every installed font's value anew. A file the catalogue holds as it is on disk
// resolves at once and is not indexed again (which would hold the catalogue for every installed
// font at every start); a file changed since it was catalogued is.
TEST_F(StatusMonitorServiceTest, OnlyAFileChangedSinceItWasCataloguedIsIndexedAgain) {
    const std::string folder = fHost.Root() + "/outside/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "Same.ttf") << "same bytes";
    std::ofstream(folder + "Edited.ttf") << "edited bytes";
    const int same = AddFont(31, folder, "Same.ttf", "Same");
    AddFont(32, folder, "Edited.ttf", "Edited");
    for (const char* name : {"Same.ttf", "Edited.ttf"}) {
        TFileInfo info;
        ASSERT_TRUE(GetFileInfo(folder + name, info));
        fHost.Exec("UPDATE resources SET file_size = " + std::to_string(info.Size) + ", file_created = " +
                   std::to_string(info.Created) + ", file_modified = " + std::to_string(info.Modified) +
                   " WHERE file_full_name = '" + foundation::AnsiUpperCase(name) + "'");
    }
    std::ofstream(folder + "Edited.ttf", std::ios::app) << ", and more";
    UseFakeLocator();
    PutFontValue("Same (TrueType)", folder + "Same.ttf");
    PutFontValue("Edited (TrueType)", folder + "Edited.ttf");

    ASSERT_TRUE(WaitForScalar(
        "SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Edited (TrueType)'", "W"));
    EXPECT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed WHERE font_id = " + std::to_string(same), "1"));
    EXPECT_EQ(fHost.Scalar("SELECT group_concat(file_full_name || available, ' ') FROM (SELECT * FROM "
                           "resources ORDER BY file_full_name)"),
              "EDITED.TTFN SAME.TTFY");
    std::vector<std::string> handed;
    {
        std::lock_guard<std::mutex> guard(fHandedLock);
        for (const auto& list : fHanded)
            handed.insert(handed.end(), list.begin(), list.end());
    }
    EXPECT_EQ(handed, std::vector<std::string>{folder + "Edited.ttf"});
}

// ---- Session font lists through the FSMN node ----

class LoadedFontsTest : public StatusMonitorServiceTest {
protected:
    // The LFLS payload: the update id, then the rows of aSelect as a result-set grid.
    std::string List(int32_t aUpdateId, const std::string& aSelect) {
        std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
        EXPECT_TRUE(fHost.DB().Query(std::string_view(aSelect), rows.get())) << fHost.DB().GetLastError();
        std::string payload(4, '\0');
        std::memcpy(payload.data(), &aUpdateId, 4);
        return payload + TStringDBResultSet::Serialize(*rows);
    }
    static std::string Row(const std::string& aName) {
        return "SELECT '" + aName + "', '" + aName + "', 'Regular', 0, 0, 0, 400, 1, 4";
    }
    void Register(TTestClient& aClient) {
        ASSERT_TRUE(aClient.Connect(fHost.PipeName()));
        aClient.Send("FSMN", "SCHG");
    }
    int InstalledFont(int aCollection, const std::string& aName) {
        int font = AddFont(aCollection, fHost.Root() + "/outside/", aName + ".ttf", aName);
        fHost.Exec("UPDATE fonts SET installed = 'Y' WHERE id = " + std::to_string(font));
        return font;
    }
    bool WaitForUpdateId(int32_t aId) {
        for (int i = 0; i < 200 && Monitor().Loaded().UpdateId() != aId; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return Monitor().Loaded().UpdateId() == aId;
    }
};

// The pass runs in the catalogue's write turn: every reported font is looked up, and the
// catalogue's fonts are never walked, whatever their number.
TEST_F(LoadedFontsTest, PassLooksEachReportedFontUpInPlaceOfWalkingTheCatalogue) {
    TDBConnection& db = fHost.DB();
    for (const char* table : {"wm_fontchange", "active_loaded"})
        ASSERT_TRUE(TMainDBMgr::CreateTempTable(table, db)) << db.GetLastError();
    fHost.Exec("CREATE INDEX __temp__wm_fontchange_signature ON __temp__wm_fontchange(signature)");
    std::unique_ptr<TDBResultSet> res = db.NewResultSet();
    ASSERT_TRUE(db.Query(std::string("EXPLAIN QUERY PLAN ") + kResolveLoadedFontsSQL, res.get()))
        << db.GetLastError();
    std::string plan;
    TDBRow* row;
    while (res->FetchRow(row))
        plan += row->GetFieldByIndex(3)->GetAsWideString() + "\n";
    EXPECT_EQ(plan.rfind("SCAN W", 0), 0u) << plan;
    EXPECT_NE(plan.find("SEARCH D USING INDEX index:fonts_data.signature3"), std::string::npos) << plan;
    for (const char* walk : {"SCAN D", "SCAN F", "SCAN T"})
        EXPECT_EQ(plan.find(walk), std::string::npos) << plan;
}

TEST_F(LoadedFontsTest, ListOfTheActiveClientCreatesLoadedRowsAndTheUserIsThePeers) {
    // "Alpha" hashes above 2^31: the session's report matches the catalogue's signed signature.
    int alpha = InstalledFont(11, "Alpha");
    TTestClient session;
    Register(session);
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    session.Send("FSMN", "LFLS",
                 List(0, "SELECT 'UserSID', 'somebody-else', '', 0, 0, 0, 0, 0, 0 UNION ALL " + Row("Alpha") +
                             " UNION ALL " + Row("Nowhere") +
                             " UNION ALL SELECT '@Alpha', '@Alpha', 'R', 0, 0, 0, 400, 1, 4"));
    ASSERT_TRUE(WaitForScalar(
        "SELECT origin || '/' || uid FROM active_loaded WHERE font_id = " + std::to_string(alpha), "0/0"));
    EXPECT_EQ(fHost.Scalar("SELECT loaded FROM fonts WHERE id = " + std::to_string(alpha)), "Y");
    EXPECT_TRUE(WaitForScalar("SELECT group_concat(fullfontname) FROM active_unknown", "Nowhere"));
    // An unknown font of a family the indexer knows (its upper-case name hashes above 2^31) joins it.
    fHost.Exec("INSERT INTO families(name, upname, signature) VALUES('Somewhere', 'SOMEWHERE', " +
               std::to_string(int32_t(foundation::TCRC32Hash::HashString("SOMEWHERE"))) + ")");
    const std::string family = fHost.Scalar("SELECT last_insert_rowid()");
    session.Send("FSMN", "LFLS",
                 List(1, Row("Alpha") +
                             " UNION ALL SELECT 'Somewhere Bold', 'Somewhere', 'Bold', 0, 0, 0, 700, 1, 4"));
    EXPECT_TRUE(
        WaitForScalar("SELECT family_id FROM active_unknown WHERE fullfontname = 'Somewhere Bold'", family));
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM families WHERE upname = 'SOMEWHERE'"), "1");
    // The user whose keys count is the connection's, not the one the list names.
    EXPECT_EQ(CurrentUserSID(), platform::CurrentUserName());
}

TEST_F(LoadedFontsTest, OnlyTheActiveClientIsHeardAndTheNextTakesOver) {
    InstalledFont(12, "Beta");
    TTestClient first, second, stranger;
    Register(first);
    ASSERT_TRUE(first.WaitFor("FSMN", "SCHG"));
    Register(second);
    ASSERT_TRUE(stranger.Connect(fHost.PipeName()));
    second.Send("FSMN", "LFLS", List(3, Row("Beta")));
    stranger.Send("FSMN", "LFLS", List(4, Row("Beta")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Monitor().Loaded().UpdateId(), -1);
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_loaded"), "0");
    EXPECT_EQ(second.Count("FSMN", "SCHG"), 0u);

    first.Disconnect();
    ASSERT_TRUE(second.WaitFor("FSMN", "SCHG"));
    second.Send("FSMN", "LFLS", List(3, Row("Beta")));
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM active_loaded", "1"));
    // The operator's font change request reaches the active client.
    Monitor().FontChangeNeeded(9);
    auto brdc = second.WaitFor("FSMN", "BRDC");
    ASSERT_TRUE(brdc);
    ASSERT_EQ(brdc->Payload.size(), 4u);
    int32_t id;
    std::memcpy(&id, brdc->Payload.data(), 4);
    EXPECT_EQ(id, 9);
}

TEST_F(LoadedFontsTest, UpdateIdsDecideWhichListsCountAndWhenOperatorLoadsAreConfirmed) {
    int gamma = InstalledFont(13, "Gamma");
    int delta = InstalledFont(14, "Delta");
    fHost.Exec("INSERT INTO active_loaded(font_id, resource_id, origin, uid) VALUES(" +
               std::to_string(gamma) + ", 1, 1, 12), (" + std::to_string(delta) + ", 1, 2, 12)");
    TTestClient session;
    Register(session);
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    const std::string origins =
        "SELECT group_concat(font_id || ':' || origin, ',') FROM (SELECT font_id, origin "
        "FROM active_loaded ORDER BY font_id)";
    const std::string g = std::to_string(gamma), d = std::to_string(delta);

    session.Send("FSMN", "LFLS", List(7, Row("Gamma")));
    ASSERT_TRUE(WaitForUpdateId(7));
    // Too old for job 12: the load waits and the confirmed row missing from the list stays.
    EXPECT_TRUE(WaitForScalar(origins, g + ":1," + d + ":2"));
    session.Send("FSMN", "LFLS", List(5, Row("Gamma")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Monitor().Loaded().UpdateId(), 7); // older than the last: ignored
    session.Send("FSMN", "LFLS", List(0, Row("Gamma")));
    ASSERT_TRUE(WaitForUpdateId(0)); // 0 is always taken
    EXPECT_TRUE(WaitForScalar(origins, g + ":1," + d + ":2"));
    session.Send("FSMN", "LFLS", List(12, Row("Gamma")));
    // As new as job 12: the load is confirmed and the missing font is gone.
    EXPECT_TRUE(WaitForScalar(origins, g + ":2"));
}

TEST_F(LoadedFontsTest, AListOlderThanTheInstallJobKeepsTheRowsTheJobWrote) {
    // The install job of operation 12 wrote its rows (origin 0 with its id); the session's lists
    // that were taken before it do not name the fonts yet.
    int eta = InstalledFont(15, "Eta");
    int theta = InstalledFont(16, "Theta");
    fHost.Exec("INSERT INTO active_loaded(font_id, resource_id, origin, uid) VALUES(" + std::to_string(eta) +
               ", 1, 0, 12), (" + std::to_string(theta) + ", 1, 0, 0)");
    fHost.Exec("UPDATE fonts SET loaded = 'Y' WHERE id IN (" + std::to_string(eta) + ", " +
               std::to_string(theta) + ")");
    const std::string rows = "SELECT group_concat(font_id || ':' || origin || '/' || uid, ',') FROM "
                             "(SELECT font_id, origin, uid FROM active_loaded ORDER BY font_id)";
    const std::string e = std::to_string(eta), t = std::to_string(theta);
    TTestClient session;
    Register(session);
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    for (int32_t stale : {0, 11}) {
        const uint32_t passes = Monitor().Loaded().PassCount();
        session.Send("FSMN", "LFLS", List(stale, "SELECT 'Other', 'Other', 'Regular', 0, 0, 0, 400, 1, 4"));
        ASSERT_TRUE(WaitForUpdateId(stale));
        for (int i = 0; i < 200 && Monitor().Loaded().PassCount() == passes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_GT(Monitor().Loaded().PassCount(), passes);
        // The job's row stays; a row that only follows the lists goes with the first of them.
        EXPECT_EQ(fHost.Scalar(rows), e + ":0/12") << "list " << stale;
        EXPECT_EQ(fHost.Scalar("SELECT loaded FROM fonts WHERE id = " + e), "Y");
    }
    // A list as new as the job speaks for its fonts: one that names the font keeps it, one that
    // no longer does takes it away.
    session.Send("FSMN", "LFLS", List(12, Row("Eta")));
    ASSERT_TRUE(WaitForUpdateId(12));
    session.Send("FSMN", "LFLS", List(13, Row("Theta")));
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM active_loaded WHERE font_id = " + e, "0"));
    EXPECT_TRUE(WaitForScalar("SELECT loaded FROM fonts WHERE id = " + e, "N"));
}

TEST_F(LoadedFontsTest, ALoadUnloadedBeforeItWasConfirmedGoesWithTheFirstListAsNewAsTheJob) {
    // Job 12 loaded Iota; it was unloaded again before any list confirmed the load. One list as
    // new as the job, without Iota, is all the session sends.
    int iota = InstalledFont(17, "Iota");
    fHost.Exec("INSERT INTO active_loaded(font_id, resource_id, origin, uid) VALUES(" + std::to_string(iota) +
               ", 1, 1, 12)");
    TTestClient session;
    Register(session);
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    session.Send("FSMN", "LFLS", List(12, "SELECT 'Other', 'Other', 'Regular', 0, 0, 0, 400, 1, 4"));
    EXPECT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_loaded WHERE font_id = " + std::to_string(iota), "0"));
}

// The active count beside the catalogue: the statistics module hears of every change the
// session's lists make, those that take a font away too.
class LoadedFontsStatisticsTest : public LoadedFontsTest {
protected:
    LoadedFontsStatisticsTest() { fWithStatistics = true; }
    std::string ActiveCount() {
        const std::string report = fHost.Module<TCycleManager>().GetStatusReport();
        const size_t at = report.find("activecount=");
        return at == std::string::npos ? report : report.substr(at + 12, report.find('\r', at) - at - 12);
    }
    bool WaitForActiveCount(const std::string& aCount) {
        for (int i = 0; i < 200 && ActiveCount() != aCount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return ActiveCount() == aCount;
    }
};

TEST_F(LoadedFontsStatisticsTest, FontsTheListsNoLongerNameAreCountedDownAtOnce) {
    // Three instances of one file, active because the session lists them (as fontconfig lists a
    // variable font's named instances), and one font the catalogue does not know.
    std::vector<int> fonts;
    for (const char* name : {"Lambda Thin", "Lambda Regular", "Lambda Black"})
        fonts.push_back(InstalledFont(18, name));
    TTestClient session;
    Register(session);
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    const std::string all = Row("Lambda Thin") + " UNION ALL " + Row("Lambda Regular") + " UNION ALL " +
                            Row("Lambda Black") + " UNION ALL " + Row("Stranger");
    session.Send("FSMN", "LFLS", List(1, all));
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE loaded = 'Y'", "3"));
    EXPECT_TRUE(WaitForActiveCount("4")) << ActiveCount();

    // The session drops the instances: loaded once more, they leave the catalogue's active fonts
    // and the count with the same pass.
    session.Send("FSMN", "LFLS", List(2, Row("Stranger")));
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE loaded = 'Y'", "0"));
    EXPECT_TRUE(WaitForActiveCount("1")) << ActiveCount();

    // And the unknown one alone.
    session.Send("FSMN", "LFLS", List(3, Row("Lambda Regular")));
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE loaded = 'Y'", "1"));
    EXPECT_TRUE(WaitForActiveCount("1")) << ActiveCount();
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_unknown"), "0");
}

} // namespace
