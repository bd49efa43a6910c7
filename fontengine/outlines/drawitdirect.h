// Glyph drawing on an off-screen canvas: the records that describe one drawing, the contour
// renderer (background, metric guides, the outline filled or stroked, bars, point markers), SVG
// glyphs, and the process-wide pool of drawing bitmaps. The drawing onto the bitmaps the user
// interface shows, and the glyph-run renderer, sit in the canvas backend (qtcanvas/).
#pragma once

#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/outlines/outlinecanvas.h"
#include "foundation/exceptions.h"
#include "foundation/synchronisation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace fontengine {

// A device coordinate held within what the rasteriser can represent: beyond a million pixels from
// the bitmap a point only feeds its clipping, so hostile outlines and scales stop there. Whoever
// builds paths for the drawer (the glyph path cache too) limits with this, so points agree.
inline float LimitedDeviceCoordinate(double aValue) {
    constexpr double cDeviceLimit = 1.0e6;
    if (!std::isfinite(aValue)) return 0;
    return float(std::clamp(aValue, -cDeviceLimit, cDeviceLimit));
}

class TBaseLayer;
class TContourSelection;

using TGlyphDrawExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(EGlyphDrawException, TGlyphDrawExceptionBase);

// A scene of the canvas for one scope: ended on every way out.
class TCanvasScene {
public:
    explicit TCanvasScene(TOutlineCanvas& aCanvas) : fCanvas(aCanvas), fBegun(aCanvas.BeginScene()) {}
    ~TCanvasScene() {
        if (fBegun) fCanvas.EndScene();
    }
    TCanvasScene(const TCanvasScene&) = delete;
    TCanvasScene& operator=(const TCanvasScene&) = delete;
    bool Begun() const { return fBegun; }

private:
    TOutlineCanvas& fCanvas;
    bool fBegun;
};

// Where and at which scale one glyph is drawn.
struct TOutlinePositionScaleTransformData {
    const TBaseLayer* Layer = nullptr;
    // Device position of the font-unit origin on the baseline.
    TPointF Origin;
    // Pixels per font unit.
    double Scale = 1;
    int32_t CompOffsetX = 0, CompOffsetY = 0;
    double Compxscale = 1, Compyscale = 1;
    double Compscale01 = 0, Compscale10 = 0;
    bool CompIs2By2 = false;
};

// The colours of a glyph run: by selection, by type or one colour.
struct TGlyphRunColors {
    bool ColorByType = false;
    TAlphaColor NormalColor = 0xFF000000, SelectedColor = 0xFFFF0000, BaseColor = 0xFF000000,
                MarkColor = 0xFF000000;
    bool KeepFillColor = true;
};
void InitDrawColors(TGlyphRunColors& aColors);

// The working record of one contour drawing.
struct TOutlineDrawContext {
    TOutlineDrawOptions Options;
    TOutlinePositionScaleTransformData Transform;
    TCanvasBitmap* Bitmap = nullptr;
    const TOutlineContours* Contours = nullptr;
    const TContourSelection* ContourSelection = nullptr;
};

// Font units to device pixels: composite matrix, composite offset, scale with the y axis flipped.
TPointF FontToDevicePoint(const TOutlinePositionScaleTransformData& aTransform,
                          const TCoordinatePoint& aPoint);
// As FontToDevicePoint, snapped to whole pixels (less half the canvas's stroke) when rounding.
TPointF ToDevicePoint(const TOutlineDrawContext& aContext, const TCoordinatePoint& aPoint);
// A stroke of aWidth pixels, thinner below a scale of 0.25, never below one pixel.
double StrokeWidthFor(double aScale, double aWidth);

// The one walk of a contour as the drawer fills it, in font units, for every path maker (the
// drawer and the glyph path cache). TSink takes MoveTo(p), LineTo(p), QuadTo(control, end),
// CubicTo(a, b, c) and Close() of TCoordinatePoint, and makes the implied on-curve point between
// two off-curve points of a quadratic contour with Mid(a, b). A cubic contour is walked forwards,
// a quadratic one backwards from its last point; a lone point is a closed line to itself.
template <class TSink> void WalkContour(const TContour& aContour, TSink& aSink) {
    const int n = aContour.Count();
    if (n == 0) return;
    auto at = [&aContour, n](int aIndex) -> const TTrueTypePoint& {
        return aContour.Get((aIndex % n + n) % n);
    };
    if (n == 1) {
        aSink.MoveTo(at(0).Coordinate);
        aSink.LineTo(at(0).Coordinate);
        aSink.Close();
        return;
    }
    if (aContour.BezierCurve() == bcCubicCFF) {
        int index;
        TCoordinatePoint start;
        if (at(0).OnCurve) {
            start = at(0).Coordinate;
            index = 1;
        } else if (at(1).OnCurve) {
            start = at(1).Coordinate;
            index = 2;
        } else {
            start = at(-1).Coordinate;
            index = 0;
        }
        aSink.MoveTo(start);
        while (index < n) {
            const TTrueTypePoint& point = at(index);
            if (point.OnCurve) {
                aSink.LineTo(point.Coordinate);
                ++index;
                continue;
            }
            aSink.CubicTo(point.Coordinate, at(index + 1).Coordinate, at(index + 2).Coordinate);
            index += 3;
        }
        aSink.Close();
        return;
    }
    TCoordinatePoint start;
    int index;
    if (at(n - 1).OnCurve) {
        start = at(n - 1).Coordinate;
        index = n - 2;
    } else if (at(0).OnCurve) {
        start = at(0).Coordinate;
        index = n - 1;
    } else {
        start = aSink.Mid(at(0).Coordinate, at(n - 1).Coordinate);
        index = n - 1;
    }
    aSink.MoveTo(start);
    while (index >= 0) {
        const TTrueTypePoint& point = at(index);
        if (point.OnCurve) {
            aSink.LineTo(point.Coordinate);
            --index;
            continue;
        }
        const TTrueTypePoint& before = at(index - 1);
        if (before.OnCurve) {
            aSink.QuadTo(point.Coordinate, before.Coordinate);
            index -= 2;
        } else {
            aSink.QuadTo(point.Coordinate, aSink.Mid(point.Coordinate, before.Coordinate));
            --index;
        }
    }
    aSink.Close();
}

