/*
 * Runs the pruner module inside a test service host on real database tables and a real cache
 * folder, and checks which resource rows and files survive. The tests seed rows before starting
 * the host, because one cleaning happens during start and the other in a background worker that
 * repeats at a set interval. Worker tests shorten that interval, then poll the pass counter before
 * reading the table. The last test executes no deletion: it asks the database for the query plans
 * of both cleaning statements.
 */
#include "service/db/config.h"
#include "service/library/pruner.h"
#include "service/nodes/testing/servicehost.h"

#include "foundation/unix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

class PrunerTest : public ::testing::Test {
protected:
    // Creates the databases but does not start the host, so each test can insert its rows first
    // and then call Start itself.
    void SetUp() override {
        fHost.AddModule<TPruner>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
    }
    // The interval is set through a static call and would outlast the fixture, so the default is
    // put back for whichever test runs next.
    void TearDown() override { TPrunerWorker::SetPassInterval(kPrunePassInterval); }

    // A resources row; its id.
    std::string AddResource(const std::string& aName, const char* aAvailable, const char* aCached,
                            int64_t aTouched) {
        // Values are joined into the SQL unescaped, so a name must not contain a single quote.
        // Names must also be unique within a test, since the id is looked up by file_name.
        fHost.Exec("INSERT INTO resources (collection_id, signature1, signature2, signature3, file_name, "
                   "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified, "
                   "available, cached, touched) VALUES (1, 'sig', 0, 0, '" +
                   aName + "', '.ttf', '" + aName + ".ttf', 0, 10, 0, 0, '" + aAvailable + "', '" + aCached +
                   "', " + std::to_string(aTouched) + ")");
        return fHost.Scalar("SELECT id FROM resources WHERE file_name = '" + aName + "'");
    }
    // Rows come back sorted by name, so expected lists must be written in that order too.
    std::vector<std::string> Remaining() {
        std::vector<std::string> names;
        std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
        EXPECT_TRUE(fHost.DB().Query(std::string_view("SELECT file_name FROM resources ORDER BY file_name"),
                                     rows.get()));
        TDBRow* row;
        while (rows->FetchRow(row))
            names.push_back(row->GetFieldByIndex(0)->GetAsWideString());
        return names;
    }
    // Opening the stream creates the file or truncates an existing one, but does not create its
    // folder.
    static void Touch(const std::string& aPath) { std::ofstream(aPath) << "x"; }

