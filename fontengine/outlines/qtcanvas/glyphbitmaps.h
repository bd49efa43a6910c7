// Glyph drawing onto the bitmaps the user interface shows (32-bit QImages): each call draws on a
// pool bitmap of the same size (over a copy of the image's pixels unless the background is
// filled) and copies the result back. Also the glyph-run renderer of the sample panel.
#pragma once

#include "fontengine/outlines/drawitdirect.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>

namespace fontengine {

class TBaseGlyphLayer;
class TGlyphContainer;
class TGlyphPositioningList;
class TGlyphRun;

// The process-wide pool of drawing bitmaps.
TBitmapPool& BitmapPool();

// Copies every row between the image and the pool bitmap (aToBitmap: image to bitmap); false
// when either has no pixels. The image becomes premultiplied 32-bit first.
bool CopyBitmapPixels(QImage& aImage, TCanvasBitmap& aBitmap, bool aToBitmap);

// 0 for an image without area, else 1 (DrawOutlineFMX).
int DrawContoursVCL(QImage& aImage, const TOutlineContours* aContours,
                    const TContourSelection* aContourSelection, const TOutlineDrawOptions& aOptions,
                    const TOutlinePositionScaleTransformData& aTransform);
void DrawContours(QImage& aImage, const TOutlineContours* aContours, const TOutlineDrawOptions& aOptions,
                  const TOutlinePositionScaleTransformData& aTransform);
// The layer draws itself (aGlyph: its owner, for colour and composite glyphs).
void DrawLayerVCL(QImage& aImage, const TBaseGlyphLayer& aLayer, const TGlyphContainer* aGlyph,
                  const TOutlineDrawOptions& aOptions, const TOutlinePositionScaleTransformData& aTransform);
bool DrawSVGDocumentVCL(QImage& aImage, const std::string& aDocument, int aUnitsPerEm,
                        const TOutlineDrawOptions& aOptions,
                        const TOutlinePositionScaleTransformData& aTransform);
bool DrawSVGDocument(QImage& aImage, const std::string& aDocument, int aUnitsPerEm,
                     const TOutlineDrawOptions& aOptions,
                     const TOutlinePositionScaleTransformData& aTransform);
void DrawGlyphBackground(QImage& aImage, const TOutlineDrawOptions& aOptions,
                         const TOutlinePositionScaleTransformData& aTransform);
// The background of a painter's clip rectangle (or its whole device), opaque colours.
void FillBackgroundVCL(QPainter& aCanvas, const TOutlineDrawOptions& aOptions);
// Stretches the image into the rectangle.
void StretchBitmapToCanvas(QPainter& aCanvas, const TRect& aDestRect, const QImage& aImage);

// Draws every glyph of the run at its position (CalcPositions) with aScale pixels per font
// unit; after 200 glyphs a run that has taken more than a second stops. Returns the number of
// glyphs processed, 0 when nothing could be drawn.
int DrawGlyphRun(QImage& aImage, const TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelected,
                 const TRect& aLayoutRect, double aScale, TOutlineDrawOptions aOptions,
                 TGlyphRunColors aColors);

// Milliseconds of the glyph-run time limit; the system tick unless a test sets another.
void SetGlyphRunTickSource(std::function<uint64_t()> aSource);

} // namespace fontengine
