#include "roadfixture.h"

#include "service/indexing/fontreindexer.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

using namespace service;
using namespace indexingtest;

namespace {

class ReIndexer : public RoadFixture {
public:
    // The indexer's counters belong to one cycle and are reset when the next one starts, which on a
    // loaded machine can come before the test reads them; the counts are taken as cycles end.
    void CycleComplete(uint32_t) {
        fReQueued = std::max(fReQueued.load(), fIndexer->Status()->ReQueueCount());
        fQueued = std::max(fQueued.load(), fIndexer->Status()->QueueCount());
    }
    std::atomic<int32_t> fReQueued{0}, fQueued{0};

protected:
    std::unique_ptr<TFontReIndexer> NewReIndexer() {
        auto reindexer = std::make_unique<TFontReIndexer>(*fInstance, fSync.get());
        reindexer->Load(fVault.get(), &fSettings, [this](std::unique_ptr<TFontIndexData> aData) {
            fGrabber->AddFontReIndexData(std::move(aData));
        });
        return reindexer;
    }
};

TEST_F(ReIndexer, ALocaleChangeIndexesEveryCollectionAgainFromTheVault) {
    CopyCorpus("dejavu-subset.ttf", fFolder + "dejavu.ttf");
    CopyCorpus("collection.ttc", fFolder + "collection.ttc");
    // The first start stores the locale; the catalogue's own request to re-index is answered once.
    auto first = NewReIndexer();
    std::string lcid;
    EXPECT_TRUE(fSettings.ReadStringEx("system", "lcid", lcid));
    EXPECT_EQ(Scalar("SELECT value FROM system WHERE name = 'reindex'"), "0");
    first->Start();
    WaitIdle();
    IndexFolder(fFolder);
    const std::string fonts = Scalar("SELECT group_concat(id || available) FROM fonts");
    const int features = std::stoi(Scalar("SELECT COUNT(*) FROM features_fonts"));
    ASSERT_GT(features, 0);

    // Unchanged locale, no request: nothing is marked or queued.
    auto second = NewReIndexer();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fonts WHERE available IN ('R', 'S')"), "0");

    const std::string unavailable = Scalar("SELECT MIN(id) FROM fonts");
    Exec("UPDATE fonts SET available = 'N' WHERE id = " + unavailable);
    fSettings.BeginUpdate();
    fSettings.WriteString("system", "lcid", "1");
    fSettings.EndUpdate();
    auto third = NewReIndexer();
    EXPECT_EQ(Scalar("SELECT available FROM fonts WHERE id = " + unavailable), "S");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fonts WHERE available = 'Y'"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM features_fonts"), "0");
    const auto onComplete = TOnCycleCompleteEvent::Of<&ReIndexer::CycleComplete>(this);
    fCycles->RegisterCycleComplete(onComplete);
    third->Start();
    for (int waited = 0; waited < 60000 && fReQueued < 2; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WaitIdle();
    fCycles->UnRegisterCycleComplete(onComplete);
    EXPECT_EQ(fReQueued, 2);
    EXPECT_EQ(fQueued, 2);
    EXPECT_EQ(Scalar("SELECT available FROM fonts WHERE id = " + unavailable), "N");
    Exec("UPDATE fonts SET available = 'Y' WHERE id = " + unavailable);
    EXPECT_EQ(Scalar("SELECT group_concat(id || available) FROM fonts"), fonts);
    EXPECT_EQ(std::stoi(Scalar("SELECT COUNT(*) FROM features_fonts")), features);
}

} // namespace

