// The outline checks as a layer's issue cache holds them: once per change, sorted, and for a font
// of glyphs with one fault each (tests/make_broken_outlines.py) exactly the lists that fault fills.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/importfile.h"
#include "fontengine/outlines/tests/testcontours.h"
#include "foundation/stream.h"
#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace fontengine;

namespace {

std::unique_ptr<TContour> Square(double x, double y, double size, bool clockwise = true) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(x, y, true);
    c->AddNewPointDouble(x, y + size, true);
    c->AddNewPointDouble(x + size, y + size, true);
    c->AddNewPointDouble(x + size, y, true);
    if (!clockwise) c->ChangeDirection();
    return c;
}

template <class TList> std::string Items(const TList& aList) {
    std::ostringstream out;
    for (const auto& item : aList.Items()) {
        if constexpr (requires { item.PointIndex; })
            out << " " << item.ContourIndex << "." << item.PointIndex;
        else if constexpr (requires { item.ContourIndex; })
            out << " " << item.ContourIndex;
        else if constexpr (requires { item.GlyphIndex; })
            out << " " << item.GlyphIndex;
        else
            out << " " << item.X << "," << item.Y;
    }
    return out.str();
}

// Every non-empty list of the cache, by name; "" when all sixteen are empty.
std::string Dump(TOutlineIssues& aIssues) {
    std::ostringstream out;
    auto add = [&](const char* aName, const std::string& aItems) {
        if (!aItems.empty()) out << (out.tellp() > 0 ? "; " : "") << aName << ":" << aItems;
    };
    add("self", Items(aIssues.SelfIntersectingContours()));
    add("crossing", Items(aIssues.IntersectingContours()));
    add("crossingpoints", Items(aIssues.IntersectingContoursPoints()));
    add("components", Items(aIssues.IntersectingComponents()));
    add("componentpoints", Items(aIssues.IntersectingComponentsPoints()));
    add("knots", Items(aIssues.DuplicateKnots()));
    add("extremeglyphs", Items(aIssues.GlyphsWithOffCurveExtremes()));
    add("extremes", Items(aIssues.OffCurveExtremePoints()));
    add("redundant", Items(aIssues.RedundantPoints()));
    add("suspicious", Items(aIssues.SuspiciousPoints()));
    add("small", Items(aIssues.OneAndTwoPointsContours()));
    add("direction", Items(aIssues.ContoursWrongDirection()));
    add("overlapping", Items(aIssues.ContoursOverlapping()));
    add("dupglyphs", Items(aIssues.DuplicateGlyphs()));
    add("emptycomps", Items(aIssues.EmptyComposites()));
    add("dupcontours", Items(aIssues.DuplicateContours()));
    return out.str();
}

TEST(OutlineIssues, ChecksRunOncePerChangeAndEmptyUntilRead) {
    TGlyphLayers layers;
    TGlyphLayerMaster& layer = layers.AddMaster(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(300, 0, 100, false));
    TOutlineIssues& issues = layer.Issues();
    EXPECT_EQ(issues.Calculations(), 0);
    EXPECT_EQ(Items(issues.DuplicateKnots()), "");
    EXPECT_EQ(Items(issues.DuplicateKnots()), "");
    EXPECT_EQ(Items(issues.ContoursWrongDirection()), " 1");
    EXPECT_EQ(issues.Calculations(), 1);
    // A change empties every list at once; the next read fills them all again.
    simple.AddContour(Square(600, 0, 100, false));
    EXPECT_FALSE(issues.Calculated());
    EXPECT_EQ(issues.Calculations(), 1);
    EXPECT_EQ(Items(issues.ContoursWrongDirection()), " 1 2");
    EXPECT_EQ(Items(issues.IntersectingContours()), "");
    EXPECT_EQ(issues.Calculations(), 2);
    // A new outline is a change too, and an empty outline reports nothing.
    layer.CreateOutlineEmpty();
    EXPECT_EQ(Dump(issues), "");
    EXPECT_EQ(issues.Calculations(), 3);
    layers.InvalidateValidationIssues();
    EXPECT_FALSE(issues.Calculated());
}

