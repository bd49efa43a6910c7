// Property tables against fontTools: random segments and contours from a fixed seed, with the
// answers of bezierTools, AreaPen, BoundsPen and PointInsidePen stored beside them
// (data/make_geometry_cases.py writes both).
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/intersecting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace fontengine;

namespace {

// One data line of the table. The words before the "|" land in In and those after it in Out. Kind
// is a short code that each test filters on, and it alone decides how the numbers are laid out.
struct TCase {
    std::string Kind;
    std::vector<double> In, Out;
};

// A file that can't be opened yields an empty vector and no error here. The tests notice through
// their minimum counts at the end. A word that isn't a number makes std::stod throw.
std::vector<TCase> LoadCases() {
    std::vector<TCase> cases;
    std::ifstream file(std::string(CORVANE_TEST_DATA) + "/geometry_cases.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        TCase c;
        in >> c.Kind;
        std::string word;
        bool expected = false;
        while (in >> word) {
            if (word == "|")
                expected = true;
            else
                (expected ? c.Out : c.In).push_back(std::stod(word));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The file is parsed on the first call, and later tests in the same process share the result.
const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = LoadCases();
    return cases;
}

// i is the index of the x value in the flat list, not a point number, so the second point is P(v,
// 2). Nothing checks the range.
TCoordinatePoint P(const std::vector<double>& v, size_t i) {
    return CoordinatePoint(v[i], v[i + 1]);
}

// Every expected point has one of ours within the tolerance, and the other way round.
int CountUnmatched(const std::vector<TCoordinatePoint>& aOurs, const std::vector<double>& aExpected) {
    // Matching goes by distance and not one to one, so a crossing found twice at the same place
    // adds nothing. With ours {(0,0)} and expected 0 0 5 5, the first loop counts (5,5) and the
    // second none, giving 1.
    int unmatched = 0;
    for (size_t i = 0; i + 1 < aExpected.size(); i += 2) {
        const TCoordinatePoint e = P(aExpected, i);
        bool found = false;
        for (const auto& o : aOurs)
            found |= PointDistance(o, e) <= 0.01;
        unmatched += !found;
    }
    for (const auto& o : aOurs) {
        bool found = false;
        for (size_t i = 0; i + 1 < aExpected.size(); i += 2)
            found |= PointDistance(o, P(aExpected, i)) <= 0.01;
        unmatched += !found;
    }
    return unmatched;
}

// v holds the curve kind (1 for cubic), the number of points, then x, y and an on-curve flag for
// each point. Point 2 is therefore read from v[8], v[9] and v[10].
std::unique_ptr<TContour> ContourOf(const std::vector<double>& v) {
    auto c = std::make_unique<TContour>(v[0] == 1 ? bcCubicCFF : bcQuadraticTTF);
    const int n = int(v[1]);
    for (int i = 0; i < n; ++i)
        c->AddNewPointDouble(v[2 + 3 * i], v[3 + 3 * i], v[4 + 3 * i] != 0);
    return c;
}

} // namespace

TEST(FontToolsProperties, CurveCurveCrossingsAgreeWithin001) {
    int pairs = 0, unmatched = 0;
    for (const TCase& c : Cases()) {
        if (c.Kind != "cc") continue;
        const TBezierCubic a{P(c.In, 0), P(c.In, 2), P(c.In, 4), P(c.In, 6)};
        const TBezierCubic b{P(c.In, 8), P(c.In, 10), P(c.In, 12), P(c.In, 14)};
        const TIntersectingBeziers m = TIntersecting::IntersectingBeziersCubic(a, b, 0, {}, {});
        std::vector<TCoordinatePoint> ours;
        // Only the first NumberOfIntersections entries of Match are read.
        for (int i = 0; i < m.NumberOfIntersections; ++i)
            ours.push_back(m.Match[i].Point);
        const int missing = CountUnmatched(ours, c.Out);
        EXPECT_EQ(missing, 0) << "pair " << pairs;
        unmatched += missing;
        ++pairs;
    }
    // Without a minimum, an empty or shortened table would pass because its loop compares nothing.
    EXPECT_GE(pairs, 1000);
    EXPECT_EQ(unmatched, 0);
}

TEST(FontToolsProperties, CurveLineCrossingsAgreeWithin001) {
    int pairs = 0;
    for (const TCase& c : Cases()) {
        if (c.Kind != "cl") continue;
        const TBezierCubic a{P(c.In, 0), P(c.In, 2), P(c.In, 4), P(c.In, 6)};
        // The curve takes the first eight numbers of In, and the end points of the line follow at
        // 8 and 10.
        const TIntersectingLineBezier m = TIntersecting::IntersectingBezierCubicWithDoubleLine(
            a, TLineDouble{P(c.In, 8), P(c.In, 10)}, 0, {}, {});
        std::vector<TCoordinatePoint> ours;
        for (int i = 0; i < m.NumberOfIntersections; ++i)
            ours.push_back(m.Match[i].Point);
        EXPECT_EQ(CountUnmatched(ours, c.Out), 0) << "pair " << pairs;
        ++pairs;
    }
    EXPECT_GE(pairs, 1000);
}

TEST(FontToolsProperties, TightBoundsEqual) {
    int segments = 0;
    for (const TCase& c : Cases()) {
        // Two kinds of line share this test. Other kinds leave through the continue before
        // segments is raised, so the final minimum counts real comparisons only.
        TDoubleRect box;
        if (c.Kind == "qb")
            box = TIntersecting::MakeBoundingBoxFromQuadratic({P(c.In, 0), P(c.In, 2), P(c.In, 4)});
        else if (c.Kind == "cb")
            box = TIntersecting::MakeBoundingBoxFromCubic(P(c.In, 0), P(c.In, 2), P(c.In, 4), P(c.In, 6));
        else
            continue;
        EXPECT_NEAR(box.Left, c.Out[0], 1e-6) << segments;
        EXPECT_NEAR(box.Top, c.Out[1], 1e-6) << segments;
        EXPECT_NEAR(box.Right, c.Out[2], 1e-6) << segments;
        EXPECT_NEAR(box.Bottom, c.Out[3], 1e-6) << segments;
        ++segments;
    }
    EXPECT_GE(segments, 2000);
}

TEST(FontToolsProperties, ContourBoundsDirectionsAndInsideTestsEqual) {
    int contours = 0, probes = 0;
    for (const TCase& c : Cases()) {
        if (c.Kind != "ct") continue;
        // Out starts with the signed area and the four bounds. Probes follow from index 5 as x, y
        // and an inside flag.
        const auto contour = ContourOf(c.In);
        const TDoubleRect box = contour->CalculateVisualBoundingBox();
        EXPECT_NEAR(box.Left, c.Out[1], 1e-6) << contours;
        EXPECT_NEAR(box.Top, c.Out[2], 1e-6) << contours;
        EXPECT_NEAR(box.Right, c.Out[3], 1e-6) << contours;
        EXPECT_NEAR(box.Bottom, c.Out[4], 1e-6) << contours;
        // A negative area winds clockwise with the y axis up.
        const TContourDirection expected =
            c.Out[0] < 0 ? TContourDirection::cdClockwise : TContourDirection::cdCounterClockwise;
        EXPECT_EQ(contour->ContourDirection(), expected) << contours;
        for (size_t i = 5; i + 2 < c.Out.size() + 1; i += 3) {
            const TCoordinatePoint probe = P(c.Out, i);
            // Within 0.5 of the outline the inside answer may hang on rounding, so such a probe is
            // neither compared nor counted.
            if (contour->PointOnOutline(probe, 0.5)) continue;
            EXPECT_EQ(contour->PointInContour(probe), c.Out[i + 2] != 0)
                << contours << " " << probe.X << " " << probe.Y;
            ++probes;
        }
        ++contours;
    }
    EXPECT_GE(contours, 1000);
    // Counted after the skipping above, so the test can't pass by discarding nearly all of its
    // probes.
    EXPECT_GE(probes, 7000);
}
