/*
 * Turns contours into integer device polygons, measures their bounds, and reduces the number of
 * points in an outline. Polygon building and bounds share one walk over the quadratic contour,
 * which maps points to device space and hands them to a sink; one sink appends to the polygon
 * buffer, the other widens the extremes. The walk keeps its current point in the object, so one
 * object cannot do both at once. The reduction splits a contour into runs at lines and extremes,
 * merges neighbouring curves inside each run within a tolerance, and joins the runs again.
 */
#include "fontengine/geometry/polypolygon.h"

#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

// Where the walk puts its points: into the polygon buffer, or into the bounds.
struct TPolyPolyGon::TSink {
    virtual ~TSink() = default;
    virtual void Store(const TCoordinatePoint& aDevicePoint) = 0;
    // Points between A and E of a curve, in parameter order.
    virtual void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                           const TCoordinatePoint& E) = 0;
};

namespace {

// Bounds the recursion of the flattening for curves whose direction test does not settle.
constexpr int cMaxFlattenDepth = 32;

double Direction(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo) {
    return std::atan2(aTo.Y - aFrom.Y, aTo.X - aFrom.X);
}

} // namespace

// The point count and the buffer must be reset together, because the count is used to index and
// resize the buffer.
void TPolyPolyGon::Clear() {
    NumberOfPoints = NumberOfContours = tmpNumberOfPoints = 0;
    PolysArray.clear();
    PolyCountsArray.clear();
}

// Maps an outline point to the device, whose Y axis runs downwards. With unit xscale and yscale,
// no offsets or cross scales, Scale 0.5 and Origin (100, 200), the point (10.4, 20.6) is rounded
// to (10, 21) and becomes (105, 189.5). Exact bounding skips the rounding.
TCoordinatePoint TPolyPolyGon::Device(const TCoordinatePoint& aPoint) const {
    double x = aPoint.X, y = aPoint.Y;
    if (!CalculateExactBounding) {
        x = RoundHalfUp(x);
        y = RoundHalfUp(y);
    }
    // The cross scales swap X and Y, as a quarter turn does, and take effect only when both are
    // set. Both products are computed before either coordinate is overwritten.
    if (scale01 != 0 && scale10 != 0) {
        const double sx = scale10 * y, sy = scale01 * x;
        x = sx;
        y = sy;
    }
    x = x * xscale + OffsetX;
    y = y * yscale + OffsetY;
    return CoordinatePoint(Origin.X + Scale * x, Origin.Y - Scale * y);
}

// Follows the contour as lines and quadratic curves. Each segment stores its start and not its
// end, because the end is stored as the start of the next one; the closing point is therefore not
// repeated. The contour must not be empty.
void TPolyPolyGon::Walk(const TContour& aContour, double aScale, TSink& aSink) {
    (void)aScale;
    const int count = aContour.Count();
    int i = 0;
    if (aContour.Get(0).OnCurve) {
        PreviousPoint = aContour.Get(0).Coordinate;
        i = 1;
    } else if (aContour.Get(count - 1).OnCurve) {
        PreviousPoint = aContour.Get(count - 1).Coordinate;
    } else {
        // With off-curve points at both ends, the outline starts at the implied on-curve point
        // halfway between them.
        PreviousPoint = MidPoint(aContour.Get(0).Coordinate, aContour.Get(count - 1).Coordinate);
    }
    auto lineTo = [&](const TCoordinatePoint& aPoint) {
        aSink.Store(Device(PreviousPoint));
        PreviousPoint = aPoint;
    };
    auto curveTo = [&](const TCoordinatePoint& C, const TCoordinatePoint& E) {
        const TCoordinatePoint a = Device(PreviousPoint);
        aSink.Store(a);
        aSink.Subdivide(a, Device(C), Device(E));
        PreviousPoint = E;
    };
    while (i < count) {
        const TTrueTypePoint& p = aContour.Get(i);
        bool endsOnRealPoint = true;
        if (p.OnCurve) {
            lineTo(p.Coordinate);
            i += 1;
        } else {
            // The last point takes the first one as its successor. Between two off-curve points
            // the curve ends at their midpoint, so (0, 0) and (10, 0) imply a knot at (5, 0), and
            // only one point is consumed.
            const TTrueTypePoint& n = aContour.Get(i + 1 < count ? i + 1 : 0);
            if (!n.OnCurve) {
                curveTo(p.Coordinate, MidPoint(p.Coordinate, n.Coordinate));
                endsOnRealPoint = false;
                i += 1;
            } else {
                curveTo(p.Coordinate, n.Coordinate);
                i += 2;
            }
        }
        // Adds the closing line once the last point has been reached. If the closing segment was a
        // curve ending on point 0, i is already count + 1 and no line is added.
        if (endsOnRealPoint && i == count) lineTo(aContour.Get(0).Coordinate);
    }
}

