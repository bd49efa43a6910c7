#include "roadfixture.h"

#include <cstring>

using namespace service;
using namespace indexingtest;

namespace {

class IndexingRoad : public RoadFixture {
protected:
    // A folder with fonts of every kind the road meets.
    void FillMixedFolder() {
        CopyCorpus("dejavu-subset.ttf", fFolder + "dejavu.ttf");
        CopyCorpus("cantarell-subset.otf", fFolder + "sub/cantarell.otf");
        CopyCorpus("collection.ttc", fFolder + "sub/collection.ttc");
        CopyCorpus("variable.ttf", fFolder + "variable.ttf");
        CopyCorpus("testtypeone.pfm", fFolder + "type1/TESTONE.PFM");
        CopyCorpus("testtypeone.pfb", fFolder + "type1/TESTONE.pfb");
        WriteFile(fFolder + "damaged.ttf", ReadFile(CorpusFile("dejavu-subset.ttf")).substr(0, 200));
        WriteFile(fFolder + "readme.ttf", "This is a text file, not a font.\n");
    }
    void FillMixedFolderForFailure() {
        CopyCorpus("dejavu-subset.ttf", fFolder + "dejavu.ttf");
        CopyCorpus("cantarell-subset.otf", fFolder + "cantarell.otf");
    }
};

TEST_F(IndexingRoad, IndexesAFolderOfEveryKindIntoTheCatalogueAndTheVault) {
    FillMixedFolder();
    IndexFolder(fFolder);
    // dejavu, cantarell, variable, the collection and the Type 1 pair are fonts; two files are damaged.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), 6);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT collection_id) FROM fonts"), 5);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources_error"), 2);
    EXPECT_EQ(Scalar("SELECT error_code FROM resources_error WHERE file_full_name = 'README.TTF'"),
              std::to_string(recNotAFontFile));
    EXPECT_NE(Scalar("SELECT error_reason FROM resources_error WHERE file_full_name = 'README.TTF'")
                  .find("Unknown magic byte signature"),
              std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts_data"), Count("SELECT COUNT(*) FROM fonts"));
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM fonts_data d LEFT JOIN fonts f ON f.id = d.font_id WHERE f.id IS NULL"),
        0);
    // The collection's fonts share one collection id with file indexes 0, 1, ...
    EXPECT_GE(Count("SELECT COUNT(*) FROM fonts_data d JOIN fonts f ON f.id = d.font_id "
                    "JOIN resources r ON r.id = f.resource_id WHERE r.file_full_name = 'COLLECTION.TTC'"),
              2);
    // The Type 1 pair: two rows, the PFB's parent is the PFM.
    EXPECT_EQ(Scalar("SELECT parent_id FROM resources WHERE file_full_name = 'TESTONE.PFB'"),
              Scalar("SELECT id FROM resources WHERE file_full_name = 'TESTONE.PFM'"));
    EXPECT_EQ(Scalar("SELECT fonttype_id FROM fonts_data d JOIN fonts f ON f.id = d.font_id JOIN resources r "
                     "ON r.id = f.resource_id WHERE r.file_full_name = 'TESTONE.PFM'"),
              std::to_string(ftPostScript));
    // Every font has a vault copy and a foundry; families are shared rows.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts WHERE vault_id <= 0"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts_data WHERE foundry_id <= 0"), 0);
    // DejaVu's vendor tag "PfEd" is a known one although tags are read upper-cased.
    EXPECT_EQ(Scalar("SELECT group_concat(o.name) FROM fonts_data d JOIN fonts f ON f.id = d.font_id JOIN "
                     "resources r ON r.id = f.resource_id JOIN foundries o ON o.id = d.foundry_id WHERE "
                     "r.file_full_name = 'DEJAVU.TTF'"),
              "FontForge");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM foundries_known WHERE name LIKE 'UNKNOWN-PFED'"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM families"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM features_fonts"), 0);
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM resource_paths WHERE (flags_1 & 3) = 3 AND path = '" + fFolder + "'"), 1);
    // The vault hands back the bytes of the file.
    int32_t vaultId =
        std::stoi(Scalar("SELECT f.vault_id FROM fonts f JOIN resources r ON r.id = f.resource_id "
                         "WHERE r.file_full_name = 'DEJAVU.TTF'"));
    void *b1 = nullptr, *b2 = nullptr;
    uint32_t s1 = 0, s2 = 0;
    ASSERT_TRUE(fVault->GetResourceInMem(vaultId, b1, b2, s1, s2));
    EXPECT_EQ(std::string(static_cast<char*>(b1), s1), ReadFile(fFolder + "dejavu.ttf"));
    FreeResourceBlock(b1);
    if (b2) FreeResourceBlock(b2);
    EXPECT_GT(fBroadcasts.load(), 0);

    const std::string report = fCycles->GetStatusReport();
    EXPECT_NE(report.find("[indexer]\r\nactive=False\r\n"), std::string::npos) << report;
}

TEST_F(IndexingRoad, ReindexingAnUnchangedFolderChangesNothingAndATouchedFileIsReadAgain) {
    FillMixedFolder();
    IndexFolder(fFolder);
    const std::string fonts = Scalar("SELECT group_concat(id) FROM fonts");
    const std::string resources = Scalar("SELECT group_concat(id || available) FROM resources");
    const std::string errors = Scalar("SELECT group_concat(id || available) FROM resources_error");
    // Each run is a cycle of its own, and the status counts that cycle.
    IndexFolder(fFolder);
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM fonts"), fonts);
    EXPECT_EQ(Scalar("SELECT group_concat(id || available) FROM resources"), resources);
    EXPECT_EQ(Scalar("SELECT group_concat(id || available) FROM resources_error"), errors);
    EXPECT_EQ(fPreIndexer->Status()->Unknown(), 0);
    EXPECT_EQ(fPreIndexer->Status()->Known(), 7);

    // Touching one file (new times, same bytes) reads only that file again.
    std::filesystem::last_write_time(fFolder + "dejavu.ttf",
                                     std::filesystem::last_write_time(fFolder + "dejavu.ttf") +
                                         std::chrono::hours(1));
    IndexFolder(fFolder);
    EXPECT_EQ(fPreIndexer->Status()->Unknown(), 1);
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM fonts"), fonts);
    // The row with the old times is passed over; the file gets a row with its new times.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name = 'DEJAVU.TTF' AND available = 'Y'"),
              2);
    IndexFolder(fFolder);
    EXPECT_EQ(fPreIndexer->Status()->Unknown(), 0);

