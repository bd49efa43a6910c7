/*
 * Builds real folder trees and checks which files the locator hands over and which marks it leaves
 * on the folder rows. A request enters through IndexDirectory or IndexFile, is worked on another
 * thread, and ends in the commit callback, which collects the data in fData under fLock. Tests
 * therefore wait for Busy() to turn false before they read the results. Entries without any
 * resource are not files; they are counted apart as notices.
 */
#include "roadfixture.h"

#include <algorithm>
#include <mutex>
#include <set>

using namespace service;
using namespace indexingtest;

namespace {

// The locator alone: what it commits is captured instead of going to the pre-indexer.
class Locator : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fFolder = fRoot / "library/";
        std::filesystem::create_directories(fFolder);
        fMain = TMainDBMgr::NewConnection("locator_test");
        fInstance = foundation::TThreadEx::Create<TCorvaneInstance>();
        fCycles = std::make_unique<TCycleManager>(*fInstance);
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        // The provider class and the fonts folder are set up before the locator is constructed and
        // loaded, so both are in place when it starts.
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TFileSystemProvider::SetFontsFolder(fRoot / "fonts/");
        fLocator = std::make_unique<TFontLocator>(*fInstance, fSync.get());
        fLocator->Load(*fCycles, [this](TFontIndexDataList aList) {
            std::lock_guard<std::mutex> guard(fLock);
            for (auto& d : aList)
                fData.push_back(std::move(d));
        });
        fLocator->Start();
    }
    void TearDown() override {
        fLocator->Stop();
        fLocator->Unload();
        // The locator was given a raw pointer to fSync, so it has to go before the synchronizer
        // does.
        fLocator.reset();
        fMain->Disconnect();
        fSync.reset();
        // The fonts folder belongs to the provider class and not to this fixture; a value left
        // behind would carry over into the next test.
        TFileSystemProvider::SetFontsFolder("");
    }

    // Requests a walk and waits up to 30 seconds (6000 times 5 ms) for it to end. A failed ASSERT
    // leaves only this helper, so the calling test runs on to its own checks.
    void Index(const std::string& aFolder, bool aRecursive = true) {
        ASSERT_TRUE(fLocator->IndexDirectory(aFolder, false, aRecursive, false, false, 0));
        for (int i = 0; i < 6000 && fLocator->Busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(fLocator->Busy());
    }

    // The files handed over, as "path|file[+pfbpath|pfbfile]", sorted.
    std::vector<std::string> Files() {
        std::lock_guard<std::mutex> guard(fLock);
        std::vector<std::string> files;
        for (auto& d : fData) {
            if (d->fResInfo.empty()) continue;
            std::string s;
            // Joins the resources of one font with "+", each with the library folder cut off its
            // path: a PFM in sub/ with its PFB one level up reads "sub/B.PFM+B.PFB". Paths outside
            // the library folder stay whole.
            for (auto& r : d->fResInfo)
                s += (s.empty() ? "" : "+") +
                     (r->fPathInfo.Path.rfind(fFolder, 0) == 0 ? r->fPathInfo.Path.substr(fFolder.size())
                                                               : r->fPathInfo.Path) +
                     r->fFileUpName;
            files.push_back(s);
        }
        // Makes the result independent of the order of the walk. Expected lists must follow byte
        // order, in which upper-case names come before lower-case folders.
        std::sort(files.begin(), files.end());
        return files;
    }
    int Notices() {
        std::lock_guard<std::mutex> guard(fLock);
        return int(std::count_if(fData.begin(), fData.end(), [](auto& d) { return d->fResInfo.empty(); }));
    }
    std::string Scalar(const std::string& aSQL) { return service::testing::Scalar(*fMain, aSQL); }
    void Exec(const std::string& aSQL) { service::testing::Exec(*fMain, aSQL); }

    service::testing::TDatabaseRoot fRoot;
    std::string fFolder;
    std::unique_ptr<TSQLite3Connection> fMain;
    foundation::TThreadExPtr<TCorvaneInstance> fInstance;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    std::unique_ptr<TCycleManager> fCycles;
    std::unique_ptr<TFontLocator> fLocator;
    std::mutex fLock;
    TFontIndexDataList fData;
};

