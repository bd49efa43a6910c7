// The font grabber against a library whose summary and preview replies the test delivers.
#include "app/client/fontgrabber.h"
#include "app/client/testing/realservice.h"
#include "app/client/tests/fakelibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace app;
using namespace app::testing;

namespace {

// Tests the font grabber together with the summary generator, preview generator and font cache it
// works with, all loaded on a fake client. Collecting fonts leads to a summary request and,
// through the cache, to preview requests; the fakes keep the callback and context of the latest
// request, and a test answers by request number when it chooses. Answers run on a second thread
// while the main thread is served, and the id of a finished collection lands in fComplete. Lock
// counts in the cache's pool show whether references are taken and given back evenly.
struct TSent {
    uint16_t Blocks;
    foundation::TCardinalList Ids;
};

// Both features the grabber stands on; replies go out from a thread of the library's kind.
class TFakeServices {
public:
    class TSummaries final : public TFakeInterface<clientlib::IGlyphraneSummaryGenerator> {
    public:
        int32_t RequestSummaries(clientlib::TSummaryGeneratorReadyCallback aCallback, uint16_t aBlocks,
                                 void* aUserData, const uint8_t* aData, uint32_t aSize) override {
            Ready = aCallback;
            Context = aUserData;
            TSent sent{aBlocks, {}};
            sent.Ids.DeSerialize(aData, aSize);
            Sent.push_back(sent);
            // Summary ids start at 1001 and preview ids at 1, so in these short tests no id fits
            // both features. AnswerSummaries adds the same 1000: its request 2 goes out as id
            // 1002.
            return int32_t(Sent.size()) + 1000;
        }
        clientlib::TSummaryGeneratorReadyCallback Ready = nullptr;
        void* Context = nullptr;
        std::vector<TSent> Sent;
    } Summaries;
    class TPreviews final : public TFakeInterface<clientlib::IGlyphranePreviewGenerator> {
    public:
        int32_t RequestPreview(clientlib::TPreviewGeneratorReadyCallback aCallback, void* aUserData,
                               const uint8_t*, int32_t) override {
            Ready = aCallback;
            Context = aUserData;
            return ++Count;
        }
        clientlib::TPreviewGeneratorReadyCallback Ready = nullptr;
        void* Context = nullptr;
        int32_t Count = 0;
    } Previews;

    // Answers summary request aRequest (1-based) with summaries of its ids, aBlocks each.
    void AnswerSummaries(size_t aRequest, uint16_t aBlocks = 0) {
        // The list holds plain pointers, so owned keeps the summaries alive; declared first, it is
        // destroyed after the list.
        std::vector<std::unique_ptr<service::TFontSummary>> owned;
        service::TFontSummaryList list;
        for (uint32_t id : Summaries.Sent.at(aRequest - 1).Ids) {
            owned.push_back(std::make_unique<service::TFontSummary>());
            owned.back()->FontId = int32_t(id);
            owned.back()->Blocks = aBlocks;
            list.push_back(owned.back().get());
        }
        Send([&, data = list.Serialize(), id = uint32_t(aRequest + 1000)] {
            Summaries.Ready(Summaries.Context, id, reinterpret_cast<const uint8_t*>(data.data()),
                            uint32_t(data.size()));
        });
    }
    // Answers preview request aRequest with no data: the font cache gives up on that font.
    void AnswerPreviewEmpty(int32_t aRequest) {
        Send([&, data = service::TFontPreviewList().Serialize()] {
            Previews.Ready(Previews.Context, uint32_t(aRequest),
                           reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
        });
    }

private:
    // The main thread is served while the call runs, because joining at once would block a
    // callback that has to hand work to the main thread. The join also keeps aCall and done alive
    // for the thread. aCall must not throw: an exception leaving a std::thread ends the process.
    void Send(std::function<void()> aCall) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            aCall();
            done = true;
        });
        EXPECT_TRUE(ServeUntil([&] { return done.load(); }));
        thread.join();
    }
};

// The second argument is the id the cache counts references under: font 1 is looked up as 101 in
// the pool, font 2 as 102.
std::unique_ptr<TBasicFontInfo> Font(int32_t aId) {
    return std::make_unique<TBasicFontInfo>(aId, aId + 100, "Font " + std::to_string(aId), "Font",
                                            app::ftOpenTypeTT, false, 400, false);
}

TBasicFontList Fonts(std::initializer_list<int32_t> aIds) {
    TBasicFontList list;
    for (int32_t id : aIds)
        list.push_back(Font(id));
    return list;
}

class FontGrabber : public ::testing::Test {
protected:
    // The features are offered before any module is loaded, so they are in place when Load hands
    // over the client.
    void SetUp() override {
        EnsureGuiApplication();
        BecomeMainThread();
        fClient.Offer(clientlib::kSummaryGeneratorGuid, &fServices.Summaries);
        fClient.Offer(clientlib::kPreviewGeneratorGuid, &fServices.Previews);
        for (TLettrixClientModule* module : Modules())
            module->Load(&fClient);
        fGrabber.Callback = TGrabberReadyCallBack::Of<&FontGrabber::Complete>(this);
    }
    // Two passes in reverse order: every module is stopped before the first is unloaded, so the
    // grabber ends its work while the cache and generators are still loaded. Stop must bear a
    // second call, as one test has already stopped the grabber.
    void TearDown() override {
        auto modules = Modules();
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            (*it)->Stop();
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            (*it)->Unload();
    }
    std::vector<TLettrixClientModule*> Modules() {
        // Providers come before their users: the cache is built on the preview generator, the
        // grabber on the summary generator and the cache.
        return {&fSummaryGenerator, &fPreviewGenerator, &fCache, &fGrabber};
    }
    void Complete(int32_t aId) { fComplete.push_back(aId); }