void TPolyPolyGon::AddOutlines(const TContour& aContour, double aScale) {
    if (aContour.Count() < 2) return;
    // Appends rounded points to the owner's buffer. Both counters rise with each point: one for
    // the whole buffer, one for the current contour.
    struct TBuffer : TSink {
        TPolyPolyGon& Owner;
        double S;
        explicit TBuffer(TPolyPolyGon& aOwner, double aS) : Owner(aOwner), S(aS) {}
        void Store(const TCoordinatePoint& p) override {
            Owner.PolysArray.push_back({RoundHalfUp(p.X), RoundHalfUp(p.Y)});
            ++Owner.NumberOfPoints;
            ++Owner.tmpNumberOfPoints;
        }
        void Split(const TCoordinatePoint& A, const TCoordinatePoint& C, const TCoordinatePoint& E,
                   const TCoordinatePoint& s, const TCoordinatePoint& f, double t, double h, int depth) {
            const TCoordinatePoint p = QuadraticPointAt(A, C, E, t);
            // The curve is straight enough here when the directions on both sides of p differ by
            // less than 0.003 radians, and p is then dropped.
            if (std::fabs(Direction(p, s) - Direction(f, p)) < 0.003 || depth > cMaxFlattenDepth) return;
            // The left half, then p, then the right half, so the points arrive in curve order.
            // From t = 0.5 and h = 0.25 the halves are tested at 0.25 and 0.75 with h = 0.125.
            if (S * PointDistance(s, p) > 1) Split(A, C, E, s, p, t - h, h / 2, depth + 1);
            Store(p);
            if (S * PointDistance(p, f) > 1) Split(A, C, E, p, f, t + h, h / 2, depth + 1);
        }
        void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                       const TCoordinatePoint& E) override {
            if (S * PointDistance(A, E) > 1) Split(A, C, E, A, E, 0.5, 0.25, 0);
        }
    } sink(*this, std::max(aScale, MinScale));
    tmpNumberOfPoints = 0;
    Walk(aContour, aScale, sink);
    // A contour that yields one point is taken out of the buffer again, so that the counts still
    // add up to the number of points. An on-curve point followed by one off-curve point does this:
    // the curve returns to its own start and is not subdivided.
    if (tmpNumberOfPoints < 2) {
        NumberOfPoints -= tmpNumberOfPoints;
        PolysArray.resize(size_t(NumberOfPoints));
        return;
    }
    PolyCountsArray.push_back(tmpNumberOfPoints);
    ++NumberOfContours;
}

void TPolyPolyGon::CloseOutline() {
    // Closes the last polygon with its own start.
    if (NumberOfPoints == 0 || PolyCountsArray.empty()) return;
    // With counts 4 and 3 there are 7 points and the last polygon starts at index 4. Afterwards
    // there are 8 points and both counts are 4. Earlier polygons are not touched, so each needs
    // its own call before the next is added.
    const size_t start = size_t(NumberOfPoints - PolyCountsArray.back());
    PolysArray.push_back(PolysArray[start]);
    ++NumberOfPoints;
    ++PolyCountsArray.back();
}