    TTestServiceHost fHost;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(PrunerTest, FirstStartOfTheSessionRemovesUnreferencedCachedRowsAndCacheFiles) {
    const int64_t now = foundation::UnixTimeNow();
    AddResource("cached_free", "Y", "Y", now);
    const std::string used = AddResource("cached_used", "Y", "Y", now);
    const std::string installed = AddResource("cached_installed", "N", "Y", now);
    const std::string loaded = AddResource("cached_loaded", "Y", "Y", now);
    AddResource("plain", "Y", "N", now);
    fHost.Exec("INSERT INTO fonts (collection_id, resource_id) VALUES (1, " + used + ")");
    // A font whose file is unknown names no resource.
    fHost.Exec("INSERT INTO fonts (collection_id, resource_id) VALUES (2, NULL)");
    fHost.Exec("INSERT INTO active_installed (font_id, resource_id) VALUES (1, " + installed + ")");
    fHost.Exec("INSERT INTO active_loaded (font_id, resource_id) VALUES (1, " + loaded + ")");
    const std::string cache = config::CacheFolder();
    // Also creates the cache folder itself if it is absent. The plain concatenation relies on the
    // folder path ending in a separator.
    std::filesystem::create_directories(cache + "sub");
    for (const char* name : {"a.dat", "b.dat", "keep.txt", "sub/c.dat"})
        Touch(cache + name);

    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    ASSERT_TRUE(fHost.Instance().FirstSessionRun());
    // Read straight after Start without polling, so this cleaning has to be complete when Start
    // returns. Only cached_free goes. The NULL resource_id matters here: a NOT IN over a list
    // containing NULL is never true, and would leave cached_free in place.
    EXPECT_EQ(Remaining(), (Names{"cached_installed", "cached_loaded", "cached_used", "plain"}));
    EXPECT_FALSE(std::filesystem::exists(cache + "a.dat"));
    EXPECT_FALSE(std::filesystem::exists(cache + "b.dat"));
    EXPECT_TRUE(std::filesystem::exists(cache + "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(cache + "sub/c.dat"));

    // A second start in the same session cleans nothing.
    fHost.Stop();
    // The same kind of row as cached_free, which the first start deleted, so its survival shows
    // that the session check made the difference.
    AddResource("cached_later", "Y", "Y", now);
    Touch(cache + "later.dat");
    ASSERT_TRUE(fHost.Start(&error)) << error;
    EXPECT_FALSE(fHost.Instance().FirstSessionRun());
    EXPECT_EQ(Remaining(),
              (Names{"cached_installed", "cached_later", "cached_loaded", "cached_used", "plain"}));
    EXPECT_TRUE(std::filesystem::exists(cache + "later.dat"));
}

TEST_F(PrunerTest, PassRemovesUnreferencedResourcesUnavailableForMoreThanAWeek) {
    // Times are in seconds: eight days is 691200, past the week of 604800, while six days is
    // 518400 and stays. The other three rows are old enough but are kept by being available,
    // loaded or installed.
    const int64_t day = 86400, now = foundation::UnixTimeNow();
    AddResource("eight_days", "N", "N", now - 8 * day);
    AddResource("six_days", "N", "N", now - 6 * day);
    AddResource("available_old", "Y", "N", now - 30 * day);
    const std::string loaded = AddResource("loaded_old", "N", "N", now - 8 * day);
    const std::string installed = AddResource("installed_old", "N", "N", now - 8 * day);
    fHost.Exec("INSERT INTO active_loaded (font_id, resource_id) VALUES (1, " + loaded + ")");
    fHost.Exec("INSERT INTO active_installed (font_id, resource_id) VALUES (1, " + installed + ")");
    TPrunerWorker::SetPassInterval(20);
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    TPrunerWorker& worker = fHost.Module<TPruner>().Worker();
    // Polls for at least five seconds (1000 waits of 5 ms) before giving up; the assertion after
    // the loop tells a timeout from a finished pass.
    for (int i = 0; i < 1000 && worker.PassCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(worker.PassCount(), 1u);
    EXPECT_EQ(Remaining(), (Names{"available_old", "installed_old", "loaded_old", "six_days"}));
}

TEST_F(PrunerTest, FailedPassIsRolledBackAndTheNextWakeUpTriesAgain) {
    const int64_t now = foundation::UnixTimeNow();
    AddResource("old", "N", "N", now - 9 * 86400);
    // A trigger that fails every deletion stands for a database error.
    fHost.Exec("CREATE TRIGGER refuse BEFORE DELETE ON resources BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TPrunerWorker::SetPassInterval(20);
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    TPrunerWorker& worker = fHost.Module<TPruner>().Worker();
    for (int i = 0; i < 1000 && worker.PassCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(worker.PassCount(), 2u); // the worker keeps running after a failed pass
    EXPECT_EQ(Remaining(), Names{"old"});
    fHost.Exec("DROP TRIGGER refuse");
    // Waits for two more passes, not one: a pass already under way when the trigger is dropped may
    // still fail and be counted. The second one must have begun after the drop.
    const uint32_t passes = worker.PassCount();
    for (int i = 0; i < 1000 && worker.PassCount() < passes + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Remaining(), Names{});
}

// Both cleanings run in the catalogue's write turn at start and every hour: the rows they may
// delete are found through an index of those rows, and each reference is one probe, so a large
// catalogue is never walked whole.
TEST_F(PrunerTest, CleaningsFindTheirRowsThroughIndexesAndProbeEachReference) {
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    struct Case {
        std::string sql;
        const char* index;
    } cases[] = {
        {TPrunerWorker::TempCacheSQL(), "index:resources.cached"},
        {TPrunerWorker::OutdatedSQL(foundation::UnixTimeNow() - kPruneOutdatedAge),
         "index:resources.touched-unavailable"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDBResultSet> res = fHost.DB().NewResultSet();
        ASSERT_TRUE(fHost.DB().Query(std::string_view("EXPLAIN QUERY PLAN " + c.sql), res.get()))
            << fHost.DB().GetLastError();
        std::string plan;
        TDBRow* row;
        // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the readable detail text, one row per
        // plan step.
        while (res->FetchRow(row))
            plan += row->GetFieldByIndex(3)->GetAsWideString() + "\n";
        // rfind with position 0 matches only at the start of the string, so the indexed search of
        // resources has to be the plan's first step.
        EXPECT_EQ(plan.rfind(std::string("SEARCH resources USING "), 0), 0u) << c.sql << "\n" << plan;
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.sql << "\n" << plan;
        // Covers the whole plan, so a full walk of a table that holds references fails here as
        // well.
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.sql << "\n" << plan;
    }
}
