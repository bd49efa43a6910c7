#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/statistics.h"
#include "service/nodes/testing/servicehost.h"
#include "service/payloads/changenotification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TStatisticsModule>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
    }
    bool WaitUpdates(uint32_t aCount) {
        for (int i = 0; i < 1000; ++i) {
            if (fHost.Module<TStatisticsModule>().Worker().UpdateCount() >= aCount) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string Counts() {
        const std::string report = fHost.Module<TCycleManager>().GetStatusReport();
        const size_t at = report.find("[statistics]");
        return at == std::string::npos ? report : report.substr(at, report.find("[registryfixer]") - at);
    }
    void AddFont(const char* aAvailable, const char* aLoaded) {
        fHost.Exec(std::string("INSERT INTO fonts (collection_id, available, loaded) VALUES (1, '") +
                   aAvailable + "', '" + aLoaded + "')");
    }

    TTestServiceHost fHost;
};

} // namespace

TEST_F(StatisticsTest, CountsFollowTheCatalogueWhenAChangeIsAnnounced) {
    ASSERT_TRUE(WaitUpdates(1));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=0\r\nactivecount=0\r\n");

    AddFont("Y", "Y");
    AddFont("Y", "N");
    AddFont("N", "N");
    fHost.Exec(
        "INSERT INTO active_unknown (fullfontname, signature, family_id, family, style, italic, symbol, "
        "monospaced, weight, fonttype, wintype) VALUES ('Unknown Bold', 1, 0, 'Unknown', 'Bold', 'N', 'N', "
        "'N', 700, 1, 4)");
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=0\r\nactivecount=0\r\n"); // nothing announced yet
    fHost.Module<TChangeNotifier>().BroadcastActiveChange();
    ASSERT_TRUE(WaitUpdates(2));
    // The unknown active font counts as active but not as a catalogue font.
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=2\r\nactivecount=2\r\n");

    AddFont("Y", "N");
    fHost.Module<TChangeNotifier>().BroadcastLibraryChange();
    ASSERT_TRUE(WaitUpdates(3));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=3\r\nactivecount=2\r\n");
}

TEST_F(StatisticsTest, ManyChangesDuringOneCountCollapseIntoOneMoreCount) {
    ASSERT_TRUE(WaitUpdates(1));
    TStatisticsWorkerThread& worker = fHost.Module<TStatisticsModule>().Worker();
    {
        // A write turn held by the test keeps the worker's next count waiting at its read turn.
        auto client = fHost.Instance().MainDBSync()->NewClient("test");
        client->BeginWrite(10, 10);
        fHost.Module<TChangeNotifier>().BroadcastLibraryChange();
        // The worker now waits for the turn.
        for (int i = 0; i < 1000 && fHost.Instance().MainDBSync()->PendingCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(fHost.Instance().MainDBSync()->PendingCount(), 0u);
        for (int i = 0; i < 10; ++i)
            fHost.Module<TChangeNotifier>().BroadcastLibraryChange();
        client->EndWrite();
    }
    ASSERT_TRUE(WaitUpdates(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(worker.UpdateCount(), 3u);
}

// A change of what is active is counted from the fonts that changed: loading one font is the same
// work in a catalogue of a hundred fonts and of several thousand, and the counts stay right,
// also for a font whose stamp was reset before the count and that only a notification names.
TEST_F(StatisticsTest, AnActiveChangeIsCountedFromTheFontsThatChanged) {
    ASSERT_TRUE(WaitUpdates(1));
    TStatisticsWorkerThread& worker = fHost.Module<TStatisticsModule>().Worker();
    TChangeNotifier& notifier = fHost.Module<TChangeNotifier>();
    uint32_t updates = worker.UpdateCount();
    auto addFonts = [&](int aCount) {
        fHost.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(aCount) + ") INSERT INTO fonts (collection_id) SELECT i FROM n");
        notifier.BroadcastLibraryChange();
        return WaitUpdates(++updates);
    };
    auto load = [&](const std::string& aId, const char* aLoaded) {
        fHost.Exec(std::string("UPDATE fonts SET loaded = '") + aLoaded + "' WHERE id = " + aId);
        notifier.BroadcastActiveChange();
        return WaitUpdates(++updates);
    };
    ASSERT_TRUE(addFonts(100));
    ASSERT_TRUE(load("7", "Y"));
    const uint64_t few = worker.LastWork();
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=100\r\nactivecount=1\r\n");

    ASSERT_TRUE(addFonts(5000));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=5100\r\nactivecount=1\r\n");
    ASSERT_TRUE(load("4000", "Y"));
    const uint64_t many = worker.LastWork();
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=5100\r\nactivecount=2\r\n");
    ASSERT_GT(few, 0u);
    // Fifty times the fonts: counting the catalogue again would be about fifty times the work.
    EXPECT_LT(many, few * 2) << "few " << few << ", many " << many;

    // Unloaded and its stamp reset (as the first cross-match does): the notification still tells.
    fHost.Exec("UPDATE fonts SET loaded = 'N' WHERE id = 7");
    fHost.Exec("UPDATE fonts SET used = 0 WHERE id = 7");
    TChangeNotificationList changes;
    changes.Add(7).SetLoaded(false);
    notifier.BroadcastUserDataChange(changes);
    notifier.BroadcastActiveChange();
    ASSERT_TRUE(WaitUpdates(++updates));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=5100\r\nactivecount=1\r\n");

    // A new font counted with an active change, a deleted one with the library's.
    AddFont("Y", "Y");
    notifier.BroadcastActiveChange();
    ASSERT_TRUE(WaitUpdates(++updates));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=5101\r\nactivecount=2\r\n");
    fHost.Exec("DELETE FROM fonts WHERE id = 4000");
    notifier.BroadcastLibraryChange();
    ASSERT_TRUE(WaitUpdates(++updates));
    EXPECT_EQ(Counts(), "[statistics]\r\nfontcount=5100\r\nactivecount=1\r\n");
}
