// The worker thread on real folders: the locator, pre-indexer and indexer catalogue the fonts, the
// worker follows the refresh to its end and builds the entry's groups and installation.
#include "libraryfixture.h"

#include "foundation/testing/waituntil.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"
#include "service/db/tests/dbfixture.h"
#include "service/fontops/request.h"
#include "service/librarymanager/libraryrows.h"

#include <ctime>
#include <fstream>
#include <future>
#include <mutex>

using namespace service;
using namespace service::testing;
using namespace librarytest;

namespace {

// lib/            two fonts
// lib/Sub/        one font
// lib/Sub/Deep/   one font
// lib/Empty/Inner one file that is no font
class LibraryWorkerTest : public LibraryServiceTest {
protected:
    void SetUp() override {
        LibraryServiceTest::SetUp();
        fFolder = fHost.Root() + "/lib";
        CopyFont(FontData("dejavu-subset.ttf"), fFolder + "/dejavu.ttf");
        CopyFont(FontData("cantarell-subset.otf"), fFolder + "/cantarell.otf");
        CopyFont(FontData("variable.ttf"), fFolder + "/Sub/variable.ttf");
        CopyFont(FontData("collection.ttc"), fFolder + "/Sub/Deep/collection.ttc");
        std::filesystem::create_directories(fFolder + "/Empty/Inner");
        std::ofstream(fFolder + "/Empty/Inner/broken.ttf") << "not a font at all";
    }
    int AddAndWait(uint32_t aFlags) {
        Library().AddEntry(foundation::Utf8ToUtf16(fFolder), aFlags, 0);
        const int id = Int("SELECT MAX(id) FROM library");
        EXPECT_TRUE(
            foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(60000)))
            << Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
        return id;
    }
    // Two more passes of the worker leave the entry requested, not refreshed, to be scanned again.
    void ExpectEntryStillRequested(int aId) {
        const int passes = int(Library().Worker().PassCount());
        ASSERT_TRUE(
            foundation::testing::WaitUntil([&] { return int(Library().Worker().PassCount()) > passes + 1; },
                                           std::chrono::milliseconds(60000)));
        EXPECT_FALSE(EntryIdle(aId));
        EXPECT_EQ(Scalar("SELECT refreshed FROM library"), "0");
        EXPECT_NE(Int("SELECT CAST(flags AS integer) & 512 FROM library"), 0);
    }
    // name:depth:count of the groups below the root, in tree order or by name.
    std::string GroupTree(const char* aOrder = "tree_l") {
        return Scalar(
            std::string("SELECT group_concat(name || ':' || (SELECT COUNT(1) FROM groups P WHERE P.tree_l < "
                        "G.tree_l AND P.tree_r > G.tree_r) || ':' || count, ',') FROM (SELECT * FROM groups "
                        "WHERE id <> 0 ORDER BY ") +
            aOrder + ") G");
    }
    // The fonts catalogued from one file.
    std::string FontsOf(const std::string& aFileName) {
        return Scalar("SELECT COUNT(1) FROM fonts F, resources R WHERE F.collection_id = R.collection_id AND "
                      "R.file_name = '" +
                      aFileName + "' AND R.available = 'Y'");
    }
    bool BoundsConsistent() {
        // Every group's bounds lie inside its parent's and no two bounds coincide.
        return Int("SELECT COUNT(1) FROM groups G WHERE G.tree_l >= G.tree_r") == 0 &&
               Int("SELECT COUNT(1) FROM (SELECT b FROM (SELECT tree_l AS b FROM groups UNION ALL SELECT "
                   "tree_r "
                   "FROM groups) GROUP BY b HAVING COUNT(1) > 1)") == 0 &&
               Int("SELECT MAX(tree_r) FROM groups") == Int("SELECT COUNT(1) FROM groups") * 2 - 1;
    }

    std::string fFolder;
};

} // namespace

