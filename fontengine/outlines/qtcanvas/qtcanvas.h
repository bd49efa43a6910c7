// The canvas of glyph drawing on Qt: QPainter on a premultiplied 32-bit QImage, SVG documents
// through Qt SVG with every reference to an outside resource taken out first.
#pragma once

#include "fontengine/outlines/outlinecanvas.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fontengine {

// A glyph's antialiasing coverage as the raster engine computes it, 0 to 255 a pixel, row by row;
// Left and Top place its first pixel (relative to where its maker says).
struct TCoverageMask {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Coverage;
};

class TQtOutlineCanvas : public TOutlineCanvas {
public:
    explicit TQtOutlineCanvas(QImage& aImage) : fImage(aImage) {}
    ~TQtOutlineCanvas() override;
    // Scenes nest; the painter is open from the outermost begin to its end.
    bool BeginScene() override;
    void EndScene() override;
    void Clear(TAlphaColor aColor) override;
    void SetStrokeStyle(TCanvasCap aCap, TCanvasJoin aJoin) override;
    void FillPath(const TCanvasPath& aPath, TAlphaColor aColor, double aOpacity,
                  TCanvasFillRule aRule) override;
    void StrokePath(const TCanvasPath& aPath, TAlphaColor aColor, double aWidth, double aOpacity) override;
    // FillPath of a path already in Qt's form, fully opaque.
    void FillQtPath(QPainterPath& aPath, TAlphaColor aColor, TCanvasFillRule aRule);
    // Whether BlitCoverage gives the pixels FillQtPath would: a painter without clip, transform or
    // other composition than source-over on a premultiplied 32-bit image.
    bool CanBlitCoverage() const;
    // The coverage FillQtPath gives the path within the device rectangle aArea, read off a
    // scratch image through the same rasteriser; false when the area is empty or too large.
    bool RenderCoverage(QPainterPath& aPath, TCanvasFillRule aRule, const QRect& aArea, TCoverageMask& aMask);
    // Blends aColor through the mask, its first pixel at aAt, as the raster engine blends a fill's
    // spans (opacity 1); the image's edges clip it.
    void BlitCoverage(const TCoverageMask& aMask, QPoint aAt, TAlphaColor aColor);
    // The largest mask RenderCoverage makes, in pixels either way.
    static constexpr int cMaxCoverageSide = 256;
    void FillRect(const TRectF& aRect, TAlphaColor aColor, double aOpacity) override;
    void FillEllipse(const TRectF& aRect, TAlphaColor aColor, double aOpacity) override;
    void DrawLine(TPointF aFrom, TPointF aTo, TAlphaColor aColor, double aWidth, double aOpacity) override;
    bool DrawSVGDocument(const std::string& aDocument, double aUnitsPerEm, double aScale,
                         TPointF aOrigin) override;

private:
    bool Active() const { return fDepth > 0 && fPainter.isActive(); }
    QImage& fImage;
    QPainter fPainter;
    int fDepth = 0;
    Qt::PenCapStyle fCap = Qt::RoundCap;
    Qt::PenJoinStyle fJoin = Qt::RoundJoin;
    std::optional<QBrush> fFillBrush;
    TAlphaColor fFillBrushColor = 0;
    // Coverage is drawn here, open from the first RenderCoverage of a scene to its end.
    QImage fScratch;
    QPainter fScratchPainter;
    // BlitCoverage's colour by coverage, for the last colour it blended.
    uint32_t fCoverageColor = 0;
    bool fCoverageColorKnown = false;
    uint32_t fCoverageColors[256];
    uint8_t fCoverageRest[256];
};

class TQtCanvasBitmap : public TCanvasBitmap {
public:
    TQtCanvasBitmap(int aWidth, int aHeight);
    int Width() const override { return fImage.width(); }
    int Height() const override { return fImage.height(); }
    void SetSize(int aWidth, int aHeight) override;
    TOutlineCanvas& Canvas() override { return *fCanvas; }
    uint8_t* ScanLine(int aRow) override;
    QImage& Image() { return fImage; }

private:
    QImage fImage;
    std::unique_ptr<TQtOutlineCanvas> fCanvas;
};

// A drawing bitmap over an image the caller keeps: drawing lands on the image itself, with no
// pool bitmap and no copies.
class TQtImageBitmap : public TCanvasBitmap {
public:
    explicit TQtImageBitmap(QImage& aImage) : fImage(aImage), fCanvas(aImage) {}
    int Width() const override { return fImage.width(); }
    int Height() const override { return fImage.height(); }
    // The image is the caller's: its size stays.
    void SetSize(int, int) override {}
    TOutlineCanvas& Canvas() override { return fCanvas; }
    TQtOutlineCanvas& QtCanvas() { return fCanvas; }
    uint8_t* ScanLine(int aRow) override;

private:
    QImage& fImage;
    TQtOutlineCanvas fCanvas;
};

// The document with every href that is not a fragment ("#id") or inline data ("data:") removed,
// and without processing instructions or a document type; empty when it is not well-formed XML.
std::string SanitizeSVGDocument(const std::string& aDocument);

} // namespace fontengine
