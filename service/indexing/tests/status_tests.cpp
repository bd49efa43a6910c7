#include "service/indexing/indexerstatus.h"
#include "service/indexing/locatorstatus.h"
#include "service/indexing/preindexerstatus.h"
#include "service/indexing/resourcegrabber.h"

#include "foundation/testing/waituntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace service;

namespace {

TEST(IndexingStatus, SectionsStartEmptyAfterACycleStartAndCountTheCycle) {
    foundation::TThreadExPtr<TCorvaneInstance> instance = foundation::TThreadEx::Create<TCorvaneInstance>();
    TCycleManager manager(*instance);
    TFontIndexerStatus indexer(manager);
    TFontPreIndexerStatus preIndexer(manager);
    TFontLocatorStatus locator(manager);
    TFontLocatorProviderStatus* provider = locator.GetNewProviderStatus();

    // A cycle starts when the first worker becomes active.
    indexer.SetActive(true);
    EXPECT_TRUE(manager.CycleActive());
    indexer.UpdateQueueCount(1, 1);
    indexer.UpdateFontCounts(3, 1);
    indexer.UpdateLastFont("Test Sans", 2);
    indexer.UpdateDupeCount(2);
    indexer.UpdateErrorCount(1);
    EXPECT_EQ(indexer.TotalIndexed(), 4);
    EXPECT_EQ(indexer.ReQueueCount(), 1);
    provider->SetActive(true);
    provider->SetShowStatus(true);
    provider->AddFilesFound(5);
    provider->AbortFiles(2);
    EXPECT_TRUE(locator.Active());
    preIndexer.UpdateQueued(4, 1);
    std::string report = manager.GetStatusReport();
    EXPECT_NE(
        report.find("[locator]\r\nactive=True\r\nfilesfound=3\r\nshowstatus=True\r\n"
                    "[preindexer]\r\nactive=False\r\nqueued=4\r\nunknown=1\r\nknown=0\r\n"
                    "[indexer]\r\nactive=True\r\ntotal=1\r\nnewfonts=3\r\nnewres=1\r\ndupes=2\r\nerrors=1\r\n"
                    "lastfont=Test Sans\r\nlasticon=2\r\n"),
        std::string::npos)
        << report;

    provider->SetActive(false);
    indexer.SetActive(false);
    EXPECT_FALSE(locator.Active());
    EXPECT_FALSE(manager.CycleActive());
    indexer.SetActive(true); // the next cycle clears every count
    report = manager.GetStatusReport();
    EXPECT_NE(
        report.find("[locator]\r\nactive=False\r\nfilesfound=0\r\nshowstatus=False\r\n"
                    "[preindexer]\r\nactive=False\r\nqueued=0\r\nunknown=0\r\nknown=0\r\n"
                    "[indexer]\r\nactive=True\r\ntotal=0\r\nnewfonts=0\r\nnewres=0\r\ndupes=0\r\nerrors=0\r\n"
                    "lastfont=\r\nlasticon=-1\r\n"),
        std::string::npos)
        << report;
    EXPECT_FALSE(provider->ShowStatus());
}

// Counts the completions the cycle manager announces.
struct TCompletions {
    std::atomic<int> Count{0};
    void Completed(uint32_t) { ++Count; }
};

// The pre-indexer goes idle as soon as it has handed its files to the grabber. The cycle must hold
// from that hand-over on: completed before the grabber's thread took the files up, it tells the
// library the folder is catalogued while none of its files has been read.
TEST(IndexingStatus, FilesHandedToTheGrabberKeepTheCycleActiveUntilTheGrabberIsDone) {
    using namespace std::chrono_literals;
    foundation::TThreadExPtr<TCorvaneInstance> instance = foundation::TThreadEx::Create<TCorvaneInstance>();
    TCycleManager manager(*instance);
    TFontPreIndexerStatus preIndexer(manager);
    TResourceGrabber grabber(*instance);
    grabber.Load(manager, nullptr);
    grabber.Start();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return !manager.CycleActive(); }, 10s));
    TCompletions completions;
    manager.RegisterCycleComplete(TOnCycleCompleteEvent::Of<&TCompletions::Completed>(&completions));

    std::atomic<bool> read{false};
    preIndexer.SetActive(true);
    {
        // While the test holds the manager, the grabber's thread cannot mark the grabber active
        // itself: only the hand-over can have.
        TCycleGuard guard(manager);
        TFontIndexDataList files;
        files.push_back(std::make_unique<TFontIndexData>([&](TFontIndexData&) { return read = true; }));
        grabber.AddFontIndexData(std::move(files));
        preIndexer.SetActive(false);
        EXPECT_TRUE(manager.CycleActive());
        EXPECT_EQ(completions.Count.load(), 0);
    }
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return !manager.CycleActive(); }, 10s));
    EXPECT_TRUE(read.load());
    EXPECT_EQ(completions.Count.load(), 1);

    manager.UnRegisterCycleComplete(TOnCycleCompleteEvent::Of<&TCompletions::Completed>(&completions));
    grabber.Stop();
    grabber.Unload();
}

} // namespace
