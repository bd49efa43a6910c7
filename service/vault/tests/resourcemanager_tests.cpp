/*
 * Checks where a collection's font file is served from: its own place while it is unchanged, the
 * vault's copy when it is gone, changed or on a share, and the temporary cache when it was already
 * written out in this run. The fixture joins a catalogue database, a vault and a manager over
 * both; the tests write catalogue rows by SQL, change the files on disk and then ask the manager.
 * Look-ups answer on the calling thread, while marking files unavailable and deleting vault copies
 * without a font happen after Start(), so their results are polled for. The last tests take the
 * cache by itself, and the vault and manager as modules of a running service.
 */
#include "vaultfixture.h"

#include "service/db/filesystem.h"
#include "service/vault/resourcemanager.h"

#include "foundation/testing/waituntil.h"
#include "foundation/watchdog.h"
#include "service/host/settings.h"

#include <chrono>
#include <thread>

using namespace service;
using namespace std::chrono_literals;
using vaulttest::Pattern;
using vaulttest::ReadFileBytes;
using vaulttest::WriteFileBytes;

namespace {

class ResourceManager : public vaulttest::VaultFixture {
protected:
    // The manager receives the synchroniser and the vault as plain pointers, so both are created
    // before it. It is loaded but not started: a test that needs the background work calls Start()
    // itself.
    void SetUp() override {
        VaultFixture::SetUp();
        fMain = TMainDBMgr::NewConnection("manager_test");
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        fVault = NewVault();
        fManager = std::make_unique<TResourceManager>(*fInstance, fSync.get(), config::CacheFolder());
        // A small delay keeps the tests that wait for a batch short.
        fManager->Worker().SetBatchDelay(10);
        fManager->Load(fVault.get());
        fFonts = fRoot / "fonts/";
        std::filesystem::create_directories(fFonts);
    }
    // Takes things down in the reverse order of use: the manager is stopped, unloaded and
    // destroyed while the vault and the synchroniser it points to still exist.
    void TearDown() override {
        fManager->Stop();
        fManager->Unload();
        fManager.reset();
        fVault.reset();
        fMain->Disconnect();
        fSync.reset();
        VaultFixture::TearDown();
    }

    void MainExec(const std::string& aSQL) { service::testing::Exec(*fMain, aSQL); }
    std::string MainScalar(const std::string& aSQL) { return service::testing::Scalar(*fMain, aSQL); }

    // A catalogued file as the indexer records it: its folder row, its resources row with the file's
    // size and times, and returns the resource id.
    int32_t AddResourceRow(int32_t aCollection, const std::string& aFolder, const std::string& aName,
                           const std::string& aExtension, int32_t aParent) {
        TFileInfo info;
        // A file that cannot be found, such as one on a share, still gets its row, with size 1 in
        // place of a real size.
        const bool exists = GetFileInfo(aFolder + aName + aExtension, info);
        MainExec("INSERT INTO resource_paths (folder, folder_upname, path, path_upname) VALUES ('f', 'F', '" +
                 aFolder + "', '" + aFolder + "')");
        // last_insert_rowid() is here the id of the resource_paths row just added, so no other
        // insert on this connection may come between the two statements.
        MainExec(
            "INSERT INTO resources (collection_id, signature1, signature2, signature3, parent_id, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES (" +
            std::to_string(aCollection) + ", 's', 0, 0, " + std::to_string(aParent) + ", '" + aName + "', '" +
            aExtension + "', '" + aName + aExtension + "', last_insert_rowid(), " +
            std::to_string(exists ? info.Size : 1) + ", " + std::to_string(info.Created) + ", " +
            std::to_string(info.Modified) + ")");
        // By now the last inserted row is the resources row, so this is the resource id.
        return std::stoi(MainScalar("SELECT last_insert_rowid()"));
    }

    // One font of a collection with its vault copy; a Type 1 font when aPfb is given.
    int32_t AddFont(int32_t aCollection, const std::string& aFolder, const std::string& aName,
                    const std::string& aData, const std::string& aPfb = "") {
        const bool type1 = !aPfb.empty();
        std::filesystem::create_directories(aFolder);
        // A folder starting with "//" stands for a share: its fonts get catalogue rows and a vault
        // copy but no file on disk.
        if (aFolder.rfind("//", 0) != 0) {
            WriteFileBytes(aFolder + aName + (type1 ? ".pfm" : ".ttf"), aData);
            if (type1) WriteFileBytes(aFolder + aName + ".pfb", aPfb);
        }
        const int32_t resource = AddResourceRow(aCollection, aFolder, aName, type1 ? ".pfm" : ".ttf", -1);
        // The .pfb row names the .pfm row as its parent and directly follows it, so its id is the
        // returned id plus one. A test below counts on that.
        if (type1) AddResourceRow(aCollection, aFolder, aName, ".pfb", resource);
        const int32_t vaultId = Add(*fVault, aData, aPfb);
        MainExec("INSERT INTO fonts (collection_id, resource_id, vault_id) VALUES (" +
                 std::to_string(aCollection) + ", " + std::to_string(resource) + ", " +
                 std::to_string(vaultId) + ")");
        // Must directly follow the insert into fonts, whose row id it picks up through
        // last_insert_rowid().
        MainExec("INSERT INTO fonts_data (font_id, fonttype_id, fullfontname) VALUES (last_insert_rowid(), " +
                 std::string(type1 ? "5" : "1") + ", 'n')");
        return resource;
    }