    // Changing its bytes marks the old row unavailable and catalogues the new content.
    WriteFile(fFolder + "dejavu.ttf", ReadFile(CorpusFile("cantarell-subset.otf")) + std::string(8, '\0'));
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name = 'DEJAVU.TTF' AND available = 'N'"),
              2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name = 'DEJAVU.TTF' AND available = 'Y'"),
              1);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT collection_id) FROM fonts"), 6);
}

} // namespace

namespace {

TEST_F(IndexingRoad, ADamagedFileFoundAgainIsTouchedInTheErrorTableOnly) {
    WriteFile(fFolder + "damaged.ttf", ReadFile(CorpusFile("dejavu-subset.ttf")).substr(0, 200));
    CopyCorpus("dejavu-subset.ttf", fFolder + "good.ttf");
    IndexFolder(fFolder);
    ASSERT_EQ(Count("SELECT COUNT(*) FROM resources_error"), 1);
    const std::string errorId = Scalar("SELECT id FROM resources_error");
    Exec("UPDATE resources_error SET touched = 0");
    Exec("UPDATE resources SET touched = 0");
    IndexFolder(fFolder);
    EXPECT_EQ(fPreIndexer->Status()->Unknown(), 0);
    EXPECT_EQ(fPreIndexer->Status()->Known(), 2);
    EXPECT_NE(Scalar("SELECT touched FROM resources_error WHERE id = " + errorId), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources_error"), 1);
    // The file row that shares the error row's id is the good file's: it is touched as itself, once.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE touched = 0 AND file_full_name <> 'GOOD.TTF'"), 0);
}

TEST_F(IndexingRoad, AFileThatCannotBeReadIsEnteredWithTheLetterOfItsProvider) {
    ASSERT_TRUE(fLocator->IndexFile(fFolder + "gone.ttf", false));
    WaitIdle();
    EXPECT_EQ(Scalar("SELECT locator FROM resources_noaccess WHERE file_full_name = 'GONE.TTF'"), "F");
}

TEST_F(IndexingRoad, AFailingStatementRollsBackItsBatchAndTheNextBatchGoesOn) {
    FillMixedFolderForFailure();
    std::atomic<bool> fail{true};
    fIndexer->Pool().fBeforeCommitHook = [&fail](TBaseFontIndexerJob& aJob) {
        if (fail && aJob.IndexData().fResInfo[0]->fFileUpName == "DEJAVU.TTF")
            throw EFontIndexerPoolException("Query failed: injected");
    };
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name = 'DEJAVU.TTF'"), 0);
    fail = false;
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name = 'DEJAVU.TTF'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT collection_id) FROM fonts"), 2);
    EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
}

TEST_F(IndexingRoad, StoppingInTheMiddleRollsBackTheOpenBatchAndARestartCompletesTheRun) {
    const std::string font = ReadFile(CorpusFile("dejavu-subset.ttf"));
    for (int i = 0; i < 120; ++i)
        WriteFile(fFolder + "f" + std::to_string(i) + ".ttf", font + std::string(size_t(i + 1), 'x'));
    std::atomic<int> written{0};
    // An indexer that runs dry commits its open batch, and the stages before it may feed it more
    // slowly than it works; with the whole run queued first, the held batch is the run's only one.
    StopRoad();
    StartRoad(false);
    fIndexer->Pool().SetCommitInterval(600000);
    TFontIndexerPool* pool = &fIndexer->Pool();
    // From the 20th job on the pool holds its batch open until it is told to stop.
    pool->fBeforeCommitHook = [&written, pool](TBaseFontIndexerJob&) {
        if (++written < 20) return;
        while (!pool->Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(fLocator->IndexDirectory(fFolder, false, true, false, false, 0));
    for (int i = 0; i < 6000 && pool->JobCount() < 120; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(pool->JobCount(), 120u);
    pool->StartPool();
    for (int i = 0; i < 6000 && written < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(written.load(), 20);
    // The indexer goes first: the held batch keeps the catalogue's write turn, which the other
    // stages wait for.
    fIndexer->Stop();
    StopRoad();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), 0);
    EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
    // The batch's vault copies went with it.
    auto vaultIndex = TVaultDBMgr::NewConnection("road_test_vault");
    EXPECT_EQ(service::testing::Scalar(*vaultIndex, "SELECT COUNT(*) FROM entries"), "0");

    StartRoad();
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), 120);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT collection_id) FROM fonts"), 120);
    EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(service::testing::Scalar(*vaultIndex, "SELECT COUNT(*) FROM entries"), "120");
    vaultIndex->Disconnect();
    bool abort = false, eod = false;
    uint32_t offset = 0;
    for (int i = 0; i < 100 && !eod; ++i)
        ASSERT_TRUE(fVault->Archive(0).CheckIntegrity(abort, offset, 50, eod));
    EXPECT_TRUE(eod);
    EXPECT_EQ(offset, fVault->Archive(0).DataSize() - 4);
}

