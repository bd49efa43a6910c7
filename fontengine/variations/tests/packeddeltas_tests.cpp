/*
 * Checks the run encoding of packed deltas in both directions, the choice of a shared point number
 * set, and the helpers that shrink item variation subtables. Packed writes a list of values to
 * bytes, which the tests compare with hand-made runs and read back with LoadFromStream. The
 * optimizer test uses fake point sets and headers with fixed sizes, so the expected savings can be
 * worked out by hand. The last test follows a subtable through the sharing of equal bytes and
 * checks the column helpers separately.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/packeddeltas.h"
#include "fontengine/variations/variationstore.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

using namespace fontengine;
using vartest::B16;

namespace {
std::string Packed(const std::vector<int32_t>& aValues) {
    TPackedDeltas deltas;
    deltas.assign(aValues.begin(), aValues.end());
    TMemoryStream stream;
    deltas.SaveToStream(stream);
    return stream.AsBytes();
}

// Prints bytes as hex so that a failed comparison is readable. The loop variable is unsigned
// because a signed 0xFF would become -1.
std::string Hex(const std::string& aBytes) {
    std::string text;
    for (unsigned char c : aBytes)
        text += foundation::Format("%.2X ", {int(c)});
    return text;
}

// Two sets match when their Ids are equal, even if they are different objects. The downcast relies
// on the optimizer being given fake points alone.
struct TFakePoints : IPackedPointNumbers {
    int Id, Size;
    TFakePoints(int aId, int aSize) : Id(aId), Size(aSize) {}
    bool MatchesEx(const IPackedPointNumbers& aOther) const override {
        return Id == static_cast<const TFakePoints&>(aOther).Id;
    }
    int32_t CalcDataSize() const override { return Size; }
};

struct TFakeHeader : IPackedCandidateHeader {
    std::vector<std::pair<const TFakePoints*, int32_t>> Candidates;
    int32_t Total;
    TFakeHeader(std::vector<std::pair<const TFakePoints*, int32_t>> aCandidates, int32_t aTotal)
        : Candidates(std::move(aCandidates)), Total(aTotal) {}
    // Past the last candidate the result is null and aVarSize is left untouched. The cast to
    // size_t turns a negative index into a huge one, so it ends up there too.
    const IPackedPointNumbers* Candidate(int aIndex, int32_t& aVarSize) const override {
        if (size_t(aIndex) >= Candidates.size()) return nullptr;
        aVarSize = Candidates[size_t(aIndex)].second;
        return Candidates[size_t(aIndex)].first;
    }
    int32_t TotalSizeMin() const override { return Total; }
};
} // namespace

TEST(PackedDeltas, RunsAsWritten) {
    const std::vector<int32_t> bytes64(64, 3), bytes65(65, 3);
    // The low six bits of a control byte hold the run length minus one, 0x80 marks zeros and 0x40
    // marks words. A lone zero stays in a byte run, as splitting would cost more, but two zeros
    // get their own run. Likewise one small value stays among words, while two of them split the
    // run. A run ends at 64 values, control byte 0x3F. 128 needs a word because bytes are signed.
    const struct {
        std::vector<int32_t> values;
        std::string bytes;
    } cases[] = {
        {{0, 0, 0}, "\x82"},
        {{5, 0, 7}, std::string("\x02\x05\x00\x07", 4)},
        {{5, 0, 0, 7}, std::string("\x00\x05\x81\x00\x07", 5)},
        {{300, 5, 400}, "\x42" + B16(300) + B16(5) + B16(400)},
        {{300, 5, 6, 400}, "\x40" + B16(300) + "\x01\x05\x06" + "\x40" + B16(400)},
        {bytes64, "\x3F" + std::string(64, '\x03')},
        {bytes65, "\x3F" + std::string(64, '\x03') + std::string("\x00\x03", 2)},
        {{40000}, "\x40" + B16(0x9C40)},
        {{-1, 128}, std::string("\x00\xFF\x40", 3) + B16(128)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Packed(c.values)), Hex(c.bytes)) << c.values.size();
        TMemoryStream in(c.bytes);
        TPackedDeltas read;
        // The reader takes a point count and reads an x and a y delta per point, hence half the
        // number of values. An odd last value is not compared, and a single value such as 40000
        // gives no points, so that case checks writing alone.
        const int total = int(c.values.size() / 2);
        read.LoadFromStream(in, total);
        std::vector<int32_t> expected(c.values.begin(), c.values.begin() + 2 * total);
        for (int32_t& v : expected)
            v = int16_t(v);
        // More values than asked for are allowed: three zeros form one run, although one point
        // needs just two of them.
        ASSERT_GE(read.size(), expected.size());
        EXPECT_EQ(std::vector<int32_t>(read.begin(), read.begin() + long(expected.size())), expected);
    }
}

TEST(PackedDeltas, ReadingZeroRunsOvershootAndShortData) {
    // 0xC1 has both the zero bit and the word bit set. The zero bit wins: the run gives two zeros
    // and takes no data, so the stream stands right after the control byte.
    TMemoryStream in(std::string("\xC1\x05", 2));
    TPackedDeltas deltas;
    deltas.LoadFromStream(in, 1);
    EXPECT_EQ(std::vector<int32_t>(deltas), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(in.Position(), 1);
    // Four points need eight deltas. 0x43 announces four words but one follows, and 0x05 announces
    // six bytes but one follows.
    for (const std::string& bytes :
         {std::string("\x43\x00\x01", 3), std::string("\x05\x01"), std::string()}) {
        TMemoryStream shortData(bytes);
        TPackedDeltas more;
        EXPECT_THROW(more.LoadFromStream(shortData, 4), FontException) << bytes.size();
    }
}

TEST(PackedDeltas, SharedPointNumbersGoToTheSetThatSavesMost) {
    // evenA and evenB are separate objects with the same Id, so they must end up in one set
    // through MatchesEx.
    TFakePoints all(0, 1), evenA(1, 6), evenB(1, 6), odd(2, 9);
    TFakeHeader h1{{{&all, 10}, {&evenA, 8}}, 20}, h2{{{&all, 12}, {&evenB, 7}, {&all, 1}}, 25},
        h3{{{&odd, 4}}, 9};
    TPackedOptimizer optimizer;
    EXPECT_EQ(optimizer.CalcCandidate(), nullptr);
    for (const TFakeHeader* h : {&h1, &h2, &h3})
        optimizer.AddItem(*h);
    ASSERT_EQ(optimizer.size(), 3u);
    EXPECT_EQ(optimizer[0]->size(), 2u); // the repeated candidate of h2 is offered once
    // Savings are the bytes each header gains by using the shared points, minus the size of
    // storing those points once: 10 + 13 - 1 = 22 here.
    EXPECT_EQ(optimizer[0]->CalcSavings(), (20 - 10) + (25 - 12) - 1);
    // 12 + 18 - 6 = 24, which beats the 22 of the first set although its points take more bytes to
    // store.
    EXPECT_EQ(optimizer[1]->CalcSavings(), (20 - 8) + (25 - 7) - 6);
    // The sum would be 9 - 4 - 9 = -4. A loss is reported as zero.
    EXPECT_EQ(optimizer[2]->CalcSavings(), 0);
    EXPECT_EQ(optimizer.CalcCandidate(), optimizer[1].get());
}

TEST(VariationDataOptimizer, EqualSubtablesShareTheirBytesAndColumnsMove) {
    TItemVariationDataSubtable a, b;
    for (TItemVariationDataSubtable* s : {&a, &b}) {
        s->RegionIndexes = {0, 1};
        s->AddDeltaSet() = {4, -4};
    }
    // Offsets count from this start value, so the first subtable lands at 100 and the next
    // different one at 100 plus the bytes written so far.
    TVarDataOptimizer optimizer(100);
    EXPECT_EQ(optimizer.GetOffset(a), 100);
    const int64_t size = optimizer.Stream().GetSize();
    EXPECT_EQ(optimizer.GetOffset(b), 100);
    EXPECT_EQ(optimizer.Stream().GetSize(), size);
    // One changed delta makes b differ from the stored bytes, so it has to be written anew.
    b.Row(0)[1] = 5;
    EXPECT_EQ(optimizer.GetOffset(b), 100 + size);

    TItemVariationOptimizeEntry entry;
    entry.fRegionIndexes = {1, 2, 0};
    entry.fDeltaSet = {10, 200, 30};
    // The argument is a region index, not a column. Region 2 sits in column 1 with delta 200, too
    // large for a signed byte; region 0 has 30, and region 9 is absent, which counts as no.
    EXPECT_TRUE(entry.NeedsWordDelta(2));
    EXPECT_FALSE(entry.NeedsWordDelta(0));
    EXPECT_FALSE(entry.NeedsWordDelta(9));
    // The region trades places with the first column, and its delta moves with it. The columns
    // between stay put: {1, 2, 0} becomes {0, 2, 1}, not {0, 1, 2}.
    entry.MoveRegionToFront(0);
    EXPECT_EQ(std::vector<int32_t>(entry.fRegionIndexes), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(std::vector<int32_t>(entry.fDeltaSet), (std::vector<int32_t>{30, 200, 10}));
    // Word columns come first in a row, so the count runs up to the last wide value: -300 in
    // column 2 gives 3, even though column 1 would fit a byte.
    EXPECT_EQ(TDeltaSet({200, 1, -300, 2}).CalcShortDeltaCount(), 3);
    EXPECT_EQ(TDeltaSet({1, 2}).CalcShortDeltaCount(), 0);

    TNoFitList fits;
    fits.push_back({5, 2});
    fits.push_back({3, 1});
    fits.push_back({1, 2});
    // The lowest counter comes first. Regions 5 and 1 both have counter 2, and the tie is broken
    // by the lower region index.
    fits.SortByCounter();
    EXPECT_EQ(fits[0].RegionIndex, 3);
    EXPECT_EQ(fits[1].RegionIndex, 1);
}
