/*
 * Draws a glyph's outline, guides, underline bars and nodes onto a bitmap canvas, and keeps a pool
 * of bitmaps for reuse. Contours in font units are walked into a canvas path, with each point
 * passing through one shared transform that flips y and can snap to pixels. The drawing entry
 * points open a scene, paint the background and metrics, and then put the glyph content on top.
 * The pool hands out locked bitmaps, which stay reserved until they are unlocked.
 */
#include "fontengine/outlines/drawitdirect.h"

#include "fontengine/geometry/selectionlists.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

float Limited(double aValue) { return LimitedDeviceCoordinate(aValue); }

bool Finite(const TCoordinatePoint& aPoint) {
    return std::isfinite(aPoint.X) && std::isfinite(aPoint.Y);
}

TRectF NormalizedRect(TPointF aA, TPointF aB) {
    return {std::min(aA.X, aB.X), std::min(aA.Y, aB.Y), std::max(aA.X, aB.X), std::max(aA.Y, aB.Y)};
}

// The closing rule of both contour flavours.
void CloseContour(TCanvasPath& aPath, const TContour& aContour, const TOutlineDrawContext& aContext) {
    if (aContext.Options.GlyphOutlineMode != TGlyphOutlineMode::gomFMX_OpenContours || aContour.Closed())
        aPath.ClosePath();
}

// An enum variable can hold a number that matches no enumerator, so the mode is compared with the
// accepted ones by name.
bool ValidOutlineMode(TGlyphOutlineMode aMode) {
    return aMode == TGlyphOutlineMode::gomFMX_Winding || aMode == TGlyphOutlineMode::gomFMX_Alternate ||
           aMode == TGlyphOutlineMode::gomFMX_OpenContours;
}

void DrawOutlinePath(TOutlineCanvas& aCanvas, const TOutlineDrawContext& aContext) {
    const TOutlineDrawOptions& options = aContext.Options;
    TCanvasPath path;
    BuildOutlinePath(path, aContext);
    const double scale = aContext.Transform.Scale;
    if (options.GlyphOutlineMode == TGlyphOutlineMode::gomFMX_OpenContours) {
        // In open-contours mode nothing is filled: FillOutline strokes the path in the fill colour
        // instead. DrawLine can then stroke the same path again on top in the line colour.
        if (options.FillOutline)
            aCanvas.StrokePath(path, options.FillColor, StrokeWidthFor(scale, options.StrokeWidth), 1);
    } else if (options.FillOutline) {
        aCanvas.FillPath(path, options.FillColor, 1,
                         options.GlyphOutlineMode == TGlyphOutlineMode::gomFMX_Winding
                             ? TCanvasFillRule::cfrWinding
                             : TCanvasFillRule::cfrEvenOdd);
    }
    if (options.DrawLine)
        aCanvas.StrokePath(path, options.LineColor, StrokeWidthFor(scale, options.PenWidth), 1);
}

void DrawBar(TOutlineCanvas& aCanvas, const TOutlineDrawContext& aContext, double aPosition,
             double aThickness) {
    // The position is the bar's top edge and the thickness extends downwards in font units. With
    // an identity component transform, scale 0.1 and origin Y 100, position -100 and thickness 50
    // give device rows 110 to 115. Sorting the corners also covers a negative advance width.
    const TPointF a = ToDevicePoint(aContext, {0, aPosition});
    const TPointF b = ToDevicePoint(aContext, {aContext.Options.AdvanceWidth, aPosition - aThickness});
    aCanvas.FillRect(NormalizedRect(a, b), aContext.Options.FillColor, 1);
}

void DrawLineMetrics(TOutlineCanvas& aCanvas, const TOutlineDrawContext& aContext) {
    const TOutlineDrawOptions& options = aContext.Options;
    if (options.ShowUnderline)
        DrawBar(aCanvas, aContext, options.UnderlinePosition, options.UnderlineThickness);
    if (options.ShowStrikethrough)
        DrawBar(aCanvas, aContext, options.StrikethroughPosition, options.StrikethroughSize);
}