    // The flag is "Y" until the manager's worker has recorded the file as missing or changed, then
    // "N".
    std::string Available(int32_t aResource) {
        return MainScalar("SELECT available FROM resources WHERE id = " + std::to_string(aResource));
    }

    // Members are destroyed in reverse order, so even without TearDown the manager would go before
    // the vault and the synchroniser it points to.
    std::unique_ptr<TSQLite3Connection> fMain;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    std::unique_ptr<TResourceVault> fVault;
    std::unique_ptr<TResourceManager> fManager;
    std::string fFonts;
};

TEST_F(ResourceManager, AnUnchangedFileIsServedFromItsPlace) {
    const int32_t resource = AddFont(1, fFonts, "Sans", "ttf bytes");
    // Works although the manager was not started, as the look-up needs no background thread.
    TResourceData data = fManager->GetTempResPathByCollectionId(*fMain, 1);
    EXPECT_EQ(data.State, rsResource);
    EXPECT_EQ(data.ResourceId, resource);
    EXPECT_EQ(data.AbsolutePath, fFonts + "Sans.ttf");

    // The vault copy by collection, by font and by vault id.
    void *b1 = nullptr, *b2 = nullptr;
    uint32_t s1 = 0, s2 = 0;
    // The blocks belong to the caller, who frees them with FreeResourceBlock. A font of one file
    // leaves the second pointer null.
    ASSERT_TRUE(fManager->GetResInMemByFontId(*fMain, 1, b1, b2, s1, s2));
    EXPECT_EQ(std::string(static_cast<char*>(b1), s1), "ttf bytes");
    EXPECT_EQ(b2, nullptr);
    FreeResourceBlock(b1);
    ASSERT_TRUE(fManager->GetResInMemByCollectionId(*fMain, 1, b1, b2, s1, s2));
    FreeResourceBlock(b1);
    EXPECT_FALSE(fManager->GetResInMemByCollectionId(*fMain, 42, b1, b2, s1, s2));
    EXPECT_FALSE(fManager->GetResInMemByFontId(*fMain, 42, b1, b2, s1, s2));
    // A failed look-up leaves the pointer null, so the caller has nothing to free.
    EXPECT_EQ(b1, nullptr);
}

// A stop between the vault's commit and the catalogue's leaves copies no font names: once started,
// the manager marks them deleted and keeps every named one, through more than one chunk of entries,
// and every copy made since the start.
TEST_F(ResourceManager, CopiesNoFontNamesAreDeletedAfterTheStart) {
    AddFont(1, fFonts, "Kept", "kept bytes");
    // Added straight to the vault without a fonts row, which is the state a stop between the two
    // commits leaves behind.
    const int32_t single = Add(*fVault, "orphan bytes");
    const int32_t pair = Add(*fVault, "orphan pfm", "orphan pfb");
    for (int i = 0; i < 300; ++i)
        Add(*fVault, "orphan " + std::to_string(i));
    AddFont(2, fFonts, "Pair", "pfm bytes", "pfb bytes");
    fManager->Start();
    // A copy made after the start is some writer's of this run, which may not have named it yet.
    const int32_t fresh = Add(*fVault, "a writer's copy");
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return fManager->OrphansChecked(); }, 30s));
    std::string first, second;
    EXPECT_TRUE(Read(*fVault, fresh, first, second));
    EXPECT_FALSE(Read(*fVault, single, first, second));
    EXPECT_FALSE(Read(*fVault, pair, first, second));
    // Counted in files, not entries: 1 for the single copy, 2 for the pair and 300 from the loop
    // give 303. The fresh copy and the two named fonts are not among them.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM files WHERE available = '2'"), "303");
    for (const char* font : {"1", "2"}) {
        const int32_t id =
            std::stoi(MainScalar(std::string("SELECT vault_id FROM fonts WHERE id = ") + font));
        EXPECT_TRUE(Read(*fVault, id, first, second)) << font;
    }
    // Font 2 was read last and is the pair, so second still holds its .pfb bytes.
    EXPECT_EQ(second, "pfb bytes");
}