TEST_F(LibraryWorkerTest, AddedFolderIsIndexedAndCatalogued) {
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("LIBM", "ADD ", TTestClient::RequestRecord(1, EntryGrid(0, fFolder, 0x0002, 0)));
    ASSERT_TRUE(client.WaitFor("LIBM", "LIST"));
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return EntryIdle(1); }, std::chrono::milliseconds(60000)));
    EXPECT_GE(Int("SELECT COUNT(1) FROM fonts WHERE available = 'Y'"), 4);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources WHERE available = 'Y'"), 4);
    EXPECT_EQ(Scalar("SELECT path FROM resource_paths WHERE id = (SELECT resource_paths_id FROM library)"),
              fFolder + "/");
    EXPECT_EQ(Scalar("SELECT group_id FROM library"), "NULL");
    // Requested, then complete: the second notice follows the entry's committed state.
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return fLibraryManagerChanges.load() >= 2; },
                                               std::chrono::milliseconds(60000)));
    EXPECT_NE(Int("SELECT cycleid FROM library"), 0);
}

TEST_F(LibraryWorkerTest, KeepInSyncMirrorsTheFolderTreeAndFollowsADeletedFolder) {
    const int id = AddAndWait(0x0003);
    const std::string rootGroup = Scalar("SELECT group_id FROM library");
    ASSERT_NE(rootGroup, "NULL");
    EXPECT_EQ(Scalar("SELECT name FROM groups WHERE id = " + rootGroup), "lib");
    // Linked groups come in the order the folders were found.
    EXPECT_EQ(GroupTree("name"), "Deep:3:" + FontsOf("collection") +
                                     ",Empty:2:0,Inner:3:0,Sub:2:" + FontsOf("variable") + ",lib:1:2");
    EXPECT_EQ(Scalar("SELECT P.name FROM groups G, groups P WHERE G.name = 'Deep' AND P.id = G.parent_id"),
              "Sub");
    EXPECT_EQ(Int("SELECT COUNT(1) FROM groups WHERE resource_paths_id IS NULL AND id <> 0"), 0);
    EXPECT_TRUE(BoundsConsistent());

    // Scans stamp folders and files in whole seconds; the next scan must be told apart from this one.
    const long long stamped = std::stoll(Scalar("SELECT MAX(touched) FROM resource_paths"));
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return (long long)std::time(nullptr) > stamped; },
                                               std::chrono::milliseconds(3000)));
    std::filesystem::remove_all(fFolder + "/Sub");
    std::filesystem::remove(fFolder + "/cantarell.otf");
    Library().RefreshLibraryEntry(id);
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return EntryIdle(id) && GroupTree("name") == "Empty:2:0,Inner:3:0,lib:1:1"; },
        std::chrono::milliseconds(60000)))
        << GroupTree();
    EXPECT_TRUE(BoundsConsistent());
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resource_paths WHERE path LIKE '%/Sub/%' AND (available <> 'N' OR "
                  "flags_2 <> 8)"),
              0);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources WHERE available = 'Y'"), 1);
}

// A plain entry (no linked groups): a file deleted behind the program's back is marked unavailable
// by the next refresh of its folder, while the vault still serves the font itself.
TEST_F(LibraryWorkerTest, RefreshMarksAFileDeletedOnDiskUnavailableWithoutLinkedGroups) {
    const int id = AddAndWait(0x0002);
    ASSERT_EQ(Scalar("SELECT group_id FROM library"), "NULL");
    const std::string fonts = FontsOf("cantarell");
    ASSERT_NE(fonts, "0");
    const long long stamped = std::stoll(Scalar("SELECT MAX(touched) FROM resource_paths"));
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return (long long)std::time(nullptr) > stamped; },
                                               std::chrono::milliseconds(3000)));
    std::filesystem::remove(fFolder + "/cantarell.otf");
    // A whole folder deleted too: the listing of the folder above it no longer finds it.
    std::filesystem::remove_all(fFolder + "/Sub/Deep");
    Library().RefreshLibraryEntry(id);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return EntryIdle(id) &&
                   Scalar("SELECT group_concat(file_name || ':' || available, ',') FROM (SELECT * FROM "
                          "resources WHERE "
                          "file_name IN ('cantarell', 'collection', 'variable') ORDER BY file_name)") ==
                       "cantarell:N,collection:N,variable:Y";
        },
        std::chrono::milliseconds(60000)))
        << Scalar("SELECT group_concat(file_name || ':' || available) FROM resources");
    EXPECT_EQ(FontsOf("dejavu"), "1");
    EXPECT_EQ(
        Scalar("SELECT group_concat(DISTINCT F.available) FROM fonts F, resources R WHERE F.collection_id = "
               "R.collection_id AND R.file_name = 'cantarell'"),
        "Y");
}

