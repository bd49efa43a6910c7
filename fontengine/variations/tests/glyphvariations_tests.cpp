/*
 * Reads, applies, regenerates and writes glyph variation data and compares the results with values
 * from fontTools or worked out by hand. Bytes come from a fixture font or from small helpers that
 * pack single headers. They are loaded into variation headers bound to a glyph's layers, because
 * the default outline tells how many deltas there are and from which coordinates untouched points
 * are inferred. The default layer must therefore be filled before the headers are loaded. Later
 * tests damage the bytes, merge headers and write a whole gvar table back.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/outlines/glyphlayerinterpolator.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/varglyphdatatypes.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/interpolators.h"
#include "fontengine/variations/variationaxes.h"
#include "glyphtestutil.h"
#include "vartestutil.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace fontengine;
using vartest::B16;
using vartest::F2;
using vartest::TGlyph;

namespace {

std::string B8(int aValue) {
    // Negative values become two's complement: -4 is written as 0xFC.
    return std::string(1, char(aValue & 0xFF));
}

// GlyphVariationData of one header with an embedded peak on one axis and private point numbers.
std::string OneHeader(double aPeak, const std::string& aPointsAndDeltas, uint16_t aTupleCount = 1) {
    const std::string data = aPointsAndDeltas;
    // The data starts after 4 leading bytes and one header of 6: size, flags and a single peak
    // value. That fits one axis only. 0xA000 joins the embedded peak bit 0x8000 with the private
    // points bit 0x2000.
    return B16(aTupleCount) + B16(4 + 6) + B16(uint16_t(data.size())) + B16(0xA000) + F2(aPeak) + data;
}

// Packed deltas of 8-bit values, one run.
std::string Deltas(const std::vector<int>& aValues) {
    // The control byte holds the count less one in its low six bits, so this works for 1 to 64
    // values; beyond that the count would run into the bits that give the value size.
    std::string bytes = B8(int(aValues.size()) - 1);
    for (int v : aValues)
        bytes += B8(v);
    return bytes;
}

// Packed point numbers of 8-bit values, one run.
std::string Points(const std::vector<int>& aPoints) {
    // Each number is stored as the distance from the one before, so the list has to ascend: {3, 6}
    // becomes 2, 1, 3, 3. It must not be empty, since a count byte of 0 means all points, and it
    // must stay below 128, where a two-byte count begins.
    std::string bytes = B8(int(aPoints.size())) + B8(int(aPoints.size()) - 1);
    int last = 0;
    for (int p : aPoints)
        bytes += B8(p - last), last = p;
    return bytes;
}

// The fixture font's two axes, with nothing else set.
void AddWeightAndWidth(TVariationAxes& aAxes) {
    for (const char* tag : {"wght", "wdth"})
        aAxes.AddVariationAxis().AxisTag = tag;
}

// There are no tuples in the list, yet the axis count has to be set: it tells the reader how many
// values an embedded peak has.
TVarTuples SharedTuples(int aAxisCount) {
    TVarTuples tuples;
    tuples.SetAxisCount(aAxisCount);
    return tuples;
}

// ---- The fontTools-built fixture -----------------------------------------------------------------

struct TFixtureFont {
    std::string Bytes;
    std::string Table(const std::string& aTag) const { return charmaptest::TableBytes(Bytes, aTag); }
    TFixtureFont()
        : Bytes(charmaptest::ReadFile(FONTENGINE_VARIATIONS_DIR "/tests/data/glyphvariations.ttf")) {}

    // Glyph aIndex's default outline and metrics into aLayer.
    void LoadGlyph(int aIndex, TBaseGlyphLayer& aLayer) const {
        const std::string head = Table("head"), loca = Table("loca"), hhea = Table("hhea"),
                          hmtx = Table("hmtx");
        // The format field of head decides how loca is read: 32-bit offsets as they stand, or
        // 16-bit ones that hold half the offset.
        const bool longOffsets = charmaptest::Be(head, 50, 2) == 1;
        auto offset = [&](int i) {
            return longOffsets ? charmaptest::Be(loca, size_t(i) * 4, 4)
                               : charmaptest::Be(loca, size_t(i) * 2, 2) * 2;
        };
        const uint32_t start = offset(aIndex), end = offset(aIndex + 1);
        TMemoryStream glyf(Table("glyf"));
        // Two equal offsets mean a glyph without a record. Reading at that place would take up the
        // next glyph's bytes.
        if (start == end) {
            aLayer.CreateOutlineEmpty();
        } else {
            glyf.SetPosition(start);
            // The record opens with its contour count, and a negative one marks a composite. The
            // two bytes read here belong to the record, so the loaders are given its start and
            // end.
            if (ReadInt16BE(glyf) < 0)
                aLayer.CreateOutlineComposite().LoadFromStream(glyf, start, end);
            else
                aLayer.CreateOutlineSimple().LoadFromStream(glyf, start, end);
        }
        const int hMetrics = int(charmaptest::Be(hhea, 34, 2));
        // Glyphs beyond the hmtx entries share the advance of the last one.
        const int slot = std::min(aIndex, hMetrics - 1);
        const int aw = int(charmaptest::Be(hmtx, size_t(slot) * 4, 2));
        // The outline stays where the glyf record puts it.
        aLayer.Metrics().InitAW(aw);
    }

    // The gvar header's shared tuples and glyph aIndex's variation data into aHeaders.
    void LoadVariations(int aIndex, TTupleVariationHeaders& aHeaders) const {
        const std::string gvar = Table("gvar");
        TMemoryStream stream(gvar);
        const int axisCount = int(charmaptest::Be(gvar, 4, 2));
        const int sharedCount = int(charmaptest::Be(gvar, 6, 2));
        const uint32_t sharedOffset = charmaptest::Be(gvar, 8, 4);
        // Bit 0 of the flags selects 32-bit offsets; 16-bit ones again hold half the value. The
        // offsets count from the start of the variation data, not of the table.
        const bool longOffsets = charmaptest::Be(gvar, 14, 2) & 1;
        const uint32_t dataOffset = charmaptest::Be(gvar, 16, 4);
        auto offset = [&](int i) {
            return longOffsets ? charmaptest::Be(gvar, 20 + size_t(i) * 4, 4)
                               : charmaptest::Be(gvar, 20 + size_t(i) * 2, 2) * 2;
        };
        TVarTuples shared;
        stream.SetPosition(sharedOffset);
        shared.LoadFromStream(stream, sharedCount, axisCount);
        // A glyph without variation data leaves aHeaders empty.
        if (offset(aIndex) == offset(aIndex + 1)) return;
        stream.SetPosition(dataOffset + offset(aIndex));
        aHeaders.LoadFromStream(stream, shared);
    }
};

struct TExpected {
    TVarTuple Location;
    std::string Glyph;
    int Advance;
    std::vector<std::string> Points; // "x,y" of every point or component offset
};

std::vector<TExpected> ExpectedInstances() {
    std::vector<TExpected> result;
    std::ifstream expected(FONTENGINE_VARIATIONS_DIR "/tests/data/glyphvariations_expected.txt");
    // The location carries over from line to line: a "loc" line sets it and the glyph lines after
    // it use it until the next one.
    TVarTuple location;
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "loc") {
            // The first two numbers are read only to get past them; the tuple takes the last two.
            double w, d, n0, n1;
            in >> w >> d >> n0 >> n1;
            location = {n0, n1};
            continue;
        }
        TExpected item{location, {}, 0, {}};
        in >> item.Glyph >> item.Advance;
        for (std::string point; in >> point;)
            item.Points.push_back(point);
        result.push_back(item);
    }
    return result;
}

std::vector<std::string> InstancePoints(const TBaseGlyphLayer& aLayer) {
    std::vector<std::string> got;
    if (const TOutlineComposite* composite = aLayer.GetOutlineComposite()) {
        for (int i = 0; i < composite->Members().Count(); ++i) {
            const TCompositeMember& member = composite->Members().Get(i);
            // Component offsets can be fractions after interpolation, so they are rounded half up
            // before the comparison. Points of a simple outline are whole numbers here already.
            got.push_back(std::to_string(RoundHalfUp(member.offsetX)) + "," +
                          std::to_string(RoundHalfUp(member.offsetY)));
        }
    } else {
        for (const TPoint& p : TGlyph::Points(aLayer))
            got.push_back(std::to_string(p.X) + "," + std::to_string(p.Y));
    }
    return got;
}

// The position in this list is used as the glyph index in the font, so the order must be the
// font's. An unknown name gives 3, which the first test catches before it is used as an index.
const char* const cGlyphNames[] = {".notdef", "A", "B"};

int GlyphIndex(const std::string& aName) {
    return int(std::find(std::begin(cGlyphNames), std::end(cGlyphNames), aName) - std::begin(cGlyphNames));
}

} // namespace

TEST(GlyphVariations, FixtureInstancesEqualFontToolsInstancer) {
    const TFixtureFont font;
    const std::vector<TExpected> expected = ExpectedInstances();
    // Three glyphs at eleven locations. The count also catches a missing or cut file, which would
    // leave nothing to compare.
    ASSERT_EQ(expected.size(), 33u);
    // The headers point at the layers, so each glyph's layers sit behind their own pointer, where
    // a growing vector does not move them. Being declared first, they are also destroyed last.
    std::vector<std::unique_ptr<TGlyphLayers>> layers;
    std::vector<std::unique_ptr<TTupleVariationHeaders>> variations;
    for (int g = 0; g < 3; ++g) {
        layers.push_back(std::make_unique<TGlyphLayers>());
        font.LoadGlyph(g, layers.back()->AddMaster(nullptr));
        variations.push_back(std::make_unique<TTupleVariationHeaders>(layers.back().get()));
        font.LoadVariations(g, *variations.back());
        EXPECT_GE(variations.back()->Count(), 4) << cGlyphNames[g];
    }
    for (const TExpected& item : expected) {
        const int g = GlyphIndex(item.Glyph);
        ASSERT_LT(g, 3);
        TGlyphLayerMaster instance(nullptr);
        ASSERT_TRUE(variations[size_t(g)]->InterpolateFromDeltas(instance, item.Location, true));
        const std::string where = item.Glyph + " at " + item.Location.ToLogString();
        EXPECT_EQ(instance.Metrics().GetIntValueAW(), item.Advance) << where;
        EXPECT_EQ(InstancePoints(instance), item.Points) << where;
    }
}

// The master layers generated from the font's deltas, interpolated again by the glyph-layer
// interpolator (regions derived from where the masters stand), give the same instances.
TEST(GlyphVariations, InterpolatingTheGeneratedMastersReproducesTheInstances) {
    const TFixtureFont font;
    TVariationAxes axes;
    for (const char* tag : {"wght", "wdth"}) {
        TVariationAxis& axis = axes.AddVariationAxis();
        axis.AxisTag = tag;
        // With -1, 0 and 1 as the axis limits, coordinates and tuples have the same values.
        axis.minValue = -1, axis.defaultValue = 0, axis.maxValue = 1;
    }
    TFontMasters masters(axes);
    std::vector<TFontMaster*> list = {&masters.AddDefault()};
    for (const TVarTuple& tuple :
         {TVarTuple{1, 0}, TVarTuple{-1, 0}, TVarTuple{0.5, 0}, TVarTuple{0, 1}, TVarTuple{1, 1}})
        list.push_back(&masters.ForceMaster(tuple));
    std::vector<std::unique_ptr<TGlyphLayers>> layers;
    std::vector<std::unique_ptr<TGlyphLayerInterpolator>> interpolators;
    for (int g = 0; g < 3; ++g) {
        layers.push_back(std::make_unique<TGlyphLayers>());
        font.LoadGlyph(g, layers.back()->AddMaster(list[0]));
        // These headers last for one pass only. What the interpolator works from afterwards are
        // the layers they generated.
        TTupleVariationHeaders variations(layers.back().get());
        font.LoadVariations(g, variations);
        for (TFontMaster* master : list)
            variations.GenerateLayer(master);
        // The default layer and five generated ones; the default master in the list adds no second
        // layer.
        ASSERT_EQ(layers.back()->Count(), 6);
        interpolators.push_back(std::make_unique<TGlyphLayerInterpolator>(axes, layers.back().get()));
        interpolators.back()->Prepare();
        EXPECT_TRUE(interpolators.back()->TupleVariationHeaders().FullyCompatible());
    }
    for (const TExpected& item : ExpectedInstances()) {
        const int g = GlyphIndex(item.Glyph);
        TGlyphLayerMaster instance(nullptr);
        ASSERT_TRUE(interpolators[size_t(g)]->Generate(instance, item.Location));
        const std::string where = item.Glyph + " at " + item.Location.ToLogString();
        EXPECT_EQ(instance.Metrics().GetIntValueAW(), item.Advance) << where;
        EXPECT_EQ(InstancePoints(instance), item.Points) << where;
    }
}

// A master whose outline has another structure cannot be deltas: its header makes the glyph fail
// wherever that master counts, and only there.
TEST(GlyphVariations, IncompatibleMasterGivesAnIncompatibleHeader) {
    TVariationAxes axes;
    TVariationAxis& axis = axes.AddVariationAxis();
    axis.AxisTag = "wght";
    axis.minValue = -1, axis.maxValue = 1;
    TFontMasters masters(axes);
    TFontMaster& regular = masters.AddDefault();
    TFontMaster& bold = masters.ForceMaster({1});
    TFontMaster& light = masters.ForceMaster({-1});
    TGlyph glyph({{{0, 0}, {0, 100}, {100, 100}}});
    TGlyphLayers& layers = glyph.Layers;
    // The glyph's only layer so far has no master; give the three masters layers.
    layers.Clear();
    auto square = [](TGlyphLayerMaster& aLayer, std::vector<TPoint> aPoints) {
        auto contour = std::make_unique<TContour>();
        for (const TPoint& p : aPoints)
            contour->AddNewPoint(p.X, p.Y, true);
        aLayer.CreateOutlineSimple().AddContour(std::move(contour));
    };
    square(layers.AddMaster(&regular), {{0, 0}, {0, 100}, {100, 100}});
    square(layers.AddMaster(&bold), {{0, 0}, {0, 100}, {140, 100}});
    // The fourth point is what makes this outline incompatible with the default's three.
    square(layers.AddMaster(&light), {{0, 0}, {0, 100}, {60, 100}, {60, 0}});
    // Layer 1 is the bold one. Its advance of 20 against the default's 0 gives 10 at half weight.
    layers.Get(1).Metrics().InitMetrics(0, 20);
    TGlyphLayerInterpolator interpolator(axes, &layers);
    interpolator.Prepare();
    ASSERT_EQ(interpolator.TupleVariationHeaders().Count(), 2);
    EXPECT_FALSE(interpolator.TupleVariationHeaders().FullyCompatible());
    TGlyphLayerMaster instance(nullptr);
    ASSERT_TRUE(interpolator.Generate(instance, {0.5}));
    // The third point moves by half of 140 - 100, so it stands at 120.
    EXPECT_EQ(TGlyph::Points(instance)[2], (TPoint{120, 100}));
    EXPECT_EQ(instance.Metrics().GetIntValueAW(), 10);
    // Below the default the light master's region counts, so generating fails and the outline is
    // left empty instead of half moved.
    EXPECT_FALSE(interpolator.Generate(instance, {-0.5}));
    EXPECT_TRUE(instance.OutlineIsEmpty());
}

TEST(GlyphVariations, GenerateLayerAddsTheMastersLayerOnlyOnce) {
    const TFixtureFont font;
    TVariationAxes axes;
    AddWeightAndWidth(axes);
    TFontMasters masters(axes);
    TFontMaster& regular = masters.AddDefault();
    TFontMaster& bold = masters.ForceMaster({1, 0});
    TGlyphLayers layers;
    font.LoadGlyph(1, layers.AddMaster(&regular));
    TTupleVariationHeaders variations(&layers);
    font.LoadVariations(1, variations);
    variations.GenerateLayer(&bold);
    variations.GenerateLayer(&bold);
    variations.GenerateLayer(&regular);
    // The default master already has its layer and the second call for bold finds the first one's,
    // so three calls add one layer.
    ASSERT_EQ(layers.Count(), 2);
    EXPECT_EQ(layers.Get(1).Master(), &bold);
    EXPECT_EQ(TGlyph::Points(layers.Get(1))[4], (TPoint{560, 710}));
    EXPECT_EQ(layers.Get(1).Metrics().GetIntValueAW(), 600);
    EXPECT_TRUE(variations.FullyCompatible());
}

// Glyphs mostly list the same regions in the same places, and a master layer takes a region's
// scalar from the glyph before where the region is the same: one that differs only in its peak
// is measured again, so each layer is the one interpolating its own deltas gives.
TEST(GlyphVariations, GeneratedLayersMeasureEachGlyphsOwnRegions) {
    const TFixtureFont font;
    TVariationAxes axes;
    AddWeightAndWidth(axes);
    TFontMasters masters(axes);
    TFontMaster& regular = masters.AddDefault();
    TFontMaster& half = masters.ForceMaster({0.5, 0});
    // The order covers each step a kept scalar could get wrong: a changed peak, the same peak
    // twice, and a return to an earlier one. At 0.5 the scalars are 0.5 for peak 1, two thirds for
    // 0.75 and 1 for 0.5, so a stale one shows in the points.
    for (double peak : {1.0, 0.75, 0.75, 1.0, 0.5}) {
        SCOPED_TRACE(peak);
        TGlyphLayers layers, expected;
        font.LoadGlyph(1, layers.AddMaster(&regular));
        font.LoadGlyph(1, expected.AddMaster(&regular));
        TTupleVariationHeaders variations(&layers), direct(&expected);
        font.LoadVariations(1, variations);
        font.LoadVariations(1, direct);
        for (TTupleVariationHeaders* list : {&variations, &direct}) {
            // Both lists get the same region in their first header, so they can differ only in the
            // way the layer is made.
            TTupleVariationHeader& header = list->Get(0);
            header.fStartTuple = {0, 0};
            header.fPeakTuple = {peak, 0};
            header.fEndTuple = {1, 0};
        }
        variations.GenerateLayer(&half);
        TGlyphLayerMaster& want = expected.AddMaster(&half);
        // The wanted layer is interpolated from its own headers and takes nothing over from the
        // glyph before.
        ASSERT_TRUE(direct.InterpolateFromDeltas(want, half.GetTuple(), false));
        ASSERT_EQ(layers.Count(), 2);
        EXPECT_EQ(TGlyph::Points(layers.Get(1)), TGlyph::Points(want));
        EXPECT_EQ(layers.Get(1).Metrics().AW(), want.Metrics().AW());
        // If the deltas moved nothing, the comparisons above would pass with any scalar.
        EXPECT_NE(TGlyph::Points(want), TGlyph::Points(layers.Get(0))) << "the region moves the points";
    }
}

// Untouched points take deltas inferred from the touched points around them, contour by contour.
TEST(GlyphVariations, InferenceOfUntouchedPoints) {
    // Square 0..100 with points on every edge's middle: 0 (0,0), 1 (0,50), 2 (0,100), 3 (50,100),
    // 4 (100,100), 5 (100,50), 6 (100,0), 7 (50,0).
    const std::vector<TPoint> square = {{0, 0},     {0, 50},   {0, 100}, {50, 100},
                                        {100, 100}, {100, 50}, {100, 0}, {50, 0}};
    struct TCase {
        const char* Name;
        std::vector<int> Touched;
        std::vector<int> DeltaX; // one per touched point; Y deltas are 0
        std::vector<int> WantX;  // every point's X delta after inference
    };
    // In the first proportional case point 3 (x 50) lies half way between point 2 (x 0, delta 0)
    // and point 4 (x 100, delta 1). The result 0.5 goes to the even 0. Points 5 and 6 share point
    // 4's x and take its delta of 1.
    const TCase cases[] = {
        {"one point moves the whole contour", {5}, {7}, {7, 7, 7, 7, 7, 7, 7, 7}},
        {"every point touched", {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"between references: proportional, halves to even", {2, 4}, {0, 1}, {0, 0, 0, 0, 1, 1, 1, 0}},
        // Points 3 and 7 lie halfway (1.5 -> 2); the others beyond a reference take its delta.
        {"halves to even upwards", {2, 4}, {1, 2}, {1, 1, 1, 2, 2, 2, 2, 2}},
        {"equal coordinates with different deltas give 0", {1, 2}, {4, 6}, {0, 4, 6, 0, 0, 0, 0, 0}},
        {"equal coordinates with equal deltas give that delta", {1, 2}, {5, 5}, {5, 5, 5, 5, 5, 5, 5, 5}},
        {"wrapping segment from the last run to the first",
         {3, 6},
         {10, 20},
         {10, 10, 10, 10, 20, 20, 20, 10}},
        {"the last run joins the first", {0, 1, 7}, {3, 3, 3}, {3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const TCase& c : cases) {
        TGlyph glyph({square});
        std::vector<int> x(c.DeltaX), y(c.Touched.size(), 0);
        // Packed deltas hold all X values first and then all Y values, so the zeros for Y go to
        // the end.
        x.insert(x.end(), y.begin(), y.end());
        const std::string data = Points(c.Touched) + Deltas(x);
        TMemoryStream stream(OneHeader(1, data));
        TTupleVariationHeaders headers(&glyph.Layers);
        headers.LoadFromStream(stream, SharedTuples(1));
        ASSERT_EQ(headers.Count(), 1) << c.Name;
        const TDeltaList& deltas = headers.Get(0).fDeltas;
        // Four phantom points follow the eight of the outline.
        ASSERT_EQ(deltas.Count(), 8 + 4) << c.Name;
        std::vector<int> got;
        for (int i = 0; i < 8; ++i)
            got.push_back(deltas[size_t(i)].delta.X);
        EXPECT_EQ(got, c.WantX) << c.Name;
    }

    // A contour without a touched point keeps zero deltas; the other contour is inferred.
    TGlyph two({square, {{200, 0}, {200, 100}, {300, 100}}});
    // Point 9 is the middle one of the second contour, whose points are numbered 8 to 10. It alone
    // is touched, so its delta goes to that whole contour and stops there.
    TMemoryStream stream(OneHeader(1, Points({9}) + Deltas({4, -2})));
    TTupleVariationHeaders headers(&two.Layers);
    headers.LoadFromStream(stream, SharedTuples(1));
    const TDeltaList& deltas = headers.Get(0).fDeltas;
    EXPECT_FALSE(deltas[0].available);
    EXPECT_EQ(deltas[0].delta, (TPoint{0, 0}));
    for (int i = 8; i < 11; ++i)
        EXPECT_EQ(deltas[size_t(i)].delta, (TPoint{4, -2})) << i;

    // Each row holds two reference coordinates, the coordinate asked for, the two deltas and the
    // result. At 50 between 0 and 100, deltas 1 and 2 give 1.5, rounded to the even 2; at 25,
    // deltas 0 and 10 give 2.5, also 2. Outside the references the nearer one's delta counts,
    // whichever is listed first: -5 against 100 and 0 gives the second delta, 9. References only
    // 0.00001 apart count as equal, and with different deltas they give 0.
    const std::tuple<double, double, double, int, int, int> singles[] = {
        {0, 100, 50, 0, 1, 0},  {0, 100, 50, 1, 2, 2},  {0, 100, -5, 3, 9, 3},       {0, 100, 105, 3, 9, 9},
        {100, 0, -5, 3, 9, 9},  {100, 0, 105, 3, 9, 3}, {50, 50.00001, 50, 3, 9, 0}, {50, 50, 20, 4, 4, 4},
        {0, 100, 100, 3, 9, 9}, {0, 100, 25, 0, 10, 2},
    };
    for (const auto& [a, b, c, dA, dB, want] : singles)
        EXPECT_EQ(InferDelta(a, b, c, int16_t(dA), int16_t(dB)), want) << a << " " << b << " " << c;
}

TEST(GlyphVariations, HeaderRecordsAndPointNumbers) {
    TGlyph glyph({{{0, 0}, {0, 100}, {100, 100}}});
    // Bits 12 to 14 of the tuple count are ignored; a peak of 0 on an axis gives 0..0, a negative
    // one peak..0, a positive one 0..peak.
    {
        // 0x7001 leaves a count of 1. The header has 10 bytes, with one peak value for each of
        // three axes. The data has 17: one byte for all points, then twice a control byte and
        // seven values, for three outline points and four phantom points.
        TMemoryStream stream(B16(0x7001) + B16(4 + 10) + B16(17) + B16(0xA000) + F2(0.5) + F2(-1) + F2(0) +
                             B8(0) + Deltas({1, 2, 3, 4, 5, 6, 7}) + Deltas({0, 0, 0, 0, 0, 0, 0}));
        TTupleVariationHeaders headers(&glyph.Layers);
        TVarTuples shared;
        shared.SetAxisCount(3);
        headers.LoadFromStream(stream, shared);
        ASSERT_EQ(headers.Count(), 1);
        const TTupleVariationHeader& h = headers.Get(0);
        EXPECT_TRUE(h.fStartTuple.Equals({0, -1, 0}));
        EXPECT_TRUE(h.fPeakTuple.Equals({0.5, -1, 0}));
        EXPECT_TRUE(h.fEndTuple.Equals({0.5, 0, 0}));
        // All points, phantom points included.
        EXPECT_EQ(h.fDeltas[6].delta.X, 7);
    }
    // A shared tuple index beyond the shared tuples is the list index error.
    {
        // Neither the embedded peak bit nor any other flag is set, so 3 is an index into the
        // shared tuples, of which there are two.
        TMemoryStream stream(B16(1) + B16(8) + B16(2) + B16(0x0003));
        TTupleVariationHeaders headers(&glyph.Layers);
        TVarTuples shared;
        TMemoryStream tuples(F2(1) + F2(0.5));
        shared.LoadFromStream(tuples, 2, 1);
        EXPECT_THROW(headers.LoadFromStream(stream, shared), EArgumentOutOfRangeException);
    }
    // Shared point numbers 0x80 0x00 are an empty list, not "all points".
    {
        // The top bit of the tuple count announces shared point numbers before the data of the
        // headers. The header lacks the private points bit, so it has to use them. 0x80 starts a
        // two-byte count, and here that count is 0.
        TMemoryStream stream(B16(0x8001) + B16(4 + 6) + B16(2) + B16(0x8000) + F2(1) + B8(0x80) + B8(0) +
                             B8(0x81));
        TTupleVariationHeaders headers(&glyph.Layers);
        try {
            headers.LoadFromStream(stream, SharedTuples(1));
            ADD_FAILURE() << "no exception";
        } catch (const FontException& e) {
            EXPECT_STREQ(e.what(), "No Point Numbers");
        }
    }
    // A run of point numbers past its count is read to its end; a point listed twice moves by the
    // sum; a point number beyond the glyph's deltas is a range error.
    {
        const std::string points = B8(2) + B8(2) + B8(1) + B8(0) + B8(1); // count 2, run of 3: 1, 1, 2
        // Three numbers are read although the count says two, so three X and three Y deltas are
        // needed. Point 1 gets 5 + 6 = 11 and point 2 gets 7.
        TMemoryStream stream(OneHeader(1, points + Deltas({5, 6, 7, 0, 0, 0})));
        TTupleVariationHeaders headers(&glyph.Layers);
        headers.LoadFromStream(stream, SharedTuples(1));
        EXPECT_EQ(headers.Get(0).fDeltas[1].delta.X, 11);
        EXPECT_EQ(headers.Get(0).fDeltas[2].delta.X, 7);
        // The glyph has seven deltas, three points and four phantom points, so 9 is out of range.
        TMemoryStream beyond(OneHeader(1, Points({9}) + Deltas({5, 0})));
        TTupleVariationHeaders bad(&glyph.Layers);
        EXPECT_THROW(bad.LoadFromStream(beyond, SharedTuples(1)), EArgumentOutOfRangeException);
    }
    // A header whose data is padded beyond what it uses: the next header's data starts where the
    // stated size says.
    {
        // If the reader went on from where the first header's deltas end, it would take the two
        // padding bytes for the second header's point numbers.
        const std::string first = Points({0}) + Deltas({3, 0}) + std::string(2, '\x7f');
        const std::string second = Points({1}) + Deltas({5, 0});
        TMemoryStream stream(B16(2) + B16(4 + 12) + B16(uint16_t(first.size())) + B16(0xA000) + F2(1) +
                             B16(uint16_t(second.size())) + B16(0xA000) + F2(-1) + first + second);
        TTupleVariationHeaders headers(&glyph.Layers);
        headers.LoadFromStream(stream, SharedTuples(1));
        ASSERT_EQ(headers.Count(), 2);
        EXPECT_EQ(headers.Get(1).fDeltas[1].delta.X, 5);
        EXPECT_EQ(headers.Get(1).fDeltas[0].delta.X, 5); // inferred from the only touched point
    }
    // Data that ends early is a font error.
    {
        // The point numbers are complete, but no packed deltas follow them, so the read fails
        // where the deltas should begin.
        TMemoryStream cut(OneHeader(1, Points({0, 1})).substr(0, 16));
        TTupleVariationHeaders headers(&glyph.Layers);
        EXPECT_THROW(headers.LoadFromStream(cut, SharedTuples(1)), FontException);
    }
}

namespace {

// A stream over bytes that is not a memory stream, so the headers read it through the stream.
class TOtherStream final : public foundation::TStream {
public:
    explicit TOtherStream(std::string aBytes) : fBytes(std::move(aBytes)) {}
    // A read past the end gives fewer bytes, or 0, and does not throw. Noticing a short read is
    // left to the reader under test.
    int64_t Read(void* aBuffer, int64_t aCount) override {
        const int64_t size = int64_t(fBytes.size());
        if (aCount <= 0 || fPosition >= size) return 0;
        const int64_t count = std::min(aCount, size - fPosition);
        std::memcpy(aBuffer, fBytes.data() + fPosition, size_t(count));
        fPosition += count;
        return count;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t aOffset, foundation::TSeekOrigin aOrigin) override {
        // The position is not held to the size: a seek past the end is accepted and the next read
        // gives 0.
        fPosition = aOrigin == foundation::soBeginning ? aOffset
                    : aOrigin == foundation::soCurrent ? fPosition + aOffset
                                                       : int64_t(fBytes.size()) + aOffset;
        return fPosition;
    }
    int64_t GetSize() override { return int64_t(fBytes.size()); }

private:
    std::string fBytes;
    int64_t fPosition = 0;
};

// What reading the bytes gives: the error, or every header's tuples and deltas, the warnings and
// where the stream is left.
std::string ReadOutcome(TGlyphLayers& aLayers, foundation::TStream& aStream, const TVarTuples& aShared) {
    // The capture has to be in place before the headers are read, so that warnings from this read
    // end up in its own result.
    TWarningCapture capture;
    TTupleVariationHeaders headers(&aLayers);
    std::ostringstream out;
    try {
        headers.LoadFromStream(aStream, aShared);
        // The position is written once the load has succeeded. After an error the result has the
        // message and the warnings, but not where the stream stopped.
        out << "at " << aStream.Position();
        for (int h = 0; h < headers.Count(); ++h) {
            const TTupleVariationHeader& header = headers.Get(h);
            out << " |" << header.fStartTuple.ToLogString() << header.fPeakTuple.ToLogString()
                << header.fEndTuple.ToLogString();
            for (const TVarDelta& d : header.fDeltas)
                out << ' ' << d.available << ':' << d.delta.X << ',' << d.delta.Y;
        }
    } catch (const std::exception& e) {
        out << "error " << e.what();
    }
    for (const std::string& warning : capture.Warnings())
        out << " / " << warning;
    return out.str();
}

} // namespace

// The bytes of a memory stream are read in place, any other stream through its reads: both give
// the same headers, errors, warnings and position for every cut and every damaged byte.
TEST(GlyphVariations, BytesInMemoryReadAsAnyStreamReadsThem) {
    TGlyph glyph({{{0, 0}, {0, 100}, {100, 100}}});
    TVarTuples shared;
    // Two tuples of two axes: (0.5, -1) and (1, 0.25). The second header uses the latter by its
    // index 1.
    TMemoryStream tuples(F2(0.5) + F2(-1) + F2(1) + F2(0.25));
    shared.LoadFromStream(tuples, 2, 2);
    // Header 0: embedded peak, intermediate region, private point numbers, data padded by two
    // bytes. Header 1: shared tuple 1, the shared point numbers, one run over the X and Y values.
    const std::string first = Points({0, 2}) + Deltas({3, -4}) + Deltas({5, 6}) + B8(0) + B8(0);
    // Fourteen values in one run: seven X and seven Y, so the run crosses from one to the other
    // and a reader must not expect a new control byte there.
    const std::string second = Deltas({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    // 0xE000 sets the bits for an embedded peak, an intermediate region and private points. The
    // values come as peak, start, end, so the first axis runs from 0.25 over 0.75 to 1. The second
    // header is just its size and the tuple index, without embedded values.
    const std::string headers = B16(uint16_t(first.size())) + B16(0xE000) + F2(0.75) + F2(0) + F2(0.25) +
                                F2(-0.5) + F2(1) + F2(0.5) + B16(uint16_t(second.size())) + B16(0x0001);
    const std::string sharedPoints = B8(0);
    const std::string bytes =
        B16(0x8002) + B16(uint16_t(4 + headers.size())) + headers + sharedPoints + first + second;
    const auto same = [&](const std::string& aBytes, const std::string& aWhat) {
        // Each reading gets a new stream at position 0, so no result depends on an earlier one.
        TMemoryStream memory(aBytes);
        TOtherStream other(aBytes);
        const std::string inMemory = ReadOutcome(glyph.Layers, memory, shared);
        EXPECT_EQ(inMemory, ReadOutcome(glyph.Layers, other, shared)) << aWhat;
        return inMemory;
    };
    const std::string whole = same(bytes, "whole");
    // The undamaged bytes must load. Otherwise the comparison could pass because both readers give
    // the same error.
    EXPECT_EQ(whole.rfind("at ", 0), 0u) << whole;
    int errors = 0;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        errors += same(bytes.substr(0, cut), "cut at " + std::to_string(cut)).rfind("error", 0) == 0;
    // Shows that some cuts do end in an error, so the error path is compared as well.
    EXPECT_GT(errors, 0);
    for (size_t at = 0; at < bytes.size(); ++at)
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xC3, 0xFF}) {
            std::string damaged = bytes;
            damaged[at] = char(value);
            same(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
}

TEST(GlyphVariations, ApplyingHeadersToComposites) {
    TGlyphLayers layers;
    TOutlineComposite& composite = layers.AddMaster(nullptr).CreateOutlineComposite();
    composite.Members().Add().offsetX = 10;
    composite.Members().Add().offsetX = 20;
    // Component 1 listed, component 0 not; the advance-width phantom (index 3) moves by 40.
    TMemoryStream stream(OneHeader(1, Points({1, 3}) + Deltas({6, 40, 2, 0})));
    TTupleVariationHeaders headers(&layers);
    headers.LoadFromStream(stream, SharedTuples(1));
    TGlyphLayerMaster instance(nullptr);
    ASSERT_TRUE(headers.InterpolateFromDeltas(instance, {0.5}, true));
    const TCompositeGlyph& members = instance.GetOutlineComposite()->Members();
    // Components are not inferred from one another as points are: the unlisted one stays at 10.
    // The listed one moves by half its delta, to 20 + 3 and 0 + 1, and the advance by half of 40.
    EXPECT_EQ(members.Get(0).offsetX, 10);
    EXPECT_EQ(members.Get(1).offsetX, 23);
    EXPECT_EQ(members.Get(1).offsetY, 1);
    EXPECT_EQ(instance.Metrics().AW(), 20);
    // Read headers have no axes: beyond the peak they do not extrapolate.
    ASSERT_TRUE(headers.InterpolateFromDeltas(instance, {1.5}, true));
    // The region ends at its peak of 1, so at 1.5 the delta counts for nothing and the offset is
    // the default's.
    EXPECT_EQ(instance.GetOutlineComposite()->Members().Get(1).offsetX, 20);

    // An active incompatible header empties the outline and keeps the default metrics.
    headers.Get(0).fIncompatible = true;
    EXPECT_FALSE(headers.InterpolateFromDeltas(instance, {0.5}, true));
    EXPECT_TRUE(instance.OutlineIsEmpty());
    // At -0.5 the incompatible header has no effect, so interpolation succeeds again.
    EXPECT_TRUE(headers.InterpolateFromDeltas(instance, {-0.5}, true));
}

// Folding a header into a neighbour that reproduces its deltas.
TEST(VariationHeaderLists, CombineMergesOnlyWithinTheThreshold) {
    // P is the header nearer the default and Q the outer one, whose delta is 100 in each case.
    struct TCase {
        double PStart, PPeak, PEnd, QStart, QPeak, QEnd;
        int PDelta;
        bool Merged;
    };
    // Q alone, stretched from 0 to its peak at 1, gives 50 at P's peak of 0.5. A P delta of 50 is
    // therefore reproduced and P can go. With 40 or 60 the result would be off by 10, so both
    // headers must stay. The second case is the mirror image below the default.
    const TCase cases[] = {
        {0, 0.5, 1, 0.5, 1, 1, 50, true},
        {-1, -0.5, 0, -1, -1, -0.5, 50, true},
        {0, 0.5, 1, 0.5, 1, 1, 40, false},
        {0, 0.5, 1, 0.5, 1, 1, 60, false},
    };
    for (const TCase& c : cases) {
        TFontMetricsHeaders headers;
        auto& p = headers.Add(std::make_unique<TFontMetricsHeader>(TVarTuple{c.PStart}, TVarTuple{c.PPeak},
                                                                   TVarTuple{c.PEnd}, nullptr));
        p.fDeltas = {c.PDelta};
        auto& q = headers.Add(std::make_unique<TFontMetricsHeader>(TVarTuple{c.QStart}, TVarTuple{c.QPeak},
                                                                   TVarTuple{c.QEnd}, nullptr));
        q.fDeltas = {100};
        headers.DoCombineEx();
        ASSERT_EQ(headers.Count(), c.Merged ? 1 : 2) << c.PDelta;
        // The survivor reaches from its far end to the default.
        if (c.Merged) {
            // Above the default the start has to move to 0, below it the end; otherwise the
            // stretch P used to cover would have no delta.
            EXPECT_TRUE((c.PPeak > 0 ? headers.Get(0).fStartTuple : headers.Get(0).fEndTuple).Equals({0}));
        }
    }
    TFontMetricsHeaders empty;
    EXPECT_TRUE(empty.Useless());
    auto& one =
        empty.Add(std::make_unique<TFontMetricsHeader>(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr));
    // One header has no neighbour to fold into and stays. Its single nonzero delta is enough to
    // make the list useful.
    one.fDeltas = {0, 3};
    empty.DoCombineEx();
    EXPECT_EQ(empty.Count(), 1);
    EXPECT_FALSE(empty.Useless());
}

TEST(GlyphVariations, RewrittenGvarGivesFontToolsTheSameEffectiveDeltas) {
    ASSERT_TRUE(vartest::HaveFontTools()) << "fontTools is missing";
    const TFixtureFont font;
    const std::string gvar = font.Table("gvar");
    const int axisCount = int(charmaptest::Be(gvar, 4, 2));
    // Starts without tuples but with the axis count, and goes to the writer of each glyph. Its
    // count and bytes are therefore taken only after the loop.
    TVarTuples shared;
    shared.SetAxisCount(axisCount);
    std::string data;
    std::vector<uint32_t> offsets;
    for (int g = 0; g < 3; ++g) {
        TGlyphLayers layers;
        font.LoadGlyph(g, layers.AddMaster(nullptr));
        TTupleVariationHeaders headers(&layers);
        font.LoadVariations(g, headers);
        offsets.push_back(uint32_t(data.size()));
        TMemoryStream block;
        headers.SaveToStream(block, shared);
        data += block.AsBytes();
    }
    // The table needs one offset more than it has glyphs: a glyph's data ends where the next one
    // begins, and this is the end of the last.
    offsets.push_back(uint32_t(data.size()));
    TMemoryStream tuples;
    shared.SaveToStream(tuples);
    // The header takes 20 bytes and the four offsets 16, so the shared tuples start at 36 and the
    // glyph data right behind them. The table is put together below in this same order.
    const uint32_t sharedOffset = 20 + 4 * uint32_t(offsets.size());
    const uint32_t dataOffset = sharedOffset + uint32_t(tuples.GetSize());
    // The 3 is the glyph count and the 1 after it the flag for 32-bit offsets, which matches the 4
    // bytes per offset above.
    std::string table = B16(1) + B16(0) + B16(uint16_t(axisCount)) + B16(uint16_t(shared.Count())) +
                        vartest::B32(sharedOffset) + B16(3) + B16(1) + vartest::B32(dataOffset);
    for (uint32_t offset : offsets)
        table += vartest::B32(offset);
    table += tuples.AsBytes() + data;

    // The process number keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("gvarwriter-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "gvar.bin").string();
    std::ofstream(file, std::ios::binary) << table;
    const auto run = [](const std::string& aArguments) {
        return testutil::RunShellLines(
            std::string(PYTHON3 " " FONTENGINE_VARIATIONS_DIR "/tests/gvar_fonttools.py effective ") +
            aArguments);
    };
    const std::string fontPath = FONTENGINE_VARIATIONS_DIR "/tests/data/glyphvariations.ttf";
    // The script is run once on the font alone and once with the rewritten table as a second
    // argument. Its effective deltas are compared and not the table bytes, since the same deltas
    // can be packed in more than one way.
    const auto original = run(fontPath);
    const auto rewritten = run(fontPath + " " + file);
    // Removed before the checks, because a failing ASSERT leaves the test at once.
    std::filesystem::remove_all(dir);
    // Two empty outputs would be equal too, so a least number of lines is asked for first.
    ASSERT_GE(original.size(), 12u);
    EXPECT_EQ(rewritten, original);
}
