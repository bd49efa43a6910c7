// The list of positions the geometry hands back: crossings, touchings, extremes and samples.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <vector>

namespace fontengine {

class TCoordinateList {
public:
    int Count() const { return int(fItems.size()); }
    const TCoordinatePoint& operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }
    void Add(const TCoordinatePoint& aPoint) { fItems.push_back(aPoint); }
    void Clear() { fItems.clear(); }
    void Delete(int aIndex) { fItems.erase(fItems.begin() + aIndex); }
    bool Contains(const TCoordinatePoint& aPoint) const;
    const std::vector<TCoordinatePoint>& Items() const { return fItems; }

    // Appends unless a bit-for-bit equal point is held.
    void AddCoordinateUnique(const TCoordinatePoint& aCoordinate);
    // Appends unless the last point lies within 0.1 in X and in Y.
    void AddCoordinateSpecial(const TCoordinatePoint& aCoordinate);
    void RemoveLastIfEqualToFirst();
    // Length of the closed polyline through the points.
    double PointLength() const;
    // Resamples the closed polyline into aCount steps of equal length.
    void AddPointsByLength(TCoordinateList& aPoints, int aCount) const;
    void SortHorizontal();
    void SortVertical();
    TCoordinatePoint PointMostLeft();
    TCoordinatePoint PointMostRight();
    TCoordinatePoint PointMostTop();
    TCoordinatePoint PointCenterLeft();

private:
    std::vector<TCoordinatePoint> fItems;
};

} // namespace fontengine