TEST_F(LibraryWorkerTest, ConversionBuildsPlainGroupsOfFoldersWithFonts) {
    const int id = AddAndWait(0x0002);
    const int before = fGroupChanges.load();
    Library().ConvertEntryToGroups(id);
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return EntryIdle(id) && Int("SELECT COUNT(1) FROM groups") > 1; },
        std::chrono::milliseconds(60000)));
    // Empty has no font anywhere below it and gets no group; siblings come in name order.
    EXPECT_EQ(GroupTree(), "lib:1:2,Sub:2:" + FontsOf("variable") + ",Deep:3:" + FontsOf("collection"));
    EXPECT_EQ(Int("SELECT COUNT(1) FROM groups WHERE resource_paths_id IS NOT NULL"), 0);
    EXPECT_EQ(Scalar("SELECT group_id FROM library"), "NULL");
    EXPECT_EQ(Int("SELECT CAST(flags AS integer) & 256 FROM library"), 0);
    // The notice follows the commit that made the groups visible, so it may still be on its way.
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return fGroupChanges.load() > before; },
                                               std::chrono::milliseconds(5000)));
    EXPECT_TRUE(BoundsConsistent());
}

TEST_F(LibraryWorkerTest, AutoInstallSendsTheFolderFontsToTheOperatorAndTagsThem) {
    std::mutex lock;
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t, std::vector<uint32_t>>> requests;
    Library().Worker().SetPerformOperation([&](TFontOperatorRequest* aRequest) {
        std::lock_guard<std::mutex> guard(lock);
        requests.emplace_back(aRequest->fOperation, aRequest->fItemType, aRequest->fClientType,
                              aRequest->fItemIds);
    });
    AddAndWait(0x0082);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(requests.size(), 1u);
    auto& [operation, itemType, clientType, ids] = requests[0];
    EXPECT_EQ(operation, uint32_t(foInstall));
    EXPECT_EQ(itemType, uint8_t(itFontIds));
    EXPECT_EQ(clientType, uint8_t(sctInternal));
    EXPECT_EQ(int(ids.size()), Int("SELECT COUNT(1) FROM fonts WHERE available = 'Y'"));
    std::string tagged;
    for (uint32_t id : std::vector<uint32_t>(ids))
        tagged += Scalar("SELECT group_concat(T.name) FROM tags T, tags_fonts TF WHERE TF.tag_id = T.id AND "
                         "TF.font_id = " +
                         std::to_string(id)) +
                  ";";
    std::string expected;
    for (size_t i = 0; i < ids.size(); ++i)
        expected += "AutoInstall;";
    EXPECT_EQ(tagged, expected);
}

