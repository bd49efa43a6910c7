/*
 * Draws outlines, glyph layers, SVG documents and whole glyph runs onto QImages. The contour,
 * layer and SVG calls go through DrawThroughPool, which converts the image to premultiplied
 * 32-bit, borrows a pool bitmap, runs the drawing passed to it and copies the pixels back.
 * DrawGlyphRun skips the pool: it wraps the image as a canvas and takes each glyph from the font's
 * path cache where it can, from the glyph's layer otherwise. The background and stretch helpers
 * paint straight through a QPainter. The calls share the bitmap pool, the lock around pixel copies
 * and the replaceable clock behind the run's time limit.
 */
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/qtcanvas/glyphpathcache.h"
#include "fontengine/outlines/qtcanvas/qtcanvas.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "foundation/exceptionhandler.h"
#include "foundation/shellfolders.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace fontengine {

namespace {

// The canvas layer's lock around pixel copies.
std::mutex& CanvasLock() {
    static std::mutex lock;
    return lock;
}

std::function<uint64_t()>& TickSource() {
    static std::function<uint64_t()> source = [] { return foundation::GetTickCount64(); };
    return source;
}

// Reads red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7 and drops the top byte, so
// 0x80FF8000 becomes (255, 128, 0) at full opacity.
QColor OpaqueColor(TAlphaColor aColor) {
    return QColor(int((aColor >> 16) & 0xFF), int((aColor >> 8) & 0xFF), int(aColor & 0xFF));
}

bool HasArea(const QImage& aImage) {
    return !aImage.isNull() && aImage.width() > 0 && aImage.height() > 0;
}

// Changes the caller's image in place. The row copies count on its four bytes per pixel.
void Make32Bit(QImage& aImage) {
    if (aImage.format() != QImage::Format_ARGB32_Premultiplied)
        aImage.convertTo(QImage::Format_ARGB32_Premultiplied);
}

// Draws on a pool bitmap of the image's size and copies the result back; the bitmap goes back
// to the pool on every way out.
template <class TResult, class TDraw>
TResult DrawThroughPool(QImage& aImage, bool aFillBackground, TResult aNothing, TDraw aDraw) {
    if (!HasArea(aImage)) return aNothing;
    Make32Bit(aImage);
    TPoolBitmapLock lock(BitmapPool(), aImage.width(), aImage.height());
    // The copy back takes whole rows, untouched pixels included, so the bitmap must first hold the
    // image's own pixels unless a background is going to cover them.
    if (!aFillBackground) CopyBitmapPixels(aImage, lock.Bitmap(), true);
    const TResult result = aDraw(lock.Bitmap());
    CopyBitmapPixels(aImage, lock.Bitmap(), false);
    return result;
}

// Options under which a simple outline is its fill alone, as the glyph cache draws it.
bool CachedFill(const TOutlineDrawOptions& aOptions) {
    // Strokes, rounding, metrics, nodes and underlines are not in a cached path, so one such
    // option sends the glyphs through their layers. FillBackground counts too, which is why
    // DrawGlyphRun clears it before asking.
    return (aOptions.GlyphOutlineMode == TGlyphOutlineMode::gomFMX_Winding ||
            aOptions.GlyphOutlineMode == TGlyphOutlineMode::gomFMX_Alternate) &&
           aOptions.FillOutline && !aOptions.DrawLine && !aOptions.Round && !aOptions.FillBackground &&
           !aOptions.ShowMetrics && !aOptions.ShowNodes && !aOptions.ShowUnderline &&
           !aOptions.ShowStrikethrough;
}

} // namespace

TBitmapPool& BitmapPool() {
    static TBitmapPool pool(
        [](int aWidth, int aHeight) { return std::make_unique<TQtCanvasBitmap>(aWidth, aHeight); });
    return pool;
}

void SetGlyphRunTickSource(std::function<uint64_t()> aSource) {
    // An empty function brings the system tick back, so DrawGlyphRun never calls an empty
    // std::function, which would throw.
    TickSource() = aSource ? std::move(aSource) : [] { return foundation::GetTickCount64(); };
}

