#include "service/indexing/indexerstatus.h"
#include "service/indexing/locatorstatus.h"
#include "service/indexing/preindexerstatus.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

TEST(IndexingStatus, SectionsStartEmptyAfterACycleStartAndCountTheCycle) {
    TCycleStatusHost host;
    TFontIndexerStatus indexer(host);
    TFontPreIndexerStatus preIndexer(host);
    TFontLocatorStatus locator(host);
    TFontLocatorProviderStatus* provider = locator.GetNewProviderStatus();

    indexer.SetActive(true);
    indexer.UpdateQueueCount(1, 1);
    indexer.UpdateFontCounts(3, 1);
    indexer.UpdateLastFont("Test Sans", 2);
    indexer.UpdateDupeCount(2);
    indexer.UpdateErrorCount(1);
    EXPECT_EQ(indexer.TotalIndexed(), 4);
    EXPECT_EQ(indexer.ReQueueCount(), 1);
    std::string text;
    indexer.WriteStatus(text);
    EXPECT_EQ(text, "[indexer]\nactive=True\ntotal=1\nnewfonts=3\nnewres=1\ndupes=2\nerrors=1\nlastfont=Test "
                    "Sans\nlasticon=2\n");

    provider->SetActive(true);
    provider->SetShowStatus(true);
    provider->AddFilesFound(5);
    provider->AbortFiles(2);
    EXPECT_TRUE(locator.Active());
    EXPECT_TRUE(host.AnyActive());
    text.clear();
    locator.WriteStatus(text);
    EXPECT_EQ(text, "[locator]\nactive=True\nfilesfound=3\nshowstatus=True\n");
    provider->SetActive(false);
    EXPECT_FALSE(locator.Active());

    preIndexer.UpdateQueued(4, 1);
    host.StartCycle();
    text.clear();
    indexer.WriteStatus(text);
    preIndexer.WriteStatus(text);
    locator.WriteStatus(text);
    EXPECT_EQ(text, "[indexer]\nactive=True\ntotal=0\nnewfonts=0\nnewres=0\ndupes=0\nerrors=0\nlastfont=\nlasticon=-1\n"
                    "[preindexer]\nactive=False\nqueued=0\nunknown=0\nknown=0\n"
                    "[locator]\nactive=False\nfilesfound=0\nshowstatus=False\n");
    EXPECT_FALSE(provider->ShowStatus());
}

} // namespace
