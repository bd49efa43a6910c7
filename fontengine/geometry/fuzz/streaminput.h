// Reads one fuzz input through the geometry's stream readers: the first byte picks the reader,
// the rest is its stream. A loaded contour then goes through the operations that walk it, so
// hostile coordinates (huge, not finite) are exercised as well.
#pragma once

#include "fontengine/geometry/outlinecontours.h"

#include <cstdint>
#include <string>

namespace fontengine {

inline void ReadGeometryStreamInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 2) return;
    foundation::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(aData) + 2, aSize - 2));
    auto exercise = [](const TContour& c) {
        c.ToPath(false);
        c.CalculateVisualBoundingBox();
        c.PointInContour(CoordinatePoint(50, 50));
        if (c.Count() <= 64) {
            c.ContourDirection();
            c.ContourDirectionSure();
        }
    };
    switch (aData[0] % 7) {
    case 0: {
        TContour c;
        c.LoadFromStream(stream);
        exercise(c);
        break;
    }
    case 1: {
        TContour c;
        c.LoadFromProjectStream(stream, aData[1]);
        exercise(c);
        break;
    }
    case 2: {
        TOutlineContours o;
        o.LoadFromStream(stream);
        o.CalculateContourVisualBoundings();
        o.ToPath(false, "");
        break;
    }
    case 3: {
        TPointSelection s;
        s.LoadFromStream(stream);
        break;
    }
    case 4: {
        TContourSelection s;
        s.LoadFromStream(stream);
        break;
    }
    case 5: {
        TGlyphSelection s;
        s.LoadFromStream(stream);
        break;
    }
    default: {
        TAnchorSelection s;
        s.LoadFromStream(stream);
        break;
    }
    }
}

} // namespace fontengine
