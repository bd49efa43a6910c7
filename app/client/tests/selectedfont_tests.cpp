// The selected-font handler against a summary library the test answers and a font cache it
// controls; the natural name order.
#include "foundation/naturalcompare.h"
#include "app/client/selectedfont.h"
#include "app/client/tests/fakelibrary.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace app;
using namespace app::testing;
using foundation::CompareNatural;

namespace {

class TFakeSummaries final : public TFakeInterface<clientlib::IGlyphraneSummaryGenerator> {
public:
    std::vector<foundation::TCardinalList> Asked;
    clientlib::TDataReadyCallback Ready = nullptr;
    void* Context = nullptr;
    int32_t NextId = 1;
    int32_t RequestSummaries(clientlib::TDataReadyCallback c, uint16_t aBlocks, void* u, const uint8_t* d,
                             uint32_t s) override {
        EXPECT_EQ(aBlocks, 511);
        foundation::TCardinalList ids;
        ids.DeSerialize(d, s);
        Asked.push_back(ids);
        Ready = c;
        Context = u;
        return NextId++;
    }
    // Answers request aId with summaries of aFonts, serving the main thread meanwhile.
    void Answer(uint32_t aId, std::vector<service::TFontSummary*> aFonts) {
        service::TFontSummaryList list;
        list.assign(aFonts.begin(), aFonts.end());
        const std::string data = list.Serialize();
        std::atomic<bool> done{false};
        std::thread thread([&] {
            try {
                Ready(Context, aId, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            done = true;
        });
        ServeUntil([&] { return done.load(); });
        thread.join();
    }
};

class TFakeCache final : public ISelectedFontCache {
public:
    std::map<int32_t, TSelectedFontCacheInfo> Fonts;
    std::map<int32_t, int> Refs;
    foundation::TMethod<> Notifier;
    TSelectedFontCacheInfo CacheAndRef(int32_t aId, const std::string&, service::TFontType) override {
        ++Refs[aId];
        return Fonts[aId];
    }
    TSelectedFontCacheInfo QueryCache(int32_t aId, const std::string&) override { return Fonts[aId]; }
    void UnRef(int32_t aId, const std::string&) override { --Refs[aId]; }
    void RegisterNotifier(const foundation::TMethod<>& aNotifier) override { Notifier = aNotifier; }
    void UnRegisterNotifier(const foundation::TMethod<>&) override { Notifier = {}; }
};

struct TReport {
    int32_t FontId;
    int32_t CollectionId;
    TFontUsageStatus Status;
    std::string Face;
};

class SelectedFontHandler : public ::testing::Test {
public:
    void FontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                   const std::string& aFace) {
        fReports.push_back({aSummary ? aSummary->FontId : 0, aCollectionId, aStatus, aFace});
    }
    void SummaryReady(service::TFontSummary* aSummary) { fSummaries.push_back(aSummary ? aSummary->FontId : 0); }

protected:
    void SetUp() override {
        BecomeMainThread();
        fClient.Offer(clientlib::kSummaryGeneratorGuid, &fLibrary);
        fGenerator.Load(&fClient);
        fHandler.Load(&fClient);
        fHandler.RegisterSelectedFontReadyEvent(TOnSelectedFontReady::Of<&SelectedFontHandler::FontReady>(this));
        fHandler.RegisterSelectedSummaryReadyEvent(
            TOnSelectedSummaryReady::Of<&SelectedFontHandler::SummaryReady>(this));
    }
    void TearDown() override {
        fHandler.Stop();
        fHandler.Unload();
        fGenerator.Unload();
    }
    static std::unique_ptr<service::TFontSummary> Summary(int32_t aFontId, uint32_t aCollectionId,
                                                          char aVariation = 'N') {
        auto summary = std::make_unique<service::TFontSummary>();
        summary->FontId = aFontId;
        summary->Blocks = 511;
        summary->FontStatus.Valid = summary->FontStatus.Available = true;
        summary->FontStatus.CollectionId = aCollectionId;
        auto info = std::make_unique<service::TFontInformation>();
        info->fFullFontName = "Font " + std::to_string(aFontId);
        info->fVariation = aVariation;
        summary->SetFontInfo(std::move(info));
        return summary;
    }

    TFakeClient fClient;
    TFakeSummaries fLibrary;
    TFakeCache fCache;
    TLettrixSummaryGenerator fGenerator;
    TLettrixSelectedFontHandler fHandler{fGenerator, fCache, nullptr};
    std::vector<TReport> fReports;
    std::vector<int32_t> fSummaries;
};

TEST_F(SelectedFontHandler, OnlyTheFontStillSelectedAfterTheQuietTimeIsAskedFor) {
    std::vector<std::pair<bool, uint32_t>> timer;
    fHandler.OnTimerChanged = [&](bool aEnabled, uint32_t aInterval) { timer.push_back({aEnabled, aInterval}); };
    for (int32_t id : {3, 4, 5, 6, 7})
        fHandler.SetFontId(id);
    EXPECT_TRUE(fHandler.TimerEnabled());
    EXPECT_EQ(timer.back(), std::make_pair(true, 50u));
    fHandler.Timer();
    EXPECT_FALSE(fHandler.TimerEnabled());
    EXPECT_EQ(fLibrary.Asked, std::vector<foundation::TCardinalList>{{7}});
    fHandler.SetFontId(7);
    fHandler.Timer();
    EXPECT_EQ(fLibrary.Asked.size(), 1u) << "the id already asked for asks nothing";

    // Font 7's summary arrives after the user moved on to 9: nobody hears of it.
    fHandler.SetFontId(9);
    fHandler.Timer();
    auto late = Summary(7, 70);
    fLibrary.Answer(1, {late.get()});
    EXPECT_TRUE(fReports.empty());
    EXPECT_TRUE(fSummaries.empty());

    // Font 9 is in the cache already: reported at once with the cache's face name.
    fCache.Fonts[90] = {3, "TMP90R1"};
    auto nine = Summary(9, 90);
    fLibrary.Answer(2, {nine.get()});
    ASSERT_EQ(fReports.size(), 1u);
    EXPECT_EQ(fReports[0].FontId, 9);
    EXPECT_EQ(fReports[0].CollectionId, 90);
    EXPECT_EQ(fReports[0].Status, fsAvailable);
    EXPECT_EQ(fReports[0].Face, "TMP90R1");
    EXPECT_EQ(fHandler.SelectedCollectionId(), 90);
    EXPECT_EQ(fCache.Refs[90], 1);

    // Replies out of order: 7, 8, then 7 again; the older reply for 7 comes last and is ignored.
    fCache.Fonts[70] = {3, "TMP70R1"};
    for (int32_t id : {7, 8, 7}) {
        fHandler.SetFontId(id);
        fHandler.Timer();
    }
    auto newer = Summary(7, 70), older = Summary(7, 70);
    fLibrary.Answer(5, {newer.get()});
    ASSERT_EQ(fReports.size(), 2u);
    EXPECT_EQ(fReports[1].FontId, 7);
    fLibrary.Answer(3, {older.get()});
    EXPECT_EQ(fReports.size(), 2u);
    EXPECT_EQ(fCache.Refs[70], 1);
    fHandler.OnTimerChanged = nullptr;
}

TEST_F(SelectedFontHandler, PendingLoadsVariableFontsAndNothingSelected) {
    // A font the cache still loads is reported when the cache says it is ready.
    fCache.Fonts[30] = {1, ""};
    fHandler.SetFontId(3);
    fHandler.Timer();
    auto three = Summary(3, 30, 'Y');
    fLibrary.Answer(1, {three.get()});
    EXPECT_TRUE(fReports.empty());
    EXPECT_EQ(fSummaries, std::vector<int32_t>{3});
    fCache.Fonts[30] = {3, "TMP30R1"};
    fCache.Notifier();
    ASSERT_EQ(fReports.size(), 1u);
    EXPECT_EQ(fReports[0].Face, "TMP30R1") << "a variable font's instance is drawn as the cache loaded it";

    fHandler.SetFontId(-2);
    fHandler.Timer();
    ASSERT_EQ(fReports.size(), 2u);
    EXPECT_EQ(fReports[1].FontId, 0);
    EXPECT_EQ(fReports[1].Status, fsNoFontSelected);
    EXPECT_EQ(fCache.Refs[30], 0) << "the reference is given back";

    fHandler.SetFont(std::make_unique<TBasicFontInfo>(-1, -1, "Session Sans", "Session Sans", ftOpenTypeTT, false,
                                                      400, true));
    fHandler.Timer();
    EXPECT_EQ(fReports.back().Status, fsUnknownFont);
    EXPECT_EQ(fHandler.BasicFontInfo()->FullFontName(), "Session Sans");
}

TEST_F(SelectedFontHandler, AReplyWithoutASummaryMeansNoSummary) {
    fHandler.SetFontId(4);
    fHandler.Timer();
    fLibrary.Answer(1, {});
    EXPECT_EQ(fSummaries, std::vector<int32_t>{0});
    ASSERT_EQ(fReports.size(), 1u);
    EXPECT_EQ(fReports[0].Status, fsNoFontSelected);
    fHandler.SetFontId(4);
    fHandler.Timer();
    EXPECT_EQ(fLibrary.Asked.size(), 2u) << "the font may be asked for again";
}

TEST_F(SelectedFontHandler, FreeingAfterTheUnloadLeavesTheFontCacheAlone) {
    // The client frees its modules in their forward order, the font cache before the handler: a
    // handler freed after its unload must not reach back into the cache.
    struct TCountingCache final : public ISelectedFontCache {
        int Unregistered = 0;
        TSelectedFontCacheInfo CacheAndRef(int32_t, const std::string&, service::TFontType) override { return {}; }
        TSelectedFontCacheInfo QueryCache(int32_t, const std::string&) override { return {}; }
        void UnRef(int32_t, const std::string&) override {}
        void RegisterNotifier(const foundation::TMethod<>&) override {}
        void UnRegisterNotifier(const foundation::TMethod<>&) override { ++Unregistered; }
    } cache;
    {
        TLettrixSelectedFontHandler handler(fGenerator, cache, nullptr);
        handler.Load(&fClient);
        handler.Stop();
        handler.Unload();
        EXPECT_EQ(cache.Unregistered, 1);
    }
    EXPECT_EQ(cache.Unregistered, 1);
}

TEST(FontUsageStatusText, EveryStatusButAnAvailableFontHasItsText) {
    const std::pair<TFontUsageStatus, std::string> cases[] = {{fsNoFontSelected, "No font selected."},
                                                              {fsUnknownFont, "Unknown font selected."},
                                                              {fsAvailable, ""},
                                                              {fsFailed, "Font not available."},
                                                              {fsTooComplex, "Font too complex."},
                                                              {TFontUsageStatus(9), ""}};
    for (const auto& [status, text] : cases) EXPECT_EQ(FontUsageStatusText(status), text) << int(status);
}

TEST(NaturalCompare, NumbersByValueLettersWithoutCaseThenCodeUnits) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"Group 2", "Group 10", -1}, {"Group 10", "Group 2", 1}, {"abc", "ABD", -1}, {"a", "A", 1},
        {"A", "a", -1},           {"x1y", "x01y", 1},          {"same", "same", 0}, {"", "a", -1},
    };
    for (const auto& [a, b, sign] : cases) {
        const int result = CompareNatural(a, b);
        EXPECT_EQ((result > 0) - (result < 0), sign) << a << " vs " << b;
    }
}

} // namespace