    // The client and fakes are declared before the modules, so they are destroyed after them.
    TFakeClient fClient;
    TFakeServices fServices;
    TLettrixSummaryGenerator fSummaryGenerator;
    TLettrixPreviewGenerator fPreviewGenerator;
    TLettrixFontCache fCache{fPreviewGenerator};
    TLettrixFontGrabber fGrabber{fSummaryGenerator, fCache};
    std::vector<int32_t> fComplete;
};

} // namespace

TEST_F(FontGrabber, ACollectionIsCompleteWhenSummariesArriveAndTheCacheHasGivenItsAnswer) {
    EXPECT_EQ(TLettrixFontGrabber::kBlocks, 235);
    const int32_t first = fGrabber.Collect(Fonts({1, 2}), false);
    EXPECT_EQ(first, 1);
    ASSERT_EQ(fServices.Summaries.Sent.size(), 1u);
    EXPECT_EQ(fServices.Summaries.Sent[0].Blocks, 235);
    EXPECT_EQ(fServices.Summaries.Sent[0].Ids, (foundation::TCardinalList{1, 2}));
    fServices.AnswerSummaries(1);
    EXPECT_TRUE(fComplete.empty()) << "the fonts are still pending in the cache";
    // Each font has its own preview request, and the collection is reported once, after both have
    // been answered.
    fServices.AnswerPreviewEmpty(1);
    fServices.AnswerPreviewEmpty(2);
    // A font the cache could not load still counts as available: printing decides how to draw it.
    EXPECT_EQ(fComplete, (std::vector<int32_t>{1}));
    EXPECT_TRUE(fGrabber.FindFontGrabInfo(1)->Available());
    EXPECT_EQ(fGrabber.FindFontGrabInfo(1)->fCachedInfo.Status, cqrNotCachedFailure);
}

TEST_F(FontGrabber, AFontCollectedTwiceHasOneEntryAndOneReference) {
    fGrabber.Collect(Fonts({1}), false);
    // The second collection takes over the entry of font 1 without locking the cache again, so
    // flushing collection 1 finds nothing to remove and flushing the second one drops the single
    // reference.
    const int32_t second = fGrabber.Collect(Fonts({1}), false);
    EXPECT_EQ(fGrabber.Count(), 1);
    EXPECT_EQ(fCache.Pool().LockCountOf(101), 1);
    EXPECT_EQ(fServices.Summaries.Sent.size(), 1u) << "nothing new to ask for";
    fGrabber.Flush(1);
    EXPECT_EQ(fGrabber.Count(), 1) << "the entry belongs to the later collection";
    fGrabber.Flush(second);
    EXPECT_EQ(fGrabber.Count(), 0);
    EXPECT_EQ(fCache.Pool().LockCountOf(101), 0);
}

TEST_F(FontGrabber, BlobsAreAskedForAgainAndOutdatedCollectionsGo) {
    fGrabber.Collect(Fonts({1}), false);
    fServices.AnswerSummaries(1);
    fServices.AnswerPreviewEmpty(1);
    ASSERT_TRUE(fGrabber.FindFontGrabInfo(1)->Available());
    fGrabber.Collect(Fonts({1}), true);
    ASSERT_EQ(fServices.Summaries.Sent.size(), 2u);
    // 491 is 235 plus 256: the blob request asks for one bit more than the plain one, so the
    // summary already received is not enough.
    EXPECT_EQ(fServices.Summaries.Sent[1].Blocks, 491);
    EXPECT_FALSE(fGrabber.FindFontGrabInfo(1)->Available()) << "its summary waits for the data block";
    // The pass with id 2 collects font 20 as collection 3, the one with id 7 font 70 as collection
    // 8.
    for (int32_t id = 2; id <= 7; ++id)
        fGrabber.Collect(Fonts({id * 10}), false);
    // Collections 2 (font 1) and 3 (font 20) are older than the latest six, 4 to 9.
    EXPECT_EQ(fGrabber.Collect(Fonts({99}), false), 9);
    fGrabber.FlushOutdated();
    EXPECT_EQ(fGrabber.FindFontGrabInfo(1), nullptr);
    EXPECT_EQ(fGrabber.FindFontGrabInfo(20), nullptr);
    EXPECT_NE(fGrabber.FindFontGrabInfo(30), nullptr);
    // What remains are fonts 30, 40, 50, 60, 70 and 99, one for each of the collections 4 to 9.
    EXPECT_EQ(fGrabber.Count(), 6);
}

TEST_F(FontGrabber, StopGivesBackOneReferencePerEntry) {
    fGrabber.Collect(Fonts({1, 2}), false);
    // This reference is the test's own, so 101 is locked twice and 102 once; Stop takes one from
    // each and leaves 1 and 0.
    fCache.Ref(101);
    fGrabber.Stop();
    EXPECT_EQ(fGrabber.Count(), 0);
    EXPECT_EQ(fCache.Pool().LockCountOf(101), 1);
    EXPECT_EQ(fCache.Pool().LockCountOf(102), 0);
}
