// Area and winding helpers for the boolean-operation tests.
#pragma once

#include "fontengine/geometry/outlinecontours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace geometrytest {

// Twice the signed area of the triangle from the origin to a and b, positive when a to b turns
// counterclockwise with y up.
inline double Cross(const fontengine::TCoordinatePoint& a, const fontengine::TCoordinatePoint& b) {
    return a.X * b.Y - a.Y * b.X;
}

// Exact signed area of a quadratic or line contour, clockwise positive (y up).
inline double ContourArea(const fontengine::TContour& c) {
    using fontengine::TCoordinatePoint;
    struct P {
        TCoordinatePoint C;
        bool On;
    };
    const int n = c.Count();
    if (n < 2) return 0;
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const auto& a = c.Get(i);
        const auto& b = c.Get((i + 1) % n);
        pts.push_back({a.Coordinate, a.OnCurve});
        // Two controls in a row imply an on-curve point halfway; writing it out leaves each
        // control between two on-curve points.
        if (!a.OnCurve && !b.OnCurve) pts.push_back({fontengine::MidPoint(a.Coordinate, b.Coordinate), true});
    }
    size_t s = 0;
    while (s < pts.size() && !pts[s].On)
        ++s;
    if (s == pts.size()) return 0;
    // Starting on an on-curve point and repeating it at the end keeps pts[i + 2] below in range.
    std::rotate(pts.begin(), pts.begin() + long(s), pts.end());
    pts.push_back(pts[0]);
    double sum = 0;
    for (size_t i = 0; i + 1 < pts.size();) {
        if (pts[i + 1].On) {
            sum += Cross(pts[i].C, pts[i + 1].C) / 2;
            i += 1;
        } else {
            const auto& a = pts[i].C;
            const auto& q = pts[i + 1].C;
            const auto& b = pts[i + 2].C;
            // The exact integral for a quadratic; with q halfway along the chord the terms add up
            // to Cross(a, b) / 2, the line case.
            sum += Cross(a, q) / 3 + Cross(q, b) / 3 + Cross(a, b) / 6;
            i += 2;
        }
    }
    // A clockwise square of side 10 sums to -100, so the sign is turned to return 100.
    return -sum;
}

inline double OutlineArea(const fontengine::TOutlineContours& aContours) {
    double sum = 0;
    for (int i = 0; i < aContours.Count(); ++i)
        sum += ContourArea(aContours.Get(i));
    return sum;
}

} // namespace geometrytest