// A cycle whose fonts could not be stored (the vault's flush failed, as on a full disk) does not
// mark the entry done: it stays requested until a rescan, which then catalogues everything.
TEST_F(LibraryWorkerTest, AnEntryWhoseFontsWereNotStoredIsNotDone) {
    TResourceManager* manager = &fHost.Module<TResourceManager>();
    std::atomic<bool> fail{true};
    fHost.Module<TFontIndexer>().Pool().SetResourceBatch(
        [manager](const void* a1, const void* a2, uint32_t s1, uint32_t s2, std::optional<uint32_t> c1,
                  std::optional<uint32_t> c2, std::shared_ptr<const void> aOwner) {
            return manager->AddResourceDeferred(a1, a2, s1, s2, c1, c2, std::move(aOwner));
        },
        [manager, &fail] {
            if (fail) throw EResourceVaultException("Failed to flush vault file");
            manager->FlushResources();
        },
        [manager] { manager->DiscardResources(); });
    TCycleManager& cycles = fHost.Module<TCycleManager>();
    Library().AddEntry(foundation::Utf8ToUtf16(fFolder), 0x0002, 0);
    const int id = Int("SELECT MAX(id) FROM library");
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return cycles.LastCycleFailed() && !cycles.CycleActive(); }, std::chrono::milliseconds(60000)));
    ExpectEntryStillRequested(id);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM fonts"), 0);

    fail = false;
    fHost.Exec("UPDATE library SET forcerefresh = 'Y' WHERE id = " + std::to_string(id));
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(60000)))
        << Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
    // The entry is marked refreshed once its folder is walked; its last files may still be on their
    // way into the catalogue then.
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return Int("SELECT COUNT(1) FROM resources WHERE available = 'Y'") >= 4; },
        std::chrono::milliseconds(60000)));
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources WHERE available = 'Y'"), 4);
}

// A stop drops the files still on their way and rolls the open batch back without marking the
// cycle failed: a cycle that completes once the service is stopping leaves the entry requested, so
// that the next start scans it again.
TEST_F(LibraryWorkerTest, ACycleThatCompletesWhileTheServiceStopsLeavesTheEntryRequested) {
    TCycleManager& cycles = fHost.Module<TCycleManager>();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return !cycles.CycleActive(); },
                                               std::chrono::milliseconds(60000)));
    const uint32_t cycle = cycles.CycleId();
    Library().StatusChanged(cvsStopping);
    Library().AddEntry(foundation::Utf8ToUtf16(fFolder), 0x0002, 0);
    const int id = Int("SELECT MAX(id) FROM library");
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return cycles.CycleId() > cycle && !cycles.CycleActive(); }, std::chrono::milliseconds(60000)));
    ExpectEntryStillRequested(id);
}

// A completion that reaches the worker only after the next cycle has begun, and the walk of its
// entry with it, says nothing of that walk: the entry waits for its own cycle's completion.
TEST_F(LibraryWorkerTest, ACompletionOfAnEarlierCycleDoesNotMarkAWalkOfALaterOneDone) {
    TCycleManager& cycles = fHost.Module<TCycleManager>();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return !cycles.CycleActive(); },
                                               std::chrono::milliseconds(60000)));
    // A grabber job that holds the cycle open until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fHost.Module<TResourceGrabber>().AddFontIndexData(
        std::make_unique<TFontIndexData>([released](TFontIndexData&) {
            released.wait();
            return false;
        }));
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return cycles.CycleActive(); },
                                               std::chrono::milliseconds(60000)));
    const uint32_t cycle = cycles.CycleId();
    Library().AddEntry(foundation::Utf8ToUtf16(fFolder), 0x0002, 0);
    const int id = Int("SELECT MAX(id) FROM library");
    // The walk has begun, in the open cycle.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return (Int("SELECT CAST(flags AS integer) FROM library") & 0x0800) != 0; },
        std::chrono::milliseconds(60000)));
    Library().Worker().CycleCompleted(cycle - 1);
    const uint32_t polls = Library().Worker().PollCount();
    // Two looks at the entry after the completion, or the entry taken for done.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] { return Library().Worker().PollCount() > polls + 1 || EntryIdle(id); },
        std::chrono::milliseconds(60000)));
    EXPECT_FALSE(EntryIdle(id)) << Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
    EXPECT_EQ(Scalar("SELECT refreshed FROM library"), "0");

    release.set_value();
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(60000)))
        << Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources WHERE available = 'Y'"), 4);
}

