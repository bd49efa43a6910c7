#include "fontengine/geometry/contourcrossings.h"

#include "fontengine/geometry/contouriteration.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/geometry/selectionlists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace fontengine {

// ---- Hashed unique adds --------------------------------------------------------------------------

namespace {

// The list compares coordinates with ==: both zeros are one key, and a NaN matches nothing.
bool Keyable(const TCoordinatePoint& aPoint) {
    return !std::isnan(aPoint.X) && !std::isnan(aPoint.Y);
}

std::pair<uint64_t, uint64_t> KeyOf(const TCoordinatePoint& aPoint) {
    return {std::bit_cast<uint64_t>(aPoint.X + 0.0), std::bit_cast<uint64_t>(aPoint.Y + 0.0)};
}

} // namespace

void TUniquePointAdder::CatchUp() {
    const size_t count = size_t(fList->Count());
    if (count < fHashed) {
        fSeen.clear();
        fHashed = 0;
    }
    for (; fHashed < count; ++fHashed) {
        const TCoordinatePoint& p = (*fList)[int(fHashed)];
        if (Keyable(p)) fSeen.insert(KeyOf(p));
    }
}

void TUniquePointAdder::Add(const TCoordinatePoint& aPoint, int aLimit) {
    if (!fList || fList->Count() >= aLimit) return;
    CatchUp();
    if (Keyable(aPoint) && !fSeen.insert(KeyOf(aPoint)).second) return;
    fList->Add(aPoint);
    ++fHashed;
}

// ---- Segment boxes -------------------------------------------------------------------------------

namespace {

bool FiniteBox(const TDoubleRect& r) {
    return std::isfinite(r.Left) && std::isfinite(r.Right) && std::isfinite(r.Top) && std::isfinite(r.Bottom);
}

// Fonts' coordinates are whole or half units; the pair tests' tolerances are far below one.
constexpr double cSearchMargin = 1.0;

constexpr int cMinIndexedSegments = 32;

TSegmentType KindType(int aKind) {
    return aKind == 0 ? TSegmentType::stLine : aKind == 1 ? TSegmentType::stQuadratic : TSegmentType::stCubic;
}

} // namespace

TDoubleRect SegmentSearchBox(const TContourSegment& aSegment) {
    const TCoordinatePoint* points[4] = {&aSegment.fPoint1, &aSegment.fPoint2, &aSegment.fPoint3,
                                         &aSegment.fPoint4};
    int n = 1;
    switch (aSegment.SegmentType) {
    case TSegmentType::stLine:
        n = 2;
        break;
    case TSegmentType::stQuadratic:
        n = 3;
        break;
    case TSegmentType::stCubic:
        n = 4;
        break;
    default:
        break;
    }
    TDoubleRect r{points[0]->X, points[0]->Y, points[0]->X, points[0]->Y};
    for (int i = 1; i < n; ++i) {
        r.Left = std::min(r.Left, points[i]->X);
        r.Right = std::max(r.Right, points[i]->X);
        r.Top = std::min(r.Top, points[i]->Y);
        r.Bottom = std::max(r.Bottom, points[i]->Y);
    }
    // A NaN anywhere makes the box meet everything, as the pairwise walk tests every pair.
    for (int i = 0; i < n; ++i)
        if (std::isnan(points[i]->X) || std::isnan(points[i]->Y)) r.Left = NAN;
    return {r.Left - cSearchMargin, r.Top - cSearchMargin, r.Right + cSearchMargin, r.Bottom + cSearchMargin};
}

std::vector<TContourSegment> WalkSegments(const TContour& aContour, int aFirst, int aLast) {
    std::vector<TContourSegment> segments;
    aContour.IterateSegmentRange(aFirst, aLast,
                                 [&](const TContourSegment& s, bool&) { segments.push_back(s); });
    return segments;
}

