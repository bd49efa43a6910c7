// Curve crossings by subdivision, circle crossings and nearest points of TIntersecting.
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

// Finds where curves cross lines, other curves and circles, and which curve point lies nearest a
// given point. The crossing searches discard pairs whose boxes are apart, halve what remains and,
// once pieces are nearly straight, intersect their chords; the parameter range travels down with
// each piece, so a hit can be reported as t on the original curve. Results gather in one object
// passed along the recursion, where near duplicates are merged or replaced. A visit budget, which
// callers may share between searches, cuts long runs short and keeps what was found. Non-finite
// curves or lines are turned away before a subdivision search starts.
bool Finite(const TCoordinatePoint& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y);
}
bool Finite(const TBezierQuadratic& b) {
    return Finite(b.PointA) && Finite(b.PointB) && Finite(b.PointC);
}
bool Finite(const TBezierCubic& b) {
    return Finite(b.PointA) && Finite(b.PointB) && Finite(b.PointC) && Finite(b.PointD);
}
bool Finite(const TLineDouble& l) {
    return Finite(l.P1) && Finite(l.P2);
}

TLineDouble Chord(const TBezierQuadratic& b) {
    return {b.PointA, b.PointC};
}
TLineDouble Chord(const TBezierCubic& b) {
    return {b.PointA, b.PointD};
}
// The subdivision searches call these millions of times on hostile outlines: they are written
// here, where they inline, with the arithmetic of the TIntersecting forms they stand for.
inline bool IsFlat(const TBezierQuadratic& b, double w) {
    return !(w > 0.01) && TIntersecting::Flat(b, w);
}
inline bool IsFlat(const TBezierCubic& b, double w) {
    return !(w > 0.01) && TIntersecting::FlatCubic(b, w);
}
inline TCoordinatePoint Mid(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return CoordinatePoint((a.X + b.X) / 2, (a.Y + b.Y) / 2);
}
// De Casteljau's construction at t = 0.5: (0,0), (4,8), (8,0) gives ab (2,4), bc (6,4) and the
// joint (4,4). Both halves store the same joint, so no gap opens between them. l must not be the
// same object as b, because b.PointC is still read after l is written.
inline void Halve(const TBezierQuadratic& b, TBezierQuadratic& l, TBezierQuadratic& r) {
    const TCoordinatePoint ab = Mid(b.PointA, b.PointB), bc = Mid(b.PointB, b.PointC);
    const TCoordinatePoint abc = Mid(ab, bc);
    l = {b.PointA, ab, abc};
    r = {abc, bc, b.PointC};
}
inline void Halve(const TBezierCubic& b, TBezierCubic& l, TBezierCubic& r) {
    const TCoordinatePoint ab = Mid(b.PointA, b.PointB), bc = Mid(b.PointB, b.PointC),
                           cd = Mid(b.PointC, b.PointD);
    const TCoordinatePoint abc = Mid(ab, bc), bcd = Mid(bc, cd);
    const TCoordinatePoint abcd = Mid(abc, bcd);
    l = {b.PointA, ab, abc, abcd};
    r = {abcd, bcd, cd, b.PointD};
}
inline void Extend(TDoubleRect& r, const TCoordinatePoint& p) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
}
// A Bézier curve stays inside the hull of its control points, so this box may be too large but
// cannot cut off part of the curve. That makes it fit for rejecting pieces without solving for
// extremes.
inline TDoubleRect ControlBox(const TBezierQuadratic& b) {
    TDoubleRect r;
    r.Left = std::min(b.PointA.X, b.PointC.X);
    r.Right = std::max(b.PointA.X, b.PointC.X);
    r.Top = std::min(b.PointA.Y, b.PointC.Y);
    r.Bottom = std::max(b.PointA.Y, b.PointC.Y);
    Extend(r, b.PointB);
    return r;
}
inline TDoubleRect ControlBox(const TBezierCubic& b) {
    TDoubleRect r;
    r.Left = std::min(b.PointA.X, b.PointD.X);
    r.Right = std::max(b.PointA.X, b.PointD.X);
    r.Top = std::min(b.PointA.Y, b.PointD.Y);
    r.Bottom = std::max(b.PointA.Y, b.PointD.Y);
    Extend(r, b.PointB);
    Extend(r, b.PointC);
    return r;
}
// The margin keeps rounding in the halved points from separating boxes that just touch, and gives
// width to the box of a horizontal or vertical piece.
inline TDoubleRect Grown(const TDoubleRect& r, double m) {
    return {r.Left - m, r.Top - m, r.Right + m, r.Bottom + m};
}
// TIntersecting::OverlappingBoundingBoxesReal.
inline bool BoxesMeet(const TDoubleRect& a, const TDoubleRect& b) {
    if (a.Left < b.Left && a.Right < b.Left) return false;
    if (a.Left > b.Right && a.Right > b.Right) return false;
    if (a.Top < b.Top && a.Bottom < b.Top) return false;
    if (a.Top > b.Bottom && a.Bottom > b.Bottom) return false;
    return true;
}
// TIntersecting::OverlappingBoundingBoxAndLine and its cubic form.
inline bool BoxMeetsLine(const TDoubleRect& b, const TLineDouble& l) {
    if (b.Right < l.P1.X && b.Right < l.P2.X) return false;
    if (b.Left > l.P1.X && b.Left > l.P2.X) return false;
    if (b.Bottom < l.P1.Y && b.Bottom < l.P2.Y) return false;
    if (b.Top > l.P1.Y && b.Top > l.P2.Y) return false;
    return true;
}
inline bool MeetsLine(const TBezierQuadratic& b, const TLineDouble& l) {
    return BoxMeetsLine(Grown(ControlBox(b), 1e-5), l);
}
// The margin is 0.001 here against 1e-5 for quadratics, so cubic pieces slightly further from the
// line are still followed.
inline bool MeetsLine(const TBezierCubic& b, const TLineDouble& l) {
    return BoxMeetsLine(Grown(ControlBox(b), 0.001), l);
}
// Stays squared to save a root; the callers' limit of 0.01 thus means a length of 0.1.
double Length2(const TLineDouble& l) {
    const double dx = l.P2.X - l.P1.X, dy = l.P2.Y - l.P1.Y;
    return dx * dx + dy * dy;
}

