#include "service/generators/keptviewreplies.h"
#include "service/generators/viewgeneratorjob.h"

#include <gtest/gtest.h>

#include <map>

using namespace service;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<const TViewGrid> Grid(size_t aBytes) {
    auto grid = std::make_shared<TViewGrid>();
    grid->Present = true;
    grid->Bytes.assign(aBytes, 'g');
    grid->Bytes.shrink_to_fit();
    return grid;
}

// A reply of aQuery in state 1 whose grids hold aBytes in all, unless grids are given.
std::shared_ptr<const TKeptViewReply> Reply(const std::string& aQuery, size_t aBytes,
                                            std::vector<std::shared_ptr<const TViewGrid>> aGrids = {}) {
    auto reply = std::make_shared<TKeptViewReply>();
    reply->Name = aQuery;
    reply->Query = aQuery;
    reply->Stamp = 1;
    for (int i = 0; i < 3; ++i)
        reply->Grids[i] = i < int(aGrids.size()) ? aGrids[i] : Grid(aBytes / 3);
    return reply;
}

std::string Held(const TKeptViewReplies& aKept) {
    std::string held;
    for (const char* query : {"A", "B", "C", "D", "E", "F"})
        if (aKept.Holds(query)) held += query;
    return held;
}

const TKeptViewReplies::TTime kStart{};

} // namespace

TEST(KeptViewReplies, TheLeastRecentlyUsedGoFirstWhenTheBytesWouldPassTheBound) {
    const size_t unit = 3000;
    const uint64_t one = TKeptViewReplies::BytesOf({Reply("X", unit).get()});
    ASSERT_GE(one, unit);
    TKeptViewReplies kept(one * 3 + one / 2);
    for (const char* query : {"A", "B", "C"})
        ASSERT_TRUE(kept.Keep(Reply(query, unit), kStart));
    // A is used again, so B is now the one used longest ago.
    ASSERT_TRUE(kept.Find("A", 1, kStart + 1s));
    ASSERT_TRUE(kept.Keep(Reply("D", unit), kStart + 2s));
    EXPECT_EQ(Held(kept), "ACD");
    // Twice as large: C and then A must go for it to fit.
    ASSERT_TRUE(kept.Keep(Reply("E", unit * 2), kStart + 3s));
    EXPECT_EQ(Held(kept), "DE");
    EXPECT_LE(kept.Bytes(), one * 3 + one / 2);
    EXPECT_EQ(kept.Find("B", 1, kStart + 4s), nullptr);
}

TEST(KeptViewReplies, AReplyLargerThanTheBoundAloneIsNotKept) {
    const std::shared_ptr<const TKeptViewReply> fits = Reply("A", 3000);
    const uint64_t bound = TKeptViewReplies::BytesOf({fits.get()});
    TKeptViewReplies kept(bound);
    // Exactly the bound is kept.
    EXPECT_TRUE(kept.Keep(fits, kStart));
    EXPECT_FALSE(kept.Keep(Reply("B", 3300), kStart + 1s));
    EXPECT_EQ(Held(kept), "A");
    EXPECT_EQ(kept.Bytes(), bound);
    // The default keeps the largest reply sent whole, at about 390 bytes a row.
    EXPECT_GE(TKeptViewReplies::kMostBytes, uint64_t(TViewGeneratorJob::kStreamFromRows) * 400);
}

TEST(KeptViewReplies, AGridSharedByTwoRepliesIsCountedOnce) {
    const std::shared_ptr<const TViewGrid> big = Grid(6000), tags = Grid(500);
    const auto a = Reply("A", 0, {big, tags, Grid(1000)});
    const auto b = Reply("B", 0, {big, tags, Grid(1000)});
    const uint64_t shared = big->HeldBytes() + tags->HeldBytes();
    const uint64_t together = shared + a->Grids[2]->HeldBytes() + b->Grids[2]->HeldBytes();
    EXPECT_EQ(TKeptViewReplies::BytesOf({a.get(), b.get()}), together);
    // A bound below the two counted apart but above them counted once holds both.
    TKeptViewReplies kept(together + 100);
    ASSERT_TRUE(kept.Keep(a, kStart));
    ASSERT_TRUE(kept.Keep(b, kStart));
    EXPECT_EQ(Held(kept), "AB");
    EXPECT_EQ(kept.Bytes(), together);
    // A third grid no other reply shares passes the bound: the oldest goes.
    ASSERT_TRUE(kept.Keep(Reply("C", 0, {big, tags, Grid(1000)}), kStart));
    EXPECT_EQ(Held(kept), "BC");
}

TEST(KeptViewReplies, RepliesUnusedForTheIdleSpanAreLetGo) {
    TKeptViewReplies kept;
    ASSERT_TRUE(kept.Keep(Reply("A", 300), kStart));
    ASSERT_TRUE(kept.Keep(Reply("B", 300), kStart + 5min));
    ASSERT_TRUE(kept.Find("A", 1, kStart + 8min));
    const std::map<std::chrono::minutes, std::string> after = {
        {10min, "AB"}, {15min, "AB"}, {16min, "A"}, {18min, "A"}, {19min, ""}};
    for (const auto& [at, held] : after) {
        SCOPED_TRACE(at.count());
        kept.DropIdle(kStart + at);
        EXPECT_EQ(Held(kept), held);
    }
    EXPECT_EQ(kept.Bytes(), 0u);
}