TSegmentBoxes::TSegmentBoxes(std::vector<TContourSegment> aSegments) : fSegments(std::move(aSegments)) {
    const int n = int(fSegments.size());
    fBoxes.reserve(size_t(n));
    double spanLo[2] = {INFINITY, INFINITY}, spanHi[2] = {-INFINITY, -INFINITY}, sum[2] = {0, 0};
    for (const TContourSegment& s : fSegments) {
        fBoxes.push_back(SegmentSearchBox(s));
        const TDoubleRect& b = fBoxes.back();
        if (!FiniteBox(b)) continue;
        spanLo[0] = std::min(spanLo[0], b.Left), spanHi[0] = std::max(spanHi[0], b.Right);
        spanLo[1] = std::min(spanLo[1], b.Top), spanHi[1] = std::max(spanHi[1], b.Bottom);
        sum[0] += b.Right - b.Left, sum[1] += b.Bottom - b.Top;
    }
    // Sweep along the axis where boxes overlap least: their extents over the span they cover.
    fAlongX = sum[0] * (spanHi[1] - spanLo[1]) <= sum[1] * (spanHi[0] - spanLo[0]);
    for (int p = 0; p < n; ++p)
        if (FiniteBox(fBoxes[size_t(p)])) fOrder.push_back(p);
    auto low = [this](int p) { return fAlongX ? fBoxes[size_t(p)].Left : fBoxes[size_t(p)].Top; };
    auto high = [this](int p) { return fAlongX ? fBoxes[size_t(p)].Right : fBoxes[size_t(p)].Bottom; };
    std::stable_sort(fOrder.begin(), fOrder.end(), [&](int a, int b) { return low(a) < low(b); });
    fLow.reserve(fOrder.size());
    for (int p : fOrder)
        fLow.push_back(low(p));
    const int m = int(fOrder.size());
    fMaxHigh.assign(size_t(std::max(1, 4 * m)), -INFINITY);
    // Built bottom-up over the recursive layout Collect walks.
    auto build = [&](auto&& self, int aNode, int aLo, int aHi) -> double {
        if (aHi - aLo == 1) return fMaxHigh[size_t(aNode)] = high(fOrder[size_t(aLo)]);
        const int mid = (aLo + aHi) / 2;
        return fMaxHigh[size_t(aNode)] =
                   std::max(self(self, 2 * aNode, aLo, mid), self(self, 2 * aNode + 1, mid, aHi));
    };
    if (m > 0) build(build, 1, 0, m);
    for (auto& kind : fKinds)
        kind.assign(size_t(n) + 1, 0);
    for (int p = 0; p < n; ++p) {
        const TContourSegment& s = fSegments[size_t(p)];
        const bool live = !s.SameLocation() && s.SegmentType != TSegmentType::stPoint;
        for (int k = 0; k < 3; ++k)
            fKinds[k][size_t(p) + 1] =
                fKinds[k][size_t(p)] + (live && int(s.SegmentType) == int(KindType(k)));
    }
}

int TSegmentBoxes::BudgetUnitsOfPair(const TContourSegment& aS1, const TContourSegment& aS2) {
    if (aS1.SameLocation() || aS2.SameLocation()) return 0;
    using enum TSegmentType;
    const TSegmentType a = aS1.SegmentType, b = aS2.SegmentType;
    if (a == stLine) return b == stQuadratic || b == stCubic;
    if (b == stLine) return a == stQuadratic || a == stCubic;
    return (a == stQuadratic && b == stQuadratic) || (a == stCubic && b == stCubic);
}

long long TSegmentBoxes::BudgetUnits(const TContourSegment& aSegment, int aFrom, int aTo) const {
    if (aTo <= aFrom || aSegment.SameLocation()) return 0;
    auto count = [&](int k) { return (long long)(fKinds[k][size_t(aTo)] - fKinds[k][size_t(aFrom)]); };
    switch (aSegment.SegmentType) {
    case TSegmentType::stLine:
        return count(1) + count(2);
    case TSegmentType::stQuadratic:
        return count(0) + count(1);
    case TSegmentType::stCubic:
        return count(0) + count(2);
    default:
        return 0;
    }
}

void TSegmentBoxes::Collect(int aNode, int aLo, int aHi, int aEnd, double aMin, const TDoubleRect& aBox,
                            int aFrom, std::vector<int>& aOut) const {
    if (aLo >= aEnd || fMaxHigh[size_t(aNode)] < aMin) return;
    if (aHi - aLo == 1) {
        const int p = fOrder[size_t(aLo)];
        if (p < aFrom) return;
        const TDoubleRect& b = fBoxes[size_t(p)];
        const bool meets = fAlongX ? b.Top <= aBox.Bottom && aBox.Top <= b.Bottom
                                   : b.Left <= aBox.Right && aBox.Left <= b.Right;
        if (meets) aOut.push_back(p);
        return;
    }
    const int mid = (aLo + aHi) / 2;
    Collect(2 * aNode, aLo, mid, aEnd, aMin, aBox, aFrom, aOut);
    Collect(2 * aNode + 1, mid, aHi, aEnd, aMin, aBox, aFrom, aOut);
}