TEST_F(ResourceManager, AGoneFileComesFromTheVaultOnceAndIsMarkedUnavailable) {
    fManager->Start();
    const int32_t resource = AddFont(1, fFonts, "Gone", "the vault's copy");
    std::filesystem::remove(fFonts + "Gone.ttf");
    TResourceData data = fManager->GetTempResPathByCollectionId(*fMain, 1);
    ASSERT_EQ(data.State, rsSaved);
    EXPECT_EQ(data.AbsolutePath.rfind(config::CacheFolder(), 0), 0u);
    EXPECT_EQ(ReadFileBytes(data.AbsolutePath), "the vault's copy");
    // The look-up itself returns at once; the mark is written later by the worker, hence the wait.
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return Available(resource) == "N"; }, std::chrono::seconds(20)));

    // The copy of this run is used again without looking at the catalogue.
    auto closed = TMainDBMgr::NewConnection("closed");
    // Any query on a disconnected connection would fail, so a good answer must come from the
    // cache.
    closed->Disconnect();
    TResourceData again = fManager->GetTempResPathByCollectionId(*closed, 1);
    EXPECT_EQ(again.State, rsCached);
    EXPECT_EQ(again.AbsolutePath, data.AbsolutePath);
}

TEST_F(ResourceManager, ATypeOnePairWithAChangedPfbIsServedFromTheVault) {
    fManager->Start();
    const int32_t pfm = AddFont(1, fFonts, "Serif", "pfm bytes", "pfb bytes");
    const int32_t pfb = pfm + 1;
    // The new content is 17 bytes instead of 9, so the file differs from its row in size even if
    // its times came out the same.
    WriteFileBytes(fFonts + "Serif.pfb", "changed pfb bytes");
    TResourceData data = fManager->GetTempResPathByCollectionId(*fMain, 1);
    ASSERT_EQ(data.State, rsSaved);
    // Both paths of a pair travel in one string, split by a bar: the .pfm first, the .pfb after
    // it.
    const size_t bar = data.AbsolutePath.find('|');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(ReadFileBytes(data.AbsolutePath.substr(0, bar)), "pfm bytes");
    EXPECT_EQ(ReadFileBytes(data.AbsolutePath.substr(bar + 1)), "pfb bytes");
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return Available(pfb) == "N"; }, std::chrono::seconds(20)));
    // The mark goes to the changed file alone, although the pair as a whole was served from the
    // vault.
    EXPECT_EQ(Available(pfm), "Y");

    // Unchanged, the pair is served from its place as "pfm|pfb".
    const int32_t other = AddFont(2, fFonts, "Mono", "pfm 2", "pfb 2");
    data = fManager->GetTempResPathByCollectionId(*fMain, 2);
    EXPECT_EQ(data.State, rsResource);
    EXPECT_EQ(data.ResourceId, other);
    EXPECT_EQ(data.AbsolutePath, fFonts + "Mono.pfm|" + fFonts + "Mono.pfb");
}

TEST_F(ResourceManager, FilesOnSharesAreLeftAloneAndUnknownCollectionsAreInvalid) {
    const int32_t resource = AddFont(1, "//server/share/fonts/", "Remote", "remote bytes");
    TResourceData data = fManager->GetTempResPathByCollectionId(*fMain, 1);
    ASSERT_EQ(data.State, rsSaved);
    EXPECT_EQ(ReadFileBytes(data.AbsolutePath), "remote bytes");
    // The worker is not running, so an id that had been queued would still be there to see.
    EXPECT_FALSE(fManager->Worker().Queued(resource));

    // Counting the cache folder's entries before and after shows that an unknown collection leaves
    // no stray file there.
    const auto before = std::distance(std::filesystem::directory_iterator(config::CacheFolder()), {});
    EXPECT_EQ(fManager->GetTempResPathByCollectionId(*fMain, 99).State, rsInvalid);
    EXPECT_EQ(fManager->GetResPathByCollectionId(*fMain, 99, fFonts, "x.ttf", false).State, rsInvalid);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config::CacheFolder()), {}), before);
}

