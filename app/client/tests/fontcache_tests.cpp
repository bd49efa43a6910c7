// The font cache and the preview generator module against a library whose replies the test
// delivers, with fonts loaded through Qt's font database on the off-screen platform.
#include "app/client/fontcache.h"
#include "app/client/testing/realservice.h"
#include "app/client/tests/fakelibrary.h"

#include "foundation/stream.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

using namespace app;
using namespace app::testing;

namespace {

std::string FontBytes(const std::string& aName) {
    foundation::TMemoryStream s;
    s.LoadFromFile(std::string(CORVANE_SOURCE_DIR) + "/app/preview/tests/data/" + aName);
    return s.AsBytes();
}

std::string PreviewReply(const std::vector<std::string>& aBlobs) {
    service::TFontPreviewList list;
    for (const auto& blob : aBlobs) {
        auto preview = std::make_unique<service::TFontPreview>();
        preview->ResBlob.assign(blob.begin(), blob.end());
        list.push_back(std::move(preview));
    }
    return list.Serialize();
}

class TFakePreviewGenerator final : public TFakeInterface<clientlib::IGlyphranePreviewGenerator> {
public:
    ~TFakePreviewGenerator() { Join(); }

    int32_t RequestPreview(clientlib::TPreviewGeneratorReadyCallback aCallback, void* aUserData,
                           const uint8_t* aData, int32_t aSize) override {
        foundation::TCardinalList ids;
        ids.DeSerialize(aData, uint32_t(aSize));
        std::lock_guard<std::mutex> lock(fLock);
        fReady = aCallback;
        fContext = aUserData;
        Sent.push_back(ids.empty() ? 0 : ids[0]);
        return int32_t(Sent.size());
    }
    // Replies to the requests from one thread of the library's kind, in the order given.
    void Reply(std::vector<std::pair<uint32_t, std::string>> aReplies) {
        Join();
        fDone = false;
        fThread = std::thread([this, aReplies] {
            for (const auto& [id, data] : aReplies) {
                try {
                    fReady(fContext, id, reinterpret_cast<const uint8_t*>(data.data()),
                           uint32_t(data.size()));
                } catch (const std::exception& e) {
                    Failure = e.what();
                }
            }
            fDone = true;
        });
    }
    bool Done() const { return fDone; }
    void Join() {
        if (fThread.joinable()) fThread.join();
    }

    std::vector<uint32_t> Sent;
    std::string Failure;

private:
    std::mutex fLock;
    clientlib::TPreviewGeneratorReadyCallback fReady = nullptr;
    void* fContext = nullptr;
    std::thread fThread;
    std::atomic<bool> fDone{true};
};

class FontCache : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache keeps its load markers in the user's registry: a root of its own per test, so
        // markers other runs left behind are not counted.
        char root[] = "/tmp/fontcache-test-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        fRoot = root;
        if (const char* old = getenv("CORVANE_ROOT")) fOldRoot = old;
        setenv("CORVANE_ROOT", root, 1);
        EnsureGuiApplication();
        BecomeMainThread();
        fClient.Offer(clientlib::kPreviewGeneratorGuid, &fLibrary);
        fGenerator.Load(&fClient);
    }
    void TearDown() override {
        fLibrary.Join();
        if (fLoaded) {
            fCache.Stop();
            fCache.Unload();
        }
        fGenerator.Stop();
        fGenerator.Unload();
        // Back to the process's own root: unset, whatever runs after the test would write to the
        // user's folder.
        if (fOldRoot.empty())
            unsetenv("CORVANE_ROOT");
        else
            setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
        std::error_code ignored;
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ignored);
    }
    void LoadCache() {
        fCache.Load(&fClient);
        fLoaded = true;
    }
    // Delivers replies and serves the main thread until they are handled.
    void Deliver(std::vector<std::pair<uint32_t, std::string>> aReplies) {
        fLibrary.Reply(std::move(aReplies));
        ASSERT_TRUE(ServeUntil([&] { return fLibrary.Done(); }, 60000));
        fLibrary.Join();
    }
    bool WaitForStatus(uint32_t aCollectionId, TFontCacheQueryStatus aStatus, int aTimeoutMs = 30000) {
        return ServeUntil([&] { return fCache.QueryCache(aCollectionId).Status == aStatus; }, aTimeoutMs);
    }
    uint32_t RequestOf(size_t aIndex) const { return uint32_t(aIndex + 1); }

    TFakeClient fClient;
    TFakePreviewGenerator fLibrary;
    TLettrixPreviewGenerator fGenerator;
    TLettrixFontCache fCache{fGenerator};
    bool fLoaded = false;
    std::string fRoot;
    std::string fOldRoot;
};

} // namespace