void DrawNodes(TOutlineCanvas& aCanvas, const TOutlineDrawContext& aContext) {
    const TOutlineDrawOptions& options = aContext.Options;
    aCanvas.SetStrokeStyle(TCanvasCap::ccFlat, TCanvasJoin::cjMiter);
    const TOutlineContours& contours = *aContext.Contours;
    for (int c = 0; c < contours.Count(); ++c) {
        const TContour& contour = contours.Get(c);
        for (int p = 0; p < contour.Count(); ++p) {
            const TTrueTypePoint& point = contour.Get(p);
            // A NaN or infinite coordinate has no place on the canvas, so its node is left out.
            if (!Finite(point.Coordinate)) continue;
            const TPointF centre = ToDevicePoint(aContext, point.Coordinate);
            // The radius is in device units and is not multiplied by the scale, so nodes keep
            // their size when the glyph is zoomed.
            const float radius = point.OnCurve ? options.NodeRadiusOn : options.NodeRadiusOff;
            aCanvas.FillEllipse({centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius},
                                options.NodeColor, 1);
        }
    }
}

} // namespace

void InitDrawColors(TGlyphRunColors& aColors) {
    aColors = TGlyphRunColors{};
}

void TCanvasPath::ApplyMatrix(const TCanvasMatrix& aMatrix) {
    auto map = [&aMatrix](TPointF& aPoint) {
        // Both inputs are copied first because X is overwritten before Y is computed from the old
        // X.
        const double x = aPoint.X, y = aPoint.Y;
        aPoint.X = Limited(aMatrix.M11 * x + aMatrix.M21 * y + aMatrix.DX);
        aPoint.Y = Limited(aMatrix.M12 * x + aMatrix.M22 * y + aMatrix.DY);
    };
    // All three points are mapped whatever the element's kind, so the kind need not be checked
    // here.
    for (TElement& element : fElements) {
        map(element.P1);
        map(element.P2);
        map(element.P3);
    }
}

TPointF FontToDevicePoint(const TOutlinePositionScaleTransformData& aTransform,
                          const TCoordinatePoint& aPoint) {
    // The component transform applies first, then its offset, and last the drawing scale about the
    // origin. Y is subtracted because font units grow upwards and device rows downwards. With an
    // identity component, scale 0.5 and origin (10, 300), the point (100, 200) lands at (60, 200).
    const double x1 = aTransform.Compxscale * aPoint.X + aTransform.Compscale10 * aPoint.Y;
    const double y1 = aTransform.Compyscale * aPoint.Y + aTransform.Compscale01 * aPoint.X;
    const double x2 = x1 + aTransform.CompOffsetX;
    const double y2 = y1 + aTransform.CompOffsetY;
    return {Limited(aTransform.Origin.X + aTransform.Scale * x2),
            Limited(aTransform.Origin.Y - aTransform.Scale * y2)};
}

TPointF ToDevicePoint(const TOutlineDrawContext& aContext, const TCoordinatePoint& aPoint) {
    TPointF result = FontToDevicePoint(aContext.Transform, aPoint);
    if (aContext.Options.Round) {
        // Moving back by half the stroke width puts the edges of a straight stroke on whole
        // pixels: with thickness 1, 10.3 rounds to 10 and becomes 9.5, so a vertical line covers 9
        // to 10. Without a bitmap a thickness of 1 is assumed.
        const double half = aContext.Bitmap ? aContext.Bitmap->Canvas().StrokeThickness() / 2 : 0.5;
        result.X = Limited(RoundHalfUp(result.X) - half);
        result.Y = Limited(RoundHalfUp(result.Y) - half);
    }
    return result;
}

double StrokeWidthFor(double aScale, double aWidth) {
    // Below a scale of 0.25 strokes shrink with the glyph, and the factor 4 makes the change
    // seamless at that limit. Scale 0.1 with width 5 gives 2; scale 0.05 with width 2 gives 0.4,
    // which is raised to the minimum of 1.
    const double width = aScale < 0.25 ? 4 * aScale * aWidth : aWidth;
    return std::isfinite(width) ? std::max(1.0, width) : 1.0;
}