namespace {

// A cache with the font cache module's operations and answer.
struct TModuleShapedCache {
    enum TStatus : uint8_t { Pending = 1, Cached = 3 };
    struct TInfo {
        TStatus Status;
        std::string FullNameLoad;
    };
    std::vector<std::string> Calls;
    foundation::TMethod<> Notifier;
    TInfo CacheAndRef(uint32_t aId, const std::string& aName, service::TFontType) {
        Calls.push_back("ref " + std::to_string(aId) + " " + aName);
        return {Pending, ""};
    }
    TInfo QueryCache(uint32_t aId, const std::string& = {}) {
        return {Cached, "TMP" + std::to_string(aId) + "R1"};
    }
    void UnRef(uint32_t aId, const std::string& = {}) { Calls.push_back("unref " + std::to_string(aId)); }
    void RegisterNotifier(const foundation::TMethod<>& aNotifier) { Notifier = aNotifier; }
    void UnRegisterNotifier(const foundation::TMethod<>&) { Notifier = {}; }
};

TEST(SelectedFontCacheOf, PassesTheHandlersCallsToTheCacheModule) {
    TModuleShapedCache cache;
    TSelectedFontCacheOf<TModuleShapedCache> adapter(cache);
    EXPECT_EQ(adapter.CacheAndRef(12, "Serif Bold", service::ftUnknown).Status, 1);
    const TSelectedFontCacheInfo info = adapter.QueryCache(12, "");
    EXPECT_EQ(info.Status, 3);
    EXPECT_EQ(info.FullNameLoad, "TMP12R1");
    adapter.UnRef(12, "");
    EXPECT_EQ(cache.Calls, (std::vector<std::string>{"ref 12 Serif Bold", "unref 12"}));
}

} // namespace