TEST_F(Locator, SkipsHiddenFoldersButWalksTheFontsFolderAndStaysFlatWhenNotRecursive) {
    WriteFile(fFolder + "a.ttf", "x");
    WriteFile(fFolder + "notes.txt", "x");
    WriteFile(fFolder + ".hidden/b.ttf", "x");
    WriteFile(fFolder + "sub/c.otf", "x");
    WriteFile(fFolder + ".fonts/d.ttc", "x");
    // The leading dot would hide this folder like .hidden; naming it as the fonts folder is what
    // gets it walked.
    TFileSystemProvider::SetFontsFolder(fFolder + ".fonts/");
    Index(fFolder);
    EXPECT_EQ(Files(), (std::vector<std::string>{".fonts/D.TTC", "A.TTF", "sub/C.OTF"}));
    EXPECT_EQ(Scalar("SELECT flags_1 & 3 FROM resource_paths WHERE path = '" + fFolder + "'"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM resource_paths WHERE path LIKE '%.hidden%'"), "0");

    // Drops the results of the first walk, so the next comparison sees the flat walk alone.
    fData.clear();
    Index(fFolder, false);
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.TTF"}));
}

TEST_F(Locator, FollowsLinksOnlyInsideTheIndexedFolderAndEndsLinkLoops) {
    const std::string outside = fRoot / "outside/";
    WriteFile(outside + "out.ttf", "x");
    WriteFile(fFolder + "real/in.ttf", "x");
    WriteFile(fFolder + "deep/z.ttf", "x");
    std::filesystem::create_directory_symlink(outside, fFolder + "tooutside");
    std::filesystem::create_directory_symlink(fFolder + "real", fFolder + "toreal");
    // This link leads back to its own ancestor, so following it blindly would never end.
    std::filesystem::create_directory_symlink(fFolder, fFolder + "deep/loop");
    std::filesystem::create_symlink(outside + "out.ttf", fFolder + "outlink.ttf");
    std::filesystem::create_symlink(fFolder + "real/in.ttf", fFolder + "inlink.ttf");
    Index(fFolder);
    const std::vector<std::string> files = Files();
    // The link inside the library is followed, so in.ttf is listed under both real/ and toreal/.
    // The loop adds no second Z.TTF, and neither the folder link nor the file link that leads
    // outside contributes anything.
    EXPECT_EQ(files, (std::vector<std::string>{"INLINK.TTF", "deep/Z.TTF", "real/IN.TTF", "toreal/IN.TTF"}));
}

TEST_F(Locator, PairsAPfmWithItsPfbInItsFolderOrOneLevelUp) {
    WriteFile(fFolder + "sub/A.PFM", "x");
    WriteFile(fFolder + "sub/A.pfb", "x");
    WriteFile(fFolder + "sub/B.PFM", "x");
    WriteFile(fFolder + "B.pfb", "x");
    // Two levels separate this PFM from its PFB, one more than the search goes up, so both files
    // come alone.
    WriteFile(fFolder + "sub/deeper/C.PFM", "x");
    WriteFile(fFolder + "C.pfb", "x");
    // One level up would be near enough, but that level lies outside the indexed folder, so D.PFM
    // stays without a partner.
    WriteFile(fRoot / "D.pfb", "x");
    WriteFile(fFolder + "D.PFM", "x");
    WriteFile(fFolder + "alone.pfb", "x");
    WriteFile(fFolder + "shipped.t1", "x");
    Index(fFolder);
    // A PFB no PFM takes (and every .t1) comes alone, for the indexer to list as not usable.
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"ALONE.PFB", "C.PFB", "D.PFM", "SHIPPED.T1", "sub/A.PFM+sub/A.PFB",
                                        "sub/B.PFM+B.PFB", "sub/deeper/C.PFM"}));
    // The PFB's folder row comes from its own path.
    std::lock_guard<std::mutex> guard(fLock);
    for (auto& d : fData)
        if (d->fResInfo.size() == 2 && d->fResInfo[0]->fFileUpName == "B.PFM") {
            // Entry 0 is the PFM in sub/ and entry 1 the PFB in the root, so an id copied from the
            // PFM would name the wrong folder row.
            EXPECT_EQ(std::to_string(d->fResInfo[1]->fPathId),
                      Scalar("SELECT id FROM resource_paths WHERE path = '" + fFolder + "'"));
            EXPECT_FALSE(d->fResInfo[1]->fNewPath);
        }
}

TEST_F(Locator, AnUnreadableRootMarksItsFilesUnavailableAndHandsOverNoFiles) {
    WriteFile(fFolder + "gone/a.ttf", "x");
    // This first walk creates the folder row whose id the test needs.
    Index(fFolder + "gone/");
    const std::string pathId = Scalar("SELECT id FROM resource_paths WHERE path = '" + fFolder + "gone/'");
    ASSERT_FALSE(pathId.empty());
    // Inserted by hand, because the captured hand-over never reaches the code that would enter the
    // file in the catalogue.
    Exec("INSERT INTO resources (collection_id, signature1, signature2, signature3, file_name, "
         "file_extension, "
         "file_full_name, file_path_id, file_size, file_created, file_modified) VALUES (1, 's', 0, 0, 'a', "
         "'.ttf', "
         "'A.TTF', " +
         pathId + ", 1, 0, 0)");
    std::filesystem::remove_all(fFolder + "gone");
    fData.clear();
    Index(fFolder + "gone/");
    EXPECT_TRUE(Files().empty());
    // The lost folder is reported by one entry that carries no resources.
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(Scalar("SELECT available FROM resources WHERE file_path_id = " + pathId), "N");
    // The files alone become unavailable: the folder row keeps 'Y' and has both low flag bits set.
    EXPECT_EQ(Scalar("SELECT available || (flags_1 & 3) FROM resource_paths WHERE id = " + pathId), "Y3");
}