// Measures the curve itself rather than its control points, by walking it at fine steps without
// rounding to whole units.
TDoubleRect TPolyPolyGon::CalculateBoundingRect(const TContour& aContour) {
    CalculateExactBounding = true;
    MinX = MinY = MaxX = MaxY = 0;
    if (aContour.Count() == 0) return {};
    struct TBounds : TSink {
        TPolyPolyGon& Owner;
        explicit TBounds(TPolyPolyGon& aOwner) : Owner(aOwner) {}
        void Store(const TCoordinatePoint& p) override {
            // The first stored point replaces the initial extremes, since these come from point 0,
            // which may be an off-curve point outside the curve.
            if (Owner.StartCalculateBoundingRect) {
                Owner.MinX = Owner.MaxX = p.X;
                Owner.MinY = Owner.MaxY = p.Y;
                Owner.StartCalculateBoundingRect = false;
                return;
            }
            Owner.MinX = std::min(Owner.MinX, p.X);
            Owner.MaxX = std::max(Owner.MaxX, p.X);
            Owner.MinY = std::min(Owner.MinY, p.Y);
            Owner.MaxY = std::max(Owner.MaxY, p.Y);
        }
        void Split(const TCoordinatePoint& A, const TCoordinatePoint& C, const TCoordinatePoint& E,
                   const TCoordinatePoint& s, const TCoordinatePoint& f, double t, double h) {
            const TCoordinatePoint p = QuadraticPointAt(A, C, E, t);
            // Splitting goes on until neighbours are at most one unit apart. The limit on h ends
            // it after twelve halvings, when 0.25 has shrunk to about 0.00006.
            if (PointDistance(s, p) > 1 && h > 0.0001) Split(A, C, E, s, p, t - h, h / 2);
            Store(p);
            if (PointDistance(p, f) > 1 && h > 0.0001) Split(A, C, E, p, f, t + h, h / 2);
        }
        void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                       const TCoordinatePoint& E) override {
            if (PointDistance(A, E) > 1) Split(A, C, E, A, E, 0.5, 0.25);
        }
    } sink(*this);
    // This is the whole result for a contour with a single point, which is not walked.
    const TCoordinatePoint first = Device(aContour.Get(0).Coordinate);
    MinX = MaxX = first.X;
    MinY = MaxY = first.Y;
    StartCalculateBoundingRect = true;
    if (aContour.Count() >= 2) Walk(aContour, 1, sink);
    // Device has flipped Y, so the values are negated and swap places. With Origin.Y at 0, a
    // device range from -700 to 200 gives -200 and 700.
    return DoubleRect(MinX, -MaxY, MaxX, -MinY);
}

// Replaces the points but not the curve type. The source must be a different segment, because the
// list is cleared before it is read.
void TOutlineSegment::Assign(const TOutlineSegment& aSource) {
    Points.clear();
    for (const auto& p : aSource.Points)
        AddPoint(*p);
}

void TOutlineSegment::AddToContour(TContour& aContour) const {
    // The last point is left out because the next run starts with it; the last run ends on the
    // start of the first. Runs A B C and C D A give A B C D. Writing the test as i + 1 also keeps
    // an empty run from wrapping around below zero.
    for (size_t i = 0; i + 1 < Points.size(); ++i)
        aContour.AddNewPointDouble(Points[i]->Coordinate.X, Points[i]->Coordinate.Y, Points[i]->OnCurve);
}

} // namespace fontengine