// Depth and visits are bounded so that pieces which never turn flat cannot hang the search; a
// piece at the depth limit is taken as flat.
struct TBudget {
    int Visits = 0;
    TSearchBudget* Shared = nullptr;
    // Asking counts as a visit, so call this once per piece. The search's own limit is tested
    // first, and once it is passed nothing more is taken from the shared budget. With Shared null
    // only the own limit applies.
    bool Spent() { return ++Visits > cMaxSubdivisionVisits || (Shared && !Shared->Take()); }
};

struct TLineSearch {
    int ExcludeCount;
    TCoordinatePoint Exclude1, Exclude2;
    TIntersectingLineBezier Result;
    TBudget Budget;

    // t0 and t1 are the range of aPiece on the original curve, and aLine may already be a part of
    // the original line. Both must be cut along with their geometry, or the reported t would no
    // longer fit the point.
    template <class B> void Run(const B& aPiece, const TLineDouble& aLine, double t0, double t1, int aDepth) {
        if (Budget.Spent()) return;
        if (!MeetsLine(aPiece, aLine)) return;
        if (IsFlat(aPiece, t1 - t0) || aDepth >= cMaxSubdivisionDepth) {
            // Excluded points are honoured only for pieces that reach into the first or last tenth
            // of the curve. A piece from 0.5 to 0.508 is tested with no exclusions, so a crossing
            // in the middle is kept even where it coincides with an excluded point.
            const int n = t0 > 0.1 && t1 < 0.9 ? 0 : ExcludeCount;
            TCoordinatePoint cross;
            // The hit is placed at the middle of the piece's range: 0.25 to 0.2578125 reports
            // 0.25390625. With a flat piece at most 0.01 wide, that is at most 0.005 from either
            // end of the range.
            if (TIntersecting::IntersectingLines(aLine, Chord(aPiece), n, Exclude1, Exclude2, cross))
                Result.AddMatch((t0 + t1) / 2, cross);
            return;
        }
        B left, right;
        Halve(aPiece, left, right);
        const double mid = (t0 + t1) / 2;
        // A line shorter than 0.1 is no longer halved; only the curve is, which avoids ever
        // smaller line parts whose direction would drown in rounding.
        if (Length2(aLine) < 0.01) {
            Run(left, aLine, t0, mid, aDepth + 1);
            Run(right, aLine, mid, t1, aDepth + 1);
            return;
        }
        const TCoordinatePoint m = TIntersecting::PointBetween(aLine.P1, aLine.P2);
        const TLineDouble l1{aLine.P1, m}, l2{m, aLine.P2};
        // Either half of the curve can cross either half of the line, so all four pairs are
        // needed. Their order decides the order in which matches are stored. A crossing on a seam
        // may turn up in two pairs, and AddMatch drops the second when t and point agree.
        Run(left, l1, t0, mid, aDepth + 1);
        Run(right, l2, mid, t1, aDepth + 1);
        Run(right, l1, mid, t1, aDepth + 1);
        Run(left, l2, t0, mid, aDepth + 1);
    }
};

struct TCurveSearch {
    int ExcludeCount;
    TCoordinatePoint Exclude1, Exclude2;
    TIntersectingBeziers Result;
    TBudget Budget;