TEST_F(Locator, ASingleFileAndABareNameInTheFontsFolderAreCommittedWithoutNewPath) {
    WriteFile(fRoot / "fonts/bare.ttf", "x");
    WriteFile(fFolder + "one.ttf", "x");
    ASSERT_TRUE(fLocator->IndexFile(fFolder + "one.ttf", false));
    // A name without a folder is looked up in the fonts folder, as the path check below confirms.
    ASSERT_TRUE(fLocator->IndexFile("bare.ttf", false));
    // The request for a missing file is accepted like the others; its absence shows later, as
    // fNotAccessible on the data handed over.
    ASSERT_TRUE(fLocator->IndexFile(fFolder + "missing.ttf", false));
    for (int i = 0; i < 6000 && (fLocator->Busy() || Files().size() < 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken after the loop, since Files() locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(fLock);
    ASSERT_EQ(fData.size(), 3u);
    int notAccessible = 0;
    for (auto& d : fData) {
        EXPECT_FALSE(d->fResInfo[0]->fNewPath);
        EXPECT_GT(d->fResInfo[0]->fPathId, 0);
        notAccessible += d->fNotAccessible;
        EXPECT_EQ(d->fLocation, 'F');
        if (d->fResInfo[0]->fFileUpName == "BARE.TTF") {
            EXPECT_EQ(d->fResInfo[0]->fPathInfo.Path, fRoot / "fonts/");
        }
    }
    EXPECT_EQ(notAccessible, 1);
}

TEST_F(Locator, RequestsArrivingWhileAWalkRunsAreAllWorked) {
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        // Single digits keep the expected list in the sorted order that Files() returns; an f10
        // would sort before f2 and break the comparison.
        const std::string name = "f" + std::to_string(i) + "/s/A" + std::to_string(i);
        WriteFile(fFolder + name + ".ttf", "x");
        expected.push_back(name + ".TTF");
    }
    // Each request is counted while the provider's thread walks and commits the earlier ones.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(
            fLocator->IndexDirectory(fFolder + "f" + std::to_string(i) + "/", false, true, false, false, 0));
    for (int i = 0; i < 6000 && fLocator->Busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(fLocator->Busy());
    EXPECT_EQ(Files(), expected);
}

TEST_F(Locator, AbortDropsTheRequestsOfALibraryEntry) {
    WriteFile(fFolder + "a.ttf", "x");
    fLocator->Stop(); // nothing is worked: the request waits in the queue
    ASSERT_TRUE(fLocator->IndexDirectory(fFolder, false, true, false, false, 7));
    // The 7 is the library entry given with the request, and it is what the abort goes by. As no
    // worker is running, Busy() can turn false only because the request was dropped.
    fLocator->AbortDirectory(7);
    EXPECT_FALSE(fLocator->Busy());
}

} // namespace

namespace {

TEST_F(Locator, ARootWithARowHasItsSubtreeMarksClearedAndItsLibraryEntryFlaggedFirst) {
    WriteFile(fFolder + "sub/a.ttf", "x");
    Exec("INSERT INTO library (id, path) VALUES (5, '" + fFolder + "')");
    // Cleared explicitly, so the bit read after the walk has to come from the request itself.
    Exec("UPDATE library SET flags = 0 WHERE id = 5");
    ASSERT_TRUE(fLocator->IndexDirectory(fFolder, false, true, false, false, 5));
    for (int i = 0; i < 6000 && fLocator->Busy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Scalar("SELECT flags & 2048 FROM library WHERE id = 5"), "2048");
    // Puts old marks on every folder row, so the values read at the end show what was cleared and
    // what was set anew.
    Exec("UPDATE resource_paths SET flags_1 = 64, flags_2 = 9");
    Exec("UPDATE library SET flags = 0 WHERE id = 5");
    // With the folder gone, the walk cannot visit sub/. Its 0/0 below therefore comes from
    // clearing the subtree of the root, not from a visit.
    std::filesystem::remove_all(fFolder + "sub");
    Index(fFolder);
    // The former sub-folder is left unmarked for the library manager's sweep; the root is done.
    EXPECT_EQ(
        Scalar("SELECT flags_1 || '/' || flags_2 FROM resource_paths WHERE path = '" + fFolder + "sub/'"),
        "0/0");
    // The root is cleared like its subtree and then marked: the old 64 is gone, so the result is 3
    // and not 67.
    EXPECT_EQ(Scalar("SELECT flags_1 || '/' || flags_2 FROM resource_paths WHERE path = '" + fFolder + "'"),
              "3/0");
}

} // namespace