namespace fontengine {

namespace {

// True when p lies strictly beyond both neighbours in X or in Y. For (0, 0), (5, 10), (10, 0) it
// is true; if the last point is (10, 10), p is level with it and does not count.
bool IsExtremeBetween(const TCoordinatePoint& a, const TCoordinatePoint& p, const TCoordinatePoint& b) {
    return (p.X > a.X && p.X > b.X) || (p.X < a.X && p.X < b.X) || (p.Y > a.Y && p.Y > b.Y) ||
           (p.Y < a.Y && p.Y < b.Y);
}

using TPointList = std::vector<std::unique_ptr<TTrueTypePoint>>;

// The index wraps, yet no merge spans the two ends of a run with on-curve ends: there two on-curve
// points meet, and neither merge pattern contains such a pair.
const TTrueTypePoint& At(const TPointList& aPoints, size_t i) {
    return *aPoints[i % aPoints.size()];
}

// Replaces two adjoining quadratic curves by one where the join stays under the tolerance.
// Extremes are kept as knots, and curves bending in opposite ways are skipped, since one quadratic
// cannot bend both ways.
bool MergeQuadratics(TPointList& aPoints, double aTolerance) {
    bool merged = false;
    for (size_t i = 0; aPoints.size() >= 5 && i < aPoints.size(); ++i) {
        const TTrueTypePoint &p0 = At(aPoints, i), &p1 = At(aPoints, i + 1), &p2 = At(aPoints, i + 2),
                             &p3 = At(aPoints, i + 3), &p4 = At(aPoints, i + 4);
        if (!(p0.OnCurve && !p1.OnCurve && p2.OnCurve && !p3.OnCurve && p4.OnCurve)) continue;
        if (IsExtremeBetween(p0.Coordinate, p2.Coordinate, p4.Coordinate)) continue;
        if (TIntersecting::IsInflection(p0.Coordinate, p1.Coordinate, p2.Coordinate, p3.Coordinate,
                                        p4.Coordinate))
            continue;
        const TQuadraticJoinResult join = QuadraticJoinTest(p0.Coordinate, p1.Coordinate, p2.Coordinate,
                                                            p3.Coordinate, p4.Coordinate, true);
        if (!join.Found || !(join.Error < aTolerance)) continue;
        aPoints[(i + 1) % aPoints.size()]->Coordinate = join.Control;
        const size_t a = (i + 2) % aPoints.size();
        aPoints.erase(aPoints.begin() + long(a));
        // After the first erase the second off-curve point has moved to the same index. Of points
        // 0 to 4 with i = 0, points 0, 1 and 4 remain, and 1 holds the new control point.
        aPoints.erase(aPoints.begin() + long(a % aPoints.size()));
        merged = true;
    }
    return merged;
}

bool MergeCubics(TPointList& aPoints, double aTolerance) {
    bool merged = false;
    size_t i = 0;
    // Each merge removes three points, so the same index is tested again at most size / 3 times.
    while (aPoints.size() >= 7 && i < aPoints.size()) {
        const TTrueTypePoint &p0 = At(aPoints, i), &p1 = At(aPoints, i + 1), &p2 = At(aPoints, i + 2),
                             &p3 = At(aPoints, i + 3), &p4 = At(aPoints, i + 4), &p5 = At(aPoints, i + 5),
                             &p6 = At(aPoints, i + 6);
        const bool shape = p0.OnCurve && !p1.OnCurve && !p2.OnCurve && p3.OnCurve && !p4.OnCurve &&
                           !p5.OnCurve && p6.OnCurve &&
                           !IsExtremeBetween(p0.Coordinate, p3.Coordinate, p6.Coordinate);
        if (shape) {
            const TCubicJoinResult join =
                JoinBezierCubics({p0.Coordinate, p1.Coordinate, p2.Coordinate, p3.Coordinate}, p4.Coordinate,
                                 p5.Coordinate, p6.Coordinate, false, aTolerance);
            if (join.Found && join.Error <= aTolerance) {
                aPoints[(i + 1) % aPoints.size()]->Coordinate = join.K1;
                aPoints[(i + 2) % aPoints.size()]->Coordinate = join.K2;
                for (int k = 0; k < 3; ++k)
                    aPoints.erase(aPoints.begin() + long((i + 3) % aPoints.size()));
                merged = true;
                // The index stays, so the merged curve is tried again with the one after it.
                continue;
            }
        }
        ++i;
    }
    return merged;
}

// Removes points that no longer shape the run. Both loops go backwards, so an erase does not shift
// the points still to be tested, and the first and last points are kept.
void CleanUpQuadratic(TPointList& aPoints) {
    for (int i = int(aPoints.size()) - 2; i >= 1; --i) {
        const TTrueTypePoint &a = *aPoints[size_t(i - 1)], &p = *aPoints[size_t(i)],
                             &b = *aPoints[size_t(i + 1)];
        if (a.OnCurve && !p.OnCurve && b.OnCurve &&
            PointDistance(p.Coordinate, MidPoint(a.Coordinate, b.Coordinate)) <= 0.75)
            aPoints.erase(aPoints.begin() + i);
    }
    if (aPoints.size() < 3) return;
    for (int i = int(aPoints.size()) - 2; i >= 1; --i) {
        if (size_t(i + 1) >= aPoints.size()) continue;
        const TTrueTypePoint& before2 = *aPoints[size_t(std::max(i - 2, 0))];
        const TTrueTypePoint& after2 = *aPoints[std::min(size_t(i + 2), aPoints.size() - 1)];
        if (TIntersecting::IsRedundantOnBetweenOffs(before2, *aPoints[size_t(i - 1)], *aPoints[size_t(i)],
                                                    *aPoints[size_t(i + 1)], after2))
            aPoints.erase(aPoints.begin() + i);
    }
}

} // namespace

// Merges on a copy and takes it over only if it has fewer points. Fewer than five points cannot
// hold two curves.
void TOutlineSegment::OptimizeSegment(double aTolerance) {
    if (Points.size() < 5) return;
    const double tolerance = std::clamp(aTolerance, 0.25, 500.0);
    TOutlineSegment copy(fBezierCurve);
    copy.Assign(*this);
    auto pass = [&](double t) {
        // The merging runs from the end of the run towards its start, and the order is restored
        // afterwards.
        std::reverse(copy.Points.begin(), copy.Points.end());
        const bool merged =
            fBezierCurve == bcQuadraticTTF ? MergeQuadratics(copy.Points, t) : MergeCubics(copy.Points, t);
        std::reverse(copy.Points.begin(), copy.Points.end());
        return merged;
    };
    // The second pass joins curves that are already approximations, so it gets half the tolerance.
    if (pass(tolerance)) pass(tolerance / 2);
    if (fBezierCurve == bcQuadraticTTF) {
        CleanUpQuadratic(copy.Points);
        // The original is cleaned as well, so the comparison below counts only what merging saved,
        // and the cleaning is kept even if the copy is not.
        CleanUpQuadratic(Points);
    }
    if (copy.Points.size() < Points.size()) Assign(copy);
}

void TOutlineOptimizer::OptimizeOutline(TContour& aContour) {
    if (aContour.Count() < 2) return;
    if (aContour.BezierCurve() == bcQuadraticTTF)
        OptimizeQuadratic(aContour);
    else
        OptimizeCubic(aContour);
}

void TOutlineOptimizer::OptimizeQuadratic(TContour& c) {
    c.MarkAllOrg();
    c.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    c.AddOffCurvesBetweenOnCurves();
    if (c.Count() > 4) {
        for (int i = 0; i < c.Count() && c.Count() > 4; ++i) {
            const TTrueTypePoint &p0 = c.PointNear(i, 0), &p1 = c.PointNear(i, 1), &p2 = c.PointNear(i, 2),
                                 &p3 = c.PointNear(i, 3), &p4 = c.PointNear(i, 4), &p5 = c.PointNear(i, 5);
            // Looks for a curve, a straight piece and another curve. If the piece nearly continues
            // both curves, its two ends become one knot in the middle: (10, 0) and (12, 0) turn
            // into (11, 0).
            if (!(p0.OnCurve && !p1.OnCurve && p2.OnCurve && p3.OnCurve && !p4.OnCurve && p5.OnCurve))
                continue;
            const TCoordinatePoint m1 = QuadraticPointAt(p0.Coordinate, p1.Coordinate, p3.Coordinate, 0.5);
            const TCoordinatePoint m2 = QuadraticPointAt(p5.Coordinate, p4.Coordinate, p2.Coordinate, 0.5);
            const double d1 =
                TIntersecting::DistancePointToLine(p2.Coordinate, TLineDouble{m1, p3.Coordinate});
            const double d2 =
                TIntersecting::DistancePointToLine(p3.Coordinate, TLineDouble{m2, p2.Coordinate});
            if (d1 < Tolerance && d2 < Tolerance) {
                c.PointNear(i, 2).Coordinate = MidPoint(p2.Coordinate, p3.Coordinate);
                c.Delete(c.RealIndex(i + 3));
            }
        }
    }
    c.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    c.AddOffCurvesBetweenOnCurves();
    // The split below takes index 0 as an on-curve point and steps by one for a line and by two
    // for a curve.
    c.StartWithOnAtBottomLeft();
    if (c.Count() > 4) {
        Segments.clear();
        Segments.push_back(std::make_unique<TOutlineSegment>(bcQuadraticTTF));
        int i = 0;
        while (i < c.Count()) {
            const int base = i;
            // Reads relative to base, because i is advanced before the later points are read.
            auto at = [&](int k) -> const TTrueTypePoint& { return c.PointNear(base, k); };
            bool ends = false;
            // A line becomes a run of its own with two points, which OptimizeSegment leaves as it
            // is.
            if (at(1).OnCurve) {
                Segments.back()->AddPoint(at(0));
                Segments.back()->AddPoint(at(1));
                ends = true;
                i += 1;
            } else {
                i += 2;
                Segments.back()->AddPoint(at(0));
                Segments.back()->AddPoint(at(1));
                // A run ends where a line follows or the knot is an extreme, so merging cannot
                // remove that knot. Otherwise the knot is added by the next step as its first
                // point.
                if (at(3).OnCurve || IsExtremeBetween(at(0).Coordinate, at(2).Coordinate, at(4).Coordinate)) {
                    Segments.back()->AddPoint(at(2));
                    ends = true;
                } else if (i >= c.Count()) {
                    Segments.back()->AddPoint(at(2));
                }
            }
            // The new run may stay empty after the last segment; optimizing and rebuilding both
            // pass over it.
            if (ends) Segments.push_back(std::make_unique<TOutlineSegment>(bcQuadraticTTF));
        }
        for (auto& run : Segments)
            run->OptimizeSegment(Tolerance);
        RebuildFromRuns(c);
    }
    c.DeleteRedundantPoints(0.5, 0.5);
    c.FixDuplicateKnots();
    c.StartWithOnAtBottomLeft();
}

// Works like the quadratic case, but a curve takes three steps and no straight pieces are joined
// beforehand. A contour of up to six points, such as two closed cubics, is not split into runs.
void TOutlineOptimizer::OptimizeCubic(TContour& c) {
    c.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    c.AddOffCurvesBetweenOnCurves();
    c.StartWithOnAtBottomLeft();
    if (c.Count() > 6) {
        Segments.clear();
        Segments.push_back(std::make_unique<TOutlineSegment>(bcCubicCFF));
        int i = 0;
        while (i < c.Count()) {
            const int base = i;
            auto at = [&](int k) -> const TTrueTypePoint& { return c.PointNear(base, k); };
            bool ends = false;
            if (at(1).OnCurve) {
                Segments.back()->AddPoint(at(0));
                Segments.back()->AddPoint(at(1));
                ends = true;
                i += 1;
            } else {
                i += 3;
                // A knot within 0.1 of either neighbouring knot also ends the run, so a curve that
                // returns to its start is not merged with the next.
                const bool extreme = IsExtremeBetween(at(0).Coordinate, at(3).Coordinate, at(6).Coordinate) ||
                                     TIntersecting::SamePoint(at(3).Coordinate, at(0).Coordinate, 0.1) ||
                                     TIntersecting::SamePoint(at(3).Coordinate, at(6).Coordinate, 0.1);
                for (int k = 0; k < 3; ++k)
                    Segments.back()->AddPoint(at(k));
                if (at(4).OnCurve || extreme) {
                    Segments.back()->AddPoint(at(3));
                    ends = true;
                } else if (i >= c.Count()) {
                    Segments.back()->AddPoint(at(3));
                }
            }
            if (ends) Segments.push_back(std::make_unique<TOutlineSegment>(bcCubicCFF));
        }
        for (auto& run : Segments)
            run->OptimizeSegment(Tolerance);
        RebuildFromRuns(c);
    }
    c.DeleteRedundantPoints(0.5, 0.5);
    c.StartWithOnAtBottomLeft();
}

void TOutlineOptimizer::RebuildFromRuns(TContour& aContour) {
    TContour rebuilt(aContour.BezierCurve());
    rebuilt.SetClosed(aContour.Closed());
    for (const auto& run : Segments)
        run->AddToContour(rebuilt);
    // If the runs give fewer than two points, the contour keeps the points it had.
    if (rebuilt.Count() >= 2) aContour.Assign(rebuilt);
}

} // namespace fontengine
