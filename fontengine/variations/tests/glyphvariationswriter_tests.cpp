/*
 * Writes packed point numbers and whole tuple variation blocks into memory streams, checks the raw
 * bytes against the layout the font format demands, then loads them back and compares. The helpers
 * build point lists, one-axis headers and straight-line contours. Some cases ask a header directly
 * which points it would keep. Others pass a list of headers through SaveToStream, which also fills
 * the shared tuples that the later load needs.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/varglyphdatatypes.h"
#include "glyphtestutil.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace fontengine;
using vartest::B16;
using vartest::TGlyph;
using vartest::B32;

namespace {

// An exception from SaveToFontStream passes straight through, which the test of an oversized count
// relies on.
std::string Bytes(const TPackedPointNumbers& aNumbers) {
    TMemoryStream stream;
    aNumbers.SaveToFontStream(stream);
    return stream.AsBytes();
}

TPackedPointNumbers Numbers(const std::vector<int>& aPoints) {
    TPackedPointNumbers numbers;
    for (int p : aPoints)
        numbers.Add(p);
    return numbers;
}

// A header on one axis with the given deltas and four still phantom points.
std::unique_ptr<TTupleVariationHeader> Header(TGlyphLayers& aLayers, const std::vector<TPoint>& aDeltas,
                                              TVarTuple aStart = {0}, TVarTuple aPeak = {1}, TVarTuple aEnd = {1}) {
    // The header is given a pointer to the layers, so the glyph that owns them is declared before
    // the header in each test. Outline deltas go in first and phantom deltas last, one per point
    // of the glyph.
    auto header = std::make_unique<TTupleVariationHeader>(&aLayers, aStart, aPeak, aEnd, nullptr);
    for (const TPoint& d : aDeltas)
        header->AddDelta(d.X, d.Y);
    for (int i = 0; i < TDeltaList::cPhantomCount; ++i)
        header->AddDelta(0, 0);
    return header;
}

std::vector<TPoint> Line(int aCount) {
    std::vector<TPoint> points;
    // Even spacing on one axis makes a delta that grows by a constant per point linear in x, so
    // inference can reproduce it.
    for (int i = 0; i < aCount; ++i)
        points.push_back({i * 10, 0});
    return points;
}

} // namespace

TEST(PackedPointNumbersWriter, CountsAndRunsAsTheFormatNeeds) {
    std::vector<int> ascending127, ascending128, smallSteps129;
    for (int i = 0; i < 129; ++i) {
        if (i < 127) ascending127.push_back(i);
        if (i < 128) ascending128.push_back(i);
        smallSteps129.push_back(i * 2);
    }
    const std::string b127 = Bytes(Numbers(ascending127));
    ASSERT_EQ(b127.size(), 1u + 1 + 127);
    EXPECT_EQ(uint8_t(b127[0]), 127);
    // A run's control byte holds its length minus one, so 127 values give 126. A count below 128
    // takes a single byte.
    EXPECT_EQ(uint8_t(b127[1]), 126); // one byte run of 127

    const std::string b128 = Bytes(Numbers(ascending128));
    // From 128 on the count takes two bytes, with the top bit of the first as the marker. 0x7F is
    // the longest run, 128 values.
    EXPECT_EQ(b128.substr(0, 3), std::string("\x80\x80\x7F", 3)); // count, then one byte run of 128

    const std::string b129 = Bytes(Numbers(smallSteps129));
    EXPECT_EQ(b129.substr(0, 3), std::string("\x80\x81\x7F", 3));
    // Index 131 skips two count bytes, one control byte and the 128 values of the full first run.
    EXPECT_EQ(uint8_t(b129[3 + 128]), 0x00); // the 129th value starts a byte run of 1

    // A difference of 128 stays in a byte run, 129 starts a word run.
    EXPECT_EQ(Bytes(Numbers({128})), std::string("\x01\x00\x80", 3));
    // Traced: count 3, byte run of one (0), word run of one (0x0081 = 129), then a new byte run of
    // one, because the step from 129 to 130 fits a byte again. The explicit length keeps the zero
    // bytes in the string.
    EXPECT_EQ(Bytes(Numbers({0, 129, 130})), std::string("\x03\x00\x00\x80\x00\x81\x00\x01", 8));

    TPackedPointNumbers all;
    all.fUseAll = true;
    EXPECT_EQ(Bytes(all), std::string(1, '\0'));
    // An empty list and "all points" share the same single zero byte, and a reader takes that zero
    // as all points. A header without any chosen point therefore has to be dropped before writing,
    // not written with an empty list.
    EXPECT_EQ(Bytes(TPackedPointNumbers()), std::string(1, '\0'));
    EXPECT_EQ(all.CalcDataSize(), 1);

    // Written numbers read back as themselves.
    TMemoryStream stream(b129);
    TPackedPointNumbers read;
    read.LoadFromFontStream(stream);
    EXPECT_TRUE(read.MatchesEx(Numbers(smallSteps129)));
}

TEST(PackedPointNumbersWriter, CountBeyondFifteenBitsRaisesInsteadOfWrapping) {
    // 0x8000 is one more than 0x7FFF, the largest count that fits beside the marker bit.
    std::vector<int> points(0x8000);
    for (int i = 0; i < int(points.size()); ++i)
        points[size_t(i)] = i;
    EXPECT_THROW(Bytes(Numbers(points)), FontException);
}

TEST(TupleVariationWriter, PointChoicePerContour) {
    struct TCase {
        const char* Name;
        std::vector<TPoint> Deltas; // for a contour of 8 points on a line, x = 0, 10, ..., 70
        // When true, points whose deltas the reader can interpolate from listed neighbours may be
        // left out.
        bool Infer;
        std::vector<int> Expected;
    };
    // A contour with just one listed point is moved as a whole by that point's delta, so the
    // uniform case needs only point 0 even with inference off.
    const std::vector<TCase> cases = {
        {"still contour", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, true, {}},
        {"one delta for all", {{5, 3}, {5, 3}, {5, 3}, {5, 3}, {5, 3}, {5, 3}, {5, 3}, {5, 3}}, false, {0}},
        {"plain keeps every point", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {9, 0}, {0, 0}, {0, 0}}, false,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        // 0..4 interpolate linearly, and 7 lies beyond 6 and 0, which agree: only span ends are kept.
        {"inferable span", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {9, 0}, {0, 0}, {0, 0}}, true,
         {0, 4, 5, 6}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGlyph glyph({Line(8)});
        auto header = Header(glyph.Layers, c.Deltas);
        TPackedPointNumbers numbers;
        header->CalcPointNumbers(numbers, c.Infer);
        // The phantom points would be numbers 8 to 11. Their deltas are zero, and no expected list
        // contains them.
        EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.end()), std::vector<int32_t>(c.Expected.begin(), c.Expected.end()));
        // CalcPointNumbers also sets fEmpty, which must be true exactly when no point was chosen.
        EXPECT_EQ(header->fEmpty, c.Expected.empty());
    }
}

TEST(TupleVariationWriter, LongInferableStretchIsCoveredBySeveralSpans) {
    // 150 points on a line whose deltas grow with x, plus one point that breaks the pattern.
    std::vector<TPoint> points = Line(150), deltas;
    for (int i = 0; i < 150; ++i)
        deltas.push_back({i, 0});
    // The jump at 149 forces 148 and 149 to be listed. With steps of at most 63, getting from 0 to
    // 148 takes at least two more numbers, for example 63 and 126, so a handful remain out of 150.
    deltas[149] = {-500, 7};
    TGlyph glyph({points});
    auto header = Header(glyph.Layers, deltas);
    TPackedPointNumbers numbers;
    header->CalcPointNumbers(numbers, true);
    ASSERT_GE(numbers.Count(), 3);
    EXPECT_LT(numbers.Count(), 10);
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LE(numbers[i] - numbers[i - 1], 63) << "no span longer than 64 points";
    // What is left out the reader infers back exactly.
    TGlyphLayers& layers = glyph.Layers;
    TTupleVariationHeaders list(&layers);
    list.Add(std::move(header));
    TVarTuples shared;
    // The headers have one axis, and the shared tuples must agree with that before saving.
    shared.SetAxisCount(1);
    TMemoryStream written;
    list.SaveToStream(written, shared);
    // Saving leaves the stream at its end, so it is rewound before loading.
    written.SetPosition(0);
    TTupleVariationHeaders read(&layers);
    read.LoadFromStream(written, shared);
    ASSERT_EQ(read.Count(), 1);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(read.Get(0).fDeltas[size_t(i)].delta, deltas[size_t(i)]) << i;
}

TEST(TupleVariationWriter, BlockDropsStillHeadersSharesPointsAndFlagsOnlyIntermediateRegions) {
    TGlyph glyph({Line(4)});
    // The peaks that survive are 1, -1 and 0.5, in that order, which is why the loop below expects
    // shared index i for header i.
    TTupleVariationHeaders list(&glyph.Layers);
    list.Add(Header(glyph.Layers, {{1, 0}, {2, 0}, {9, 9}, {0, 0}}, {0}, {1}, {1}));
    list.Add(Header(glyph.Layers, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {0}, {0.5}, {1}));
    list.Add(Header(glyph.Layers, {{3, 0}, {4, 0}, {7, 1}, {0, 0}}, {-1}, {-1}, {0}));
    // A region 2e-4 away from the implied one needs both tuples.
    list.Add(Header(glyph.Layers, {{5, 0}, {6, 0}, {8, 2}, {0, 0}}, {0.0002}, {0.5}, {0.5}));
    TVarTuples shared;
    shared.SetAxisCount(1);
    TMemoryStream written;
    list.SaveToStream(written, shared);
    ASSERT_EQ(list.Count(), 3) << "the still header is removed";
    // Three peaks, each in the shared tuples, never embedded.
    ASSERT_EQ(shared.Count(), 3);
    const std::string bytes = written.AsBytes();
    const uint16_t tupleCount = uint16_t(charmaptest::Be(bytes, 0, 2));
    // The low 12 bits hold the number of headers, the top bit says that shared point numbers come
    // first in the data.
    EXPECT_EQ(tupleCount & 0x0FFF, 3);
    EXPECT_TRUE(tupleCount & 0x8000) << "equal point lists are shared";
    // The first header follows two words, the count and the data offset. Each header has a size
    // word and an index word. Flag 0x4000 adds a start and an end tuple, 2 bytes each on one axis.
    size_t at = 4;
    for (int i = 0; i < 3; ++i) {
        const uint16_t index = uint16_t(charmaptest::Be(bytes, at + 2, 2));
        EXPECT_EQ(index & 0x8000, 0);
        EXPECT_EQ(index & 0x0FFF, i);
        EXPECT_EQ(bool(index & 0x4000), i == 2) << i;
        EXPECT_FALSE(index & 0x2000) << i;
        at += 4 + ((index & 0x4000) ? 4 : 0);
    }
    // The data begins right after the headers: 4 + 4 + 4 + 8 = 20.
    EXPECT_EQ(charmaptest::Be(bytes, 2, 2), at);
    // Read back, every header has its deltas and region.
    written.SetPosition(0);
    TTupleVariationHeaders read(&glyph.Layers);
    read.LoadFromStream(written, shared);
    ASSERT_EQ(read.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < list.Get(i).fDeltas.Count(); ++k)
            EXPECT_EQ(read.Get(i).fDeltas[size_t(k)].delta, list.Get(i).fDeltas[size_t(k)].delta) << i << " " << k;
        // Coordinates are stored in steps of 1/16384, so 0.0002 comes back as 3/16384, about
        // 0.000183.
        EXPECT_NEAR(read.Get(i).fStartTuple[0], list.Get(i).fStartTuple[0], 1e-4);
    }
}

TEST(TupleVariationWriter, IncompatibleHeadersWriteNothing) {
    TGlyph glyph({Line(4)});
    TTupleVariationHeaders list(&glyph.Layers);
    list.Add(Header(glyph.Layers, {{1, 0}, {2, 0}, {9, 9}, {0, 0}}));
    list.Add(Header(glyph.Layers, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    list.Get(0).fIncompatible = true;
    TVarTuples shared;
    TMemoryStream written;
    list.SaveToStream(written, shared);
    EXPECT_EQ(written.GetSize(), 0);
    // One incompatible header blocks the whole block, and the list stays as it was: even the still
    // header, which a normal save removes, is kept.
    EXPECT_EQ(list.Count(), 2);
}
