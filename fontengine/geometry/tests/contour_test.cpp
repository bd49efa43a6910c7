/*
 * Checks a contour through its visible results: the segments it yields, its path and text forms,
 * its two stream forms, reordering, and how its points are stored. Small helpers turn segments and
 * streams into plain values, so that expectations can be written as literals. Coordinate lists and
 * single segments are covered for their edge cases. The last tests build several contours in one
 * shared block and compare each with a separately made twin after the same edits.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/coordinatelist.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace fontengine;
using namespace geometrytest;

namespace {

// A segment reduced to comparable values. Points holds X and Y alternately, and only for the
// points the segment type uses.
struct TSeg {
    TSegmentType Type;
    std::vector<double> Points;
    TVirtualPoints Virtual;
    int First, Last;
};

std::vector<TSeg> Segments(const TContour& c) {
    std::vector<TSeg> out;
    c.IterateSegments([&](const TContourSegment& s, bool&) {
        std::vector<double> pts;
        // The segment has four point fields whatever its type; only those in use are copied, so a
        // line gives 4 numbers and a cubic 8.
        const int n = s.SegmentType == TSegmentType::stPoint       ? 1
                      : s.SegmentType == TSegmentType::stLine      ? 2
                      : s.SegmentType == TSegmentType::stQuadratic ? 3
                                                                   : 4;
        const TCoordinatePoint all[4] = {s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4};
        for (int i = 0; i < n; ++i) {
            pts.push_back(all[i].X);
            pts.push_back(all[i].Y);
        }
        out.push_back({s.SegmentType, pts, s.VirtualPoints, s.FirstIndex, s.LastIndex});
    });
    return out;
}

std::string Bytes(const TMemoryStream& s) {
    // Reading moves the stream position, hence the cast. The position is left at the end, so the
    // tests rewind before they load.
    TMemoryStream& m = const_cast<TMemoryStream&>(s);
    m.SetPosition(0);
    return m.ReadBytes(m.Size());
}

std::string Hex(const std::string& aBytes) {
    std::string out;
    char buf[4];
    // Unsigned, because a negative char would be widened with its sign and print as ffffffxx
    // instead of two digits.
    for (unsigned char b : aBytes) {
        snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

} // namespace

TEST(ContourSegments, QuadraticWithTwoControlsImpliesTheMidpoint) {
    const auto c = MakeContour({{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}});
    const auto s = Segments(*c);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Type, TSegmentType::stQuadratic);
    // The end (50, 100) is not in the contour: it is the midpoint of the neighbouring controls (0,
    // 100) and (100, 100). vpLast marks it as implied here, and vpFirst marks it as the next
    // segment's start.
    EXPECT_EQ(s[0].Points, (std::vector<double>{0, 0, 0, 100, 50, 100}));
    EXPECT_EQ(s[0].Virtual, vpLast);
    EXPECT_EQ(s[1].Points, (std::vector<double>{50, 100, 100, 100, 100, 0}));
    EXPECT_EQ(s[1].Virtual, vpFirst);
    EXPECT_EQ(s[2].Type, TSegmentType::stLine);
    // The contour is closed, so a line from the last point back to the first is yielded as well.
    EXPECT_EQ(s[2].Points, (std::vector<double>{100, 0, 0, 0}));
}

TEST(ContourSegments, CubicClosingSegmentRunsPastTheLastIndex) {
    const auto c =
        MakeContour({{0, 0}, {0, 50, false}, {50, 100, false}, {100, 100}, {150, 50, false}, {100, 0, false}},
                    bcCubicCFF);
    const auto s = Segments(*c);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Type, TSegmentType::stCubic);
    EXPECT_EQ(s[1].Points, (std::vector<double>{100, 100, 150, 50, 100, 0, 0, 0}));
    EXPECT_EQ(s[1].First, 3);
    // The closing curve starts at index 3, has its controls at 4 and 5, and ends on point 0. Its
    // last index is given as 6, the point count, and not wrapped to 0.
    EXPECT_EQ(s[1].Last, 6);
}

TEST(ContourSegments, DegenerateContoursYieldWhatFitsTheirFlavour) {
    EXPECT_EQ(Segments(*MakeContour({{5, 6}})).size(), 1u);
    EXPECT_EQ(Segments(*MakeContour({{5, 6}}))[0].Type, TSegmentType::stPoint);
    // Only off-curve points: implied-point quadratics, none starting at a real point 0.
    const auto offs = Segments(*MakeContour({{0, 0, false}, {100, 0, false}, {100, 100, false}}));
    // Each of the three controls gets a quadratic of its own between two implied midpoints.
    ASSERT_EQ(offs.size(), 3u);
    for (const auto& s : offs)
        EXPECT_EQ(s.Virtual, vpFirst | vpLast);
    // A cubic stretch with a single control yields nothing for that stretch.
    const auto cubic = Segments(*MakeContour({{0, 0}, {50, 50, false}, {100, 0}}, bcCubicCFF));
    // What remains is the closing line from (100, 0) to (0, 0).
    ASSERT_EQ(cubic.size(), 1u);
    EXPECT_EQ(cubic[0].Type, TSegmentType::stLine);
    EXPECT_EQ(Segments(TContour()).size(), 0u);
}

TEST(ContourText, PathOfTheSquare) {
    // Lines are relative: 0 100, 100 0, 0 -100, and the closing line -100 0 written out before z.
    // A minus sign also serves as the separator, so no space precedes it.
    EXPECT_EQ(MakeContour({{0, 0}, {0, 100}, {100, 100}, {100, 0}})->ToPath(false),
              "M0 0l0 100 100 0 0-100-100 0 z");
    auto open = MakeContour({{0, 0}, {0, 100}, {100, 100}});
    open->SetClosed(false);
    // An open contour ends at its last point, without the closing line and without z.
    EXPECT_EQ(open->ToPath(false), "M0 0l0 100 100 0");
    EXPECT_EQ(MakeContour({{3, -4}})->ToPath(false), "M3-4 z");
    // Control and end of the q command are both relative to the curve's start, hence 0 100 and 100
    // 100.
    EXPECT_EQ(MakeContour({{0, 0}, {0, 100, false}, {100, 100}})->ToPath(false),
              "M0 0q0 100 100 100l-100-100 z");
    EXPECT_EQ(MakeContour({{0, 0, false}, {100, 0, false}, {100, 100, false}})->ToPath(false).find('M'),
              std::string::npos);
}

TEST(ContourText, GlyphDataLines) {
    // Coordinates are rounded to whole numbers, 1.5 to 2, and right-aligned in six columns; lines
    // end in CR LF.
    EXPECT_EQ(MakeContour({{1.5, -2}, {10, 20, false}})->GlyphDataToText(),
              "     2     -2 on\r\n    10     20 off\r\n");
}

TEST(ContourStreams, PlainFormRoundTripsByteExact) {
    auto c = MakeContour({{1, 2}, {3.5, -4, false}}, bcCubicCFF);
    c->SetClosed(false);
    TMemoryStream s;
    c->SaveToStream(s);
    // The plain form: two bytes of curve flavour, one closed byte, a 16-bit count, then 17 bytes
    // per point, made of X, Y and an on-curve byte. The header integers are big-endian but the
    // doubles little-endian: 000000000000f03f is 1.0.
    EXPECT_EQ(Hex(Bytes(s)), "0001"
                             "00"
                             "0002"
                             "000000000000f03f"
                             "0000000000000040"
                             "01"
                             "0000000000000c40"
                             "00000000000010c0"
                             "00");
    TContour back;
    s.SetPosition(0);
    back.LoadFromStream(s);
    EXPECT_EQ(back.BezierCurve(), bcCubicCFF);
    EXPECT_FALSE(back.Closed());
    EXPECT_EQ(Points(back), "1,2 3.5,-4*");
}

TEST(ContourStreams, ProjectFormRoundTripsAndOldVersionsKeepClosed) {
    auto c = MakeContour({{1, 2}, {3.5, -4, false}});
    c->SetClosed(false);
    TMemoryStream s;
    c->SaveToProjectStream(s);
    // The project form differs in a 32-bit count and in 18 bytes per point, with a two-byte
    // on-curve field ahead of the coordinates.
    EXPECT_EQ(Hex(Bytes(s)), "0000"
                             "00"
                             "00000002"
                             "0001"
                             "000000000000f03f"
                             "0000000000000040"
                             "0000"
                             "0000000000000c40"
                             "00000000000010c0");
    TContour back;
    s.SetPosition(0);
    back.LoadFromProjectStream(s, 3);
    EXPECT_FALSE(back.Closed());
    EXPECT_EQ(Points(back), "1,2 3.5,-4*");
    TContour old;
    s.SetPosition(0);
    // The closed byte in this stream is 0, yet with version 2 the contour comes back closed.
    old.LoadFromProjectStream(s, 2);
    EXPECT_TRUE(old.Closed());
}

TEST(ContourStreams, AHugeCountReadsOnlyWhatIsThere) {
    TMemoryStream s;
    WriteUInt16BE(s, 0);
    WriteByte(s, 1);
    WriteUInt32BE(s, 0x7fffffff);
    // One whole 18-byte point and 5 bytes of a second, which must not become a point.
    s.WriteBytes(std::string(18 + 5, '\0'));
    s.SetPosition(0);
    TContour c;
    c.LoadFromProjectStream(s, 3);
    EXPECT_EQ(c.Count(), 1);
    // The plain form's 16-bit count, over one whole point and part of another.
    TMemoryStream plain;
    WriteUInt16BE(plain, 0);
    WriteByte(plain, 1);
    WriteUInt16BE(plain, 0xFFFF);
    // One whole 17-byte point and 9 bytes over. The contour already holds a point from the first
    // load, so a count of 1 also shows that loading replaces the points.
    plain.WriteBytes(std::string(17 + 9, '\0'));
    plain.SetPosition(0);
    c.LoadFromStream(plain);
    EXPECT_EQ(c.Count(), 1);
}

TEST(ContourStreams, LargeContoursCopyWholeAndRefuseTheShortCountField) {
    TContour big;
    // 70000 is more than the 65535 a 16-bit count can express. Assign must therefore copy without
    // that limit, while SaveToStream throws rather than store a wrong count.
    for (int i = 0; i < 70000; ++i)
        big.AddNewPointDouble(i, 0, true);
    big.Get(5).MarkForDeletion();
    TContour copy;
    copy.Assign(big);
    EXPECT_EQ(copy.Count(), 70000);
    // The deletion mark belongs to the original and is not carried into the copy.
    EXPECT_TRUE(copy.Get(5).Flags.Empty());
    TMemoryStream s;
    EXPECT_THROW(big.SaveToStream(s), EContourException);
}

TEST(ContourOrder, ReorderingOperations) {
    auto c = MakeContour({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // The first point keeps its place and the others are reversed behind it, so a contour of two
    // points does not change.
    c->ChangeDirection();
    EXPECT_EQ(Points(*c), "0,0 3,0 2,0 1,0");
    auto two = MakeContour({{0, 0}, {1, 0}});
    two->ChangeDirection();
    EXPECT_EQ(Points(*two), "0,0 1,0");
    auto three = MakeContour({{0, 0}, {1, 0}, {2, 0}});
    // The index wraps round the contour: 5 on three points means 5 - 3 = 2.
    three->SetFirstPoint(5);
    EXPECT_EQ(Points(*three), "2,0 0,0 1,0");
    auto bottom = MakeContour({{0, 50}, {10, 0}, {20, 0}, {5, 30, false}});
    bottom->StartWithOnAtBottomLeft();
    EXPECT_EQ(bottom->Get(0).Coordinate.X, 20);
    auto off = MakeContour({{0, 0, false}, {1, 0, false}, {2, 0}});
    off->StartWithON();
    // The points are rotated, not sorted: the cyclic order stays and the first on-curve point
    // leads. In this text form a star marks an off-curve point.
    EXPECT_EQ(Points(*off), "2,0 0,0* 1,0*");
    // An empty contour has no point that stays, so it counts as wholly deleted.
    EXPECT_EQ(TContour().ContourDeletionState(), TContourDeletionState::cdsAll);
}

TEST(ContourOrder, MirroringTransformKeepsTheWinding) {
    auto c = MakeContour({{0, 0}, {0, 10}, {10, 10}});
    // Negating X alone turns the winding round. The points are then reversed behind the first to
    // restore it, which is why -10,10 comes before 0,10.
    c->TransMatrixComplete({-1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(Points(*c), "0,0 -10,10 0,10");
    auto both = MakeContour({{0, 0}, {0, 10}, {10, 10}});
    // Negating both axes is a half turn, which keeps the winding, so the order stays as it was.
    both->TransMatrixComplete({-1, 0, 0, 0, -1, 0, 0, 0, 1});
    EXPECT_EQ(Points(*both), "0,0 0,-10 -10,-10");
}

TEST(ContourOrder, MovingAWrappedRangeTakesTheWholeStretch) {
    auto c = MakeContour({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    TContour target;
    // The range starts at 3, passes the end and takes 3, 4 and 0; the point at the end index 1
    // stays behind.
    c->MoveRangeTo(target, 3, 1, false);
    EXPECT_EQ(Points(target), "3,0 4,0 0,0");
    EXPECT_EQ(Points(*c), "1,0 2,0");
}

TEST(ContourOrder, SmoothnessOfKnots) {
    const auto c = MakeContour({{0, 0}, {10, 0}, {20, 0}, {20, 20}});
    // Point 1 lies on the straight line between its neighbours; at point 2 the outline turns by 90
    // degrees.
    EXPECT_TRUE(c->GetPointInfo(1).IsSmooth);
    EXPECT_FALSE(c->GetPointInfo(2).IsSmooth);
}

TEST(CoordinateList, EdgeCases) {
    TCoordinateList l;
    l.AddCoordinateUnique(CoordinatePoint(1, 1));
    l.AddCoordinateUnique(CoordinatePoint(1, 1));
    EXPECT_EQ(l.Count(), 1);
    TCoordinateList special;
    special.AddCoordinateSpecial(CoordinatePoint(1.05, 0.95));
    // A coordinate 0.05 away on each axis counts as already present; the next one, at X 1.2, is
    // far enough off to be added.
    special.AddCoordinateSpecial(CoordinatePoint(1, 1));
    EXPECT_EQ(special.Count(), 1);
    special.AddCoordinateSpecial(CoordinatePoint(1.2, 1));
    EXPECT_EQ(special.Count(), 2);
    TCoordinateList line;
    line.Add(CoordinatePoint(0, 0));
    line.Add(CoordinatePoint(100, 0));
    // The length is that of the closed loop: 100 out and 100 back.
    EXPECT_EQ(line.PointLength(), 200);
    TCoordinateList square, samples;
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}})
        square.Add(CoordinatePoint(x, y));
    // The perimeter of 400 is walked in four steps of 100. The start is included, so five samples
    // result, the last one back on (0, 0).
    square.AddPointsByLength(samples, 4);
    ASSERT_EQ(samples.Count(), 5);
    EXPECT_EQ(samples[4].X, 0);
    EXPECT_EQ(samples[4].Y, 0);
    TCoordinateList left;
    for (auto [x, y] : {std::pair{10, 0}, {0, 0}, {0, 100}})
        left.Add(CoordinatePoint(x, y));
    // Two points share the smallest X, at Y 0 and 100; the answer lies halfway between them.
    EXPECT_EQ(left.PointCenterLeft().Y, 50);
    TCoordinateList empty;
    EXPECT_EQ(empty.PointMostTop().X, 0);
    TCoordinateList one;
    one.Add(CoordinatePoint(1, 1));
    // With one point, first and last are the same element, which must not be removed as its own
    // duplicate.
    one.RemoveLastIfEqualToFirst();
    EXPECT_EQ(one.Count(), 1);
}

TEST(SegmentHelpers, NeighboursTangentsAndRounding) {
    const auto q = MakeContour({{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}});
    const TContourSegment first = q->SegmentAt(0);
    // The implied end leads to the segment that starts at the following control.
    EXPECT_EQ(first.GetNextSegment().FirstIndex, 1);
    // Going back from the first segment wraps to the closing line, which starts at point 3.
    EXPECT_EQ(first.GetPrevSegment().FirstIndex, 3);
    EXPECT_TRUE(first.IsFirstSegment());
    EXPECT_TRUE(q->SegmentAt(3).IsLastSegment());
    const auto c = MakeContour({{0, 0}, {0, 0, false}, {100, 100, false}, {100, 0}}, bcCubicCFF);
    // A first control on the start point: the direction comes from a point just inside the curve.
    EXPECT_NEAR(c->SegmentAt(0).AngleAtStart(), -135, 1);
    TContourSegment r = MakeContour({{0.4, 0, false}, {10.4, 10.6, false}, {20.4, 0, false}})->SegmentAt(0);
    r.RoundAll();
    // The start is implied, the midpoint of (0.4, 0) and (10.4, 10.6), and keeps its fraction. The
    // real control is rounded to (10, 11).
    EXPECT_EQ(r.fPoint1, CoordinatePoint(5.4, 5.3));
    EXPECT_EQ(r.fPoint2, CoordinatePoint(10, 11));
    const TContourSegment line = q->SegmentAt(3);
    EXPECT_THROW(line.ToBezierRecCubic(), EContourException);
    try {
        line.ToBezierRecQuadratic();
    } catch (const EContourException& e) {
        EXPECT_STREQ(e.what(), "Wrong bezier curver type");
    }
}

TEST(ContourText, PathOfExtremeCoordinatesDoesNotOverflow) {
    // The step between the two points is 2147483647 + 2147483648 = 4294967295, which does not fit
    // a signed 32-bit integer, so relative steps need a wider type.
    EXPECT_EQ(MakeContour({{-2147483648.0, 0}, {2147483647.0, 0}})->ToPath(false),
              "M-2147483648 0l4294967295 0-4294967295 0 z");
}

// A loader that reserves its count first gets its points in one block of exactly that size.
TEST(ContourPoints, AReservedContourTakesItsPointsWithoutGrowing) {
    for (int count : {1, 8, 9, 100}) {
        TContour c;
        c.Reserve(count);
        const TTrueTypePoint* first = nullptr;
        for (int i = 0; i < count; ++i) {
            c.AddNewPoint(i, i, true);
            // Growing would move the points to another block, so an unchanged address of the first
            // point shows that none took place.
            if (i == 0) first = &c.Get(0);
        }
        EXPECT_EQ(&c.Get(0), first) << count;
        EXPECT_EQ(c.Points().capacity(), size_t(count)) << count;
        // The stream readers reserve what the stream holds.
        for (bool project : {false, true}) {
            TMemoryStream s;
            project ? c.SaveToProjectStream(s) : c.SaveToStream(s);
            s.SetPosition(0);
            TContour back;
            project ? back.LoadFromProjectStream(s, 3) : back.LoadFromStream(s);
            EXPECT_EQ(back.Count(), count);
            EXPECT_EQ(back.Points().capacity(), size_t(count)) << count;
        }
    }
}

// Contours made side by side in one block: every edit gives the points a contour of its own would
// have, the places of one never reach into the next, and each contour lives on after its
// blockmates, when moved to another list, grown or emptied.
TEST(ContourPoints, AdjacentContoursEditAsContoursOfTheirOwn) {
    // Apply runs on a contour in the shared block and again on its separate twin; Name tells in a
    // failure message which edit was at work.
    struct TEdit {
        const char* Name;
        std::function<void(TContour&)> Apply;
    } edits[] = {
        {"none", [](TContour&) {}},
        {"add within the places", [](TContour& c) { c.Clear(), c.AddNewPoint(7, 7, true); }},
        {"add past the places",
         [](TContour& c) { c.AddNewPoint(90, 91, false), c.AddNewPoint(92, 93, true); }},
        {"insert at the front", [](TContour& c) { c.InsertNewPointDouble(0, -1, -2, false); }},
        {"delete", [](TContour& c) { c.Delete(1); }},
        {"delete sorted",
         [](TContour& c) {
             c.DeleteSorted({0, 2});
         }},
        {"first point", [](TContour& c) { c.SetFirstPoint(2); }},
        {"direction", [](TContour& c) { c.ChangeDirection(); }},
        {"points of itself", [](TContour& c) { c.AddFromContour(*c.Clone()); }},
        {"range out",
         [](TContour& c) {
             // The receiving contour is destroyed when the lambda returns, so the points moved out
             // end their life apart from the block they came from.
             TContour other;
             c.MoveRangeTo(other, 2, 0, true);
         }},
        {"assign a longer one",
         [](TContour& c) {
             c.Assign(*MakeContour({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
         }},
        {"stream",
         [](TContour& c) {
             TMemoryStream s;
             MakeContour({{8, 9}, {10, 11, false}, {12, 13}, {14, 15}})->SaveToStream(s);
             s.SetPosition(0);
             c.LoadFromStream(s);
         }},
    };
    // An empty contour sits between filled ones. The edited contours, 0 and 2, have three and four
    // points, enough for the edits that address index 2.
    const int counts[] = {3, 0, 4, 3};
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        auto contours = TContour::CreateAdjacent(bcCubicCFF, counts, std::size(counts));
        ASSERT_EQ(contours.size(), std::size(counts));
        std::vector<std::unique_ptr<TContour>> own;
        for (size_t i = 0; i < contours.size(); ++i) {
            EXPECT_EQ(contours[i]->Points().capacity(), size_t(counts[i]));
            EXPECT_EQ(contours[i]->BezierCurve(), bcCubicCFF);
            std::vector<TP> points;
            // Contour 2 gets X values 20 to 23 and contour 3 gets 30 to 32, so a point written
            // into a neighbour's places shows up in the comparison.
            for (int p = 0; p < counts[i]; ++p)
                points.push_back({double(10 * i + p), double(-p), p % 2 == 0});
            own.push_back(MakeContour(points, bcCubicCFF));
            for (const TP& p : points)
                contours[i]->AddNewPointDouble(p.X, p.Y, p.On);
            // Filling a contour to exactly its count keeps it in the lent places; an empty contour
            // has none to borrow.
            EXPECT_EQ(contours[i]->Count() > 0 && contours[i]->Points().IsLent(), counts[i] > 0);
        }
        // The middle contours are edited, the others stay as they were.
        for (size_t i : {size_t(0), size_t(2)}) {
            edit.Apply(*contours[i]);
            edit.Apply(*own[i]);
        }
        // Contours 1 and 3 were not edited, so a difference there means that an edit reached
        // beyond its own places.
        for (size_t i = 0; i < contours.size(); ++i)
            EXPECT_EQ(Points(*contours[i]), Points(*own[i])) << i;
        // Deleted in an order unlike the one they were made in; the freed memory is reused and
        // scribbled over before the last contour is read.
        std::unique_ptr<TContour> last = std::move(contours[2]);
        contours.clear();
        // The blocks are kept until the end of the round, so each allocation takes further memory
        // instead of getting the same block again.
        std::vector<std::unique_ptr<char[]>> scribbles;
        for (size_t size = 8; size <= 1024; size += 8) {
            scribbles.emplace_back(new char[size]);
            std::fill_n(scribbles.back().get(), size, char(0x5A));
        }
        EXPECT_EQ(Points(*last), Points(*own[2]));
        // The survivor must still accept points after its blockmates are gone.
        last->AddNewPoint(1, 2, true);
        own[2]->AddNewPoint(1, 2, true);
        EXPECT_EQ(Points(*last), Points(*own[2]));
    }
}

// No count, or none above zero, still gives contours to fill; a negative count takes no places.
TEST(ContourPoints, AdjacentContoursWithoutPlaces) {
    // With a count of zero the null array is not read.
    EXPECT_TRUE(TContour::CreateAdjacent(bcQuadraticTTF, nullptr, 0).empty());
    const int counts[] = {0, -5};
    auto contours = TContour::CreateAdjacent(bcQuadraticTTF, counts, 2);
    ASSERT_EQ(contours.size(), 2u);
    for (auto& c : contours) {
        // Both contours start without places, so the first point needs storage of the contour's
        // own.
        EXPECT_EQ(c->Points().capacity(), 0u);
        c->AddNewPoint(3, 4, true);
        EXPECT_EQ(Points(*c), Points(*MakeContour({{3, 4}})));
    }
}