TEST_F(IndexingRoad, TheSameContentAtASecondPathIsADuplicateWithTheFirstCollection) {
    CopyCorpus("dejavu-subset.ttf", fFolder + "one/a.ttf");
    CopyCorpus("dejavu-subset.ttf", fFolder + "two/b.ttf");
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), 2);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT collection_id) FROM resources"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 1);
    EXPECT_EQ(fIndexer->Status()->DupeCount(), 1);
}

} // namespace

namespace {

TEST_F(IndexingRoad, AType1PairWhosePfbIsNewIsIndexedAgain) {
    CopyCorpus("testtypeone.pfm", fFolder + "T.PFM");
    IndexFolder(fFolder);
    // Without its PFB the PFM is a damaged file.
    EXPECT_EQ(Scalar("SELECT error_code FROM resources_error WHERE file_full_name = 'T.PFM'"),
              std::to_string(recPFMPFBMissing));
    CopyCorpus("testtypeone.pfb", fFolder + "T.pfb");
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources WHERE file_full_name IN ('T.PFM', 'T.PFB')"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 1);
}

} // namespace

namespace {

// Debian ships Type 1 fonts as .pfb or .t1 with .afm metrics, never a PFM: each is a font.
TEST_F(IndexingRoad, Type1ProgramsWithoutAPfmAreCataloguedAsFonts) {
    CopyCorpus("testtypeone.pfb", fFolder + "urw/NimbusLike.pfb");
    CopyCorpus("testtypeone.afm", fFolder + "urw/NimbusLike.afm");
    CopyCorpus("testtypeone.pfa", fFolder + "urw/P052Like.t1"); // a .t1 may hold the plain form
    CopyCorpus("testtypeone.pfa", fFolder + "urw/Plain.pfa");
    CopyCorpus("testtypeone.pfm", fFolder + "urw/PAIR.PFM");
    CopyCorpus("testtypeone.pfb", fFolder + "urw/PAIR.pfb");
    // A PFB whose PFM lies in a sub-folder is that PFM's second file, not a lone program.
    CopyCorpus("testtypeone.pfm", fFolder + "urw/pfm/UPPER.PFM");
    CopyCorpus("testtypeone.pfb", fFolder + "urw/UPPER.pfb");
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources_error"), 0);
    EXPECT_EQ(fIndexer->Status()->ErrorCount(), 0);
    EXPECT_EQ(Scalar("SELECT group_concat(file_full_name, ' ') FROM (SELECT file_full_name FROM resources "
                     "ORDER BY file_full_name)"),
              "NIMBUSLIKE.PFB P052LIKE.T1 PAIR.PFB PAIR.PFM PLAIN.PFA UPPER.PFB UPPER.PFM");
    // Equal contents are one font, whichever path was read first: the plain program (.t1, .pfa), and
    // the two PFM pairs; the segmented program alone is another.
    const std::string fontsOf =
        "SELECT group_concat(d.fonttype_id || ':' || d.style || ':' || d.fullfontname) "
        "FROM fonts f JOIN resources r ON r.id = f.resource_id JOIN fonts_data d ON "
        "d.font_id = f.id WHERE r.file_full_name IN ";
    EXPECT_EQ(Scalar(fontsOf + "('P052LIKE.T1', 'PLAIN.PFA')"), "5:Regular:TestTypeOne");
    EXPECT_EQ(Scalar(fontsOf + "('PAIR.PFM', 'UPPER.PFM')"), "5:Regular:TestTypeOne");
    EXPECT_EQ(Scalar(fontsOf + "('NIMBUSLIKE.PFB')"), "5:Regular:TestTypeOne");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 3);
    EXPECT_EQ(Scalar("SELECT group_concat(DISTINCT m.name) FROM fonts_data d JOIN families m ON m.id = "
                     "d.family_id"),
              "Test Type One");

