/*
 * Collects points with two kinds of duplicate filter, measures and resamples them as a closed
 * polyline, and picks out extreme points. Length and resampling depend on the order of the points
 * and join the last one back to the first. The extreme-point queries sort the list in place and so
 * destroy that order; resample before asking for them.
 */
#include "fontengine/geometry/coordinatelist.h"

#include "fontengine/base/streamhelpers.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

// Tests a square, not a circle: (0, 0) and (0.09, 0.09) are near although about 0.127 apart.
bool Near(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return std::fabs(a.X - b.X) <= 0.1 && std::fabs(a.Y - b.Y) <= 0.1;
}

} // namespace

bool TCoordinateList::Contains(const TCoordinatePoint& aPoint) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [&](const TCoordinatePoint& p) { return p.X == aPoint.X && p.Y == aPoint.Y; });
}

// Scans the whole list on each call, so filling a large list this way takes quadratic time.
void TCoordinateList::AddCoordinateUnique(const TCoordinatePoint& aCoordinate) {
    if (!Contains(aCoordinate)) fItems.push_back(aCoordinate);
}

// Looks only at the last point, so a position visited earlier can be added again.
void TCoordinateList::AddCoordinateSpecial(const TCoordinatePoint& aCoordinate) {
    if (fItems.empty() || !Near(fItems.back(), aCoordinate)) fItems.push_back(aCoordinate);
}

// Drops at most one point; the size test keeps a lone point, which would match itself.
void TCoordinateList::RemoveLastIfEqualToFirst() {
    if (fItems.size() > 1 && Near(fItems.back(), fItems.front())) fItems.pop_back();
}

// Two points count the way there and back: (0, 0) and (10, 0) give 20.
double TCoordinateList::PointLength() const {
    double length = 0;
    for (size_t i = 0; i < fItems.size(); ++i)
        length += PointDistance(fItems[i], fItems[(i + 1) % fItems.size()]);
    return length;
}

// aPoints must be a different list, since appending could move the points being walked. On a
// square of side 10, a count of 8 gives steps of 5. The last sample falls back on the start, up to
// rounding, and is not filtered against it.
void TCoordinateList::AddPointsByLength(TCoordinateList& aPoints, int aCount) const {
    if (fItems.empty() || aCount <= 0) return;
    const double step = PointLength() / aCount;
    aPoints.AddCoordinateSpecial(fItems.front());
    if (!(step > 0)) return;
    // walked is the length of the edges already passed, h the distance of the next sample from the
    // start. With walked 10, h 15 and an edge of 10, the sample lies at r = 0.5.
    double walked = 0, h = step;
    for (size_t i = 0; i < fItems.size(); ++i) {
        const TCoordinatePoint& a = fItems[i];
        const TCoordinatePoint& b = fItems[(i + 1) % fItems.size()];
        const double f = PointDistance(a, b);
        if (f > 1e-10) {
            while (f >= h - walked) {
                const double r = (h - walked) / f;
                aPoints.AddCoordinateSpecial(CoordinatePoint(a.X + (b.X - a.X) * r, a.Y + (b.Y - a.Y) * r));
                h += step;
            }
        }
        walked += f;
    }
}

void TCoordinateList::SortHorizontal() {
    std::sort(fItems.begin(), fItems.end(), [](const TCoordinatePoint& a, const TCoordinatePoint& b) {
        return CompareDoubles(a.X, b.X) < 0;
    });
}

void TCoordinateList::SortVertical() {
    std::sort(fItems.begin(), fItems.end(), [](const TCoordinatePoint& a, const TCoordinatePoint& b) {
        return CompareDoubles(a.Y, b.Y) < 0;
    });
}

TCoordinatePoint TCoordinateList::PointMostLeft() {
    if (fItems.empty()) return {};
    SortHorizontal();
    return fItems.front();
}

TCoordinatePoint TCoordinateList::PointMostRight() {
    if (fItems.empty()) return {};
    SortHorizontal();
    return fItems.back();
}

// Y grows upwards, so the top is the last point after sorting.
TCoordinatePoint TCoordinateList::PointMostTop() {
    if (fItems.empty()) return {};
    SortVertical();
    return fItems.back();
}

// Averages the two leftmost points: (1, 0), (1, 10) and (5, 5) give (1, 5).
TCoordinatePoint TCoordinateList::PointCenterLeft() {
    if (fItems.empty()) return {};
    SortHorizontal();
    if (fItems.size() == 1) return fItems.front();
    return MidPoint(fItems[0], fItems[1]);
}

} // namespace fontengine