TEST_F(LibraryWorkerTest, SmartAutoInstallUsesTheSmartOperation) {
    std::atomic<uint32_t> operation{99};
    Library().Worker().SetPerformOperation(
        [&](TFontOperatorRequest* aRequest) { operation = aRequest->fOperation; });
    AddAndWait(0x00C2);
    EXPECT_EQ(operation.load(), uint32_t(foInstallSmart));
}

TEST_F(LibraryWorkerTest, RefusedRequestMarksTheEntryLostUntilTheNetworkComesBack) {
    // This service has no network provider, so a request through it is refused.
    ASSERT_EQ(fHost.Module<TFontLocator>().GetProvider('N'), nullptr);
    const int before = fLibraryManagerChanges.load();
    fHost.Exec("INSERT INTO library (path, recursive, flags, provider, forcerefresh, interval) VALUES ('" +
               fFolder + "/', '-', 6, 'N', 'Y', 0)");
    auto lost = [&] {
        return Scalar("SELECT CAST(flags AS integer) || forcerefresh || provider FROM library") ==
               std::to_string(0x0406) + "NN";
    };
    ASSERT_TRUE(foundation::testing::WaitUntil(lost, std::chrono::milliseconds(60000)))
        << Scalar("SELECT CAST(flags AS integer) || forcerefresh FROM library");
    EXPECT_GT(fLibraryManagerChanges.load(), before);
    EXPECT_EQ(Scalar("SELECT refreshed FROM library"), "0");

    const int passes = int(Library().Worker().PassCount());
    Library().ProviderAvail(u'N');
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return int(Library().Worker().PassCount()) > passes && lost(); },
                                       std::chrono::milliseconds(60000)));
}

TEST(AutoInstallSelection, TakesAtMostTenThousandFontsOfTheEntryFolderTree) {
    TDatabaseRoot root;
    root.Start();
    std::unique_ptr<TSQLite3Connection> db = TMainDBMgr::NewConnection("autoinstall_test");
    Exec(*db, "INSERT INTO resource_paths (id, parent_id, folder, folder_upname, path, path_upname, tree_l, "
              "tree_r) "
              "VALUES (5, 0, 'lib', 'LIB', '/lib/', '/LIB/', 10, 13), (6, 5, 's', 'S', '/lib/s/', '/LIB/S/', "
              "11, 12), "
              "(7, 0, 'x', 'X', '/x/', '/X/', 14, 15)");
    Exec(*db, "INSERT INTO library (id, path, recursive, flags, provider, forcerefresh, interval, "
              "resource_paths_id) "
              "VALUES (1, '/lib/', '-', 0, 'F', 'N', 0, 5)");
    // 12,000 fonts in the sub-folder, one outside the tree, one in an unavailable resource.
    Exec(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
              "INSERT INTO resources (collection_id, signature1, signature2, signature3, file_name, "
              "file_extension, "
              "file_full_name, file_path_id, file_size, file_created, file_modified) "
              "SELECT i, 's', 0, 0, 'f', 'ttf', 'f.ttf', 6, 1, 0, 0 FROM n");
    Exec(*db, "INSERT INTO fonts (id, collection_id) SELECT collection_id, collection_id FROM resources");
    Exec(*db, "UPDATE resources SET file_path_id = 7 WHERE collection_id = 1");
    Exec(*db, "UPDATE resources SET available = 'N' WHERE collection_id = 2");
    foundation::TCardinalList ids;
    TLibraryWorker::SelectAutoInstallFonts(*db, 1, ids);
    ASSERT_EQ(ids.size(), 10000u);
    EXPECT_EQ(ids.front(), 3u);
    EXPECT_EQ(ids.back(), 10002u);
    TLibraryWorker::SelectAutoInstallFonts(*db, 2, ids);
    EXPECT_TRUE(ids.empty());
    db->Disconnect();
}

