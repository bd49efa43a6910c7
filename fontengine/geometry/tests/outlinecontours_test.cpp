/*
 * Exercises TOutlineContours, the owning list of contours, with small squares: direction rules,
 * crossings, boxes, ordering, streams, text output, edits and change events. Many checks compare
 * contour indexes, so the order of the contours is part of what is tested. Square runs clockwise,
 * and the direction tests rely on it. Streams are rewound before they are read, because writing
 * leaves the position at the end.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/outlinecontours.h"
#include "foundation/listsupport.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace fontengine;
using namespace geometrytest;

namespace {

// Keeps the order of the selection, so callers also check which contour is listed first.
std::vector<int> Indexes(const TContourSelection& s) {
    std::vector<int> out;
    for (const auto& item : s.Items())
        out.push_back(item.ContourIndex);
    return out;
}

// An outer square with an inner one, both clockwise.
void Nested(TOutlineContours& o, TBezierCurve aFlavour) {
    o.Add(Square(0, 0, 100, aFlavour));
    o.Add(Square(25, 25, 50, aFlavour));
}

} // namespace

TEST(OutlineContours, WrongDirectionRuleFollowsFlavourAndNesting) {
    TOutlineContours quadratic;
    Nested(quadratic, bcQuadraticTTF);
    TContourSelection wrong;
    // In the TrueType flavour the outer contour must be clockwise and the one inside it the other
    // way, so contour 1 is wrong. The CFF flavour reverses the rule, and contour 0 is wrong.
    EXPECT_TRUE(quadratic.CheckContourDirection(wrong, nullptr));
    EXPECT_EQ(Indexes(wrong), std::vector<int>{1});
    TOutlineContours cubic;
    Nested(cubic, bcCubicCFF);
    TContourSelection wrongCubic;
    EXPECT_TRUE(cubic.CheckContourDirection(wrongCubic, nullptr));
    EXPECT_EQ(Indexes(wrongCubic), std::vector<int>{0});
    // Reporting the inner contour, but starting beyond it, reverses nothing.
    EXPECT_TRUE(quadratic.CorrectContourDirections(2));
    EXPECT_EQ(quadratic.Get(1).ContourDirection(), TContourDirection::cdClockwise);
    EXPECT_TRUE(quadratic.FixContourDirection());
    TContourSelection after;
    EXPECT_FALSE(quadratic.CheckContourDirection(after, nullptr));
}

TEST(OutlineContours, IdenticalContoursAreListedButNotAnIntersection) {
    TOutlineContours o;
    o.Add(Square(0, 0, 100));
    o.Add(Square(0, 0, 100));
    TContourSelection self, crossing;
    // A false result does not mean an empty list: equal contours are still named in crossing, but
    // they do not make the function return true.
    EXPECT_FALSE(o.CheckIntersectingContours(&self, &crossing, nullptr));
    EXPECT_EQ(Indexes(crossing), (std::vector<int>{0, 1}));
    EXPECT_TRUE(o.RemoveDuplicateContours());
    EXPECT_EQ(o.Count(), 1);
    o.Add(Square(50, 50, 100));
    TCoordinateList points;
    // The squares cross at (50, 100) and (100, 50).
    EXPECT_TRUE(o.CheckIntersectingContours(&self, &crossing, &points));
    EXPECT_EQ(points.Count(), 2);
}

TEST(OutlineContours, BoxesAndHitTests) {
    TOutlineContours o;
    Nested(o, bcQuadraticTTF);
    // A contour of one point draws nothing: the visual box skips it, while the glyf box reaches
    // out to (500, 500).
    o.Add(MakeContour({{500, 500}}));
    EXPECT_EQ(o.CalculateContourVisualBoundings(), (TDoubleRect{0, 0, 100, 100}));
    EXPECT_EQ(o.CalculateContourGlyfBoundings(), (TDoubleRect{0, 0, 500, 500}));
    TContourSelection at;
    EXPECT_TRUE(o.ContoursAtPos({50, 50}, at));
    // The innermost contour at the position comes first.
    EXPECT_EQ(Indexes(at), (std::vector<int>{1, 0}));
    TContourSelection inside;
    EXPECT_TRUE(o.ContoursInContour(o.Get(0), inside));
    EXPECT_EQ(Indexes(inside), std::vector<int>{1});
    TOutlineContours singles;
    singles.Add(MakeContour({{5, 5}}));
    EXPECT_EQ(singles.CalculateContourVisualBoundings(), TDoubleRect{});
    // Measured between polygon vertices: corner to corner.
    EXPECT_NEAR(o.CalculateMinDistanceBetweenContours(0), std::hypot(25, 25), 1e-9);
}

TEST(OutlineContours, OrderBySVGPutsContainersFirst) {
    TOutlineContours apart;
    apart.Add(Square(0, 0, 10));
    apart.Add(Square(100, 0, 10));
    apart.Add(Square(200, 0, 10));
    // The address identifies the contour, so the ordering must move the contours themselves and
    // not copy points between them.
    const TContour* first = &apart.Get(0);
    apart.OrderBySVG();
    // Contours that lie apart do not keep their order: the first one ends up last.
    EXPECT_EQ(&apart.Get(2), first);
    TOutlineContours nested;
    nested.Add(Square(25, 25, 50));
    nested.Add(Square(0, 0, 100));
    const TContour* outer = &nested.Get(1);
    nested.OrderBySVG();
    EXPECT_EQ(&nested.Get(0), outer);
}

TEST(OutlineContours, OrderBySVGEndsOnCrossingContours) {
    // Three squares crossing each other pairwise: the ordering ends whatever pairs they form.
    TOutlineContours o;
    // Crossing squares have no clear inside and outside, so only the ending and the count are
    // checked, not the order.
    o.Add(Square(0, 0, 100));
    o.Add(Square(50, 0, 100));
    o.Add(Square(25, 50, 100));
    for (int i = 0; i < o.Count(); ++i)
        o.Get(i).fContourDirectionTmp = TContourDirection::cdClockwise;
    o.OrderBySVG();
    EXPECT_EQ(o.Count(), 3);
}

TEST(OutlineContours, StreamsAndIndexRecords) {
    TOutlineContours o;
    o.Add(Square(0, 0, 10));
    o.Add(MakeContour({{1, 2}, {3, 4, false}, {5, 6}}, bcCubicCFF));
    TMemoryStream s;
    o.SaveToStream(s);
    // Two bytes for the list, then 5 for each contour and 17 for each point: 2 + 73 + 56 = 131.
    EXPECT_EQ(s.Size(), 2 + (5 + 4 * 17) + (5 + 3 * 17));
    TOutlineContours back;
    s.SetPosition(0);
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Get(1).BezierCurve(), bcCubicCFF);
    EXPECT_EQ(Points(back.Get(1)), "1,2 3,4* 5,6");
    // The indexes record the order before the swap, so restoring brings the square with its 4
    // points back to the front.
    o.UpdateContourIndexes();
    o.SwapContours(0, 1);
    TMemoryStream record;
    o.SaveContourIndexesToStream(record);
    record.SetPosition(0);
    o.RestoreContourIndexesFromStream(record);
    EXPECT_EQ(o.Get(0).Count(), 4);
    // A damaged record (an index out of range) leaves no empty place behind.
    TMemoryStream damaged;
    // The length is given because the bytes include zeros, at which a plain C string would end.
    damaged.WriteBytes(std::string("\xff\xff\x00\x00", 4));
    damaged.SetPosition(0);
    o.RestoreContourIndexesFromStream(damaged);
    EXPECT_EQ(o.Count(), 2);
    EXPECT_EQ(o.Get(0).Count() + o.Get(1).Count(), 7);
}

TEST(OutlineContours, TextForms) {
    TOutlineContours o;
    EXPECT_EQ(o.ToPath(false, ""), "<path d=\"\" />");
    o.Add(MakeContour({{0, 0}, {0, 10}, {10, 0}}));
    o.Add(MakeContour({{20, 0}, {20, 10}, {30, 0}}));
    // After the absolute start each pair is a step from the last point: (0, 10), (10, -10), then
    // (-10, 0) back to the start. A minus sign also serves as the separator.
    EXPECT_EQ(o.ToPath(false, "fill=\"red\""),
              "<path d=\"M0 0l0 10 10-10-10 0 z M20 0l0 10 10-10-10 0 z\" fill=\"red\"/>");
    EXPECT_EQ(o.GlyphDataToText().substr(0, 10), "Contour:\r\n");
}

TEST(OutlineContours, HollowingAndChangeEvents) {
    TOutlineContours o;
    struct TCounter : IContoursListener {
        int Changes = 0;
        TOutlineContours* Sender = nullptr;
        void ContoursChanged(TOutlineContours& aSender) override {
            ++Changes;
            Sender = &aSender;
        }
    } counter;
    int& changes = counter.Changes;
    o.SetListener(&counter);
    auto ccw = Square(0, 0, 100);
    ccw->ChangeDirection();
    o.Add(std::move(ccw));
    o.MakeHollow(20, 20);
    ASSERT_EQ(o.Count(), 2);
    EXPECT_NE(o.Get(0).ContourDirection(), o.Get(1).ContourDirection());
    // The new contour is 20 wider than the original in total, not 20 on each side.
    EXPECT_NEAR(o.Get(1).CalculateFullBoundingBox().GetWidth(), 120, 1e-9);
    // Add and MakeHollow together report three changes. Clear then reports one for the whole list,
    // and none when the list is already empty.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(counter.Sender, &o);
    o.Clear();
    o.Clear();
    EXPECT_EQ(changes, 4);
    // counter is declared after o and so is destroyed first; the list must let go of it before
    // that.
    o.SetListener(nullptr);
    o.Clear();
    EXPECT_EQ(changes, 4) << "a list without listener tells nobody";
}

TEST(OutlineContours, SmallContoursAndOpenOnes) {
    TOutlineContours o;
    o.Add(MakeContour({{0, 0}, {1, 1}}));
    o.Add(Square(0, 0, 10));
    auto open = Square(0, 0, 10);
    open->SetClosed(false);
    o.Add(std::move(open));
    TContourSelection small;
    EXPECT_TRUE(o.NeedsRemoveContoursWithOneAndTwoPoints(small));
    // Only the contour with two points goes here; the open square stays until DeleteOpenContours.
    EXPECT_TRUE(o.RemoveContoursWithOneAndTwoPoints());
    EXPECT_EQ(o.Count(), 2);
    o.DeleteOpenContours();
    EXPECT_EQ(o.Count(), 1);
    TPointSelection split;
    // (0, 5) lies on the side from (0, 0) to (0, 10), so the new point comes in as point 1 and is
    // returned selected.
    EXPECT_TRUE(o.SplitContourSegmentAtPos({0, 5}, 1, split));
    EXPECT_TRUE(split.PointSelectionExists(0, 1));
}

TEST(OutlineContours, MovingPoints) {
    TOutlineContours o;
    o.Add(Square(0, 0, 100));
    TMemoryStream undo;
    // An empty selection moves every point, and the undo record starts with their number, 4.
    o.MovePoints({}, 5, 7, {}, &undo);
    EXPECT_EQ(Points(o.Get(0)), "5,7 5,107 105,107 105,7");
    undo.SetPosition(0);
    EXPECT_EQ(ReadInteger(undo), 4);
    TPointSelection one;
    one.AddSelection(0, 1);
    // With paSetPosX the 42 is the new x and not a distance; y stays at 107.
    o.MovePoints(one, 42, 0, {paSetPosX}, nullptr);
    EXPECT_EQ(Points(o.Get(0)), "5,7 42,107 105,107 105,7");
    // Dragging one handle of a cubic knot mirrors the other one through the knot.
    TOutlineContours c;
    c.Add(MakeContour(
        {{0, 0}, {0, 50, false}, {50, 100, false}, {100, 100}, {150, 100, false}, {200, 50, false}, {200, 0}},
        bcCubicCFF));
    TPointSelection handle;
    handle.AddSelection(0, 2);
    // The knot is (100, 100). Its handle moves from (50, 100) to (50, 110), so the opposite one
    // goes to (200 - 50, 200 - 110) = (150, 90).
    c.MovePoints(handle, 0, 10, {paMoveForceC1}, nullptr);
    EXPECT_EQ(c.Get(0).Get(4).Coordinate, CoordinatePoint(150, 90));
}

TEST(OutlineContours, IndexesOutsideTheListRaiseTheListError) {
    TOutlineContours o;
    o.Add(Square(0, 0, 10));
    EXPECT_THROW(o.Get(1), foundation::EListError);
    EXPECT_THROW(o.Get(0).Get(4), foundation::EListError);
    EXPECT_THROW(o.Delete(-1), foundation::EListError);
    // A square has points 0 to 3. These two queries answer an index outside it with false or null,
    // where Get and Delete throw.
    EXPECT_FALSE(o.ValidIndex(0, 4));
    EXPECT_EQ(o.GetTrueTypePoint({0, 9}), nullptr);
}

// The contour list holds its first contours inside itself and the rest on the heap: every edit,
// on either side of that line and across it, keeps the contours, their order and their points.
TEST(OutlineContours, EditsKeepTheContoursAcrossTheInlineCapacity) {
    TOutlineContours o;
    std::vector<double> expected; // each contour by its square's left side
    // Each edit is made on the list and on expected alike. A square starts at its lower left, so
    // the x of point 0 identifies the contour.
    auto add = [&](double aLeft) {
        o.Add(Square(aLeft, 0, 10, bcQuadraticTTF));
        expected.push_back(aLeft);
    };
    auto check = [&](const char* aStep) {
        std::vector<double> lefts;
        for (int i = 0; i < o.Count(); ++i)
            lefts.push_back(o.Get(i).Get(0).Coordinate.X);
        EXPECT_EQ(lefts, expected) << aStep;
    };
    for (int i = 0; i < 8; ++i)
        add(i * 100);
    // The ninth contour comes in at the front while the inline places are all taken.
    o.Insert(0, Square(-100, 0, 10, bcQuadraticTTF));
    expected.insert(expected.begin(), -100);
    check("insert at the front when full");
    for (int i = 8; i < 20; ++i)
        add(i * 100);
    check("growing on the heap");
    o.Delete(5);
    expected.erase(expected.begin() + 5);
    o.Delete(o.Count() - 1);
    expected.pop_back();
    check("deleting inside and at the end");
    // Moving the first contour to the end shifts the others down by one, so the model rotates and
    // does not swap.
    o.ChangeContourOrder(0, o.Count() - 1);
    std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    o.SwapContours(1, 2);
    std::swap(expected[1], expected[2]);
    check("reordering");
    // Open contours go, closed ones keep their order.
    for (int i : {0, 3, 4, 10})
        o.Get(i).SetClosed(false);
    // Erased from the highest index down, so that the indexes still to come stay valid.
    for (int i : {10, 4, 3, 0})
        expected.erase(expected.begin() + i);
    o.DeleteOpenContours();
    check("deleting the open contours");
    TOutlineContours copy;
    // Assign must replace this contour, not add to it.
    copy.Add(Square(5, 5, 1, bcQuadraticTTF));
    copy.Assign(o);
    std::vector<double> copied;
    for (int i = 0; i < copy.Count(); ++i)
        copied.push_back(copy.Get(i).Get(0).Coordinate.X);
    EXPECT_EQ(copied, expected);
    while (o.Count() > 2) {
        o.Delete(0);
        expected.erase(expected.begin());
    }
    o.Add(Square(7, 7, 1, bcQuadraticTTF));
    expected.push_back(7);
    check("shrinking back below the inline places");
    o.Clear();
    EXPECT_EQ(o.Count(), 0);
}