bool CopyBitmapPixels(QImage& aImage, TCanvasBitmap& aBitmap, bool aToBitmap) {
    if (!HasArea(aImage) || aBitmap.Width() <= 0 || aBitmap.Height() <= 0) return false;
    std::lock_guard<std::mutex> guard(CanvasLock());
    // The first row stands for the whole mapping: if it cannot be had, the sizes are stored for
    // the error report and the image keeps its pixels and format.
    if (!aBitmap.ScanLine(0)) {
        foundation::TExceptionHandler::StoreInfo("vBitmap.Map 2", "Failed");
        foundation::TExceptionHandler::StoreInfo("DrawOutlineVCL", std::to_string(aImage.width()) + " " +
                                                                       std::to_string(aImage.height()));
        return false;
    }
    Make32Bit(aImage);
    // Rows and widths of the smaller of the two: a copy never runs past either bitmap.
    const int rows = std::min(aImage.height(), aBitmap.Height());
    // An image 100 pixels wide and a bitmap 64 wide copy 64 * 4 = 256 bytes per row; the rest of
    // each image row stays as it was.
    const size_t bytes = size_t(std::min(aImage.width(), aBitmap.Width())) * 4;
    for (int i = 0; i < rows; ++i) {
        // Rows are fetched one by one because the two may space them differently. The non-const
        // scanLine also detaches a shared QImage, so other copies of the image keep their old
        // pixels.
        uint8_t* image = aImage.scanLine(i);
        uint8_t* bitmap = aBitmap.ScanLine(i);
        if (aToBitmap)
            std::memcpy(bitmap, image, bytes);
        else
            std::memcpy(image, bitmap, bytes);
    }
    return true;
}

int DrawContoursVCL(QImage& aImage, const TOutlineContours* aContours,
                    const TContourSelection* aContourSelection, const TOutlineDrawOptions& aOptions,
                    const TOutlinePositionScaleTransformData& aTransform) {
    return DrawThroughPool(aImage, aOptions.FillBackground, 0, [&](TCanvasBitmap& aBitmap) {
        return DrawOutlineFMX(aBitmap, aContours, aContourSelection, aOptions, aTransform);
    });
}

void DrawContours(QImage& aImage, const TOutlineContours* aContours, const TOutlineDrawOptions& aOptions,
                  const TOutlinePositionScaleTransformData& aTransform) {
    DrawContoursVCL(aImage, aContours, nullptr, aOptions, aTransform);
}

void DrawLayerVCL(QImage& aImage, const TBaseGlyphLayer& aLayer, const TGlyphContainer* aGlyph,
                  const TOutlineDrawOptions& aOptions, const TOutlinePositionScaleTransformData& aTransform) {
    DrawThroughPool(aImage, aOptions.FillBackground, false, [&](TCanvasBitmap& aBitmap) {
        aLayer.DrawOnBitmap(aBitmap, aOptions, aTransform, aGlyph);
        // Only gives DrawThroughPool a result to hand back; it is discarded here.
        return true;
    });
}

bool DrawSVGDocumentVCL(QImage& aImage, const std::string& aDocument, int aUnitsPerEm,
                        const TOutlineDrawOptions& aOptions,
                        const TOutlinePositionScaleTransformData& aTransform) {
    // The pixels are copied back even when the drawing returns false, so a filled background can
    // still reach the image.
    return DrawThroughPool(aImage, aOptions.FillBackground, false, [&](TCanvasBitmap& aBitmap) {
        return DrawSVGDocumentFMX(aBitmap, aDocument, aUnitsPerEm, aOptions, aTransform);
    });
}

bool DrawSVGDocument(QImage& aImage, const std::string& aDocument, int aUnitsPerEm,
                     const TOutlineDrawOptions& aOptions,
                     const TOutlinePositionScaleTransformData& aTransform) {
    return DrawSVGDocumentVCL(aImage, aDocument, aUnitsPerEm, aOptions, aTransform);
}

void DrawGlyphBackground(QImage& aImage, const TOutlineDrawOptions& aOptions,
                         const TOutlinePositionScaleTransformData& /*aTransform*/) {
    if (!HasArea(aImage)) return;
    QPainter painter(&aImage);
    FillBackgroundVCL(painter, aOptions);
}