TEST_F(LibraryWorkerTest, OnlyDueEntriesAreRefreshed) {
    struct Case {
        const char* What;
        int Flags;
        int Interval;
        const char* ForceRefresh;
        bool Due;
    };
    const std::vector<Case> cases = {
        {"kept in sync, interval elapsed", 0x0001, 1, "N", true},
        {"not kept in sync, interval elapsed", 0x0000, 1, "N", false},
        {"kept in sync, manual only", 0x0001, 0, "N", false},
        {"kept in sync, already requested", 0x0201, 1, "N", false},
        {"refresh requested", 0x0000, 0, "Y", true},
    };
    // The worker's start-up turns pending requests into fresh ones; rows written before it ran
    // would all look requested.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return Library().Worker().PassCount() > 0; },
                                               std::chrono::milliseconds(60000)));
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = fHost.Root() + "/due" + std::to_string(i) + "/";
        CopyFont(FontData("dejavu-subset.ttf"), folder + "font.ttf");
        fHost.Exec(
            "INSERT INTO library (id, path, recursive, flags, provider, forcerefresh, interval, refreshed) "
            "VALUES (" +
            std::to_string(i + 1) + ", '" + folder + "', '-', " + std::to_string(cases[i].Flags) +
            ", 'F', '" + cases[i].ForceRefresh + "', " + std::to_string(cases[i].Interval) + ", 0)");
    }
    Library().Worker().WakeUp();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return EntryIdle(1) && EntryIdle(5); },
                                               std::chrono::milliseconds(60000)))
        << Scalar("SELECT group_concat(id || ':' || flags || forcerefresh || ':' || refreshed, ' ') FROM "
                  "library");

    const uint32_t passes = Library().Worker().PassCount();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return Library().Worker().PassCount() > passes + 1; },
                                               std::chrono::milliseconds(10000)));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Int("SELECT refreshed > 0 FROM library WHERE id = " + std::to_string(i + 1)),
                  cases[i].Due ? 1 : 0)
            << cases[i].What;
}

TEST_F(LibraryWorkerTest, RefreshOfAnEmptyOrVanishedFolderCompletesItsCycle) {
    // No font is found, so no indexing job runs: the cycle must still complete and the entry
    // reach its completion state (refreshed stamped, pending bits cleared).
    const std::string empty = fHost.Root() + "/nothing";
    std::filesystem::create_directories(empty);
    Library().AddEntry(foundation::Utf8ToUtf16(empty), 0x0002, 0);
    const int id = Int("SELECT MAX(id) FROM library");
    auto state = [&] {
        return Scalar("SELECT CAST(flags AS integer) || forcerefresh || ':' || refreshed FROM library") +
               "\n" + fHost.Module<TCycleManager>().GetStatusReport();
    };
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(20000)))
        << state();
    EXPECT_FALSE(fHost.Module<TCycleManager>().CycleActive()) << state();

    std::filesystem::remove_all(empty);
    fHost.Exec("UPDATE library SET refreshed = 0");
    Library().RefreshLibraryEntry(id);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(20000)))
        << state();
}