    // The two curves may be of different degree, since the steps used here have an overload for
    // each type. Unlike the line search, this one applies the excluded points along the whole of
    // both curves.
    template <class B1, class B2>
    void Run(const B1& s1, const B2& s2, double a0, double a1, double b0, double b1, int aDepth) {
        // Once six crossings are stored, each pending branch returns at once. This ends the search
        // early for curves that run along each other and would otherwise yield hits all the way.
        if (Result.NumberOfIntersections > 5 || Budget.Spent()) return;
        if (!BoxesMeet(Grown(ControlBox(s1), 1e-5), Grown(ControlBox(s2), 1e-5))) return;
        const bool deep = aDepth >= cMaxSubdivisionDepth;
        // At the depth limit both pieces are forced flat, so the recursion always ends in a chord
        // test there instead of dropping the pair.
        const bool flat1 = deep || IsFlat(s1, a1 - a0), flat2 = deep || IsFlat(s2, b1 - b0);
        if (flat1 && flat2) {
            TCoordinatePoint cross;
            if (TIntersecting::IntersectingLines(Chord(s1), Chord(s2), ExcludeCount, Exclude1, Exclude2,
                                                 cross))
                Result.AddMatch((a0 + a1) / 2, (b0 + b1) / 2, cross);
            return;
        }
        const double am = (a0 + a1) / 2, bm = (b0 + b1) / 2;
        // A piece that is already flat stays whole while the other is halved. Splitting it too
        // would double the pairs without making its chord any better.
        if (flat1) {
            B2 l2, r2;
            Halve(s2, l2, r2);
            Run(s1, l2, a0, a1, b0, bm, aDepth + 1);
            Run(s1, r2, a0, a1, bm, b1, aDepth + 1);
            return;
        }
        B1 l1, r1;
        Halve(s1, l1, r1);
        if (flat2) {
            Run(l1, s2, a0, am, b0, b1, aDepth + 1);
            Run(r1, s2, am, a1, b0, b1, aDepth + 1);
            return;
        }
        B2 l2, r2;
        Halve(s2, l2, r2);
        // With both pieces still curved, each half of one meets each half of the other. The box
        // test at the top of Run removes most distant pairs before they are cut further.
        Run(l1, l2, a0, am, b0, bm, aDepth + 1);
        Run(r1, l2, am, a1, b0, bm, aDepth + 1);
        Run(l1, r2, a0, am, bm, b1, aDepth + 1);
        Run(r1, r2, am, a1, bm, b1, aDepth + 1);
    }
};

template <class B>
TIntersectingLineBezier LineWithCurve(const B& aBezier, const TLineDouble& aLine, int aExcludeCount,
                                      const TCoordinatePoint& aExclude1, const TCoordinatePoint& aExclude2,
                                      TSearchBudget* aBudget) {
    TLineSearch search{aExcludeCount, aExclude1, aExclude2, {}, {0, aBudget}};
    search.Result.Init();
    // NaN makes the comparisons in the box tests false, which means not rejected, so such input
    // could run on until the budget ends. Here it gives the freshly initialised, empty result
    // instead.
    if (Finite(aBezier) && Finite(aLine)) search.Run(aBezier, aLine, 0, 1, 0);
    return search.Result;
}

// Visits start at 0 for every call, whereas a shared budget keeps what earlier searches have used.
// The default null is for callers that have no budget to share.
template <class B1, class B2>
TIntersectingBeziers CurveWithCurve(const B1& s1, const B2& s2, int aExcludeCount,
                                    const TCoordinatePoint& aExclude1, const TCoordinatePoint& aExclude2,
                                    TSearchBudget* aBudget = nullptr) {
    TCurveSearch search{aExcludeCount, aExclude1, aExclude2, {}, {0, aBudget}};
    search.Result.Init();
    if (Finite(s1) && Finite(s2)) search.Run(s1, s2, 0, 1, 0, 1, 0);
    return search.Result;
}

// Points closer than 5 to a stored match count as the same crossing, and the smaller error wins:
// an offer with error 0.4 at distance 3 replaces a match with error 2.1. At most four matches are
// kept, and a fifth distinct one is dropped.
void OfferCircleMatch(TIntersectingData& aData, double t, double aError, const TCoordinatePoint& aPoint) {
    bool known = false;
    for (int i = 0; i < aData.NumberOfMatches; ++i) {
        TCircleMatch& match = aData.Match[i];
        if (PointDistance(match.MatchPoint, aPoint) < 5) {
            known = true;
            if (match.MatchError > aError) match = {t, aError, aPoint};
        }
    }
    if (!known && aData.NumberOfMatches < 4) aData.Match[aData.NumberOfMatches++] = {t, aError, aPoint};
    // Only the first two matches are put in order of t; later ones stay in the order of discovery.
    // A replacement can change t as well, so this runs after each offer.
    if (aData.NumberOfMatches >= 2 && aData.Match[0].MatchT > aData.Match[1].MatchT)
        std::swap(aData.Match[0], aData.Match[1]);
}