namespace {

// The drawer's path: device points of the drawing's transform, snapped when rounding; an open
// contour stays open in the open-contours mode.
struct TDevicePathSink {
    TCanvasPath& Path;
    const TContour& Contour;
    const TOutlineDrawContext& Context;
    TPointF Device(const TCoordinatePoint& aPoint) const { return ToDevicePoint(Context, aPoint); }
    void MoveTo(const TCoordinatePoint& aPoint) { Path.MoveTo(Device(aPoint)); }
    void LineTo(const TCoordinatePoint& aPoint) { Path.LineTo(Device(aPoint)); }
    void QuadTo(const TCoordinatePoint& aControl, const TCoordinatePoint& aEnd) {
        Path.QuadCurveTo(Device(aControl), Device(aEnd));
    }
    void CubicTo(const TCoordinatePoint& aA, const TCoordinatePoint& aB, const TCoordinatePoint& aC) {
        Path.CurveTo(Device(aA), Device(aB), Device(aC));
    }
    void Close() { CloseContour(Path, Contour, Context); }
    TCoordinatePoint Mid(const TCoordinatePoint& aA, const TCoordinatePoint& aB) const {
        // The midpoint is taken in font units, before the device mapping. When rounding is on, its
        // two neighbours are rounded first, so it lies midway between the rounded points.
        if (Context.Options.Round) return MidPoint(aA.Rounded(), aB.Rounded());
        return MidPoint(aA, aB);
    }
};

} // namespace

void AddContour(TCanvasPath& aPath, const TContour& aContour, const TOutlineDrawContext& aContext) {
    TDevicePathSink sink{aPath, aContour, aContext};
    WalkContour(aContour, sink);
}

void BuildOutlinePath(TCanvasPath& aPath, const TOutlineDrawContext& aContext) {
    // The path is emptied first, so a caller can reuse one, and null contours leave it empty.
    aPath.Clear();
    if (!aContext.Contours) return;
    const TOutlineContours& contours = *aContext.Contours;
    auto add = [&](const TContour& aContour) { AddContour(aPath, aContour, aContext); };
    // A null selection means the whole glyph, while a selection without items yields an empty
    // path. Indices that no longer fit the contours are skipped.
    if (aContext.ContourSelection) {
        for (const TContourSelectionItem& item : aContext.ContourSelection->Items())
            if (contours.ValidIndex(item.ContourIndex)) add(contours.Get(item.ContourIndex));
        return;
    }
    for (int c = 0; c < contours.Count(); ++c)
        add(contours.Get(c));
}

void DrawBackgroundFMX(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions) {
    if (!aOptions.FillBackground) return;
    TOutlineCanvas& canvas = aBitmap.Canvas();
    // This also runs inside scenes opened by the callers below, so it relies on scenes being
    // nestable on one canvas.
    TCanvasScene scene(canvas);
    if (!scene.Begun()) return;
    canvas.Clear(aOptions.BackgroundColor);
    const float width = float(aBitmap.Width()), height = float(aBitmap.Height());
    if (aOptions.IncludeLayerTag) {
        // Integer division sets the split: a width of 101 gives the glyph tag 50 columns and the
        // layer tag 51. A colour of 0 means no tag, and the background stays visible there.
        const float centre = float(aBitmap.Width() / 2);
        if (aOptions.GlyphTagColor != 0) canvas.FillRect({0, 0, centre, height}, aOptions.GlyphTagColor, 1);
        if (aOptions.LayerTagColor != 0)
            canvas.FillRect({centre, 0, width, height}, aOptions.LayerTagColor, 1);
    } else if (aOptions.GlyphTagColor != 0) {
        canvas.FillRect({0, 0, width, height}, aOptions.GlyphTagColor, 1);
    }
}