void TSegmentBoxes::Meeting(const TDoubleRect& aBox, int aFrom, std::vector<int>& aOut) const {
    aOut.clear();
    const int n = int(fSegments.size());
    if (!FiniteBox(aBox)) {
        for (int p = std::max(0, aFrom); p < n; ++p)
            aOut.push_back(p);
        return;
    }
    const double hi = fAlongX ? aBox.Right : aBox.Bottom, lo = fAlongX ? aBox.Left : aBox.Top;
    const int end = int(std::upper_bound(fLow.begin(), fLow.end(), hi) - fLow.begin());
    if (!fOrder.empty()) Collect(1, 0, int(fOrder.size()), end, lo, aBox, aFrom, aOut);
    if (int(fOrder.size()) != n)
        for (int p = std::max(0, aFrom); p < n; ++p)
            if (!FiniteBox(fBoxes[size_t(p)])) aOut.push_back(p);
    std::sort(aOut.begin(), aOut.end());
}

namespace {

using enum TSegmentType;

void OverlapPair(const TContourSegment& s, const TContourSegment& t, TContourIterationIntersecting& work) {
    const bool quadraticPair = (s.SegmentType == stQuadratic || t.SegmentType == stQuadratic) &&
                               s.SegmentType != stCubic && t.SegmentType != stCubic;
    const int exclude = quadraticPair ? 2 : 0;
    const TCoordinatePoint e1 = s.Point1(), e2 = t.Point1();
    auto lineCurve = [&](const TContourSegment& aLine, const TContourSegment& aCurve) {
        const TIntersectingLineBezier m =
            aCurve.SegmentType == stQuadratic
                ? TIntersecting::IntersectingBezierWithDoubleLine(aCurve.ToBezierRecQuadratic(),
                                                                  aLine.ToLine(), exclude, e1, e2)
                : TIntersecting::IntersectingBezierCubicWithDoubleLine(aCurve.ToBezierRecCubic(),
                                                                       aLine.ToLine(), exclude, e1, e2);
        for (int i = 0; i < m.NumberOfIntersections; ++i)
            work.ProcessMatch(m.Match[i].Point, s, t);
    };
    if (s.SegmentType == stLine && t.SegmentType == stLine) {
        TCoordinatePoint cross;
        if (TIntersecting::IntersectingLines(s.ToLine(), t.ToLine(), exclude, e1, e2, cross))
            work.ProcessMatch(cross, s, t);
    } else if (s.SegmentType == stLine) {
        lineCurve(s, t);
    } else if (t.SegmentType == stLine) {
        lineCurve(t, s);
    } else {
        TIntersectingBeziers m;
        if (s.SegmentType == stQuadratic && t.SegmentType == stQuadratic)
            m = TIntersecting::IntersectingBeziers(s.ToBezierRecQuadratic(), t.ToBezierRecQuadratic(),
                                                   exclude, e1, e2);
        else if (s.SegmentType == stCubic && t.SegmentType == stCubic)
            m = TIntersecting::IntersectingBeziersCubic(s.ToBezierRecCubic(), t.ToBezierRecCubic(), exclude,
                                                        e1, e2);
        else if (s.SegmentType == stQuadratic)
            m = TIntersecting::IntersectingBezierQuadraticCubic(s.ToBezierRecQuadratic(),
                                                                t.ToBezierRecCubic(), exclude, e1, e2);
        else
            m = TIntersecting::IntersectingBezierQuadraticCubic(t.ToBezierRecQuadratic(),
                                                                s.ToBezierRecCubic(), exclude, e1, e2);
        if (s.SegmentType != t.SegmentType && m.NumberOfIntersections > 5) work.SimilarCurve = true;
        for (int i = 0; i < m.NumberOfIntersections; ++i)
            work.ProcessMatch(m.Match[i].Point, s, t);
    }
}

} // namespace