void FillBackgroundVCL(QPainter& aCanvas, const TOutlineDrawOptions& aOptions) {
    // An inactive painter has to be turned away here, since its device is asked for its size
    // below.
    if (!aOptions.FillBackground || !aCanvas.isActive()) return;
    // toAlignedRect rounds outwards to whole pixels, so a clip with fractional edges is covered
    // completely.
    QRect clip = aCanvas.hasClipping() ? aCanvas.clipBoundingRect().toAlignedRect()
                                       : QRect(0, 0, aCanvas.device()->width(), aCanvas.device()->height());
    if (aOptions.IncludeLayerTag) {
        // The left half gets the background colour, the right half the layer's tag colour. QRect's
        // corner points are inclusive, hence centre - 1: a clip from 10 with width 101 has its
        // centre at 60 and splits into columns 10 to 59 and 60 to 110.
        const int centre = clip.left() + clip.width() / 2;
        aCanvas.fillRect(QRect(QPoint(clip.left(), clip.top()), QPoint(centre - 1, clip.bottom())),
                         OpaqueColor(aOptions.BackgroundColor));
        aCanvas.fillRect(QRect(QPoint(centre, clip.top()), clip.bottomRight()),
                         OpaqueColor(aOptions.LayerTagColor));
    } else {
        aCanvas.fillRect(clip, OpaqueColor(aOptions.BackgroundColor));
    }
}

void StretchBitmapToCanvas(QPainter& aCanvas, const TRect& aDestRect, const QImage& aImage) {
    // Right and Bottom are exclusive; an empty or reversed rectangle draws nothing.
    const int width = aDestRect.Right - aDestRect.Left, height = aDestRect.Bottom - aDestRect.Top;
    if (width <= 0 || height <= 0 || aImage.isNull() || !aCanvas.isActive()) return;
    aCanvas.drawImage(QRect(aDestRect.Left, aDestRect.Top, width, height), aImage);
}