// Walks the whole curve without rejecting pieces. Halving goes on while half the range is at least
// 1e-4, thus down to a width of 1/8192, and a full curve costs 16383 calls whatever the circle.
template <class B>
void CircleSearch(TIntersectingData& aData, const B& aPiece, const TCoordinatePoint& aMid, double aRadius,
                  double t0, double t1) {
    const TLineDouble chord = Chord(aPiece);
    const double e0 = std::fabs(PointDistance(aMid, chord.P1) - aRadius);
    const double e1 = std::fabs(PointDistance(aMid, chord.P2) - aRadius);
    // The end nearer to the circle is offered if it is within 3 of it: with radius 100, an end 98
    // from the centre has error 2. When both errors are equal neither is offered at this level,
    // and the halves are examined instead. NaN fails both tests.
    if (e0 < e1 && e0 < 3)
        OfferCircleMatch(aData, t0, e0, chord.P1);
    else if (e0 > e1 && e1 < 3)
        OfferCircleMatch(aData, t1, e1, chord.P2);
    if ((t1 - t0) / 2 >= 1e-4) {
        B left, right;
        Halve(aPiece, left, right);
        const double mid = (t0 + t1) / 2;
        CircleSearch(aData, left, aMid, aRadius, t0, mid);
        CircleSearch(aData, right, aMid, aRadius, mid, t1);
    }
}

// Real roots of a3·t³ + a2·t² + a1·t + a0 by Cardano's formulas, falling back to lower degrees.
void SolveCubic(double a3, double a2, double a1, double a0, TSolutions& aRoots) {
    constexpr double eps = 9.999999999999999e-05;
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
    // first and put back afterwards.
    auto signedCbrt = [](double v) { return v < 0 ? -std::pow(-v, 1.0 / 3) : std::pow(v, 1.0 / 3); };
    // A leading coefficient within eps of zero is dropped, because dividing by it would blow up
    // the others. The equation is then solved as a quadratic, or below that as a line.
    if (std::fabs(a3) > eps) {
        const double b = a2 / a3, c = a1 / a3, d = a0 / a3;
        // Substituting t = y - b/3 removes the square term and leaves y³ + p·y + q = 0. Each root
        // found for y gets s added to return to t.
        const double p = c - b * b / 3, q = b * (2 * b * b - 9 * c) / 27 + d;
        const double D = q * q + 4 * p * p * p / 27, s = -b / 3;
        // A discriminant near zero means a repeated root, which is pushed once. For y³ - 3y + 2 =
        // 0, p is -3, q is 2 and D is 0, so u = -1 and the roots are -2 and 1.
        if (std::fabs(D) <= eps) {
            const double u = q < 0 ? std::pow(-q / 2, 1.0 / 3) : -std::pow(q / 2, 1.0 / 3);
            aRoots.push_back(2 * u + s);
            aRoots.push_back(-u + s);
        } else if (D > 0) {
            const double r = std::sqrt(D);
            aRoots.push_back(signedCbrt((-q + r) / 2) + signedCbrt((-q - r) / 2) + s);
        } else {
            // D below zero requires a negative p, so both square roots have positive arguments.
            // The three real roots lie a third of a turn apart: p = -3, q = 0 gives r = 2 and phi
            // = 30 degrees, hence about 1.732, -1.732 and 0.
            const double r = 2 * std::sqrt(-p / 3);
            const double phi = std::acos(-std::sqrt(-27 / (p * p * p)) * q / 2) / 3;
            aRoots.push_back(r * std::cos(phi) + s);
            aRoots.push_back(r * std::cos(phi + 2.0943951023931953) + s);
            aRoots.push_back(r * std::cos(phi + 4.1887902047863905) + s);
        }
        return;
    }
    // With both leading terms gone a line remains. If a1 is near zero as well nothing is pushed,
    // so callers must cope with an empty list.
    if (std::fabs(a2) <= eps) {
        if (std::fabs(a1) > eps) aRoots.push_back(-a0 / a1);
        return;
    }
    const double D = a1 * a1 - 4 * a2 * a0;
    // A discriminant near zero gives the double root once, and one clearly below zero leaves the
    // list empty.
    if (std::fabs(D) <= eps)
        aRoots.push_back(-a1 / (2 * a2));
    else if (D > eps) {
        aRoots.push_back((-a1 - std::sqrt(D)) / (2 * a2));
        aRoots.push_back((-a1 + std::sqrt(D)) / (2 * a2));
    }
}

double Dot(double ax, double ay, double bx, double by) {
    return ax * bx + ay * by;
}

// The three arrays share one index, so they must be filled together. Once three crossings are
// held, later ones are dropped, and no duplicate test is made here.
void StoreMSI(TMSIIntersectingBeziersResult& r, const TCoordinatePoint& p, double t, double u) {
    if (r.IntersectingCount > 2) return;
    r.TheCrossPoints[r.IntersectingCount] = p;
    r.TheTs[r.IntersectingCount] = t;
    r.TheOtherTs[r.IntersectingCount] = u;
    ++r.IntersectingCount;
}

// The limit 0.001 is on squared distances, about 0.032 in length. All three pairs are compared
// because a piece can have its ends together while its control point lies far off.
bool Tiny(const TBezierQuadratic& q) {
    auto d2 = [](const TCoordinatePoint& a, const TCoordinatePoint& b) {
        return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y);
    };
    return d2(q.PointA, q.PointB) < 0.001 && d2(q.PointB, q.PointC) < 0.001 && d2(q.PointA, q.PointC) < 0.001;
}

