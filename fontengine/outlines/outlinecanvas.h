// The off-screen canvas that glyph drawing paints on: anti-aliased paths filled by either rule or
// stroked, rectangles, ellipses, lines, an affine matrix and SVG documents. The font engine knows
// only this interface; a backend of its own draws it (fontengine/outlines/qtcanvas).
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

// A device position in pixels, y downwards.
struct TPointF {
    float X = 0, Y = 0;
    bool operator==(const TPointF&) const = default;
};

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
};

enum class TCanvasFillRule : uint8_t { cfrWinding, cfrEvenOdd };
enum class TCanvasCap : uint8_t { ccFlat, ccRound };
enum class TCanvasJoin : uint8_t { cjMiter, cjRound };

// An affine matrix: X' = M11*x + M21*y + DX, Y' = M12*x + M22*y + DY.
struct TCanvasMatrix {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, DX = 0, DY = 0;
    bool IsIdentity() const { return M11 == 1 && M12 == 0 && M21 == 0 && M22 == 1 && DX == 0 && DY == 0; }
};

// A device path of closed or open figures.
class TCanvasPath {
public:
    enum class TKind : uint8_t { pkMoveTo, pkLineTo, pkQuadTo, pkCubicTo, pkClose };
    struct TElement {
        TKind Kind;
        TPointF P1, P2, P3;
    };
    void MoveTo(TPointF aPoint) { fElements.push_back({TKind::pkMoveTo, aPoint, {}, {}}); }
    void LineTo(TPointF aPoint) { fElements.push_back({TKind::pkLineTo, aPoint, {}, {}}); }
    void QuadCurveTo(TPointF aControl, TPointF aEnd) {
        fElements.push_back({TKind::pkQuadTo, aControl, aEnd, {}});
    }
    void CurveTo(TPointF aControl1, TPointF aControl2, TPointF aEnd) {
        fElements.push_back({TKind::pkCubicTo, aControl1, aControl2, aEnd});
    }
    void ClosePath() { fElements.push_back({TKind::pkClose, {}, {}, {}}); }
    void Clear() { fElements.clear(); }
    bool IsEmpty() const { return fElements.empty(); }
    const std::vector<TElement>& Elements() const { return fElements; }
    // Maps every point through the matrix.
    void ApplyMatrix(const TCanvasMatrix& aMatrix);

private:
    std::vector<TElement> fElements;
};

// Every operation draws at once; colours are 0xAARRGGBB and opacity multiplies their alpha.
class TOutlineCanvas {
public:
    virtual ~TOutlineCanvas() = default;
    // A scene brackets the drawing; nothing is drawn outside one. False when the canvas cannot
    // begin (a target without pixels).
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    // Sets every pixel, alpha included.
    virtual void Clear(TAlphaColor aColor) = 0;
    virtual void SetStrokeStyle(TCanvasCap aCap, TCanvasJoin aJoin) = 0;
    virtual void FillPath(const TCanvasPath& aPath, TAlphaColor aColor, double aOpacity,
                          TCanvasFillRule aRule) = 0;
    virtual void StrokePath(const TCanvasPath& aPath, TAlphaColor aColor, double aWidth, double aOpacity) = 0;
    virtual void FillRect(const TRectF& aRect, TAlphaColor aColor, double aOpacity) = 0;
    virtual void FillEllipse(const TRectF& aRect, TAlphaColor aColor, double aOpacity) = 0;
    virtual void DrawLine(TPointF aFrom, TPointF aTo, TAlphaColor aColor, double aWidth, double aOpacity) = 0;
    // Draws an SVG document whose user space is aUnitsPerEm square, scaled by aScale and moved to
    // aOrigin; false when the document cannot be drawn. Never loads anything the document names.
    virtual bool DrawSVGDocument(const std::string& aDocument, double aUnitsPerEm, double aScale,
                                 TPointF aOrigin) = 0;
    // The width of the last stroke; snapped points move by half of it.
    double StrokeThickness() const { return fStrokeThickness; }

protected:
    double fStrokeThickness = 1;
};

// A 32-bit off-screen bitmap (premultiplied BGRA in memory, rows top-down) with its canvas.
class TCanvasBitmap {
public:
    virtual ~TCanvasBitmap() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Resizes; the pixels are undefined afterwards.
    virtual void SetSize(int aWidth, int aHeight) = 0;
    virtual TOutlineCanvas& Canvas() = 0;
    // Row aRow of Width() * 4 bytes; null when the bitmap has no pixels.
    virtual uint8_t* ScanLine(int aRow) = 0;
};

} // namespace fontengine
