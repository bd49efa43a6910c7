// A glyph of the variation tests: its default layer holds the given contours.
#pragma once

#include "fontengine/outlines/glyphlayers.h"

#include <memory>
#include <vector>

namespace vartest {

// The layer is added without a font master. Contours and points keep the order given, so a test
// can address a point by its number in the glyph: point 1 of a second contour that follows three
// points is number 4.
struct TGlyph {
    fontengine::TGlyphLayers Layers;
    explicit TGlyph(const std::vector<std::vector<fontengine::TPoint>>& aContours) {
        fontengine::TOutlineSimple& outline = Layers.AddMaster(nullptr).CreateOutlineSimple();
        for (const auto& points : aContours) {
            auto contour = std::make_unique<fontengine::TContour>();
            for (const fontengine::TPoint& p : points)
                contour->AddNewPoint(p.X, p.Y, true);
            outline.AddContour(std::move(contour));
        }
    }
    // Point coordinates of aLayer, contour after contour.
    static std::vector<fontengine::TPoint> Points(const fontengine::TBaseGlyphLayer& aLayer) {
        // A layer without a simple outline, such as a composite or an empty one, gives an empty
        // list and not an error.
        std::vector<fontengine::TPoint> points;
        const fontengine::TOutlineSimple* outline = aLayer.GetOutlineSimple();
        for (int c = 0; outline && c < outline->ContourCount(); ++c)
            for (int p = 0; p < outline->Contour(c).Count(); ++p)
                points.push_back(outline->Contour(c).Get(p).Coordinate.AsPoint());
        return points;
    }
};

} // namespace vartest