// Unlike TLineSearch, a chord hit alone is not enough here: the piece is halved further until it
// is tiny, so the stored t comes from a much narrower range. r is shared by all branches, and the
// ranges are those of the original curve.
void MSILine(const TBezierQuadratic& q, const TLineDouble& aLine, double aTStart, double aTEnd,
             TMSIIntersectingBezierWithDoubleLineResult& r, int aDepth, TBudget& aBudget) {
    if (aBudget.Spent()) return;
    if (!TIntersecting::OverlappingBoundingBoxAndLine(q, aLine)) return;
    const double h = (aTEnd - aTStart) / 2;
    if (TIntersecting::Flat(q, aTEnd - aTStart) || h < 0.001 || aDepth >= cMaxSubdivisionDepth) {
        TCoordinatePoint cross;
        if (!TIntersecting::IntersectingLines(aLine, Chord(q), 0, {}, {}, cross)) return;
        if (Tiny(q)) {
            // Pieces at the very start or end of the curve snap to exactly 0 or 1, so that a hit
            // on an end point can be recognised. Elsewhere the middle is used: 0.5 to 0.501 gives
            // 0.5005.
            const double t = aTStart <= 5e-5 ? 0 : aTEnd >= 0.99995 ? 1 : aTStart + h;
            const TCoordinatePoint p = QuadraticPointAt(q, t);
            // A crossing on a seam is reported by both neighbours. Up to two of the latest entries
            // within 0.001 of the new t are removed, and the new one takes their place.
            for (int k = 0; k < 2 && r.IntersectingCount > 0; ++k) {
                if (std::fabs(r.TheTs[r.IntersectingCount - 1] - t) < 0.001)
                    --r.IntersectingCount;
                else
                    break;
            }
            // With three entries already held, the newest hit overwrites the last slot instead of
            // being dropped, and the count stays at 3.
            const int at = r.IntersectingCount < 3 ? r.IntersectingCount++ : 2;
            r.TheCrossPoints[at] = p;
            r.TheTs[at] = t;
            return;
        }
        // The chord crosses but the piece is not tiny yet, so the curve alone is cut further and
        // the line is kept as it is. With three hits in store the descent stops.
        if (r.IntersectingCount >= 3) return;
        TBezierQuadratic left, right;
        TIntersecting::SubDivideBezier(q, left, right);
        MSILine(left, aLine, aTStart, aTStart + h, r, aDepth + 1, aBudget);
        MSILine(right, aLine, aTStart + h, aTEnd, r, aDepth + 1, aBudget);
        return;
    }
    TBezierQuadratic left, right;
    TIntersecting::SubDivideBezier(q, left, right);
    const double mid = aTStart + h;
    if (Length2(aLine) < 0.01) {
        MSILine(left, aLine, aTStart, mid, r, aDepth + 1, aBudget);
        MSILine(right, aLine, mid, aTEnd, r, aDepth + 1, aBudget);
        return;
    }
    const TCoordinatePoint m = TIntersecting::PointBetween(aLine.P1, aLine.P2);
    const TLineDouble l1{aLine.P1, m}, l2{m, aLine.P2};
    MSILine(left, l1, aTStart, mid, r, aDepth + 1, aBudget);
    MSILine(right, l2, mid, aTEnd, r, aDepth + 1, aBudget);
    MSILine(right, l1, mid, aTEnd, r, aDepth + 1, aBudget);
    MSILine(left, l2, aTStart, mid, r, aDepth + 1, aBudget);
}

// Exact comparison without tolerance: it is meant for pieces whose coordinates are identical, not
// merely close.
bool Equal(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.X == b.X && a.Y == b.Y;
}