    // A refresh finds them known: nothing is read again, nothing is added.
    const std::string fonts = Scalar("SELECT group_concat(id || available) FROM fonts");
    IndexFolder(fFolder);
    EXPECT_EQ(fPreIndexer->Status()->Unknown(), 0);
    EXPECT_EQ(Scalar("SELECT group_concat(id || available) FROM fonts"), fonts);
}

} // namespace

// Large files go through a few at a time: the files being read, queued at the indexer and waiting
// for the vault stay within the indexer's limit, with one more let in alone above it.
TEST_F(IndexingRoad, LargeFilesAreHeldAFewAtATimeOnTheirWayToTheVault) {
    const std::string font = ReadFile(CorpusFile("dejavu-subset.ttf"));
    constexpr int64_t kFileSize = 3 << 20;
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        // Distinct contents, so that each is new and goes to the vault.
        std::string bytes = font + std::string(size_t(kFileSize) - font.size(), char(i + 1));
        WriteFile(fFolder + "large" + std::to_string(i) + ".ttf", bytes);
    }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> most{0};
    // Weighed as the grabber's gate weighs them, in one look: two separate looks at the grabber and
    // the indexer would count the files that moved between them twice.
    std::thread sampler([&] {
        while (!stop) {
            const int64_t held = fGrabber->Pool().InFlightBytes();
            if (held > most) most = held;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    IndexFolder(fFolder);
    stop = true;
    sampler.join();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), kFiles);
    ASSERT_GT(most.load(), 0);
    EXPECT_EQ(most.load() % kFileSize, 0);
    // The limit's worth, the one let in alone above it, and the one being handed from the grabber to
    // the indexer, which counts at both for that moment.
    EXPECT_LE(most.load() / kFileSize, service::kIndexerBlockAbove / kFileSize + 2);
}

