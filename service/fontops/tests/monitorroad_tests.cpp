// The monitors, the registry fixer and the font operator together in a running service: a registry
// value's road from the installed fonts monitor to a repaired issue, and an unknown file's road
// through the real locator and indexer.
#include "service/db/dbrespathsql.h"
#include "service/db/registry.h"
#include "service/db/serialization.h"
#include "service/db/virtualset.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/operatornode.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/registryfixer.h"
#include "service/fontops/registryfixernode.h"
#include "service/fontops/statusmonitornode.h"
#include "service/fontops/tests/operpackets.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "foundation/crc32.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace service;
using namespace service::testing;
using namespace operpackets;

namespace {

class MonitorRoadTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetLoadedFontsCrossMatched(false);
        SetCurrentUserSID("");
        TRegistryFixerWorker::SetIntervals(60000, 300000);
    }
    bool StartHost() {
        std::string error;
        EXPECT_TRUE(fHost.Start(&error)) << error;
        return fHost.Running();
    }
    static void PutFontValue(const std::string& aName, const std::string& aData) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(reg.WriteString(aName, aData));
    }
    static bool FontValueExists(const std::string& aName) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        return reg.OpenKey(std::string("\\") + kFontsRegKey, false) && reg.ValueExists(aName);
    }
    bool WaitForScalar(const std::string& aSQL, const std::string& aValue, int aSeconds = 10) {
        for (int i = 0; i < aSeconds * 20; ++i) {
            if (fHost.Scalar(aSQL) == aValue) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << aSQL << " gave " << fHost.Scalar(aSQL) << ", not " << aValue;
        return false;
    }

    TTestServiceHost fHost;
};

// ---- From a registry value to a repaired issue ----