TIntersectionData PairwiseSelfCrossings(const TContour& aContour, TCoordinateList* aIntersectingPoints,
                                        bool aFindAllIntersections) {
    TContourIterationSelfIntersecting work;
    work.TheIntersectingPoints = aIntersectingPoints;
    work.FindAllIntersections = aFindAllIntersections;
    if (aContour.Count() <= 2) return work.IntersectionData;
    aContour.IterateSegments([&](const TContourSegment& s, bool& aAbort) {
        if (s.SegmentType == stCubic) {
            // A cubic can loop on itself: cut it at its extremes and test the pieces.
            TExtremes extremes;
            TIntersecting::CalcExtremesCubic(extremes, s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4);
            TContour pieces(bcCubicCFF);
            pieces.SetClosed(false);
            double previous = 0;
            extremes.push_back(1);
            for (double t : extremes) {
                const TBezierCubic piece = CubicSubCurve(s.ToBezierRecCubic(), previous, t);
                pieces.AddCubicABC(piece);
                previous = t;
            }
            pieces.AddNewCoordinatePoint(s.fPoint4, true);
            if (pieces.SelfIntersectingOpenContour(aIntersectingPoints)) {
                work.Intersecting = true;
                work.IntersectionData.Found = true;
            }
        }
        aContour.IterateSegmentRange(s.LastIndex, aContour.Count() - 1,
                                     [&](const TContourSegment& s2, bool& aAbortInner) {
                                         TestSegmentPair(s, s2, work);
                                         if (work.Intersecting && !aFindAllIntersections) aAbortInner = true;
                                     });
        if (work.Intersecting && !aFindAllIntersections) aAbort = true;
    });
    return work.IntersectionData;
}

bool PairwiseEqualCoordinates(const TContour& aContour, TCoordinateList* aIntersectingPoints) {
    if (aContour.Count() <= 3) return false;
    bool found = false;
    for (int i = 0; i < aContour.Count(); ++i)
        for (int j = i + 2; j < aContour.Count(); ++j) {
            if (i == 0 && j == aContour.Count() - 1) continue;
            const TTrueTypePoint &a = aContour.Get(i), &b = aContour.Get(j);
            if (a.OnCurve && b.OnCurve && TIntersecting::SameRoundedPoint(a.Coordinate, b.Coordinate)) {
                found = true;
                if (aIntersectingPoints) aIntersectingPoints->AddCoordinateUnique(a.Coordinate);
            }
        }
    return found;
}

bool PairwiseContourOverlaps(const TContour& aContour, const TContour& aOther, bool aFindAllIntersections,
                             TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints) {
    if (!TIntersecting::OverlappingBoundingBoxesReal(aContour.CalculateFullBoundingBox(),
                                                     aOther.CalculateFullBoundingBox()))
        return false;
    TContourIterationIntersecting work;
    work.Init();
    work.FindAllIntersections = aFindAllIntersections;
    work.TheIntersectingPoints = aIntersectingPoints;
    work.TouchingPoints = aTouchingPoints;
    aContour.IterateSegments([&](const TContourSegment& s, bool& aAbort) {
        aOther.IterateSegments([&](const TContourSegment& t, bool& aAbortInner) {
            if (s.SegmentType == stPoint || t.SegmentType == stPoint) return;
            OverlapPair(s, t, work);
            if (work.SimilarCurve || (work.Intersecting && !aFindAllIntersections)) aAbortInner = true;
        });
        if (work.SimilarCurve || (work.Intersecting && !aFindAllIntersections)) aAbort = true;
    });
    return work.Intersecting;
}

// ---- The searches --------------------------------------------------------------------------------

namespace {

// The crossings of the pieces of a cubic cut at its extremes, as TContour::SelfIntersectingOpenContour
// finds them, with the caller's hashed list.
bool CubicLoops(const TContourSegment& s, TCoordinateList* aPoints, TUniquePointAdder* aAdder) {
    TExtremes extremes;
    TIntersecting::CalcExtremesCubic(extremes, s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4);
    TContour pieces(bcCubicCFF);
    pieces.SetClosed(false);
    double previous = 0;
    extremes.push_back(1);
    for (double t : extremes) {
        pieces.AddCubicABC(CubicSubCurve(s.ToBezierRecCubic(), previous, t));
        previous = t;
    }
    pieces.AddNewCoordinatePoint(s.fPoint4, true);
    TContourIterationSelfIntersecting work;
    work.TheIntersectingPoints = aPoints;
    work.Adder = aAdder;
    const int last = pieces.Count() - 2;
    pieces.IterateSegmentRange(0, last, [&](const TContourSegment& a, bool&) {
        pieces.IterateSegmentRange(a.LastIndex, last,
                                   [&](const TContourSegment& b, bool&) { TestSegmentPair(a, b, work); });
    });
    return work.Intersecting;
}

} // namespace