TEST(OutlineIssues, ListsComeSortedWhereTheCacheSortsThem) {
    TGlyphLayerMaster layer(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    // Contours 3 and 1 small, 2 and 0 wrong way round: the checks find them in their own order,
    // the cache sorts both lists.
    simple.AddContour(Square(0, 0, 100, false));
    auto two = std::make_unique<TContour>(bcQuadraticTTF);
    two->AddNewPoint(500, 0, true);
    two->AddNewPoint(500, 50, true);
    simple.AddContour(std::move(two));
    simple.AddContour(Square(1000, 0, 100, false));
    auto one = std::make_unique<TContour>(bcQuadraticTTF);
    one->AddNewPoint(2000, 0, true);
    simple.AddContour(std::move(one));
    EXPECT_EQ(Items(layer.Issues().OneAndTwoPointsContours()), " 1 3");
    EXPECT_EQ(Items(layer.Issues().ContoursWrongDirection()), " 0 2");

    // A bar crossing two squares: the overlapping list stays in the order of the pairs found.
    TGlyphLayerMaster crossed(nullptr);
    TOutlineSimple& bars = crossed.CreateOutlineSimple();
    bars.AddContour(Square(0, 0, 100));
    bars.AddContour(Square(1000, 0, 100));
    bars.AddContour(testcontours::Rect(50, 40, 1050, 60));
    EXPECT_EQ(Items(crossed.Issues().ContoursOverlapping()), " 0 2 1");
}

class BrokenOutlines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }

    static void Load(TFontContainer& aFont, const std::string& aPath) {
        ASSERT_TRUE(importfile::ImportFontFile(aFont, aPath)) << aPath;
    }
    static void CompareWithPeer(const std::string& aName, const std::string& aPath);
};

TEST_F(BrokenOutlines, EachFaultFillsItsOwnListsOnce) {
    TFontContainer font;
    Load(font, FONTENGINE_OUTLINES_DIR "/tests/data/broken_outlines.ttf");
    // Component indexes are positions in the composite; point items are contour.point.
    const std::map<std::string, std::string> expected = {
        {".notdef", ""},
        {"space", ""},
        {"clean", ""},
        {"small", "small: 1"},
        {"overlap", "crossing: 0 1; crossingpoints: 300,500 500,300; overlapping: 0 1"},
        {"reversed", "direction: 0"},
        {"extreme", "extremes: 300,300"},
        {"knot", "knots: 0.1"},
        {"redundant", "redundant: 0.1"},
        {"dupcontour", "crossing: 0 1; overlapping: 0 1; dupcontours: 1"},
        {"dupcomp", "dupglyphs: 1"},
        {"emptycomp", "emptycomps: 1"},
        {"compoverlap", "components: 0 1; componentpoints: 300,500 500,300"},
        {"selfcross", "self: 0; crossingpoints: 300,300"},
    };
    ASSERT_EQ(font.Count(), int(expected.size()));
    for (int i = 0; i < font.Count(); ++i) {
        TGlyphContainer& glyph = font.Glyph(i);
        TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster();
        ASSERT_NE(layer, nullptr) << glyph.Name();
        const auto want = expected.find(glyph.Name());
        ASSERT_NE(want, expected.end()) << glyph.Name();
        EXPECT_EQ(Dump(layer->Issues()), want->second) << glyph.Name();
        EXPECT_EQ(layer->Issues().Calculations(), 1) << glyph.Name();
    }
}

} // namespace

namespace {

// A peer line's lists by name: "small 1 - dupcontours - ..." gives {"small": " 1", ...}.
std::map<std::string, std::string> PeerLists(std::istringstream& aLine) {
    std::map<std::string, std::string> lists;
    std::string word, name;
    while (aLine >> word) {
        if (word == "-")
            name.clear();
        else if (name.empty())
            name = word, lists[name];
        else
            lists[name] += " " + word;
    }
    return lists;
}

template <class TList> std::string SortedItems(const TList& aList) {
    TList copy;
    copy.Assign(aList);
    copy.SortByIndex();
    return Items(copy);
}

} // namespace