// Each piece carries its range on its own curve, s1 to e1 and s2 to e2. At the depth limit a pair
// is given up without a result, whereas the other searches go on to a chord test.
void MSICurves(const TBezierQuadratic& q1, const TBezierQuadratic& q2, double s1, double e1, double s2,
               double e2, TMSIIntersectingBeziersResult& r, int aDepth, TBudget& aBudget) {
    if (aBudget.Spent() || aDepth >= cMaxSubdivisionDepth) return;
    if (!TIntersecting::OverlappingBoundingBoxes(q1, q2)) return;
    // Identical pieces touch everywhere, and halving would only produce more identical pairs. The
    // two shared ends stand for the whole overlap.
    if (Equal(q1.PointA, q2.PointA) && Equal(q1.PointB, q2.PointB) && Equal(q1.PointC, q2.PointC)) {
        StoreMSI(r, q1.PointA, s1, s2);
        StoreMSI(r, q1.PointC, e1, e2);
        return;
    }
    // The same overlap in opposite directions, so the second curve's parameters change places: the
    // start of q1 at s1 is the end of q2 at e2.
    if (Equal(q1.PointC, q2.PointA) && Equal(q1.PointB, q2.PointB) && Equal(q1.PointA, q2.PointC)) {
        StoreMSI(r, q1.PointA, s1, e2);
        StoreMSI(r, q1.PointC, e1, s2);
        return;
    }
    // A flat q1 is replaced by its chord. No hit ends this pair, and a single hit is stored with
    // the middle of q1's range and the exact t found on q2. Two or three hits cannot be told apart
    // on q1 that way, so both curves are halved further.
    if (TIntersecting::Flat(q1, e1 - s1)) {
        TMSIIntersectingBezierWithDoubleLineResult line;
        // The line search starts again at depth 0 but draws on the same budget, so nested searches
        // cannot multiply the permitted work.
        MSILine(q2, Chord(q1), s2, e2, line, 0, aBudget);
        if (line.IntersectingCount == 0) return;
        if (line.IntersectingCount == 1) {
            StoreMSI(r, line.TheCrossPoints[0], (s1 + e1) / 2, line.TheTs[0]);
            return;
        }
    } else if (TIntersecting::Flat(q2, e2 - s2)) {
        TMSIIntersectingBezierWithDoubleLineResult line;
        MSILine(q1, Chord(q2), s1, e1, line, 0, aBudget);
        if (line.IntersectingCount == 0) return;
        if (line.IntersectingCount == 1) {
            StoreMSI(r, line.TheCrossPoints[0], line.TheTs[0], (s2 + e2) / 2);
            return;
        }
    }
    TBezierQuadratic l1, r1, l2, r2;
    TIntersecting::SubDivideBezier(q1, l1, r1);
    TIntersecting::SubDivideBezier(q2, l2, r2);
    const double m1 = (s1 + e1) / 2, m2 = (s2 + e2) / 2;
    MSICurves(l1, l2, s1, m1, s2, m2, r, aDepth + 1, aBudget);
    MSICurves(r1, l2, m1, e1, s2, m2, r, aDepth + 1, aBudget);
    MSICurves(l1, r2, s1, m1, m2, e2, r, aDepth + 1, aBudget);
    MSICurves(r1, r2, m1, e1, m2, e2, r, aDepth + 1, aBudget);
}

} // namespace

bool TIntersectingLineBezier::Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const {
    for (int i = 0; i < NumberOfIntersections; ++i)
        if (TIntersecting::SameValue(Match[i].T, aCrossT, 0.01) &&
            TIntersecting::SamePoint(Match[i].Point, aCrossPoint, 0.01))
            return true;
    return false;
}

void TIntersectingLineBezier::AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint) {
    if (NumberOfIntersections >= cMaxMatches) return;
    // Set before the duplicate test, as a repeated hit is still a hit. A full list returns earlier
    // and leaves the existing matches untouched.
    FoundIt = true;
    if (Exists(aCrossT, aCrossPoint)) return;
    Match[NumberOfIntersections++] = {aCrossPoint, aCrossT};
}

// Both parameters have to agree besides the point, so a crossing where only one curve returns to
// the same place counts as a new one.
bool TIntersectingBeziers::Exists(double aCrossT1, double aCrossT2,
                                  const TCoordinatePoint& aCrossPoint) const {
    for (int i = 0; i < NumberOfIntersections; ++i)
        if (TIntersecting::SameValue(Match[i].T1, aCrossT1, 0.01) &&
            TIntersecting::SameValue(Match[i].T2, aCrossT2, 0.01) &&
            TIntersecting::SamePoint(Match[i].Point, aCrossPoint, 0.01))
            return true;
    return false;
}

void TIntersectingBeziers::AddMatch(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) {
    if (NumberOfIntersections >= cMaxMatches) return;
    FoundIt = true;
    if (Exists(aCrossT1, aCrossT2, aCrossPoint)) return;
    Match[NumberOfIntersections++] = {aCrossPoint, aCrossT1, aCrossT2};
}

TIntersectingLineBezier TIntersecting::IntersectingBezierWithDoubleLine(
    const TBezierQuadratic& aBezier, const TLineDouble& aLine, int aExcludePointsCount,
    const TCoordinatePoint& aExcludePoint1, const TCoordinatePoint& aExcludePoint2, TCoordinateList*,
    TSearchBudget* aBudget) {
    return LineWithCurve(aBezier, aLine, aExcludePointsCount, aExcludePoint1, aExcludePoint2, aBudget);
}

TIntersectingLineBezier TIntersecting::IntersectingBezierCubicWithDoubleLine(
    const TBezierCubic& aBezier, const TLineDouble& aLine, int aExcludePointsCount,
    const TCoordinatePoint& aExcludePoint1, const TCoordinatePoint& aExcludePoint2, TCoordinateList*,
    TSearchBudget* aBudget) {
    return LineWithCurve(aBezier, aLine, aExcludePointsCount, aExcludePoint1, aExcludePoint2, aBudget);
}

