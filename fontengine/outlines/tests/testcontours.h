// Small contours the outline tests build their glyphs from.
#pragma once

#include "fontengine/geometry/contour.h"

#include <memory>

namespace fontengine::testcontours {

// An on-curve rectangle, drawn clockwise from its bottom left corner.
inline std::unique_ptr<TContour> Rect(double aLeft, double aBottom, double aRight, double aTop) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(aLeft, aBottom, true);
    c->AddNewPointDouble(aLeft, aTop, true);
    c->AddNewPointDouble(aRight, aTop, true);
    c->AddNewPointDouble(aRight, aBottom, true);
    return c;
}

} // namespace fontengine::testcontours