TEST_F(FontCache, ATrueTypeFontWithoutStyleAttributesLoadsUnderAUniqueName) {
    LoadCache();
    TFontCacheQueryInfo first = fCache.CacheAndRef(12, "Tiny Regular", service::ftOpenTypeTT);
    EXPECT_EQ(first.Status, cqrNotCachedPending);
    EXPECT_EQ(first.FullNameLoad, "");
    EXPECT_EQ(fCache.Pool().LockCountOf(12), 1);
    fCache.CacheAndRef(13, "Tiny", service::ftOpenTypeTT);
    EXPECT_EQ(fLibrary.Sent, (std::vector<uint32_t>{12, 13}));
    Deliver({{1, PreviewReply({FontBytes("tiny.ttf")})}, {2, PreviewReply({FontBytes("tiny-stat.ttf")})}});
    ASSERT_TRUE(WaitForStatus(12, cqrCached));
    ASSERT_TRUE(WaitForStatus(13, cqrCached));
    const std::string name = fCache.QueryCache(12).FullNameLoad;
    EXPECT_TRUE(std::regex_match(name, std::regex("TMP12R[0-9]+"))) << name;
    // Qt finds the face by that name alone: the font is loaded privately under it.
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(name)));
    EXPECT_EQ(QFontInfo(QFont(QString::fromStdString(name))).family().toStdString(), name);
    // A font with style attributes gets a name of its own as well: its attributes go with the
    // axes it no longer claims.
    EXPECT_TRUE(std::regex_match(fCache.QueryCache(13).FullNameLoad, std::regex("TMP13R[0-9]+")));
    // A second ask adds a reference and answers the current state.
    EXPECT_EQ(fCache.CacheAndRef(12, "Tiny Regular", service::ftOpenTypeTT).Status, cqrCached);
    EXPECT_EQ(fCache.Pool().LockCountOf(12), 2);
    // References never go below 0.
    for (int i = 0; i < 4; ++i)
        fCache.UnRef(12);
    EXPECT_EQ(fCache.Pool().LockCountOf(12), 0);
    fCache.UnRef(999); // unknown: nothing happens
    EXPECT_EQ(fCache.Ref(999).Status, cqrNotCached);
}

TEST_F(FontCache, SafeModeRefusesEveryRequestAndAsksForNothing) {
    {
        platform::TRegistry reg(platform::TRegHive::CurrentUser);
        ASSERT_TRUE(reg.OpenKey("Software\\Orvendal\\Lettrix", true));
        reg.WriteInteger("SafeMode", 1);
    }
    LoadCache();
    {
        platform::TRegistry reg(platform::TRegHive::CurrentUser);
        reg.OpenKey("Software\\Orvendal\\Lettrix", true);
        reg.DeleteValue("SafeMode");
    }
    EXPECT_TRUE(fCache.SafeMode());
    EXPECT_EQ(fCache.CacheAndRef(12, "Tiny", service::ftOpenTypeTT).Status, cqrNotCachedFailure);
    fCache.Cache(13, "Tiny", service::ftOpenTypeTT);
    EXPECT_EQ(fCache.Pool().Count(), 0);
    EXPECT_TRUE(fLibrary.Sent.empty());
}