// Options and colours come by value, so the changes made below for each segment and glyph never
// reach the caller.
int DrawGlyphRun(QImage& aImage, const TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelected,
                 const TRect& /*aLayoutRect*/, double aScale, TOutlineDrawOptions aOptions,
                 TGlyphRunColors aColors) {
    if (!HasArea(aImage)) return 0;
    // Taken before any work, so the background and the wait for the cache's lock count towards the
    // time limit.
    const uint64_t start = TickSource()();
    Make32Bit(aImage);
    // The run draws on the image itself: the same pixels as through a pool bitmap and back.
    TQtImageBitmap bitmap(aImage);
    int count = 0;
    {
        // The inner block ends the scene before the count is returned.
        TCanvasScene scene(bitmap.Canvas());
        if (!scene.Begun()) return 0;
        DrawBackgroundFMX(bitmap, aOptions);
        // The background belongs under the whole run, once; with the flag still set, CachedFill
        // would also refuse every segment.
        aOptions.FillBackground = false;
        TOutlinePositionScaleTransformData transform;
        transform.Scale = aScale;
        std::shared_ptr<TGlyphPathCache> cache;
        // Declared after the cache pointer so that it unlocks before the cache can be released.
        // Selecting slots and placing glyphs take no lock themselves, and what they return may
        // point into the cache, so the lock is held until the last glyph is drawn.
        std::unique_lock<std::mutex> cacheLock;
        if (TFontContainer* font = aGlyphRun.FontContainer()) {
            cache = TGlyphPathCache::Of(*font);
            cacheLock = std::unique_lock<std::mutex>(cache->Lock());
        }
        bool stop = false;
        for (const auto& segment : aGlyphRun) {
            if (stop) break;
            const TVariationMetrics& metrics = segment->Metrics();
            // Thickness and position follow each segment's own metrics. Setting the flag also
            // turns the cache off for the run.
            if (aGlyphRun.Underline) {
                aOptions.ShowUnderline = true;
                aOptions.UnderlineThickness = metrics.f_unds;
                aOptions.UnderlinePosition = metrics.f_undo;
            }
            if (aGlyphRun.StrikeThrough) {
                aOptions.ShowStrikethrough = true;
                aOptions.StrikethroughSize = metrics.f_strs;
                aOptions.StrikethroughPosition = metrics.f_stro;
            }
            transform.Layer = segment->Layer();
            const bool cached = cache && CachedFill(aOptions);
            // PlacedPath and PlacedMask work on the slot chosen here, one for each scale and
            // variation tuple; a null layer selects the default slot.
            if (cached) cache->SelectSlot(aScale, transform.Layer);
            for (const auto& glyph : *segment) {
                aOptions.AdvanceWidth = glyph->PenAdvance();
                const bool selected = aSelected && aSelected->Contains(glyph.get());
                // KeepFillColor wins over everything, selection included; otherwise selection
                // comes before the colour by type.
                if (!aColors.KeepFillColor) {
                    if (selected)
                        aOptions.FillColor = aColors.SelectedColor;
                    else if (aColors.ColorByType)
                        aOptions.FillColor = glyph->ActsAsMark() ? aColors.MarkColor : aColors.BaseColor;
                    else
                        aOptions.FillColor = aColors.NormalColor;
                }
                const TCoordinatePoint position = glyph->GetGlyphDrawPos();
                transform.Origin = {float(position.X), float(position.Y)};
                // A line break gets no layer: nothing is drawn for it, yet it is counted.
                const TBaseGlyphLayer* layer = glyph->IsNewLine() ? nullptr : glyph->Layer();
                // Cache entries are found by glyph index alone, so a glyph of another font must
                // not reach them; the owner's font is compared below for that reason.
                const TGlyphContainer* owner = glyph->Glyph();
                const TCanvasFillRule rule = aOptions.GlyphOutlineMode == TGlyphOutlineMode::gomFMX_Winding
                                                 ? TCanvasFillRule::cfrWinding
                                                 : TCanvasFillRule::cfrEvenOdd;
                // Drawing through a layer may leave the painter in a state coverage cannot follow.
                const bool blit = cached && bitmap.QtCanvas().CanBlitCoverage();
                // At most one of the two gets set. Either may point into storage that the next
                // placing overwrites, so it is drawn at once.
                QPainterPath* placed = nullptr;
                const TCoverageMask* mask = nullptr;
                QPoint maskAt;
                // Simple and composite outlines draw their fill alone from the cache, as coverage
                // where the canvas can blend it; anything else (colour, SVG, other fonts' glyphs)
                // through the layer.
                if (layer && cached && owner && &owner->FontContainer() == aGlyphRun.FontContainer() &&
                    owner->ModeNormalized(aOptions.GlyphDrawMode) == TGlyphDrawMode::gdmMonochrome) {
                    if (const TOutlineSimple* simple = layer->GetOutlineSimple()) {
                        if (blit)
                            mask = cache->PlacedMask(owner->GlyphIndex(), *simple, transform.Origin, rule,
                                                     bitmap.QtCanvas(), maskAt);
                        // PlacedMask gives null for a position it meets for the first time, among
                        // other cases; the path then does the fill, and a later draw there can use
                        // a mask.
                        if (!mask) placed = cache->PlacedPath(owner->GlyphIndex(), *simple, transform.Origin);
                    } else if (const TOutlineComposite* composite = layer->GetOutlineComposite()) {
                        if (blit)
                            mask = cache->PlacedMask(owner->GlyphIndex(), *composite, *layer, owner,
                                                     transform.Origin, rule, bitmap.QtCanvas(), maskAt);
                        if (!mask)
                            placed = cache->PlacedPath(owner->GlyphIndex(), *composite, *layer, owner,
                                                       transform.Origin);
                    }
                }
                if (mask) {
                    bitmap.QtCanvas().BlitCoverage(*mask, maskAt, aOptions.FillColor);
                } else if (placed) {
                    // The glyph's own path, placed: only its positions change between draws.
                    bitmap.QtCanvas().FillQtPath(*placed, aOptions.FillColor, rule);
                } else if (layer) {
                    layer->DrawOnBitmap(bitmap, aOptions, transform, owner);
                }
                ++count;
                // The clock is first read at glyph 201. Exactly 1000 ms still goes on, 1001 stops,
                // and the glyph just handled is in the count.
                if (count > 200 && TickSource()() - start > 1000) {
                    // The break leaves only the segment's loop; the flag keeps the next segment
                    // from starting.
                    stop = true;
                    break;
                }
            }
        }
    }
    return count;
}

} // namespace fontengine