// Every column of a new font's data row holds the value read for it: two columns whose names
// swapped places in the insert show as two wrong values here.
TEST_F(IndexingRoad, ANewFontsDataRowHoldsEachValueInItsOwnColumn) {
    CopyCorpus("dejavu-subset.ttf", fFolder + "dejavu.ttf");
    IndexFolder(fFolder);
    const std::string font = "(SELECT d.font_id FROM fonts_data d JOIN fonts f ON f.id = d.font_id JOIN "
                             "resources r ON r.id = f.resource_id WHERE r.file_full_name = 'DEJAVU.TTF')";
    const std::pair<const char*, const char*> kExpected[] = {
        {"file_index", "0"},
        {"fonttype_id", "2"},
        {"variation", "'N'"},
        {"fullfontname", "'DejaVu Sans'"},
        {"postscriptname", "'DejaVuSans'"},
        {"regular", "'Y'"},
        {"italic", "'N'"},
        {"symbol", "'N'"},
        {"monospaced", "'N'"},
        {"weight", "400"},
        {"width", "5"},
        {"embedding", "0"},
        {"glyphs", "15"},
        {"chars", "7"},
        {"panose1", "2"},
        {"panose2", "11"},
        {"panose3", "6"},
        {"panose4", "3"},
        {"panose5", "3"},
        {"panose6", "8"},
        {"panose7", "4"},
        {"panose8", "2"},
        {"panose9", "2"},
        {"panose10", "4"},
        {"classification", "2"},
        {"features", "'Y'"},
        {"kerning", "'Y'"},
        {"color", "0"},
        {"sampletext", "''"},
        {"version", "2370.0"},
        {"created", "1678437335"},
        {"modified", "1678437335"},
        {"family_id", "1"},
        {"style", "'Book'"},
        {"win_family_id", "1"},
        {"win_style", "'Book'"},
        {"foundry_id", "20"},
        {"hex(signature1)",
         "A100D3004300FB00150064009B005B00F000FA0029008C003700DE000A0017001B002300EB005500A500DE0085005D00400"
         "0DA00A100AE00B40071008A0039002B001400D7004B009D00E9008A004A00BB002B008B00AC0037008C00380067002B004A"
         "00060041003B00BF006900A400D6009B0017005600AF004600AB004100"},
        {"signature2", "-1150789345"},
        {"signature3", "-1279736020"},
        {"original_size", "6728"},
        {"origin", "0"},
    };
    // Values as SQL literals, so that a text "400" is not the number 400; the content's checksum
    // (UTF-16 text of any code units) as hex.
    for (const auto& [column, value] : kExpected) {
        const std::string read = std::strchr(column, '(') ? column : std::string("quote(") + column + ")";
        EXPECT_EQ(Scalar("SELECT " + read + " FROM fonts_data WHERE font_id = " + font), value) << column;
    }
}