class RegistryRepairRoadTest : public MonitorRoadTest {
protected:
    void SetUp() override {
        SetCurrentUserSID("");
        TRegistryFixerWorker::SetIntervals(600000, 600000);
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TFontStatusMonitor>();
        fHost.AddModule<TRegistryFixerModule>();
        fHost.AddModule<TFontOperator>();
        fHost.AddNode<TVQKDXFontStatusMonitorNode>();
        fHost.AddNode<TVQKDXRegistryFixerNode>();
        fHost.AddNode<TPipeFontOperator>();
        ASSERT_TRUE(StartHost());
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    // A catalogued font whose file lies outside the Fonts folder; its id.
    int AddFont(int aCollection, const std::string& aFolder, const std::string& aName) {
        const std::string upper = foundation::AnsiUpperCase(aName + ".ttf");
        TDBResPathSQL tree(fHost.DB());
        int64_t parent = 0;
        bool created = false;
        const std::string pathId = std::to_string(tree.MakeFullPath(aFolder, parent, created));
        fHost.Exec(
            "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(" +
            std::to_string(aCollection) + ", 's', 0, " +
            std::to_string(int32_t(foundation::TCRC32Hash::HashString(upper))) + ", '" + aName + "', '.ttf', '" +
            upper + "', " + pathId + ", 1, 0, 0)");
        const std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts(collection_id, resource_id) VALUES(" + std::to_string(aCollection) +
                   ", " + resource + ")");
        const int id = std::stoi(fHost.Scalar("SELECT last_insert_rowid()"));
        fHost.Exec(
            "INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1, signature3) VALUES(" +
            std::to_string(id) + ", 1, '" + aName + "', 'sig', " +
            std::to_string(int32_t(foundation::TCRC32Hash::HashString(aName))) + ")");
        return id;
    }
    // The issues after a REGF request, as "type:key".
    std::vector<std::string> Issues(const char (&aTag)[5]) {
        fClient.Send("REGF", aTag, TTestClient::RequestRecord(5));
        auto reply = fClient.WaitFor("REGF", "LRDY", 10000);
        if (!reply) return {"no answer"};
        uint32_t id;
        std::string grid;
        EXPECT_TRUE(TTestClient::ReadRecord(reply->Payload, id, grid));
        TVirtualResultSet issues;
        EXPECT_TRUE(issues.DeSerialize(grid.data(), grid.size()));
        std::vector<std::string> out;
        TDBRow* row;
        while (issues.FetchRow(row))
            out.push_back(std::to_string(row->GetFieldByIndex(2)->GetAsInteger()) + ":" +
                          row->GetFieldByIndex(6)->GetAsWideString());
        return out;
    }
    TTestClient fClient;
};

TEST_F(RegistryRepairRoadTest, IssueFoundAfterTheFirstCrossMatchIsRepairedByPerf) {
    const std::string folder = fHost.Root() + "/outside/";
    const int font = AddFont(40, folder, "Idle");
    const int busy = AddFont(41, folder, "Busy");
    PutFontValue("Idle (TrueType)", folder + "Idle.ttf");
    PutFontValue("Busy (TrueType)", folder + "Busy.ttf");
    ASSERT_TRUE(WaitForScalar("SELECT group_concat(installed) FROM fonts WHERE id IN (" +
                                  std::to_string(font) + ", " + std::to_string(busy) + ")",
                              "Y,Y"));

    // Before the session reported its fonts nothing is judged.
    EXPECT_TRUE(Issues("SCAN").empty());
    TTestClient session;
    ASSERT_TRUE(session.Connect(fHost.PipeName()));
    session.Send("FSMN", "SCHG");
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
    // The session has loaded one of the two installed fonts.
    ASSERT_TRUE(fHost.DB().Query("SELECT 'Busy', 'Busy', 'Regular', 0, 0, 0, 400, 1, 4", rows.get()));
    session.Send("FSMN", "LFLS", std::string(4, '\0') + TStringDBResultSet::Serialize(*rows));
    for (int i = 0; i < 200 && !LoadedFontsCrossMatched(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(LoadedFontsCrossMatched());

    EXPECT_EQ(Issues("SCAN"), std::vector<std::string>{"2:Idle"});
    const int issue = std::stoi(fHost.Scalar("SELECT id FROM registry_fixer_issues"));
    fClient.Send("OPER", "PERF", PerfIds(61, foRegistryFix, {issue}, itRegIssueIds));
    auto perd = fClient.WaitFor("OPER", "PERD", 20000);
    ASSERT_TRUE(perd);
    int32_t result;
    std::memcpy(&result, perd->Payload.data() + 4, 4);
    EXPECT_EQ(result, int32_t(ifsSucceeded));
    EXPECT_FALSE(FontValueExists("Idle (TrueType)"));
    EXPECT_TRUE(Issues("LIST").empty());
    // The monitor, enabled again after the job, sees the value gone.
    EXPECT_TRUE(WaitForScalar("SELECT installed FROM fonts WHERE id = " + std::to_string(font), "N"));
}

// ---- An unknown file through the real locator ----

class LocatorRoadTest : public MonitorRoadTest {
protected:
    void SetUp() override {
        SetCurrentUserSID("");
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TFontIndexer>();
        fHost.AddModule<TResourceGrabber>();
        fHost.AddModule<TFontPreIndexer>();
        fHost.AddModule<TFontLocator>();
        fHost.AddModule<TFontStatusMonitor>();
        ASSERT_TRUE(StartHost());
    }
};

TEST_F(LocatorRoadTest, UnknownRegistryFileIsIndexedOnceAndResolvedAfterTheCycle) {
    const std::string source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string folder = fHost.Root() + "/outside/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(source, folder + "Road.ttf");
    TCycleManager& cycles = fHost.Module<TCycleManager>();
    const uint32_t cycleBefore = cycles.CycleId();

    PutFontValue("DejaVu Sans (TrueType)", folder + "Road.ttf");
    const std::string entry =
        "SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] DejaVu Sans (TrueType)'";
    // Indexed by the locator's road, then resolved by the pass the end of the cycle wakes.
    ASSERT_TRUE(WaitForScalar(entry, "Y", 60));
    EXPECT_GT(cycles.CycleId(), cycleBefore);
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM resources WHERE file_full_name = 'ROAD.TTF'"), "1");
    EXPECT_TRUE(
        WaitForScalar("SELECT count(*) FROM active_installed A JOIN fonts F ON F.id = A.font_id", "1"));

    // Resolved entries are never handed over again: further passes start no indexing cycle.
    const uint32_t cycleAfter = cycles.CycleId();
    auto& installed = fHost.Module<TFontStatusMonitor>().Installed();
    const uint32_t passes = installed.PassCount();
    installed.RegistryChanged();
    for (int i = 0; i < 200 && installed.PassCount() == passes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_GT(installed.PassCount(), passes);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cycles.CycleId(), cycleAfter);
    EXPECT_FALSE(cycles.CycleActive());
    EXPECT_EQ(fHost.Scalar(entry), "Y");
}

} // namespace