// Every glyph's lists against outline_checks_peer.py; prints a summary line for the font.
void BrokenOutlines::CompareWithPeer(const std::string& aName, const std::string& path) {
    int exitCode = -1;
    const std::string peer =
        testutil::Run({PYTHON3, FONTENGINE_OUTLINES_DIR "/tests/outline_checks_peer.py", path}, exitCode);
    ASSERT_EQ(exitCode, 0) << "the peer script failed";
    TFontContainer font;
    Load(font, path);
    std::istringstream lines(peer);
    std::string line;
    int glyphs = 0, mismatches = 0, directionChecked = 0, extremesChecked = 0;
    std::map<std::string, int> found;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        int index = -1;
        in >> word >> index;
        ASSERT_EQ(word, "glyph");
        ASSERT_EQ(index, glyphs) << "the peer skipped a glyph";
        ASSERT_LT(index, font.Count());
        std::map<std::string, std::string> want = PeerLists(in);
        TGlyphLayerMaster* layer = font.Glyph(index).Layers().DefaultMaster();
        ASSERT_NE(layer, nullptr);
        TOutlineIssues& issues = layer->Issues();
        std::map<std::string, std::string> have = {
            {"small", Items(issues.OneAndTwoPointsContours())},
            {"dupcontours", SortedItems(issues.DuplicateContours())},
            {"dupglyphs", Items(issues.DuplicateGlyphs())},
            {"emptycomps", Items(issues.EmptyComposites())},
            {"direction", Items(issues.ContoursWrongDirection())},
            {"crossing", SortedItems(issues.IntersectingContours())},
            {"components", SortedItems(issues.IntersectingComponents())},
            {"selfcrossing", SortedItems(issues.SelfIntersectingContours())},
            {"knots", SortedItems(issues.DuplicateKnots())},
        };
        if (want["direction"] == " skip")
            have["direction"] = want["direction"];
        else
            ++directionChecked;
        // Extremes within a unit of the box's edge are left to rounding: either answer holds.
        have["extremes"] = issues.OffCurveExtremePoints().Count() > 0 ? " clear" : " none";
        if (want["extremes"] == " near")
            have["extremes"] = want["extremes"];
        else
            ++extremesChecked;
        for (auto& [name, items] : have)
            if (!items.empty() && name != "direction" && name != "extremes") ++found[name];
        if (have["extremes"] == " clear") ++found["extremes"];
        if (have != want && ++mismatches <= 10)
            ADD_FAILURE() << "glyph " << index << " " << font.Glyph(index).Name() << ": ours "
                          << ::testing::PrintToString(have) << " peer " << ::testing::PrintToString(want)
                          << "; extremes at" << Items(issues.OffCurveExtremePoints());
        ++glyphs;
    }
    EXPECT_EQ(glyphs, font.Count());
    EXPECT_EQ(mismatches, 0);
    std::cout << aName << ": " << glyphs << " glyphs, " << directionChecked << " with directions compared, "
              << extremesChecked << " with extremes compared, " << found["extremes"] << " missing extremes, "
              << found["crossing"] << " with crossing contours, " << found["selfcrossing"]
              << " with self-crossing contours, " << found["knots"] << " with duplicate knots, "
              << found["components"] << " with crossing components, " << found["small"]
              << " with small contours, " << found["dupcontours"] << " with duplicate contours, "
              << found["dupglyphs"] << " with duplicate components, " << found["emptycomps"]
              << " with empty components, " << mismatches << " mismatches\n";
}