void DrawMetricsFMX(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                    const TOutlinePositionScaleTransformData& aTransform) {
    // No scene is opened here; the callers in this file already hold one.
    if (!aOptions.ShowMetrics) return;
    TOutlineCanvas& canvas = aBitmap.Canvas();
    const TPointF o = FontToDevicePoint(aTransform, {aOptions.SlantOffset, 0});
    const TRectF bounds{0, 0, float(aBitmap.Width()), float(aBitmap.Height())};
    // Skews x by y about the origin guide: x' = x + (y - o.Y) * tan.
    const double tangent = std::tan(aOptions.SlantAngle * M_PI / 180);
    TCanvasMatrix slant;
    // A tangent that is not finite falls back to upright guides. DX cancels the shift at the
    // baseline: with tangent 0.5 and o.Y = 100, a point at y = 40 moves by 20 - 50 = -30, and one
    // at y = 100 stays put.
    slant.M21 = std::isfinite(tangent) ? tangent : 0;
    slant.DX = -slant.M21 * o.Y;
    auto quad = [](TCanvasPath& aPath, float aOuter, float aInner, const TRectF& aBounds) {
        aPath.MoveTo({aOuter, aBounds.Top});
        aPath.LineTo({aOuter, aBounds.Bottom});
        aPath.LineTo({aInner, aBounds.Bottom});
        aPath.LineTo({aInner, aBounds.Top});
        aPath.ClosePath();
    };
    TCanvasPath path;
    if (aOptions.AdvanceWidth == 0) {
        // Without an advance width there is no second guide, so the whole bitmap gets a faint tint
        // and the quad is stroked to show its inner edge at the origin. Its outer edge lies 50000
        // units outside the bitmap to stay out of view when slanted.
        canvas.FillRect(bounds, aOptions.LineColor, 0.04);
        quad(path, bounds.Left - 50000, o.X, bounds);
        path.ApplyMatrix(slant);
        canvas.StrokePath(path, aOptions.LineColor, 0.1, 1);
    } else {
        const TPointF a = FontToDevicePoint(aTransform, {aOptions.SlantOffset + aOptions.AdvanceWidth, 0});
        // The quads tint what lies left of the origin and right of the advance, leaving the space
        // between clear. They run in opposite directions, so for a negative advance their overlap
        // has winding 0 and stays clear as well.
        quad(path, bounds.Left - 50000, o.X, bounds);
        quad(path, bounds.Right + 50000, a.X, bounds);
        path.ApplyMatrix(slant);
        canvas.FillPath(path, aOptions.LineColor, 0.05, TCanvasFillRule::cfrWinding);
    }
    canvas.DrawLine({bounds.Left, o.Y}, {bounds.Right, o.Y}, aOptions.LineColor, 0.1, 1);
}

int DrawOutlineFMX(TCanvasBitmap& aBitmap, const TOutlineContours* aContours,
                   const TContourSelection* aContourSelection, TOutlineDrawOptions aOptions,
                   TOutlinePositionScaleTransformData aTransform) {
    // The mode is checked before the bitmap is touched, so a bad value throws without drawing.
    // Every normal return answers 1, including those for an empty bitmap or a scene that did not
    // begin.
    if (!ValidOutlineMode(aOptions.GlyphOutlineMode)) throw EGlyphDrawException("Invalid GlyphOutlineMode");
    if (aBitmap.Width() <= 0 || aBitmap.Height() <= 0) return 1;
    TOutlineCanvas& canvas = aBitmap.Canvas();
    TCanvasScene scene(canvas);
    if (!scene.Begun()) return 1;
    const TOutlineDrawContext context{aOptions, aTransform, &aBitmap, aContours, aContourSelection};
    // The round style has to be set before the outline is stroked. DrawNodes switches to flat caps
    // and miter joins, but it runs last.
    canvas.SetStrokeStyle(TCanvasCap::ccRound, TCanvasJoin::cjRound);
    // The background must come first because it clears the canvas; the guides then lie beneath the
    // outline.
    DrawBackgroundFMX(aBitmap, aOptions);
    DrawMetricsFMX(aBitmap, aOptions, aTransform);
    if (aContours) DrawOutlinePath(canvas, context);
    // Bars come also without contours: a space keeps its underline.
    DrawLineMetrics(canvas, context);
    if (aOptions.ShowNodes && aContours) DrawNodes(canvas, context);
    return 1;
}