// Two copies of one curve overlap along their whole length, and a search would collect arbitrary
// points of it. They are answered with one crossing at t = 0.5, which is the same point on both
// even when one runs backwards, because t then corresponds to 1 - t.
TIntersectingBeziers
TIntersecting::IntersectingBeziers(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2,
                                   int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                   const TCoordinatePoint& aExcludePoint2, TCoordinateList*, int,
                                   TSearchBudget* aBudget) {
    const bool same = SamePointEx(aBezier1.PointA, aBezier2.PointA) &&
                      SamePointEx(aBezier1.PointB, aBezier2.PointB) &&
                      SamePointEx(aBezier1.PointC, aBezier2.PointC);
    const bool reversed = SamePointEx(aBezier1.PointC, aBezier2.PointA) &&
                          SamePointEx(aBezier1.PointB, aBezier2.PointB) &&
                          SamePointEx(aBezier1.PointA, aBezier2.PointC);
    if (same || reversed) {
        TIntersectingBeziers result;
        result.Init();
        result.AddMatch(0.5, 0.5, QuadraticPointAt(aBezier1, 0.5));
        return result;
    }
    return CurveWithCurve(aBezier1, aBezier2, aExcludePointsCount, aExcludePoint1, aExcludePoint2, aBudget);
}

TIntersectingBeziers
TIntersecting::IntersectingBeziersCubic(const TBezierCubic& aBezier1, const TBezierCubic& aBezier2,
                                        int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                        const TCoordinatePoint& aExcludePoint2, TCoordinateList*, int,
                                        TSearchBudget* aBudget) {
    // Only copies running in the same direction take this short cut; a reversed copy goes through
    // the ordinary search and its limit on stored crossings.
    if (SamePointEx(aBezier1.PointA, aBezier2.PointA) && SamePointEx(aBezier1.PointB, aBezier2.PointB) &&
        SamePointEx(aBezier1.PointC, aBezier2.PointC) && SamePointEx(aBezier1.PointD, aBezier2.PointD)) {
        TIntersectingBeziers result;
        result.Init();
        result.AddMatch(0.5, 0.5, CubicPointAt(aBezier1, 0.5));
        return result;
    }
    return CurveWithCurve(aBezier1, aBezier2, aExcludePointsCount, aExcludePoint1, aExcludePoint2, aBudget);
}

// T1 of a match belongs to the quadratic and T2 to the cubic. No shared budget is passed, so only
// the visit limit of the single search bounds the work.
TIntersectingBeziers TIntersecting::IntersectingBezierQuadraticCubic(
    const TBezierQuadratic& aBezier1, const TBezierCubic& aBezier2, int aExcludePointsCount,
    const TCoordinatePoint& aExcludePoint1, const TCoordinatePoint& aExcludePoint2, TCoordinateList*, int) {
    return CurveWithCurve(aBezier1, aBezier2, aExcludePointsCount, aExcludePoint1, aExcludePoint2);
}

TIntersectingData TIntersecting::IntersectingBezierWithCircle(const TBezierQuadratic& aBezier,
                                                              const TCoordinatePoint& aCircleMid,
                                                              double aCircleRadius) {
    TIntersectingData data;
    CircleSearch(data, aBezier, aCircleMid, aCircleRadius, 0, 1);
    return data;
}

TIntersectingData TIntersecting::IntersectingBezierCubicWithCircle(const TBezierCubic& aBezier,
                                                                   const TCoordinatePoint& aCircleMid,
                                                                   double aCircleRadius) {
    TIntersectingData data;
    CircleSearch(data, aBezier, aCircleMid, aCircleRadius, 0, 1);
    return data;
}

TNearestPointOnBezierQuadraticResult
TIntersecting::FindNearestPointOnBezier(const TBezierQuadratic& aBezier, const TCoordinatePoint& aPoint,
                                        double aTStart, double aTEnd,
                                        const TNearestPointOnBezierQuadraticResult& aResult) {
    return FindNearestPointOnBezierMargin(aBezier, aPoint, aTStart, aTEnd, 3, aResult);
}

