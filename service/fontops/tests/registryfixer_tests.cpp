// The registry fixer in a running service: issues found from registry_fixer_data and the catalogue,
// listed and scanned through REGF.
#include "service/db/dbrespathsql.h"
#include "service/db/virtualset.h"
#include "service/fontops/loadedmonitor.h"
#include "service/fontops/registryfixer.h"
#include "service/fontops/registryfixernode.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include <gtest/gtest.h>

#include <map>

using namespace service;
using namespace service::testing;

namespace {

TEST(CleanRegKeyTest, DropsOnlyABracketedPrefix) {
    const std::map<std::string, std::string> cases{
        {"[TTF_HKLM] Arial (TrueType)", "Arial (TrueType)"},
        {"[TTF_HKLMSub] A", "A"},
        {"[NoBlank]A", "[NoBlank]A"},
        {"Plain] x", "Plain] x"},
        {"[", "["},
        {"", ""},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(CleanRegKey(text), key) << text;
}

class RegistryFixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLoadedFontsCrossMatched(true);
        TRegistryFixerWorker::SetIntervals(600000, 600000);
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TRegistryFixerModule>();
        fHost.AddNode<TVQKDXRegistryFixerNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    void TearDown() override {
        SetLoadedFontsCrossMatched(false);
        TRegistryFixerWorker::SetIntervals(60000, 300000);
    }
    // An installed font whose session has not loaded it.
    int InstalledNotLoaded(int aCollection, const std::string& aName) {
        TDBResPathSQL tree(fHost.DB());
        int64_t parent = 0;
        bool created = false;
        std::string pathId = std::to_string(tree.MakeFullPath(fHost.Root() + "/fonts/", parent, created));
        fHost.Exec(
            "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(" +
            std::to_string(aCollection) + ", 's', 0, 0, '" + aName + "', '.ttf', '" + aName + ".TTF', " +
            pathId + ", 1, 0, 0)");
        std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts(collection_id, resource_id, installed, loaded) VALUES(" +
                   std::to_string(aCollection) + ", " + resource + ", 'Y', 'N')");
        std::string font = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1) VALUES(" + font +
                   ", 1, '" + aName + "', 'sig')");
        return std::stoi(resource);
    }
    void Data(int aCollection, int aResource, const std::string& aValid, const std::string& aName,
              const std::string& aUnc = "N") {
        fHost.Exec("INSERT INTO registry_fixer_data VALUES(" + std::to_string(aCollection) + ", " +
                   std::to_string(aResource) + ", '" + aValid + "', '" + aName + "', '/p/" + aName +
                   "', 0, '" + aUnc + "')");
    }
    // The issues as "type:key" after a SCAN (or a LIST), in id order.
    std::vector<std::string> Request(const char (&aTag)[5]) {
        fClient.Send("REGF", aTag, TTestClient::RequestRecord(77));
        auto reply = fClient.WaitFor("REGF", "LRDY", 10000);
        std::vector<std::string> out;
        if (!reply) {
            out.push_back("no answer");
            return out;
        }
        uint32_t id;
        std::string grid;
        EXPECT_TRUE(TTestClient::ReadRecord(reply->Payload, id, grid));
        EXPECT_EQ(id, 77u);
        TVirtualResultSet issues;
        EXPECT_TRUE(issues.DeSerialize(grid.data(), grid.size()));
        EXPECT_EQ(issues.ColumnCount(), 9);
        TDBRow* row;
        while (issues.FetchRow(row))
            out.push_back(std::to_string(row->GetFieldByIndex(2)->GetAsInteger()) + ":" +
                          row->GetFieldByIndex(6)->GetAsWideString());
        return out;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
};

TEST_F(RegistryFixerTest, NotLoadedFontsComeThreeAtATimeAndKeepTheirIds) {
    EXPECT_TRUE(Request("LIST").empty());
    for (const char* name : {"A", "B", "C", "D", "E"})
        InstalledNotLoaded(100 + name[0], name);
    EXPECT_EQ(Request("SCAN"), (std::vector<std::string>{"2:A", "2:B", "2:C"}));
    std::string firstId = fHost.Scalar("SELECT min(id) FROM registry_fixer_issues");
    EXPECT_EQ(Request("SCAN"), (std::vector<std::string>{"2:A", "2:B", "2:C", "2:D", "2:E"}));
    EXPECT_EQ(fHost.Scalar("SELECT min(id) FROM registry_fixer_issues"), firstId);
    EXPECT_EQ(fHost.Module<TRegistryFixerModule>().IssueCount(), 5u);
    EXPECT_EQ(fHost.Module<TRegistryFixerModule>().LastIssueId(), 5u);
    // A problem that went away leaves at the next scan.
    fHost.Exec("UPDATE fonts SET loaded = 'Y' WHERE collection_id = " + std::to_string(100 + 'A'));
    EXPECT_EQ(Request("SCAN"), (std::vector<std::string>{"2:B", "2:C", "2:D", "2:E"}));
}

TEST_F(RegistryFixerTest, DuplicatesNetworkAndFileErrorsBecomeIssues) {
    int resource = InstalledNotLoaded(5, "Dup");
    fHost.Exec("UPDATE fonts SET loaded = 'Y'");
    Data(5, resource, "Y", "[TTF_HKLM] Dup (TrueType)");
    Data(5, resource + 100, "Y", "[TTF_HKLM] Dup (TrueType)(1)");
    Data(5, resource + 101, "Y", "[TTF_HKLM] Dup (TrueType)(2)");
    Data(6, 60, "Y", "[TTF_HKLM] Far (TrueType)", "Y");
    fHost.Exec(
        "INSERT INTO resources_error(file_name, file_extension, file_full_name, file_path_id, file_size, "
        "file_created, file_modified, available, error_reason, error_count, error_code, signature1, "
        "signature2, signature3) VALUES('gone', '.ttf', 'GONE.TTF', 1, 0, 0, 0, 'Y', 'missing', 1, 1, 's', "
        "0, "
        "0), ('bad', '.ttf', 'BAD.TTF', 1, 0, 0, 0, 'Y', 'corrupt', 1, 7, 's', 0, 0)");
    std::string gone = fHost.Scalar("SELECT id FROM resources_error WHERE file_name = 'gone'");
    std::string bad = fHost.Scalar("SELECT id FROM resources_error WHERE file_name = 'bad'");
    Data(-1, std::stoi(gone), "E", "[TTF_HKLM] Gone (TrueType)");
    Data(-1, std::stoi(bad), "E", "[TYPE1_HKLM] Bad");
    EXPECT_EQ(Request("SCAN"), (std::vector<std::string>{"1:Gone (TrueType)", "0:Bad", "3:Dup (TrueType)(1)",
                                                         "3:Dup (TrueType)(2)", "4:Far (TrueType)"}));
}

TEST_F(RegistryFixerTest, ScanBeforeTheFirstCrossMatchAnswersWithoutScanning) {
    SetLoadedFontsCrossMatched(false);
    InstalledNotLoaded(9, "Early");
    EXPECT_TRUE(Request("SCAN").empty());
    // A request too short for its id gets no answer and harms nothing.
    fClient.Send("REGF", "LIST", std::string(2, '\0'));
    EXPECT_FALSE(fClient.WaitFor("REGF", "LRDY", 300));
    SetLoadedFontsCrossMatched(true);
    EXPECT_EQ(Request("SCAN"), (std::vector<std::string>{"2:Early"}));
}

} // namespace
