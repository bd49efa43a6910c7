// Moving points of an outline with the editor's smooth-connection and alignment rules.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"
#include "fontengine/geometry/outlinecontours.h"

#include <cmath>

namespace fontengine {

namespace {

bool Has(const TTrueTypePoint& p, TTrueTypePointFlag f) {
    return p.Flags.Contains(f);
}
bool Selected(const TTrueTypePoint& p) {
    return Has(p, ttpfSelected);
}

// Mirrors aOpposite through the knot, so both handles end up equally long and on one line. With
// the knot at (10, 0) and the opposite handle at (16, 4) the result is (4, -4).
TCoordinatePoint C1Position(const TCoordinatePoint& aKnot, const TCoordinatePoint& aOpposite) {
    return CoordinatePoint(2 * aKnot.X - aOpposite.X, 2 * aKnot.Y - aOpposite.Y);
}

// Turns the handle onto the line that runs from aOpposite through the knot, on the far side, and
// keeps the handle's own length. For a knot at (0, 0), a handle at (-3, 4) and an opposite point
// at (10, 0), h is 5 and k is 10, so the handle lands on (-5, 0).
TCoordinatePoint G1Position(const TCoordinatePoint& aHandle, const TCoordinatePoint& aKnot,
                            const TCoordinatePoint& aOpposite) {
    const double h = PointDistance(aHandle, aKnot), k = PointDistance(aKnot, aOpposite);
    // A length of half a unit or less gives no usable direction, and k is a divisor below, so the
    // handle stays where it is.
    if (h <= 0.5 || k <= 0.5) return aHandle;
    return CoordinatePoint(aKnot.X - (aOpposite.X - aKnot.X) * h / k,
                           aKnot.Y - (aOpposite.Y - aKnot.Y) * h / k);
}

TCoordinatePoint Project(const TCoordinatePoint& aPoint, const TCoordinatePoint& a,
                         const TCoordinatePoint& b) {
    return TIntersecting::ClosestPointOnLine(TLineDouble{a, b}, aPoint);
}

// An off-curve handle put on the horizontal or vertical through the knot, at its old distance and side.
void AlignHandle(TTrueTypePoint& aHandle, const TCoordinatePoint& aKnot, bool aVertical) {
    // With the knot at (0, 0), a handle at (3, 4) goes to (0, 5) when vertical and to (5, 0)
    // otherwise. A handle level with the knot counts as lying on the positive side.
    const double d = PointDistance(aHandle.Coordinate, aKnot);
    if (aVertical)
        aHandle.Coordinate = CoordinatePoint(aKnot.X, aKnot.Y + (aHandle.Coordinate.Y >= aKnot.Y ? d : -d));
    else
        aHandle.Coordinate = CoordinatePoint(aKnot.X + (aHandle.Coordinate.X >= aKnot.X ? d : -d), aKnot.Y);
}

// Three neighbouring points held by reference, so a write by a visitor changes the contour itself
// and is seen by the triples visited after it.
struct TTriple {
    TTrueTypePoint &P0, &P1, &P2;
};

// Visits every point i together with the two that follow it, so the middle point P1 is the one at
// i + 1. A visitor may move points and change flags, but must not add or delete points, because
// the references and the loop index would no longer fit.
template <class F> void ForEachTriple(TOutlineContours& o, bool aMoreThanTwo, F aVisit) {
    for (int c = 0; c < o.Count(); ++c) {
        TContour& contour = o.Get(c);
        if (contour.Count() == 0 || (aMoreThanTwo && contour.Count() <= 2)) continue;
        for (int i = 0; i < contour.Count(); ++i)
            aVisit(contour, c, i,
                   TTriple{contour.PointNear(i, 0), contour.PointNear(i, 1), contour.PointNear(i, 2)});
    }
}

// Turns the selection and the requested actions into flags and moves nothing. It has to run on the
// old positions, because smoothness and angles are measured from the coordinates. AlignPairs and
// AlignTriple later act on the align flag, KeepConnection on the G1 and C1 flags.
void Classify(TContour& c, int i, const TTriple& t, TPointActions a) {
    const bool cubic = c.BezierCurve() == bcCubicCFF;
    const bool s0 = Selected(t.P0), s1 = Selected(t.P1), s2 = Selected(t.P2);
    if (t.P1.OnCurve && (s0 || s1 || s2)) {
        if (SmoothnessClass(t.P0.Coordinate, t.P1.Coordinate, t.P2.Coordinate) != 0)
            t.P1.Flags.Include(ttpIsSmooth);
        // Only a knot less than 30 degrees away from straight is treated as a connection here: 155
        // degrees qualifies, 140 does not.
        if (std::fabs(c.AngleAtIndex(c.RealIndex(i + 1)) - 180) < 30) {
            if (a.Contains(paForceAlign) && c.AlmostHorizontalOrVerticalAtIndex(c.RealIndex(i + 1))) {
                auto alignAll = [&] {
                    for (TTrueTypePoint* p : {&t.P0, &t.P1, &t.P2})
                        p->Flags.Include(ttpfAlign);
                };
                if (!t.P0.OnCurve && (s0 || s1)) alignAll();
                if (!t.P2.OnCurve && (s2 || s1)) alignAll();
            } else if (a.Contains(paForceAlign) || a.Contains(paSetForceG1)) {
                // On a quadratic contour the knot carries the flag, because KeepConnection moves
                // the knot onto the line between its neighbours. On a cubic contour the handles
                // carry it and the knot stays put.
                if (!cubic) {
                    t.P1.Flags.Include(ttpfG1);
                } else if (t.P0.OnCurve || t.P2.OnCurve) {
                    if (!t.P0.OnCurve && (s0 || s1)) t.P0.Flags.Include(ttpfG1);
                    if (!t.P2.OnCurve && (s2 || s1)) t.P2.Flags.Include(ttpfG1);
                } else if ((s0 && s2) || s1) {
                    // When the knot or both handles are selected, neither handle has priority, so
                    // both get the flag that makes KeepConnection share the correction between
                    // them.
                    t.P0.Flags.Include(ttpfG1BS);
                    t.P2.Flags.Include(ttpfG1BS);
                } else {
                    // With a single selected handle, that handle is the one turned onto the line
                    // of the other.
                    if (s0) t.P0.Flags.Include(ttpfG1);
                    if (s2) t.P2.Flags.Include(ttpfG1);
                }
            }
        }
    }
    // The rest concerns only a cubic knot with a handle on both sides.
    if (!cubic || t.P0.OnCurve || !t.P1.OnCurve || t.P2.OnCurve) return;
    // One handle is being dragged, so the flag goes to the other one, which must follow it. A
    // forced C1 wins over everything else; after that the choice depends on how smooth the knot
    // was before the move.
    if (!s1 && s0 != s2) {
        TTrueTypePoint& other = s0 ? t.P2 : t.P0;
        const int smooth = SmoothnessClass(t.P0.Coordinate, t.P1.Coordinate, t.P2.Coordinate);
        if (a.Contains(paMoveForceC1))
            other.Flags.Include(ttpfC1);
        else if (smooth == 1 && (a.Contains(paMoveForceG1) || a.Contains(paKeepG1)))
            other.Flags.Include(ttpfG1);
        else if (smooth == 2 && a.Contains(paKeepC1))
            other.Flags.Include(ttpfC1);
        else if (smooth == 2 && a.Contains(paMoveForceG1))
            other.Flags.Include(ttpfG1);
        else if (smooth == 0 && a.Contains(paMoveForceG1))
            other.Flags.Include(ttpfG1);
    } else if (s1 && !a.Contains(paSet)) {
        // Without a forced connection, the handles of a moved knot become selected themselves and
        // so travel with it by the same offset. They are left alone if one of them is already
        // selected, or if aligning or keeping on the line will place the points later.
        TTrueTypePointFlag both = ttpfSelected;
        if (a.Contains(paMoveForceC1))
            both = ttpfC1BS;
        else if (a.Contains(paMoveForceG1))
            both = ttpfG1BS;
        else if (s0 || s2 || a.Contains(paForceAlign) || a.Contains(paKeepOnInLine))
            return;
        t.P0.Flags.Include(both);
        t.P2.Flags.Include(both);
    }
}

// Each later step of MovePoints moves or changes only points that carry one of these flags, so
// this test finds everything the undo record needs. A new step that touches other points would
// need its flag added here. The smooth flag alone moves nothing and is left out.
bool Marked(const TTrueTypePoint& p) {
    for (TTrueTypePointFlag f : {ttpfSelected, ttpfG1, ttpfC1, ttpfC1BS, ttpfG1BS, ttpfAlign})
        if (Has(p, f)) return true;
    return false;
}

// Writes the number of marked points, then contour index, point index and point data for each. The
// count is taken in a pass of its own because it comes first in the stream, and both passes must
// use the same test.
void WriteUndoRecord(TOutlineContours& o, foundation::TStream& aStream) {
    int count = 0;
    for (int c = 0; c < o.Count(); ++c)
        for (int i = 0; i < o.Get(c).Count(); ++i)
            count += Marked(o.Get(c).Get(i));
    WriteInteger(aStream, count);
    for (int c = 0; c < o.Count(); ++c)
        for (int i = 0; i < o.Get(c).Count(); ++i)
            if (Marked(o.Get(c).Get(i))) {
                WriteInteger(aStream, c);
                WriteInteger(aStream, i);
                o.Get(c).Get(i).SaveToStream(aStream);
            }
}

// Turns each flagged pair of on-curve neighbours about its midpoint until it is vertical or
// horizontal, keeping its length. The points (0, 0) and (6, 8) have midpoint (3, 4) and half
// length 5, so they become (3, -1) and (3, 9).
void AlignPairs(TContour& c) {
    for (int i = 0; i < c.Count() && c.Count() > 1; ++i) {
        TTrueTypePoint &a = c.PointNear(i, 0), &b = c.PointNear(i, 1);
        if (!a.OnCurve || !b.OnCurve || !Has(a, ttpfAlign) || !Has(b, ttpfAlign)) continue;
        const TCoordinatePoint m = MidPoint(a.Coordinate, b.Coordinate);
        const double dx = b.Coordinate.X - a.Coordinate.X, dy = b.Coordinate.Y - a.Coordinate.Y;
        const double half = PointDistance(a.Coordinate, b.Coordinate) / 2;
        if (std::fabs(dx) < std::fabs(dy)) {
            // The sign keeps the order of the two points, so the segment is not turned around.
            const double s = dy >= 0 ? 1 : -1;
            a.Coordinate = CoordinatePoint(m.X, m.Y - s * half);
            b.Coordinate = CoordinatePoint(m.X, m.Y + s * half);
        } else {
            const double s = dx >= 0 ? 1 : -1;
            a.Coordinate = CoordinatePoint(m.X - s * half, m.Y);
            b.Coordinate = CoordinatePoint(m.X + s * half, m.Y);
        }
    }
}

// Straightens a flagged knot that has at least one off-curve neighbour. A quadratic triple is
// levelled to one common value, while on a cubic the knot stays and the handles swing around it.
void AlignTriple(const TContour& c, const TTriple& t) {
    if (!t.P1.OnCurve || (t.P0.OnCurve && t.P2.OnCurve)) return;
    if (!Has(t.P0, ttpfAlign) || !Has(t.P1, ttpfAlign) || !Has(t.P2, ttpfAlign)) return;
    const TCoordinatePoint p0 = t.P0.Coordinate, p1 = t.P1.Coordinate, p2 = t.P2.Coordinate;
    if (c.BezierCurve() == bcQuadraticTTF) {
        const bool horizontal = std::fabs(p0.X - p2.X) > std::fabs(p0.Y - p2.Y);
        auto value = [&](TTrueTypePoint& p) -> double& {
            return horizontal ? p.Coordinate.Y : p.Coordinate.X;
        };
        const int mean = RoundHalfUp((value(t.P0) + value(t.P1) + value(t.P2)) / 3);
        // If all three already round to the mean, their fractions are kept. Otherwise heights of
        // 10, 12 and 15 average 12.33 and all become 12.
        if (RoundHalfUp(value(t.P0)) == mean && RoundHalfUp(value(t.P1)) == mean &&
            RoundHalfUp(value(t.P2)) == mean)
            return;
        value(t.P0) = value(t.P1) = value(t.P2) = mean;
        return;
    }
    // The axis comes from the longer extent between the two handles. With only one handle it comes
    // from the straight segment on the other side, which AlignPairs has already levelled if both
    // its ends were flagged.
    bool vertical;
    if (!t.P0.OnCurve && !t.P2.OnCurve)
        vertical = std::fabs(p2.X - p0.X) < std::fabs(p2.Y - p0.Y);
    else if (!t.P0.OnCurve)
        vertical = std::fabs(p2.X - p1.X) < std::fabs(p2.Y - p1.Y);
    else
        vertical = std::fabs(p1.X - p0.X) < std::fabs(p1.Y - p0.Y);
    if (!t.P0.OnCurve) AlignHandle(t.P0, p1, vertical);
    if (!t.P2.OnCurve) AlignHandle(t.P2, p1, vertical);
}

void KeepConnection(const TContour& c, const TTriple& t, const TCoordinatePoint& aOffset) {
    if (c.BezierCurve() == bcQuadraticTTF) {
        if (!Has(t.P1, ttpfG1)) return;
        const TLineDouble chord{t.P0.Coordinate, t.P2.Coordinate};
        // A second point at a right angle to the chord, so the intersection is the foot of the
        // perpendicular. For a chord from (0, 0) to (10, 0) and a knot at (4, 3) the foot is (4,
        // 0). A knot already within half a unit of it is not moved.
        const TLineDouble normal{t.P1.Coordinate,
                                 CoordinatePoint(t.P1.Coordinate.X + (chord.P1.Y - chord.P2.Y),
                                                 t.P1.Coordinate.Y + (chord.P2.X - chord.P1.X))};
        TCoordinatePoint foot;
        bool same = false;
        if (TIntersecting::IntersectingFullLines(chord, normal, foot, same) && !same &&
            !TIntersecting::SamePoint(foot, t.P1.Coordinate, 0.5))
            t.P1.Coordinate = foot;
        return;
    }
    const TCoordinatePoint knot = t.P1.Coordinate;
    if (!t.P0.OnCurve && t.P1.OnCurve && !t.P2.OnCurve) {
        const TCoordinatePoint h0 = t.P0.Coordinate.Add(aOffset), h2 = t.P2.Coordinate.Add(aOffset);
        if (Has(t.P0, ttpfC1BS) && Has(t.P2, ttpfC1BS)) {
            // Each handle goes halfway to the mirror image of the other, computed from the values
            // before either is written. With the knot at (0, 0), handles at (-4, 0) and (2, 2)
            // become (-3, -1) and (3, 1), exact mirrors.
            const TCoordinatePoint m0 = C1Position(knot, h2), m2 = C1Position(knot, h0);
            t.P0.Coordinate = MidPoint(h0, m0);
            t.P2.Coordinate = MidPoint(h2, m2);
        } else if (Has(t.P0, ttpfG1BS) && Has(t.P2, ttpfG1BS)) {
            const TCoordinatePoint g0 = G1Position(h0, knot, h2), g2 = G1Position(h2, knot, h0);
            t.P0.Coordinate = MidPoint(h0, g0);
            t.P2.Coordinate = MidPoint(h2, g2);
        } else {
            if (Has(t.P0, ttpfC1)) t.P0.Coordinate = C1Position(knot, t.P2.Coordinate);
            if (Has(t.P2, ttpfC1)) t.P2.Coordinate = C1Position(knot, t.P0.Coordinate);
        }
    }
    if (!t.P1.OnCurve) return;
    // An on-curve neighbour also serves as the opposite point, which makes the handle continue the
    // straight segment.
    if (!t.P0.OnCurve && Has(t.P0, ttpfG1))
        t.P0.Coordinate = G1Position(t.P0.Coordinate, knot, t.P2.Coordinate);
    if (!t.P2.OnCurve && Has(t.P2, ttpfG1))
        t.P2.Coordinate = G1Position(t.P2.Coordinate, knot, t.P0.Coordinate);
}

} // namespace

void TOutlineContours::MovePoints(const TPointSelection& aPointSelection, double aOffsetX, double aOffsetY,
                                  TPointActions aActions, foundation::TStream* aUndoStream) {
    TOutlineContours before;
    // The old positions are needed in step 9 to find the line an unsmooth handle lay on. Points
    // are not added or removed in between, so the indices still match.
    before.Assign(*this);
    InitFlags();
    // 1. Mark.
    if (aPointSelection.Count() == 0) {
        for (auto& c : fContours)
            for (int i = 0; i < c->Count(); ++i)
                c->Get(i).Flags.Include(ttpfSelected);
    } else {
        for (const auto& item : aPointSelection.Items())
            if (TTrueTypePoint* p = GetTrueTypePoint(item)) p->Flags.Include(ttpfSelected);
    }
    // 2. Classify.
    ForEachTriple(*this, true,
                  [&](TContour& c, int, int i, const TTriple& t) { Classify(c, i, t, aActions); });
    // 3. Undo record of the positions before the move.
    if (aUndoStream) WriteUndoRecord(*this, *aUndoStream);
    // 4, 5. Move and round.
    const TCoordinatePoint offset = CoordinatePoint(aOffsetX, aOffsetY);
    for (auto& c : fContours)
        for (int i = 0; i < c->Count(); ++i) {
            TTrueTypePoint& p = c->Get(i);
            if (!Selected(p)) continue;
            // With a set action the offset is an absolute position, and an axis that is not set
            // stays unchanged. Setting only X with offsets 100 and 7 takes (30, 40) to (100, 40).
            if (aActions.Contains(paSetPosX)) p.Coordinate.X = aOffsetX;
            if (aActions.Contains(paSetPosY)) p.Coordinate.Y = aOffsetY;
            if (!aActions.Contains(paSetPosX) && !aActions.Contains(paSetPosY))
                p.Coordinate = p.Coordinate.Add(offset);
            if (aActions.Contains(paSetForceRound)) p.Coordinate = p.Coordinate.Rounded();
        }
    // 6. On- and off-curve changes.
    ForEachTriple(*this, false, [&](TContour& c, int, int, const TTriple& t) {
        const bool quadratic = c.BezierCurve() == bcQuadraticTTF;
        if (aActions.Contains(paSetOnCurve) && Selected(t.P1) && !t.P1.OnCurve) {
            if (quadratic)
                t.P1.OnCurve = true;
            else {
                // A cubic handle is not turned into a knot but collapsed onto the on-curve point
                // beside it.
                if (t.P0.OnCurve) t.P1.Coordinate = t.P0.Coordinate;
                if (t.P2.OnCurve) t.P1.Coordinate = t.P2.Coordinate;
            }
        }
        if (aActions.Contains(paSetOffCurve) && quadratic && Selected(t.P1) && t.P1.OnCurve)
            t.P1.OnCurve = false;
    });
    // 7. Alignment.
    if (aActions.Contains(paForceAlign)) {
        for (auto& c : fContours)
            AlignPairs(*c);
        ForEachTriple(*this, false, [&](TContour& c, int, int, const TTriple& t) { AlignTriple(c, t); });
    }
    // 8. Smooth connections.
    ForEachTriple(*this, false,
                  [&](TContour& c, int, int, const TTriple& t) { KeepConnection(c, t, offset); });
    // 9. Handles kept on the line of their knot.
    if (aActions.Contains(paKeepOnInLine)) {
        ForEachTriple(*this, false, [&](TContour& c, int ci, int i, const TTriple& t) {
            if (c.BezierCurve() != bcCubicCFF || t.P0.OnCurve || !t.P1.OnCurve || t.P2.OnCurve) return;
            const TContour& old = before.Get(ci);
            const TCoordinatePoint old0 = old.PointNear(i, 0).Coordinate,
                                   old2 = old.PointNear(i, 2).Coordinate;
            const bool smooth = Has(t.P1, ttpIsSmooth);
            if (Selected(t.P0) && !Selected(t.P1) && !Selected(t.P2)) {
                // At a smooth knot the dragged handle slides along the line through the knot and
                // the other handle. At a corner it slides along its own old direction.
                t.P0.Coordinate = smooth ? Project(t.P0.Coordinate, t.P1.Coordinate, t.P2.Coordinate)
                                         : Project(t.P0.Coordinate, old0, t.P1.Coordinate);
            } else if (!Selected(t.P0)) {
                // Classify leaves the handles unselected for this action unless a connection is
                // forced, so a knot moved alone can slide along the line between them.
                if (Selected(t.P1) && !Selected(t.P2))
                    t.P1.Coordinate = Project(t.P1.Coordinate, t.P0.Coordinate, t.P2.Coordinate);
                else if (Selected(t.P2) && !Selected(t.P1))
                    t.P2.Coordinate = smooth ? Project(t.P2.Coordinate, t.P0.Coordinate, t.P1.Coordinate)
                                             : Project(t.P2.Coordinate, old2, t.P1.Coordinate);
            }
        });
    }
    Changed();
}

} // namespace fontengine