TNearestPointOnBezierQuadraticResult
TIntersecting::FindNearestPointOnBezierMargin(const TBezierQuadratic& aBezier, const TCoordinatePoint& aPoint,
                                              double, double, double aMargin,
                                              const TNearestPointOnBezierQuadraticResult& aResult) {
    TNearestPointOnBezierQuadraticResult best = aResult;
    // With the distance reset to 9999 the first offer within the margin wins, whatever distance
    // the caller passed in. If nothing qualifies, the other fields go back as they came.
    best.Distance = 9999;
    auto offer = [&](const TCoordinatePoint& p, double t) {
        const double d = PointDistance(p, aPoint);
        if (d <= aMargin && d < best.Distance) best = {true, p, t, d};
    };
    const TCoordinatePoint &A = aBezier.PointA, &B = aBezier.PointB, &C = aBezier.PointC;
    const TLineDouble chord{A, C};
    // When the control point is found within 0.5 of the chord, the curve is treated as a straight
    // line and the foot on the chord is taken. Its t is reported as 0.5 wherever the foot lies.
    // Without a foot inside the margin the exact calculation below follows.
    if (FindNearestPointOnLine(chord, B, 0.5, {}).Found) {
        const TNearestPointOnLineResult foot = FindNearestPointOnLine(chord, aPoint, aMargin, {});
        if (foot.Found) {
            offer(foot.PointOnCurve, 0.5);
            return best;
        }
    }
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double ex = A.X - 2 * B.X + C.X, ey = A.Y - 2 * B.Y + C.Y;
    const double fx = A.X - aPoint.X, fy = A.Y - aPoint.Y;
    TSolutions roots;
    // The nearest point has its tangent at right angles to the line towards aPoint, which gives a
    // cubic in t. For the curve (0,0), (1,1), (2,0) and the point (1,2) it reads 4t³ - 6t² + 8t -
    // 3 = 0, with t = 0.5, the curve point (1,0.5) and the distance 1.5.
    SolveCubic(Dot(ex, ey, ex, ey), 3 * Dot(dx, dy, ex, ey), 2 * Dot(dx, dy, dx, dy) + Dot(fx, fy, ex, ey),
               Dot(fx, fy, dx, dy), roots);
    for (double t : roots) {
        if (std::isnan(t)) continue;
        // Roots outside the curve are moved to the nearer end, which is how the end points come to
        // be offered. NaN has to be skipped before this, since clamping would let it through.
        t = std::clamp(t, 0.0, 1.0);
        offer(QuadraticPointAt(aBezier, t), t);
    }
    return best;
}

TNearestPointOnBezierCubicResult
TIntersecting::FindNearestPointOnBezierCubic(const TBezierCubic& aBezier, const TCoordinatePoint& aPoint,
                                             double aTStart, double aTEnd,
                                             const TNearestPointOnBezierCubicResult& aResult) {
    return FindNearestPointOnBezierCubicMargin(aBezier, aPoint, aTStart, aTEnd, 3, aResult);
}

TNearestPointOnBezierCubicResult TIntersecting::FindNearestPointOnBezierCubicMargin(
    const TBezierCubic& aBezier, const TCoordinatePoint& aPoint, double aTStart, double aTEnd, double aMargin,
    const TNearestPointOnBezierCubicResult& aResult) {
    // A negative margin means no limit and skips this test. Otherwise a point outside the grown
    // bounding box cannot be near enough, and the caller's earlier result is returned without
    // sampling.
    if (aMargin >= 0 && !PointInRectMargin(BezierCubicGlyfBoundingBox(aBezier), aPoint, aMargin))
        return aResult;
    TNearestPointOnBezierCubicResult best;
    double t0 = aTStart, t1 = aTEnd;
    // Each pass narrows the range twentyfold; the pass cap only matters for a range that is not finite.
    for (int pass = 0; pass < 64; ++pass) {
        // From the full range the step is 0.025, then at most 0.00125, then at most 0.0000625,
        // which is below 1e-4. That makes three passes and 123 evaluations.
        const double h = (t1 - t0) / 40;
        for (int i = 0; i <= 40; ++i) {
            const double t = t0 + i * h;
            const TCoordinatePoint p = CubicPointAt(aBezier, t);
            const double d = PointDistance(p, aPoint);
            // best is kept from pass to pass, so a finer pass can only improve on it.
            if (!best.Found || d < best.Distance) best = {true, p, t, d};
        }
        // Written as a negated comparison so that a NaN step also leaves the loop.
        if (!(h > 1e-4)) break;
        t0 = std::max(0.0, best.T - h);
        t1 = std::min(1.0, best.T + h);
    }
    // The new point must be strictly nearer than an earlier one to replace it. A caller can thus
    // pass the result from curve to curve and end up with the nearest of all.
    if ((aMargin < 0 || best.Distance < aMargin) && (!aResult.Found || best.Distance < aResult.Distance))
        return best;
    return aResult;
}

// Hits are added to what aResult already holds, and older entries count towards the limit of
// three. Pass a fresh result for each independent query; non-finite input leaves it unchanged.
void TIntersecting::MSIIntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier,
                                                        const TLineDouble& aLine, double aTStart,
                                                        double aTEnd,
                                                        TMSIIntersectingBezierWithDoubleLineResult& aResult,
                                                        TSearchBudget* aBudget) {
    if (!Finite(aBezier) || !Finite(aLine)) return;
    TBudget budget;
    budget.Shared = aBudget;
    MSILine(aBezier, aLine, aTStart, aTEnd, aResult, 0, budget);
}

// The start and end values tell which part of the original curves the arguments stand for, and the
// stored parameters are relative to those ranges. As with the line form, aResult is not cleared
// first.
void TIntersecting::MSIIntersectingBeziers(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2,
                                           double aTStart1, double aTEnd1, double aTStart2, double aTEnd2,
                                           TMSIIntersectingBeziersResult& aResult, TSearchBudget* aBudget) {
    if (!Finite(aBezier1) || !Finite(aBezier2)) return;
    TBudget budget;
    budget.Shared = aBudget;
    MSICurves(aBezier1, aBezier2, aTStart1, aTEnd1, aTStart2, aTEnd2, aResult, 0, budget);
}

} // namespace fontengine
