#include "service/indexing/indexerstatus.h"
#include "service/indexing/locatorstatus.h"
#include "service/indexing/preindexerstatus.h"

#include <gtest/gtest.h>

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

} // namespace