void DrawContours(TCanvasBitmap& aBitmap, const TOutlineContours* aContours,
                  const TOutlineDrawOptions& aOptions, const TOutlinePositionScaleTransformData& aTransform) {
    DrawOutlineFMX(aBitmap, aContours, nullptr, aOptions, aTransform);
}

void DrawGlyphBackground(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                         const TOutlinePositionScaleTransformData& aTransform) {
    TCanvasScene scene(aBitmap.Canvas());
    if (!scene.Begun()) return;
    DrawBackgroundFMX(aBitmap, aOptions);
    DrawMetricsFMX(aBitmap, aOptions, aTransform);
}

bool DrawSVGDocumentFMX(TCanvasBitmap& aBitmap, const std::string& aDocument, int aUnitsPerEm,
                        const TOutlineDrawOptions& aOptions,
                        const TOutlinePositionScaleTransformData& aTransform) {
    // These checks come before any painting. A false result from the document drawing below,
    // however, comes after the background and metrics are already on the bitmap.
    if (aDocument.empty() || aUnitsPerEm <= 0) return false;
    TOutlineCanvas& canvas = aBitmap.Canvas();
    TCanvasScene scene(canvas);
    if (!scene.Begun()) return false;
    DrawBackgroundFMX(aBitmap, aOptions);
    DrawMetricsFMX(aBitmap, aOptions, aTransform);
    // Only the scale and origin are passed on, so the component transform has no effect on the
    // document.
    return canvas.DrawSVGDocument(aDocument, aUnitsPerEm, aTransform.Scale, aTransform.Origin);
}

// ---- TBitmapPool ----------------------------------------------------------------------------------

TCanvasBitmap* TBitmapPool::LockBitmapBySize(int aWidth, int aHeight) {
    {
        foundation::TLockGuard<foundation::TCriticalSection> guard(fLock);
        // The pool can outgrow its limit, since a new bitmap is added when all the others are
        // locked. Trimming goes on until one place below the limit is free: with a limit of 4 and
        // 6 unlocked entries, 3 remain. Locked entries are never erased.
        if (int(fList.size()) > fMaxPoolSize) {
            // Going backwards drops the entries handed out longest ago first and keeps the
            // remaining indices valid after an erase.
            for (int i = int(fList.size()) - 1; i >= 0; --i)
                if (int(fList.size()) >= fMaxPoolSize && !fList[size_t(i)]->Locked())
                    fList.erase(fList.begin() + i);
        }
        auto toFront = [this](size_t aIndex) {
            // The rotation moves one entry to the front and keeps the order of the others: index 2
            // of A, B, C, D gives C, A, B, D. The index is stale afterwards, so the lock is taken
            // through front().
            std::rotate(fList.begin(), fList.begin() + long(aIndex), fList.begin() + long(aIndex) + 1);
            return fList.front()->LockBitmap();
        };
        for (size_t i = 0; i < fList.size(); ++i)
            if (!fList[i]->Locked() && fList[i]->HasSize(aWidth, aHeight)) return toFront(i);
        // Resizing is for a full pool only; below the limit a new bitmap is made, so existing
        // sizes stay available. The search from the back picks the unlocked entry that was handed
        // out longest ago.
        if (int(fList.size()) >= fMaxPoolSize) {
            for (size_t i = fList.size(); i-- > 0;)
                if (!fList[i]->Locked()) {
                    fList[i]->SetSize(aWidth, aHeight);
                    return toFront(i);
                }
        }
    }
    // The bitmap is made outside the lock and locked before another thread can see it.
    auto entry = std::make_unique<TBitmapPoolObject>(fFactory, aWidth, aHeight);
    foundation::TLockGuard<foundation::TCriticalSection> guard(fLock);
    TCanvasBitmap* result = entry->LockBitmap();
    fList.insert(fList.begin(), std::move(entry));
    return result;
}

void TBitmapPool::UnlockBitmap(const TCanvasBitmap* aBitmap) {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fLock);
    // The search ends at the first entry that accepts the bitmap. If none does, the call changes
    // nothing.
    for (auto& entry : fList)
        if (entry->UnlockBitmap(aBitmap)) return;
}

int TBitmapPool::Count() {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fLock);
    return int(fList.size());
}

} // namespace fontengine