TIntersectionData SearchSelfCrossings(const TContour& aContour, TCoordinateList* aIntersectingPoints,
                                      bool aFindAllIntersections, bool aSettledStops) {
    TContourIterationSelfIntersecting work;
    TUniquePointAdder adder(aIntersectingPoints);
    work.TheIntersectingPoints = aIntersectingPoints;
    work.Adder = aIntersectingPoints ? &adder : nullptr;
    work.FindAllIntersections = aFindAllIntersections;
    const int count = aContour.Count();
    if (count <= 2) return work.IntersectionData;
    const TSegmentBoxes boxes(WalkSegments(aContour, 0, count - 1));
    const std::vector<TContourSegment>& segments = boxes.Segments();
    // The walk after a segment starts where its last point is; that is a segment of the full walk.
    std::vector<int> positionAt(size_t(count), -1);
    for (size_t p = 0; p < segments.size(); ++p)
        if (segments[p].FirstIndex >= 0 && segments[p].FirstIndex < count)
            positionAt[size_t(segments[p].FirstIndex)] = int(p);
    auto settled = [&] {
        return aSettledStops && work.Intersecting &&
               (!aIntersectingPoints || aIntersectingPoints->Count() >= cMaxReportedCrossings);
    };
    const bool stopAtFirst = !aFindAllIntersections;
    std::vector<int> partners;
    for (size_t k = 0; k < segments.size(); ++k) {
        const TContourSegment& s = segments[k];
        if (s.SegmentType == TSegmentType::stCubic && CubicLoops(s, aIntersectingPoints, work.Adder)) {
            work.Intersecting = true;
            work.IntersectionData.Found = true;
        }
        if (s.LastIndex < count) {
            const int from = s.LastIndex >= 0 ? positionAt[size_t(s.LastIndex)] : -1;
            if (from < 0) {
                // Not a start of the full walk: walk from there as the pairwise search does.
                aContour.IterateSegmentRange(s.LastIndex, count - 1,
                                             [&](const TContourSegment& s2, bool& aAbort) {
                                                 TestSegmentPair(s, s2, work);
                                                 if ((work.Intersecting && stopAtFirst) || settled())
                                                     aAbort = true;
                                             });
            } else if (work.Intersecting && stopAtFirst) {
                // The pairwise walk tests one pair before it sees the cubic's own loop.
                TestSegmentPair(s, segments[size_t(from)], work);
            } else {
                boxes.Meeting(boxes.Box(int(k)), from, partners);
                for (int p : partners) {
                    TestSegmentPair(s, segments[size_t(p)], work);
                    if ((work.Intersecting && stopAtFirst) || settled()) break;
                }
            }
        }
        if ((work.Intersecting && stopAtFirst) || settled()) break;
    }
    return work.IntersectionData;
}

bool SearchContourOverlaps(const TContour& aContour, const TContour& aOther, bool aFindAllIntersections,
                           TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints) {
    if (!TIntersecting::OverlappingBoundingBoxesReal(aContour.CalculateFullBoundingBox(),
                                                     aOther.CalculateFullBoundingBox()))
        return false;
    TContourIterationIntersecting work;
    TUniquePointAdder crossings(aIntersectingPoints), touchings(aTouchingPoints);
    work.Init();
    work.FindAllIntersections = aFindAllIntersections;
    work.TheIntersectingPoints = aIntersectingPoints;
    work.TouchingPoints = aTouchingPoints;
    work.Adder = aIntersectingPoints ? &crossings : nullptr;
    work.TouchingAdder = aTouchingPoints ? &touchings : nullptr;
    std::vector<TContourSegment> walk = WalkSegments(aOther, 0, aOther.Count() - 1);
    // Small contours are searched pair by pair: an index would cost more than it saves.
    const int n = int(walk.size());
    std::unique_ptr<TSegmentBoxes> index;
    if (n >= cMinIndexedSegments) index = std::make_unique<TSegmentBoxes>(std::move(walk));
    const std::vector<TContourSegment>& others = index ? index->Segments() : walk;
    std::vector<int> partners;
    if (!index)
        for (int p = 0; p < n; ++p)
            partners.push_back(p);
    auto stop = [&] { return work.SimilarCurve || (work.Intersecting && !aFindAllIntersections); };
    aContour.IterateSegments([&](const TContourSegment& s, bool& aAbort) {
        if (s.SegmentType == stPoint) return;
        if (index) index->Meeting(SegmentSearchBox(s), 0, partners);
        for (int p : partners) {
            const TContourSegment& t = others[size_t(p)];
            if (t.SegmentType == stPoint) continue;
            OverlapPair(s, t, work);
            if (stop()) break;
        }
        if (stop()) aAbort = true;
    });
    return work.Intersecting;
}