TEST_F(LibraryWorkerTest, RefreshAllDropsDeletedDamagedFilesFromTheInvalidListAndBringsThemBack) {
    std::ofstream(fFolder + "/stays.ttf") << "still not a font";
    std::ofstream(fFolder + "/gone.ttf") << "soon deleted";
    const int id = AddAndWait(0x0002);
    // What the invalid font resources list shows: available rows, by file name.
    auto listed = [&] {
        return Scalar("SELECT group_concat(file_name, ',') FROM (SELECT file_name FROM resources_error WHERE "
                      "available = 'Y' AND error_code NOT IN (0, 1, 3) ORDER BY file_name)");
    };
    ASSERT_EQ(listed(), "broken,gone,stays");

    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    // The desktop program's Refresh Font Folders; scans stamp whole seconds, so each waits for the next.
    // A damaged file's row can be written by the indexer a second after its walk began (under load),
    // and a walk forgets only rows older than itself: the wait is past both stamps.
    auto refreshAll = [&](uint32_t aRequest) {
        const long long stamped =
            std::stoll(Scalar("SELECT MAX(MAX(touched), (SELECT IFNULL(MAX(touched), 0) FROM "
                              "resources_error)) FROM resource_paths"));
        ASSERT_TRUE(foundation::testing::WaitUntil([&] { return (long long)std::time(nullptr) > stamped; },
                                                   std::chrono::milliseconds(3000)));
        fHost.Exec("UPDATE library SET refreshed = 0");
        client.Send("LIBM", "REFR", TTestClient::RequestRecord(aRequest, U32(uint32_t(-1))));
        ASSERT_TRUE(client.WaitFor("LIBM", "LIST"));
        ASSERT_TRUE(
            foundation::testing::WaitUntil([&] { return EntryIdle(id); }, std::chrono::milliseconds(60000)));
    };

    // One in the entry's own folder beside other files, one that leaves its folder empty.
    std::filesystem::remove(fFolder + "/gone.ttf");
    std::filesystem::remove(fFolder + "/Empty/Inner/broken.ttf");
    ASSERT_NO_FATAL_FAILURE(refreshAll(1));
    EXPECT_EQ(listed(), "stays");
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources_error"), 3);

    // The same damaged file put back is listed again on its old row.
    std::ofstream(fFolder + "/gone.ttf") << "soon deleted";
    ASSERT_NO_FATAL_FAILURE(refreshAll(2));
    EXPECT_EQ(listed(), "gone,stays");
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources_error"), 3);

    // A deleted sub-folder takes its damaged files out of the list; put back, they return.
    std::ofstream(fFolder + "/Sub/Deep/lost.ttf") << "not a font either";
    ASSERT_NO_FATAL_FAILURE(refreshAll(3));
    EXPECT_EQ(listed(), "gone,lost,stays");
    std::filesystem::remove_all(fFolder + "/Sub");
    ASSERT_NO_FATAL_FAILURE(refreshAll(4));
    EXPECT_EQ(listed(), "gone,stays");
    std::filesystem::create_directories(fFolder + "/Sub/Deep");
    std::ofstream(fFolder + "/Sub/Deep/lost.ttf") << "not a font either";
    ASSERT_NO_FATAL_FAILURE(refreshAll(5));
    EXPECT_EQ(listed(), "gone,lost,stays");
    EXPECT_EQ(Int("SELECT COUNT(1) FROM resources_error"), 4);
}

// The worker's row readers take each value from the column of its name: a statement that selects
// them in another order still gives each field its own value.
TEST(LibraryRows, EachFieldIsReadFromTheColumnOfItsName) {
    ASSERT_TRUE(EnsureSQLiteLoaded());
    TSQLite3Connection conn("Rows");
    ASSERT_TRUE(conn.Connect(":memory:"));
    auto res = conn.NewResultSet();
    TDBRow* row;
    ASSERT_TRUE(
        conn.Query(std::string_view("SELECT 'Fonts' AS folder, 9 AS tree_r, 7 AS flags_2, 3 AS flags_1, "
                                    "2 AS tree_l, 12 AS id"),
                   res.get()));
    ASSERT_TRUE(res->FetchRow(row));
    const TTreeRange range = TTreeRange::Read(*res, *row);
    EXPECT_EQ(range.Left, 2);
    EXPECT_EQ(range.Right, 9);
    const TFolderMarksRow marks = TFolderMarksRow::Read(TFolderMarksRow::TColumns(*res), *row);
    EXPECT_EQ(marks.Id, 12);
    EXPECT_EQ(marks.Marks, 3);
    EXPECT_EQ(marks.Followed, 7);
    EXPECT_EQ(marks.Folder, "Fonts");
    ASSERT_TRUE(conn.Query(std::string_view("SELECT 5 AS group_id, 4 AS folder_id"), res.get()));
    ASSERT_TRUE(res->FetchRow(row));
    const TFolderGroupRow pair = TFolderGroupRow::Read(TFolderGroupRow::TColumns(*res), *row);
    EXPECT_EQ(pair.FolderId, 4);
    EXPECT_EQ(pair.GroupId, 5);
}