namespace {

TEST_F(ReIndexer, AForcedReIndexReadsAgainOnlyChangedFilesAndAStartLooksForMarksOnlyWhileSomeMayRemain) {
    CopyCorpus("dejavu-subset.ttf", fFolder + "dejavu.ttf");
    // A second collection checked in the same pass, so that a change to one file is seen to
    // send that file's collection alone to be read again.
    CopyCorpus("collection.ttc", fFolder + "collection.ttc");
    IndexFolder(fFolder);
    const auto catalogue = [this] {
        return Scalar(
            "SELECT group_concat(row, '|') FROM (SELECT F.id || F.available || D.fullfontname || "
            "D.signature2 || D.inserted || R.id || R.available || R.touched AS row FROM fonts F, "
            "fonts_data D, resources R WHERE D.font_id = F.id AND R.collection_id = F.collection_id "
            "ORDER BY F.id, R.id)");
    };
    const std::string recorded = catalogue();
    const std::string fontCount = Scalar("SELECT COUNT(*) FROM fonts");
    const std::string features = Scalar("SELECT COUNT(*) FROM features_fonts");
    ASSERT_NE(features, "0");
    const auto marks = [this] { return Scalar("SELECT value FROM system WHERE name = 'reindex_marks'"); };
    const auto marked = [this] { return Scalar("SELECT COUNT(*) FROM fonts WHERE available IN ('R', 'S')"); };
    const auto onComplete = TOnCycleCompleteEvent::Of<&ReIndexer::CycleComplete>(this);
    fCycles->RegisterCycleComplete(onComplete);
    size_t skipped = 0;
    // One start: its queueing runs on its own thread, then the queued work is waited for.
    const auto start = [&](bool aQueues) {
        fReQueued = 0;
        auto reindexer = NewReIndexer();
        reindexer->Start();
        for (int waited = 0; waited < 10000 && !reindexer->Resumed(); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(reindexer->Resumed());
        for (int waited = 0; aQueues && waited < 60000 && fReQueued < 1; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WaitIdle();
        skipped = reindexer->SkippedCount();
    };
    // The catalogue's own request (forced): the unchanged files are not read again, nothing of
    // theirs is written but the marks taken back, and their features are kept...
    start(false);
    EXPECT_EQ(fReQueued, 0);
    EXPECT_EQ(skipped, 2u);
    EXPECT_EQ(marked(), "0");
    EXPECT_EQ(catalogue(), recorded);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM features_fonts"), features);
    EXPECT_EQ(marks(), "2");
    // ...and the start after it, finding none left, stops looking.
    start(false);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(marks(), "0");

    // One byte changed with size and times kept: the content signature tells, and that file alone
    // is read again.
    const std::string file = fFolder + "dejavu.ttf";
    const auto written = std::filesystem::last_write_time(file);
    const auto lastByte = [&](char aByte) {
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        io.seekg(-1, std::ios::end);
        const char was = char(io.get());
        io.seekp(-1, std::ios::end);
        io.put(aByte);
        return was;
    };
    const char original = lastByte('\x5a');
    ASSERT_NE(original, '\x5a');
    std::filesystem::last_write_time(file, written);
    Exec("UPDATE system SET value = 1 WHERE name = 'reindex'");
    start(true);
    EXPECT_EQ(fReQueued, 1);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(marked(), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM features_fonts"), features);
    start(false);
    EXPECT_EQ(marks(), "0");

    // The same bytes and size with a new time: read again too. The first file has its bytes back.
    lastByte(original);
    std::filesystem::last_write_time(file, written);
    const std::string other = fFolder + "collection.ttc";
    std::filesystem::last_write_time(other,
                                     std::filesystem::last_write_time(other) + std::chrono::seconds(5));
    Exec("UPDATE system SET value = 1 WHERE name = 'reindex'");
    start(true);
    EXPECT_EQ(fReQueued, 1);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(marked(), "0");
    start(false);
    EXPECT_EQ(marks(), "0");

    // Marks made outside the marking are then not looked for...
    Exec("UPDATE fonts SET available = 'R'");
    start(false);
    EXPECT_EQ(fReQueued, 0);
    EXPECT_EQ(marked(), fontCount);
    // ...but a catalogue without the row (from before it) is looked through, and read again whole.
    Exec("DELETE FROM system WHERE name = 'reindex_marks'");
    start(true);
    // Both collections read again (two items may fall in two of the indexer's cycles, whose
    // counts are kept apart): no mark is left.
    EXPECT_GE(fReQueued, 1);
    EXPECT_EQ(marked(), "0");
    start(false);
    EXPECT_EQ(marks(), "0");
    fCycles->UnRegisterCycleComplete(onComplete);
}

} // namespace

namespace {

// A forced request that names a folder marks and looks at the fonts of that folder's tree alone:
// a changed file elsewhere is neither marked nor read again.
TEST_F(ReIndexer, AForcedReIndexOfAFolderTouchesOnlyTheFontsOfItsTree) {
    // A new catalogue's own request for everything is answered first.
    NewReIndexer();
    CopyCorpus("dejavu-subset.ttf", fFolder + "asked/dejavu.ttf");
    CopyCorpus("collection.ttc", fFolder + "asked/below/collection.ttc");
    CopyCorpus("cantarell-subset.otf", fFolder + "other/cantarell.otf");
    IndexFolder(fFolder);
    const auto onComplete = TOnCycleCompleteEvent::Of<&ReIndexer::CycleComplete>(this);
    fCycles->RegisterCycleComplete(onComplete);
    const auto fontsOf = [this](const std::string& aFile) {
        return Scalar("SELECT group_concat(F.id || F.available) FROM fonts F, resources R WHERE "
                      "R.collection_id = F.collection_id AND R.file_full_name = '" +
                      aFile + "'");
    };
    const std::string other = fontsOf("CANTARELL.OTF");
    ASSERT_NE(other, "");
    // One byte changed, size and times kept, in each of the asked folder's tree and the other one.
    const auto changeLastByte = [](const std::string& aFile) {
        const auto written = std::filesystem::last_write_time(aFile);
        {
            std::fstream io(aFile, std::ios::in | std::ios::out | std::ios::binary);
            io.seekg(-1, std::ios::end);
            const char was = char(io.get());
            io.seekp(-1, std::ios::end);
            io.put(char(was ^ 0x5a));
        }
        std::filesystem::last_write_time(aFile, written);
    };
    changeLastByte(fFolder + "asked/below/collection.ttc");
    changeLastByte(fFolder + "other/cantarell.otf");
    const std::string asked = Scalar("SELECT id FROM resource_paths WHERE path = '" + fFolder + "asked/'");
    ASSERT_NE(asked, "");
    Exec("INSERT OR REPLACE INTO system (name, value) VALUES ('reindex_folder', " + asked + ")");
    fReQueued = 0;
    auto reindexer = NewReIndexer();
    // Asked once; the asked tree's fonts are marked, the other folder's are not.
    EXPECT_EQ(Scalar("SELECT value FROM system WHERE name = 'reindex_folder'"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fonts WHERE available IN ('R', 'S')"),
              Scalar("SELECT COUNT(*) FROM fonts F, resources R WHERE R.collection_id = F.collection_id "
                     "AND R.file_full_name IN ('DEJAVU.TTF', 'COLLECTION.TTC')"));
    EXPECT_EQ(fontsOf("CANTARELL.OTF"), other);
    reindexer->Start();
    for (int waited = 0; waited < 10000 && !reindexer->Resumed(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(reindexer->Resumed());
    for (int waited = 0; waited < 60000 && fReQueued < 1; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WaitIdle();
    fCycles->UnRegisterCycleComplete(onComplete);
    // The unchanged file is left as it was, the changed one below the folder read again.
    EXPECT_EQ(reindexer->SkippedCount(), 1u);
    EXPECT_EQ(fReQueued, 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM fonts WHERE available IN ('R', 'S')"), "0");
    EXPECT_EQ(fontsOf("CANTARELL.OTF"), other);
}

} // namespace
