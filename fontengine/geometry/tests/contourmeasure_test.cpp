#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"
#include "fontengine/geometry/polypolygon.h"
#include "fontengine/geometry/selectionlists.h"
#include "foundation/listsupport.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace geometrytest;
using enum TContourDirection;

namespace {

std::unique_ptr<TContour> FigureEight() {
    return MakeContour({{0, 0}, {0, 100}, {100, 0}, {100, 100}});
}

// Five long S curves back and forth between the same two points, a few units apart: every pair
// crosses and runs nearly along each other, so the crossing search keeps splitting and re-testing
// pieces whose subdivision never separates. aTail, when given, closes it through one more point.
std::unique_ptr<TContour> WovenCurves(const TP* aTail = nullptr) {
    std::vector<TP> points{{0, 0}};
    for (int i = 0; i < 5; ++i) {
        const double e = 5 * (i - 2.5);
        if (i % 2 == 0)
            points.insert(points.end(),
                          {{100000, 100000 + e, false}, {200000, -100000 - e, false}, {300000, 0}});
        else
            points.insert(points.end(), {{200000, -100000 + e, false}, {100000, 100000 - e, false}, {0, 0}});
    }
    if (aTail) points.push_back(*aTail);
    return MakeContour(points, bcCubicCFF);
}

// aCount copies of one long S curve, each aGap units above the last, run back and forth and joined by
// short lines, closed around the left. Each curve is a graph over x, so none crosses another; a few
// units apart, every pair runs nearly along each other and costs a full curve search to tell apart.
std::unique_ptr<TContour> NestedCurves(int aCount, double aGap) {
    std::vector<TP> points;
    for (int k = 0; k < aCount; ++k) {
        const double y = k * aGap;
        if (k % 2 == 0)
            points.insert(points.end(),
                          {{0, y}, {100000, 100000 + y, false}, {200000, -100000 + y, false}, {300000, y}});
        else
            points.insert(points.end(),
                          {{300000, y}, {200000, -100000 + y, false}, {100000, 100000 + y, false}, {0, y}});
    }
    points.insert(points.end(), {{-1000, (aCount - 1) * aGap}, {-1000, 0}});
    return MakeContour(points, bcCubicCFF);
}

} // namespace

TEST(ContourDirection, SquareTurnsOnceClockwise) {
    auto square = Square(0, 0, 100);
    EXPECT_NEAR(square->SignedTurningAngle(), 360, 1e-9);
    EXPECT_EQ(square->ContourDirection(), cdClockwise);
    EXPECT_EQ(square->ContourDirectionSure(), cdClockwise);
    square->ChangeDirection();
    EXPECT_EQ(square->ContourDirection(), cdCounterClockwise);
    EXPECT_EQ(Square(0, 0, 100, bcCubicCFF)->ContourDirection(), cdClockwise);
}

TEST(ContourDirection, FigureEightIsNotSureAndSplitsIntoTwoLoops) {
    const auto eight = FigureEight();
    EXPECT_TRUE(eight->HasSelfIntersection());
    EXPECT_EQ(eight->ContourDirectionSure(), cdNotCalculated);
    TContourList pieces;
    pieces.SplitSelfIntersectingContour(*eight);
    ASSERT_EQ(pieces.Count(), 2);
    EXPECT_EQ(pieces[0].Count() + pieces[1].Count(), 6);
    TCoordinateList crossings;
    EXPECT_TRUE(eight->SelfIntersecting(&crossings));
    ASSERT_EQ(crossings.Count(), 1);
    EXPECT_EQ(crossings[0], CoordinatePoint(50, 50));
    EXPECT_FALSE(Square(0, 0, 100)->SelfIntersecting(nullptr));
}

// The crossing search of a direction test has a bounded budget; a contour that spends it takes the
// direction of its signed area (no area: clockwise).
TEST(ContourDirection, SpentCrossingSearchFollowsTheArea) {
    const TP below{150000, -400000}, above{150000, 400000};
    struct TCase {
        const TP* Tail;
        TContourDirection Expected;
    } cases[] = {{nullptr, cdClockwise}, {&below, cdClockwise}, {&above, cdCounterClockwise}};
    for (const TCase& c : cases) {
        const auto woven = WovenCurves(c.Tail);
        TSearchBudget budget{cDirectionVisitsFloor + cDirectionVisitsPerPoint * woven->Count()};
        TContourList pieces;
        pieces.SplitSelfIntersectingContour(*woven, &budget);
        EXPECT_TRUE(budget.Spent());
        EXPECT_EQ(pieces.Count(), 1);
        EXPECT_EQ(woven->ContourDirection(), c.Expected);
        EXPECT_EQ(woven->ContourDirectionSure(), cdNotCalculated);
    }
}

