#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/statistics.h"
#include "service/nodes/testing/servicehost.h"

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
