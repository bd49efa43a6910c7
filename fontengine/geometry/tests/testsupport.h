// Small builders shared by the geometry tests.
#pragma once

#include "fontengine/geometry/contour.h"

#include <memory>
#include <string>
#include <vector>

namespace geometrytest {

// Plain data for braced lists: {x, y} is an on-curve point, {x, y, false} a control point.
struct TP {
    double X, Y;
    bool On = true;
};

inline std::unique_ptr<fontengine::TContour>
MakeContour(const std::vector<TP>& aPoints, fontengine::TBezierCurve aFlavour = fontengine::bcQuadraticTTF) {
    // The caller owns the result, which can go straight into TOutlineContours::Add.
    auto c = std::make_unique<fontengine::TContour>(aFlavour);
    for (const TP& p : aPoints)
        c->AddNewPointDouble(p.X, p.Y, p.On);
    return c;
}

// Points 0 to 3 are lower left, upper left, upper right and lower right; tests rely on these
// indexes.
inline std::unique_ptr<fontengine::TContour>
Square(double aLeft, double aBottom, double aSize,
       fontengine::TBezierCurve aFlavour = fontengine::bcQuadraticTTF) {
    // Clockwise with the y axis up.
    return MakeContour({{aLeft, aBottom},
                        {aLeft, aBottom + aSize},
                        {aLeft + aSize, aBottom + aSize},
                        {aLeft + aSize, aBottom}},
                       aFlavour);
}

inline std::string Points(const fontengine::TContour& c) {
    std::string s;
    for (int i = 0; i < c.Count(); ++i) {
        const auto& p = c.Get(i);
        char buf[80];
        // A star marks an off-curve point, as in 1,2 3,4* 5,6. %g prints at most six significant
        // digits, so a point stays well below 80 characters.
        snprintf(buf, sizeof buf, "%s%g,%g%s", i ? " " : "", p.Coordinate.X, p.Coordinate.Y,
                 p.OnCurve ? "" : "*");
        s += buf;
    }
    return s;
}

} // namespace geometrytest