// The crossing test before a sure direction has a bounded budget too: a contour without crossings
// that spends it is not known to be simple, so its direction is not sure.
TEST(ContourDirection, SpentCrossingTestLeavesTheDirectionUnsure) {
    const struct {
        int Count;
        double Gap;
        bool Crossing;
        TContourDirection Sure;
    } cases[] = {{2, 5, false, cdCounterClockwise},
                 {14, 20000, false, cdCounterClockwise},
                 {14, 5, true, cdNotCalculated}};
    for (const auto& c : cases) {
        const auto nested = NestedCurves(c.Count, c.Gap);
        EXPECT_EQ(nested->HasSelfIntersection(), c.Crossing) << c.Count << " curves " << c.Gap << " apart";
        EXPECT_EQ(nested->ContourDirectionSure(), c.Sure) << c.Count << " curves " << c.Gap << " apart";
        EXPECT_EQ(nested->ContourDirection(), cdCounterClockwise);
    }
}

TEST(ContourDirection, CurvedContoursFollowTheirWinding) {
    TContour circle(bcQuadraticTTF);
    circle.AsEllipse(0, 0, 50, 50);
    EXPECT_EQ(circle.ContourDirection(), cdClockwise);
    EXPECT_NEAR(circle.SignedTurningAngle(), 360, 1);
    circle.SetBezierCurve(bcCubicCFF, 1);
    EXPECT_EQ(circle.ContourDirection(), cdCounterClockwise);
}

TEST(ContourMeasure, BoxesCentreAndLength) {
    const auto c = MakeContour({{0, 0}, {50, 100, false}, {100, 0}});
    EXPECT_EQ(c->CalculateFullBoundingBox(), (TDoubleRect{0, 0, 100, 100}));
    EXPECT_EQ(c->CalculateVisualBoundingBox(), (TDoubleRect{0, 0, 100, 50}));
    EXPECT_EQ(c->CalculateBoundingBoxOn(), (TDoubleRect{0, 0, 100, 0}));
    EXPECT_EQ(Square(0, 0, 100)->CalcCenter(), CoordinatePoint(50, 50));
    // Every segment counts once, the one from point 0 as well.
    EXPECT_NEAR(Square(0, 0, 100)->ContourLength(), 400, 1e-9);
    EXPECT_TRUE(MakeContour({{3, 3}})->IsTiny());
    EXPECT_EQ(TContour().CalculateVisualBoundingBox(), TDoubleRect{});
}