TEST_F(FontCache, AnEmptyReplyEndsTheLoadAsAFailureAndTellsTheListeners) {
    LoadCache();
    int told = 0;
    struct TListener {
        int* Count;
        void Done() { ++*Count; }
    } listener{&told};
    const auto event = TFontCacheReadyEvent::Of<&TListener::Done>(&listener);
    fCache.RegisterNotifier(event);
    fCache.CacheAndRef(20, "Nothing", service::ftOpenTypeTT);
    Deliver({{1, PreviewReply({})}});
    EXPECT_EQ(fCache.QueryCache(20).Status, cqrNotCachedFailure);
    EXPECT_GE(told, 1);
    fCache.UnRegisterNotifier(event);
}

TEST_F(FontCache, ACrashWhileLoadingLeavesTheFontsNameInTheRegistry) {
    LoadCache();
    // Damaged data make the reader raise inside the load, as a crash would end it there.
    fCache.Cache(77, "Broken Sans", service::ftOpenTypeTT);
    Deliver({{1, PreviewReply({std::string("\0\1\0\0\0", 5)})}});
    ASSERT_TRUE(WaitForStatus(77, cqrNotCachedFailure));
    platform::TRegistry reg(platform::TRegHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Orvendal\\Lettrix\\Load", false));
    std::vector<std::string> names;
    reg.GetValueNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(reg.ReadString(names[0]).value_or(""), "Broken Sans 77");
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\S+ \S+ [0-9]+ [0-9]+ [0-3])"))) << names[0];
    reg.DeleteValue(names[0]);
    // A load that ends normally takes its marker away.
    fCache.Cache(78, "Tiny", service::ftOpenTypeTT);
    Deliver({{2, PreviewReply({FontBytes("tiny.ttf")})}});
    ASSERT_TRUE(WaitForStatus(78, cqrCached));
    names.clear();
    reg.GetValueNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(FontCache, EvictionTrimsTheLeastRecentlyUsedLoadedFontsToFourFifthsOfTheLimit) {
    LoadCache();
    fCache.Pool().SetMaxSize(1000);
    const std::string reply = PreviewReply({FontBytes("tiny.ttf")});
    std::vector<std::pair<uint32_t, std::string>> replies;
    for (uint32_t id = 1; id <= 501; ++id) {
        if (id <= 3)
            fCache.CacheAndRef(id, "Tiny", service::ftOpenTypeTT);
        else
            fCache.Cache(id, "Tiny", service::ftOpenTypeTT);
        replies.emplace_back(id, reply);
    }
    fCache.Cache(9000, "Still waiting for data", service::ftOpenTypeTT); // request 502, never answered
    Deliver(replies);
    for (uint32_t id = 1; id <= 501; ++id)
        ASSERT_TRUE(WaitForStatus(id, cqrCached)) << id;
    ASSERT_EQ(fCache.Pool().Count(), 502);
    fCache.Pool().SetMaxSize(500);
    fCache.Cache(600, "Tiny", service::ftOpenTypeTT);
    Deliver({{503, reply}});
    ASSERT_TRUE(WaitForStatus(600, cqrCached));
    EXPECT_EQ(fCache.Pool().Count(), 400);
    for (uint32_t id : {1u, 2u, 3u, 9000u, 600u, 501u})
        EXPECT_GE(fCache.Pool().LockCountOf(id), 0) << id;
    for (uint32_t id : {4u, 100u})
        EXPECT_EQ(fCache.Pool().LockCountOf(id), -1) << id;
}

TEST_F(FontCache, AFailedLoadUnderTheUniqueNameIsTriedOnceMore) {
    struct TFailingLoader : IPrivateFontLoader {
        std::atomic<int> Tries{0};
        int AddFontMemResource(const std::string&) override { return ++Tries, -1; }
        void RemoveFontMemResource(int) override {}
        int AddFontResource(const std::string&) override { return 0; }
        void RemoveFontResource(const std::string&) override {}
    } loader;
    IPrivateFontLoader* previous = SetPrivateFontLoader(&loader);
    LoadCache();
    fCache.Cache(1, "Tiny Regular", service::ftOpenTypeTT);
    Deliver({{1, PreviewReply({FontBytes("tiny.ttf")})}});
    EXPECT_TRUE(WaitForStatus(1, cqrNotCachedFailure));
    EXPECT_EQ(loader.Tries, 2);
    // A font with style attributes is renamed too, and tried as often.
    loader.Tries = 0;
    fCache.Cache(2, "Tiny", service::ftOpenTypeTT);
    Deliver({{2, PreviewReply({FontBytes("tiny-stat.ttf")})}});
    EXPECT_TRUE(WaitForStatus(2, cqrNotCachedFailure));
    EXPECT_EQ(loader.Tries, 2);
    SetPrivateFontLoader(previous);
}

TEST_F(FontCache, FlushRemovesReferencedFontsAndUnloadWithListenersRaises) {
    LoadCache();
    fCache.CacheAndRef(5, "Tiny", service::ftOpenTypeTT);
    Deliver({{1, PreviewReply({FontBytes("tiny.ttf")})}});
    ASSERT_TRUE(WaitForStatus(5, cqrCached));
    fCache.Flush(foundation::TCardinalList{5});
    EXPECT_EQ(fCache.Pool().Count(), 0);
    fCache.UnRef(5);
    struct TListener {
        void Done() {}
    } listener;
    fCache.RegisterNotifier(TFontCacheReadyEvent::Of<&TListener::Done>(&listener));
    fCache.Stop();
    fLoaded = false;
    try {
        fCache.Unload();
        ADD_FAILURE() << "no exception";
    } catch (const EFontCacheException& e) {
        EXPECT_STREQ(e.what(), "Afmelden aub!!!");
    }
}

TEST(PreviewGeneratorModule, SendsTheIdOrItsNegationAndRefusesZero) {
    BecomeMainThread();
    TFakeClient client;
    TFakePreviewGenerator library;
    client.Offer(clientlib::kPreviewGeneratorGuid, &library);
    TLettrixPreviewGenerator generator;
    generator.Load(&client);
    struct TReceiver {
        int Calls = 0;
        size_t Previews = 0;
        void Ready(TLettrixPreviewGeneratorReadyParms& aParms, bool&) {
            ++Calls;
            Previews = aParms.Previews().size();
        }
    } receiver;
    const auto callback = TLettrixPreviewGeneratorReadyCallback::Of<&TReceiver::Ready>(&receiver);
    generator.RequestPreview(5, true, callback);
    generator.RequestPreview(5, callback);
    EXPECT_EQ(library.Sent, (std::vector<uint32_t>{4294967291u, 5u}));
    try {
        generator.RequestPreview(0, true, callback);
        ADD_FAILURE();
    } catch (const ELettrixClientModuleException& e) {
        EXPECT_STREQ(e.what(), "TPreviewGenerator.RequestPreview (POST) aCollectionId = 0");
    }
    EXPECT_THROW(generator.RequestPreview(0, callback), ELettrixClientModuleException);
    library.Reply({{1, PreviewReply({"ab", "cd"})}});
    ASSERT_TRUE(ServeUntil([&] { return library.Done(); }));
    library.Join();
    EXPECT_EQ(receiver.Calls, 1);
    EXPECT_EQ(receiver.Previews, 2u);
    // After Stop a reply reaches nobody, and the request is freed.
    generator.Stop();
    library.Reply({{2, PreviewReply({"ab"})}, {77, PreviewReply({})}});
    ASSERT_TRUE(ServeUntil([&] { return library.Done(); }));
    library.Join();
    EXPECT_EQ(receiver.Calls, 1);
    EXPECT_EQ(generator.PendingRequests(), 0);
    EXPECT_EQ(library.Failure, "Preview ready that was not requested??");
    generator.Unload();
}