TEST_F(ResourceManager, AMissingFileIsQueuedOnceAndAFailedBatchIsRetried) {
    const int32_t resource = AddFont(1, fFonts, "Twice", "bytes");
    std::filesystem::remove(fFonts + "Twice.ttf");
    // Two look-ups in turn before the worker runs: one queue entry.
    fManager->TempCache().Remove(1);
    EXPECT_EQ(fManager->GetResPathByCollectionId(*fMain, 1, fFonts, "Copy.ttf", false).State, rsSaved);
    for (int i = 0; i < 2; ++i) {
        // The cache is keyed by collection id. Without clearing it, the next look-up would be
        // answered from the copy already written and would not reach the queue at all.
        fManager->TempCache().Remove(1);
        EXPECT_EQ(fManager->GetTempResPathByCollectionId(*fMain, 1).State, rsSaved);
        fManager->TempCache().Remove(1);
    }
    {
        // The queue is shared with the worker, so its count is read under its own lock. Three
        // look-ups of the same missing file have left one entry.
        foundation::TLockGuard guard(fManager->Worker().UpdateCache());
        EXPECT_EQ(fManager->Worker().UpdateCache().Count(), 1);
    }
    // A batch that fails keeps its ids and the worker alive.
    MainExec("CREATE TRIGGER refuse BEFORE UPDATE ON resources BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken before Start(), so a batch that finishes at once is still seen as an increase.
    const uint32_t batches = fManager->Worker().BatchCount();
    fManager->Start();
    fManager->Worker().Signal();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return fManager->Worker().BatchCount() > batches; },
                                               std::chrono::seconds(20)));
    // A failed batch raises BatchCount() too, yet its id stays queued. With the trigger dropped,
    // the next signal retries it, and the id leaves the queue once the update succeeds.
    EXPECT_TRUE(fManager->Worker().Queued(resource));
    EXPECT_FALSE(fManager->Worker().Finished());
    MainExec("DROP TRIGGER refuse");
    fManager->Worker().Signal();
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return Available(resource) == "N"; }, std::chrono::seconds(20)));
    EXPECT_FALSE(fManager->Worker().Queued(resource));
}

TEST(ResManCache, LookupsNeedTheLockAndHitsCount) {
    TResManCache cache;
    std::string path = "/cache/a";
    cache.AddOrHit(7, path);
    std::string other = "/cache/b";
    // A second add under the same key keeps the first path and hands it back through the argument,
    // so other changes from "/cache/b" to "/cache/a".
    cache.AddOrHit(7, other);
    EXPECT_EQ(other, "/cache/a");
    std::string message;
    cache.Acquire();
    // The lock is held at this moment, but by the test's thread. The look-up must still throw, so
    // what counts is that the calling thread itself holds it.
    std::thread intruder([&] {
        try {
            cache.InCache(7);
        } catch (const EResourceManagerCacheException& e) {
            message = e.Message();
        }
    });
    intruder.join();
    std::string found;
    EXPECT_TRUE(cache.InCacheAndHit(7, found));
    EXPECT_EQ(found, "/cache/a");
    EXPECT_FALSE(cache.InCache(8));
    cache.Release();
    EXPECT_EQ(message, "You must acquire fLock before accessing .InCache!!");
    cache.Remove(7);
    EXPECT_EQ(cache.Count(), 0u);
}

} // namespace

namespace {

class VaultModules : public vaulttest::VaultFixture {};

TEST_F(VaultModules, TheServiceStartsAndStopsTheVaultAndTheManager) {
    fInstance.reset(); // one instance per process
    // The first hook waits for the signal without a limit, whatever time it is handed, and the
    // second does nothing.
    foundation::TWatchDog::SetHooks(
        {[](foundation::TEventObject& aSignal, uint32_t) { return aSignal.WaitFor(foundation::INFINITE); },
         [](int) {}});
    // The list of module classes outlives the instance, so it is cleared before registering, to
    // start with these three, and again at the end, to leave nothing for later tests.
    ModuleClassList().Clear();
    TAbstractCorvaneModule::Register<TServiceSettings>();
    TAbstractCorvaneModule::Register<TResourceVault>();
    TAbstractCorvaneModule::Register<TResourceManager>();
    {
        TCorvaneInstance instance;
        instance.StartService();
        // Gives up after 2000 steps of 5 ms, about ten seconds, and ends early on a fatal error so
        // that LastError() is reported without the full wait.
        for (int i = 0; i < 2000 && instance.Status() != cvsStarted && instance.Status() != cvsFatalError;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(instance.Status(), cvsStarted) << instance.LastError();
        instance.StopService();
        EXPECT_EQ(instance.Status(), cvsStoppedService);
    }
    ModuleClassList().Clear();
    foundation::TWatchDog::Finalise();
    // The first archive and its index row show that the vault module really ran, not just that the
    // status changed.
    EXPECT_TRUE(std::filesystem::exists(VaultFolder() + "vault000.vlt"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM datafiles"), "1");
}

} // namespace