TEST_F(BrokenOutlines, EveryGlyphAgreesWithAnIndependentReading) {
    // The fixture first: there the peer has faults to find, so agreement is not two empty lists.
    CompareWithPeer("Broken outlines", FONTENGINE_OUTLINES_DIR "/tests/data/broken_outlines.ttf");
    CompareWithPeer("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST(OutlineIssues, HostileOutlinesEndTheirChecks) {
    // A zigzag of 16,384 points that crosses itself at nearly every pair of segments, a ring of
    // 65,535 points (a glyf record's most) whose segments only meet their neighbours, then
    // thousands of contours whose points all coincide. Each check must come to an end; the
    // benchmark in bench/outlines measures how soon.
    TGlyphLayerMaster zigzag(nullptr);
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < 16384; ++i)
        contour->AddNewPoint((i * 7919) % 2000, (i % 2) * 1000 + (i % 3), i % 4 != 1);
    zigzag.CreateOutlineSimple().AddContour(std::move(contour));
    TOutlineIssues& first = zigzag.Issues();
    EXPECT_EQ(Items(first.SelfIntersectingContours()), " 0");
    EXPECT_EQ(first.IntersectingContoursPoints().Count(), 1 << 16);
    EXPECT_EQ(first.Calculations(), 1);

    TGlyphLayerMaster ring(nullptr);
    auto round = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < 65535; ++i) {
        const double a = -2 * M_PI * i / 65535, r = 20000 + (i % 7) * 3;
        round->AddNewPoint(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a))), i % 3 != 1);
    }
    ring.CreateOutlineSimple().AddContour(std::move(round));
    TOutlineIssues& ringIssues = ring.Issues();
    EXPECT_EQ(Items(ringIssues.SelfIntersectingContours()), "");
    EXPECT_EQ(ringIssues.IntersectingContoursPoints().Count(), 0);
    EXPECT_EQ(Items(ringIssues.ContoursWrongDirection()), "");
    EXPECT_EQ(ringIssues.Calculations(), 1);

    TGlyphLayerMaster degenerate(nullptr);
    TOutlineSimple& points = degenerate.CreateOutlineSimple();
    for (int c = 0; c < 2000; ++c) {
        auto same = std::make_unique<TContour>(bcQuadraticTTF);
        for (int i = 0; i < 30; ++i)
            same->AddNewPoint(100, 100, i % 2 == 0);
        points.AddContour(std::move(same));
    }
    TOutlineIssues& second = degenerate.Issues();
    EXPECT_EQ(second.DuplicateContours().Count(), 1999);
    EXPECT_EQ(second.Calculations(), 1);

    // Thousands of squares apart on a grid, then a hole drawn the right way in square 0, one drawn
    // the wrong way in square 1, a square across squares 2 and 3, and one less than a unit right of
    // square 4 on fractions: pairs far apart are passed over, near ones still count.
    TGlyphLayerMaster grid(nullptr);
    TOutlineSimple& squares = grid.CreateOutlineSimple();
    for (int k = 0; k < 2048; ++k)
        squares.AddContour(
            testcontours::Rect((k % 64) * 40, (k / 64) * 40, (k % 64) * 40 + 20, (k / 64) * 40 + 20));
    auto hole = testcontours::Rect(5, 5, 15, 15);
    hole->ChangeDirection();
    squares.AddContour(std::move(hole));
    squares.AddContour(testcontours::Rect(45, 5, 55, 15));
    squares.AddContour(testcontours::Rect(90, 5, 130, 15));
    squares.AddContour(testcontours::Rect(180.4, 0.4, 190.4, 19.4));
    // A square whose first point, rounded for the inside test, falls inside the square less than a
    // tenth of a unit to its left: taken as a hole drawn the wrong way.
    squares.AddContour(testcontours::Rect(0, -100, 20.45, -80));
    squares.AddContour(testcontours::Rect(20.48, -95, 30, -85));
    TOutlineIssues& third = grid.Issues();
    EXPECT_EQ(Items(third.ContoursWrongDirection()), " 2049 2053");
    EXPECT_EQ(Items(third.IntersectingContours()), " 2 2050 3");
    EXPECT_EQ(third.DuplicateContours().Count(), 0);
}