bool SearchEqualCoordinates(const TContour& aContour, TCoordinateList* aIntersectingPoints) {
    const int n = aContour.Count();
    if (n <= 3) return false;
    // The on-curve points by rounded position, each group in index order.
    std::map<std::pair<int32_t, int32_t>, std::vector<int>> groups;
    for (int i = 0; i < n; ++i) {
        const TTrueTypePoint& p = aContour.Get(i);
        if (p.OnCurve) groups[{RoundHalfUp(p.Coordinate.X), RoundHalfUp(p.Coordinate.Y)}].push_back(i);
    }
    TUniquePointAdder adder(aIntersectingPoints);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const TTrueTypePoint& a = aContour.Get(i);
        if (!a.OnCurve) continue;
        const std::vector<int>& group = groups[{RoundHalfUp(a.Coordinate.X), RoundHalfUp(a.Coordinate.Y)}];
        // A later point two or more steps on, but the first and last points are neighbours.
        auto it = std::lower_bound(group.begin(), group.end(), i + 2);
        if (it == group.end()) continue;
        if (i == 0 && *it == n - 1) continue;
        found = true;
        adder.Add(a.Coordinate, INT32_MAX);
    }
    return found;
}

// ---- Equal contours ------------------------------------------------------------------------------

namespace {

uint64_t MixBits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A sum over the points, so that neither the start nor the direction changes it; points are taken
// as Equals compares them, rounded and with their curve flag.
uint64_t PointsHash(const TContour& aContour) {
    uint64_t sum = 0;
    for (int i = 0; i < aContour.Count(); ++i) {
        const TTrueTypePoint& p = aContour.Get(i);
        const uint64_t x = uint32_t(RoundHalfUp(p.Coordinate.X)), y = uint32_t(RoundHalfUp(p.Coordinate.Y));
        sum += MixBits((x << 32 | y) ^ MixBits(p.OnCurve ? 1 : 2));
    }
    return MixBits(sum ^ MixBits(uint64_t(aContour.Count()) << 8 | uint64_t(aContour.BezierCurve())));
}

} // namespace

std::vector<int> FirstEqualContours(const TOutlineContours& aContours) {
    const int n = aContours.Count();
    std::vector<int> first(size_t(n), -1);
    // Equals is an equivalence, so the first contour of a group stands for all of it: it is the
    // first earlier contour each later member equals.
    std::unordered_map<uint64_t, std::vector<int>> groups;
    for (int i = 0; i < n; ++i) {
        const TContour& c = aContours.Get(i);
        if (c.Count() == 0) continue;
        std::vector<int>& heads = groups[PointsHash(c)];
        for (int head : heads)
            if (c.Equals(aContours.Get(head))) {
                first[size_t(i)] = head;
                break;
            }
        if (first[size_t(i)] < 0) heads.push_back(i);
    }
    return first;
}

std::vector<int> PairwiseFirstEqualContours(const TOutlineContours& aContours) {
    std::vector<int> first(size_t(aContours.Count()), -1);
    for (int i = 0; i < aContours.Count(); ++i)
        for (int j = 0; j < i && first[size_t(i)] < 0; ++j)
            if (aContours.Get(i).Equals(aContours.Get(j))) first[size_t(i)] = j;
    return first;
}

bool PairwiseDuplicateContours(const TOutlineContours& aContours, TContourSelection& aDuplicates) {
    bool found = false;
    for (int i = aContours.Count() - 1; i >= 1; --i)
        for (int j = 0; j < i; ++j)
            if (aContours.Get(i).Equals(aContours.Get(j))) {
                aDuplicates.AddSelection(i);
                found = true;
            }
    return found;
}

} // namespace fontengine