// One contour in device points, cubic or quadratic by its kind.
void AddContour(TCanvasPath& aPath, const TContour& aContour, const TOutlineDrawContext& aContext);
// The path of every contour, or of the selected ones in selection order.
void BuildOutlinePath(TCanvasPath& aPath, const TOutlineDrawContext& aContext);

// Draws the contours (or none) with background, guides, bars and nodes; raises "Invalid
// GlyphOutlineMode" for an outline mode other than winding, alternate or open contours. Returns 1.
int DrawOutlineFMX(TCanvasBitmap& aBitmap, const TOutlineContours* aContours,
                   const TContourSelection* aContourSelection, TOutlineDrawOptions aOptions,
                   TOutlinePositionScaleTransformData aTransform);
void DrawBackgroundFMX(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions);
void DrawMetricsFMX(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                    const TOutlinePositionScaleTransformData& aTransform);
// What the outline kinds call: all contours, or none for an empty outline.
void DrawContours(TCanvasBitmap& aBitmap, const TOutlineContours* aContours,
                  const TOutlineDrawOptions& aOptions, const TOutlinePositionScaleTransformData& aTransform);
// Background and metric guides only.
void DrawGlyphBackground(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                         const TOutlinePositionScaleTransformData& aTransform);
// The document in a square viewport of aUnitsPerEm, scaled and moved to the origin; false when
// nothing was drawn.
bool DrawSVGDocumentFMX(TCanvasBitmap& aBitmap, const std::string& aDocument, int aUnitsPerEm,
                        const TOutlineDrawOptions& aOptions,
                        const TOutlinePositionScaleTransformData& aTransform);

using TCanvasBitmapFactory = std::function<std::unique_ptr<TCanvasBitmap>(int aWidth, int aHeight)>;

class TBitmapPoolObject {
public:
    TBitmapPoolObject(const TCanvasBitmapFactory& aFactory, int aWidth, int aHeight)
        : fBitmap(aFactory(aWidth, aHeight)) {}
    bool HasSize(int aWidth, int aHeight) const {
        return fBitmap->Width() == aWidth && fBitmap->Height() == aHeight;
    }
    void SetSize(int aWidth, int aHeight) { fBitmap->SetSize(aWidth, aHeight); }
    TCanvasBitmap* LockBitmap() {
        fLocked = true;
        return fBitmap.get();
    }
    bool UnlockBitmap(const TCanvasBitmap* aBitmap) {
        if (aBitmap != fBitmap.get()) return false;
        fLocked = false;
        return true;
    }
    bool Locked() const { return fLocked; }
    const TCanvasBitmap* Bitmap() const { return fBitmap.get(); }

private:
    bool fLocked = false;
    std::unique_ptr<TCanvasBitmap> fBitmap;
};

// Drawing bitmaps reused by exact size, most recently used first; between drawings it keeps up
// to fMaxPoolSize of them.
// The pool's bitmaps, most recently used first; owned.
using TBitmapPoolObjects = std::vector<std::unique_ptr<TBitmapPoolObject>>;

class TBitmapPool {
public:
    explicit TBitmapPool(TCanvasBitmapFactory aFactory, int aMaxPoolSize = 32)
        : fFactory(std::move(aFactory)), fMaxPoolSize(aMaxPoolSize) {}
    // A bitmap of exactly that size, locked for the caller until UnlockBitmap.
    TCanvasBitmap* LockBitmapBySize(int aWidth, int aHeight);
    // A bitmap the pool does not hold is ignored.
    void UnlockBitmap(const TCanvasBitmap* aBitmap);
    int Count();

private:
    foundation::TCriticalSection fLock;
    TCanvasBitmapFactory fFactory;
    TBitmapPoolObjects fList;
    int fMaxPoolSize;
};

// Locks a pool bitmap for one scope.
class TPoolBitmapLock {
public:
    TPoolBitmapLock(TBitmapPool& aPool, int aWidth, int aHeight)
        : fPool(aPool), fBitmap(aPool.LockBitmapBySize(aWidth, aHeight)) {}
    ~TPoolBitmapLock() { fPool.UnlockBitmap(fBitmap); }
    TPoolBitmapLock(const TPoolBitmapLock&) = delete;
    TPoolBitmapLock& operator=(const TPoolBitmapLock&) = delete;
    TCanvasBitmap& Bitmap() const { return *fBitmap; }

private:
    TBitmapPool& fPool;
    TCanvasBitmap* fBitmap;
};

} // namespace fontengine