TEST(ContourMeasure, PointInContourAndOnOutline) {
    const auto square = Square(0, 0, 100);
    struct {
        TCoordinatePoint P;
        bool Inside;
    } cases[] = {{{50, 50}, true},
                 {{150, 50}, false},
                 {{-0.001, 50}, false},
                 {{99.9, 0.1}, true},
                 {{50, 100.5}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(square->PointInContour(c.P), c.Inside) << c.P.X << " " << c.P.Y;
    TContour circle(bcQuadraticTTF);
    circle.AsEllipse(0, 0, 50, 50);
    EXPECT_TRUE(circle.PointInContour({0, 0}));
    EXPECT_FALSE(circle.PointInContour({45, 45}));
    EXPECT_TRUE(square->PointOnOutline({50, 0.5}, 1));
    EXPECT_FALSE(square->PointOnOutline({50, 5}, 1));
}

TEST(ContourMeasure, EqualityAndMatching) {
    const auto a = Square(0, 0, 100);
    auto rotated = Square(0, 0, 100);
    rotated->SetFirstPoint(2);
    auto reversed = Square(0, 0, 100);
    reversed->ChangeDirection();
    EXPECT_TRUE(a->Equals(*rotated));
    EXPECT_TRUE(a->Equals(*reversed));
    EXPECT_FALSE(a->Equals(*Square(0, 0, 101)));
    const TComparedContours same = a->CompareEx(*Square(0, 0, 100));
    EXPECT_TRUE(same.Valid);
    EXPECT_TRUE(same.SameDirection);
    EXPECT_EQ(same.StartIndex, 0);
    EXPECT_EQ(same.Score, 0);
    EXPECT_EQ(a->CompareEx(*rotated).StartIndex, 2);
    EXPECT_FALSE(
        a->CompareEx(*MakeContour({{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0, false}})).Valid);
    EXPECT_EQ(TContour::CalcContourMatchScore(same, *a, *MakeContour({{0, 0}}), {}, {}), -1);
}

TEST(ContourMeasure, DistanceBetweenFarContours) {
    EXPECT_NEAR(Square(0, 0, 10)->DistanceBetweenContours(*Square(100000, 0, 10)), 99990, 1e-6);
}

TEST(ContourMeasure, AnglesAtPoints) {
    const auto c = MakeContour({{0, 0}, {50, 0}, {100, 0}, {100, 100}});
    EXPECT_NEAR(c->AngleAtIndex(1), 180, 1e-9);
    EXPECT_TRUE(c->AlmostHorizontalOrVerticalAtIndex(1));
    EXPECT_FALSE(c->AlmostHorizontalOrVerticalAtIndex(2));
}

TEST(ContourConversion, QuadraticToCubicElevatesAndReverses) {
    auto square = Square(0, 0, 100);
    square->SetBezierCurve(bcCubicCFF, 1);
    EXPECT_EQ(Points(*square), "0,0 100,0 100,100 0,100");
    auto c = MakeContour({{0, 0}, {0, 90, false}, {90, 90, false}, {90, 0}});
    c->SetBezierCurve(bcCubicCFF, 1);
    // A, then in reverse: D's two controls, the implied BC midpoint, A's two controls.
    EXPECT_EQ(Points(*c), "0,0 90,0 90,60* 75,90* 45,90 15,90* 0,60*");
    auto unchanged = MakeContour({{0, 0}, {0, 90, false}, {90, 0}});
    unchanged->Get(1).MarkForDeletion();
    unchanged->SetBezierCurve(bcQuadraticTTF, 1);
    EXPECT_FALSE(unchanged->Get(1).Flags.Empty());
    auto open = Square(0, 0, 100);
    open->SetClosed(false);
    open->SetBezierCurve(bcCubicCFF, 1);
    EXPECT_FALSE(open->Closed());
}

TEST(ContourConversion, MastersShareTheLargerPieceCount) {
    auto gentle = MakeContour({{0, 0}, {0, 15, false}, {15, 30, false}, {30, 30}}, bcCubicCFF);
    auto bold = MakeContour({{0, 0}, {0, 300, false}, {300, 300, false}, {300, 0}}, bcCubicCFF);
    TIntegerList gentleAlone, counts;
    gentle->CompatConvertToQuadraticInit(gentleAlone, 1);
    EXPECT_EQ(gentleAlone, (TIntegerList{2, 1}));
    gentle->CompatConvertToQuadraticInit(counts, 1);
    bold->CompatConvertToQuadraticInit(counts, 1);
    // cu2qu takes as many pieces for these two cubics at the same tolerance: 2 and 6.
    EXPECT_EQ(counts, (TIntegerList{6, 1}));
    gentle->CompatConvertToQuadraticApply(counts, 1);
    bold->CompatConvertToQuadraticApply(counts, 1);
    EXPECT_TRUE(gentle->CompatibleNodes(*bold));
    EXPECT_EQ(gentle->Count(), 1 + 6 + 1);
    TIntegerList empty;
    auto third = MakeContour({{0, 0}, {0, 30, false}, {30, 60, false}, {60, 60}}, bcCubicCFF);
    EXPECT_THROW(third->CompatConvertToQuadraticApply(empty, 1), foundation::EListError);
    EXPECT_EQ(third->Count(), 4);
}

TEST(ContourEditing, ThicknessEllipseAndStrokes) {
    auto square = Square(0, 0, 100);
    square->ChangeThickness(10, 10);
    const TDoubleRect grown = square->CalculateFullBoundingBox();
    EXPECT_NEAR(grown.Left, -10, 1e-9);
    EXPECT_NEAR(grown.Top, -10, 1e-9);
    EXPECT_NEAR(grown.Right, 110, 1e-9);
    EXPECT_NEAR(grown.Bottom, 110, 1e-9);
    TContour ellipse(bcQuadraticTTF);
    ellipse.AsEllipse(0, 0, 50, 25);
    ASSERT_EQ(ellipse.Count(), 16);
    EXPECT_EQ(ellipse.Get(0).Coordinate, CoordinatePoint(0, -25));
    EXPECT_EQ(ellipse.CalculateFullBoundingBox(), (TDoubleRect{-50, -25, 50, 25}));
    TContour cubic(bcCubicCFF);
    cubic.AsEllipse(0, 0, 50, 25);
    EXPECT_EQ(cubic.Count(), 12);
    auto stroke = MakeContour({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    stroke->SetClosed(false);
    stroke->PerformDoubleStroke();
    EXPECT_EQ(Points(*stroke), "0,0 1,0 2,0 3,0 2,0 1,0");
    stroke->UndoReversedStrokes();
    EXPECT_EQ(Points(*stroke), "0,0 1,0 2,0 3,0");
    EXPECT_FALSE(stroke->Closed());
}

TEST(ContourEditing, RedundantAndSuspiciousPoints) {
    auto side = MakeContour({{0, 0}, {0, 50}, {0, 100}, {100, 100}, {100, 0}});
    TPointSelection redundant;
    EXPECT_TRUE(side->CheckRedundantPoints(3, &redundant, nullptr, false, false, 0, 0));
    ASSERT_EQ(redundant.Count(), 1);
    EXPECT_EQ(redundant[0], (TPointSelectionItem{3, 1}));
    // 0.27 off a slanted side, and 0.45 once rounded.
    const auto bent = MakeContour({{0, 0}, {51, 25.8}, {100, 50}, {100, 100}, {0, 100}});
    EXPECT_FALSE(bent->CheckRedundantPoints(0, nullptr, nullptr, false, false, 0, 0));
    EXPECT_FALSE(bent->CheckRedundantPoints(0, nullptr, nullptr, true, false, 0.2, 0));
    EXPECT_TRUE(bent->CheckRedundantPoints(0, nullptr, nullptr, true, false, 0.3, 0));
    EXPECT_FALSE(bent->CheckRedundantPoints(0, nullptr, nullptr, false, true, 0.3, 0.3));
    EXPECT_TRUE(side->DeleteRedundantPoints(0, 0));
    EXPECT_EQ(side->Count(), 4);
    // A control on the chord but beyond an end is suspicious, not redundant.
    const auto beyond = MakeContour({{0, 0}, {0, 120, false}, {0, 100}, {100, 100}, {100, 0}});
    TPointSelection suspicious;
    beyond->CheckRedundantPoints(0, nullptr, &suspicious, false, false, 0, 0);
    EXPECT_TRUE(suspicious.PointSelectionExists(0, 1));
    // A short line that comes back along a curve's start tangent marks the knot between them.
    const auto kink = MakeContour({{0, 100}, {101, 0.1}, {100, 0}, {150, 0, false}, {200, 50}});
    TPointSelection kinks;
    kink->CheckRedundantPoints(0, nullptr, &kinks, false, false, 0, 0);
    EXPECT_TRUE(kinks.PointSelectionExists(0, 2));
    TPointSelection none;
    Square(0, 0, 100)->CheckRedundantPoints(0, nullptr, &none, false, false, 0, 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST(ContourEditing, HumpsAndDuplicateKnots) {
    auto hump = MakeContour({{0, 0}, {100, 100}, {200, 150}, {205, 150.5, false}, {210, 150}, {300, 0}});
    hump->RemoveCloseOnOffOn();
    EXPECT_EQ(hump->Count(), 4);
    auto kept = MakeContour({{0, 150}, {100, 150}, {200, 150}, {205, 150.5, false}, {210, 140}, {300, 0}});
    kept->RemoveCloseOnOffOn();
    EXPECT_EQ(kept->Count(), 6);
    TPointSelection knots;
    EXPECT_FALSE(MakeContour({{0, 0}, {0, 0, false}, {9, 9, false}, {50, 0}}, bcCubicCFF)
                     ->CheckDuplicateKnots(0, &knots));
    auto dup = MakeContour({{0, 0}, {10, 10, false}, {10, 10, false}, {20, 0}});
    EXPECT_TRUE(dup->CheckDuplicateKnots(0, &knots));
    EXPECT_TRUE(dup->FixDuplicateKnots());
    EXPECT_FALSE(dup->CheckDuplicateKnots(0, nullptr));
}

// The edits that insert points while they work follow the points they still have to change by
// index. Where the contour starts must not matter: each start of the same cyclic contour gives
// the same cyclic result, the wrap past the last point included.
TEST(ContourEditing, InsertingEditsDoNotDependOnTheStartPoint) {
    using TEdit = void (*)(TContour&);
    // Corners at multiples of 100, none next to another, so that no extension reads a point
    // another one moves.
    auto corners = [](TContour& c) {
        for (int i = 0; i < c.Count(); ++i) {
            const TCoordinatePoint p = c.Get(i).Coordinate;
            if (c.Get(i).OnCurve && std::fmod(p.X, 100) == 0 && std::fmod(p.Y, 100) == 0)
                c.Get(i).Flags.Include(ttpfExtendCorners);
        }
        c.ExtendCorners();
    };
    const struct {
        const char* Name;
        std::vector<TP> Shape;
        TBezierCurve Flavour;
        TEdit Edit;
        double Tolerance;
    } cases[] = {
        // A corner between a line and two controls, whose implied point becomes real, and a
        // corner between two lines.
        {"quadratic corners",
         {{0, 0},
          {60, -30, false},
          {140, -30, false},
          {210, 5},
          {200, 200},
          {110, 210},
          {50, 260, false},
          {5, 150}},
         bcQuadraticTTF,
         corners,
         1e-9},
        {"cubic corners",
         {{0, 0}, {60, -30, false}, {140, -30, false}, {210, 5}, {200, 200}, {5, 150}},
         bcCubicCFF,
         corners,
         1e-9},
        {"square corners", {{0, 0}, {0, 110}, {100, 100}, {110, 0}}, bcQuadraticTTF, corners, 1e-9},
        // A knot between two controls at the place of the next one: a point is inserted before
        // the control that moves. Which of the two knots is handled first depends on the start;
        // the result is the same at the rounded positions the edit compares.
        {"duplicate knots",
         {{0, 0}, {30, 40, false}, {60, 40, false}, {60.2, 40, false}, {90, 40, false}, {120, 0}, {60, -100}},
         bcQuadraticTTF,
         [](TContour& c) { c.FixDuplicateKnots(); },
         0.5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        auto reference = MakeContour(test.Shape, test.Flavour);
        test.Edit(*reference);
        const int n = reference->Count();
        ASSERT_GT(n, int(test.Shape.size()));
        for (int start = 1; start < int(test.Shape.size()); ++start) {
            SCOPED_TRACE(start);
            auto rotated = MakeContour(test.Shape, test.Flavour);
            rotated->SetFirstPoint(start);
            test.Edit(*rotated);
            ASSERT_EQ(rotated->Count(), n) << Points(*rotated);
            // The point the reference starts with, and from there every point in turn.
            int offset = -1;
            for (int i = 0; i < n && offset < 0; ++i) {
                bool same = true;
                for (int k = 0; k < n && same; ++k) {
                    const TTrueTypePoint &a = reference->Get(k), &b = rotated->Get((i + k) % n);
                    same = a.OnCurve == b.OnCurve &&
                           std::fabs(a.Coordinate.X - b.Coordinate.X) < test.Tolerance &&
                           std::fabs(a.Coordinate.Y - b.Coordinate.Y) < test.Tolerance;
                }
                if (same) offset = i;
            }
            EXPECT_GE(offset, 0) << Points(*reference) << " / " << Points(*rotated);
        }
    }
}

TEST(ContourEditing, ExtremesAndSplits) {
    auto arc = MakeContour({{0, 0}, {50, 100, false}, {100, 0}});
    TCoordinateList extremes;
    EXPECT_TRUE(arc->InsertOnCurveExtremePoints(false, &extremes, true, false, {}));
    EXPECT_EQ(arc->Count(), 3);
    ASSERT_EQ(extremes.Count(), 1);
    EXPECT_EQ(extremes[0], CoordinatePoint(50, 50));
    const TDoubleRect before = arc->CalculateVisualBoundingBox();
    EXPECT_TRUE(arc->InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
    EXPECT_EQ(Points(*arc), "0,0 25,50* 50,50 75,50* 100,0");
    EXPECT_EQ(arc->CalculateVisualBoundingBox(), before);
    auto square = Square(0, 0, 100);
    int index = -1;
    EXPECT_TRUE(square->SplitContourSegmentAtPos({0, 40}, 1, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(square->Get(1).Coordinate, CoordinatePoint(0, 40));
    auto curve = MakeContour({{0, 0}, {50, 100, false}, {100, 0}});
    EXPECT_TRUE(curve->SplitContourSegmentAtPos({50, 50}, 1, index));
    EXPECT_EQ(curve->Get(index).Coordinate, CoordinatePoint(50, 50));
    EXPECT_TRUE(curve->Get(index).OnCurve);
}

TEST(PolygonApproximation, SquareKeepsItsCorners) {
    TPolyPolyGon polygon;
    polygon.AddOutlines(*Square(0, 0, 100), 1);
    EXPECT_EQ(polygon.NumberOfContours, 1);
    ASSERT_EQ(polygon.NumberOfPoints, 4);
    EXPECT_EQ(polygon.PolysArray[2], (TPoint{100, -100}));
    polygon.CloseOutline();
    EXPECT_EQ(polygon.PolyCountsArray.back(), 5);
    EXPECT_EQ(polygon.PolysArray.back(), (TPoint{0, 0}));
    TPolyPolyGon offs;
    offs.AddOutlines(*MakeContour({{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}}), 1);
    EXPECT_EQ(offs.PolysArray[0], (TPoint{0, -50}));
}

TEST(Refitting, SplitCurvesMergeAndSCurvesStay) {
    // Two halves of one quadratic arc, cut between its extremes, become one curve again.
    const TQuadraticSplit s =
        SplitQuadraticAt(CoordinatePoint(0, 0), CoordinatePoint(80, 20), CoordinatePoint(100, 100), 0.5);
    auto c = MakeContour({{0, 0},
                          {s.P[1].X, s.P[1].Y, false},
                          {s.P[2].X, s.P[2].Y},
                          {s.P[3].X, s.P[3].Y, false},
                          {100, 100},
                          {0, 100}});
    c->OptimizeContour(1);
    EXPECT_EQ(c->Count(), 4) << Points(*c);
    EXPECT_TRUE(TIntersecting::IsInflection({0, 0}, {50, 0}, {50, 50}, {50, 100}, {100, 100}));
    auto wave = MakeContour({{0, 0}, {50, 0, false}, {50, 50}, {50, 100, false}, {100, 100}, {100, 0}});
    wave->OptimizeContour(1);
    // The knot between the two controls is implied and may go, but both controls stay.
    int controls = 0;
    for (int i = 0; i < wave->Count(); ++i)
        controls += !wave->Get(i).OnCurve;
    EXPECT_EQ(controls, 2) << Points(*wave);
}

TEST(ContourEditing, CornersExtendAlongTheirSides) {
    auto square = Square(0, 0, 100);
    square->Get(0).Flags.Include(ttpfExtendCorners);
    square->ExtendCorners();
    ASSERT_EQ(square->Count(), 5);
    // The copy runs on past the corner along the side it closes, the original along the side it opens.
    EXPECT_NEAR(square->Get(0).Coordinate.X, -40, 1e-9);
    EXPECT_NEAR(square->Get(0).Coordinate.Y, 0, 1e-9);
    EXPECT_NEAR(square->Get(1).Coordinate.Y, -40, 1e-9);
    EXPECT_FALSE(square->Get(1).Flags.Contains(ttpfExtendCorners));
    for (TBezierCurve flavour : {bcQuadraticTTF, bcCubicCFF}) {
        TContour circle(flavour);
        circle.AsEllipse(0, 0, 100, 100);
        circle.Get(0).Flags.Include(ttpfExtendCorners);
        const int before = circle.Count();
        circle.ExtendCorners();
        EXPECT_GT(circle.Count(), before);
        // Each curved side is prolonged to 50 units beyond the corner at (0, -100).
        for (int i : {0, 1}) {
            const TTrueTypePoint* p = nullptr;
            for (int k = 0; k < circle.Count(); ++k)
                if (circle.Get(k).OnCurve && PointDistance(circle.Get(k).Coordinate, {0, -100}) > 1 &&
                    std::fabs(PointDistance(circle.Get(k).Coordinate, {0, -100}) - 50) < 0.5 && i-- == 0)
                    p = &circle.Get(k);
            EXPECT_NE(p, nullptr) << int(flavour);
        }
    }
}
