/*
 * Draws paths, strokes, simple shapes and SVG documents on a QImage through one QPainter, which
 * stays open from the outermost BeginScene to its matching EndScene. A glyph can be filled in two
 * ways: directly as a path, or by RenderCoverage turning the path into an alpha mask on a scratch
 * image and BlitCoverage blending that mask in a colour straight into the pixels. The second way
 * bypasses the painter, so CanBlitCoverage has to agree first. SVG text is rebuilt by
 * SanitizeSVGDocument before Qt's renderer gets it. TQtCanvasBitmap pairs an image with its canvas
 * and replaces both on resizing.
 */
#include "fontengine/outlines/qtcanvas/qtcanvas.h"

#include <QPainterPath>
#include <QSvgRenderer>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace fontengine {

namespace {

// fromRgba keeps the alpha byte; constructing a QColor directly from a QRgb would ignore it and
// make every colour opaque.
QColor ToQColor(TAlphaColor aColor) {
    return QColor::fromRgba(QRgb(aColor));
}

QPainterPath ToQPath(const TCanvasPath& aPath) {
    QPainterPath path;
    // A quadratic segment becomes a cubic one: up to three elements each.
    path.reserve(int(aPath.Elements().size()) * 3);
    for (const TCanvasPath::TElement& element : aPath.Elements()) {
        switch (element.Kind) {
        case TCanvasPath::TKind::pkMoveTo:
            path.moveTo(element.P1.X, element.P1.Y);
            break;
        case TCanvasPath::TKind::pkLineTo:
            path.lineTo(element.P1.X, element.P1.Y);
            break;
        case TCanvasPath::TKind::pkQuadTo:
            path.quadTo(element.P1.X, element.P1.Y, element.P2.X, element.P2.Y);
            break;
        case TCanvasPath::TKind::pkCubicTo:
            path.cubicTo(element.P1.X, element.P1.Y, element.P2.X, element.P2.Y, element.P3.X, element.P3.Y);
            break;
        case TCanvasPath::TKind::pkClose:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// The start of every figure whose points all coincide.
std::vector<TPointF> DegenerateFigures(const TCanvasPath& aPath) {
    std::vector<TPointF> result;
    bool open = false, degenerate = false;
    TPointF start;
    // Clearing open makes a figure count once, however it ends. Move (5,5), line (5,5), close
    // gives one point at the close, and the call after the loop adds nothing.
    auto finish = [&] {
        if (open && degenerate) result.push_back(start);
        open = false;
    };
    for (const TCanvasPath::TElement& element : aPath.Elements()) {
        switch (element.Kind) {
        case TCanvasPath::TKind::pkMoveTo:
            finish();
            // A figure starts out degenerate, so a move with no segment after it is reported too.
            open = degenerate = true;
            start = element.P1;
            break;
        case TCanvasPath::TKind::pkLineTo:
            // Once a point differs from the start, the flag stays false until the next move, even
            // if later points return there.
            degenerate = degenerate && element.P1 == start;
            break;
        case TCanvasPath::TKind::pkQuadTo:
            degenerate = degenerate && element.P1 == start && element.P2 == start;
            break;
        case TCanvasPath::TKind::pkCubicTo:
            degenerate = degenerate && element.P1 == start && element.P2 == start && element.P3 == start;
            break;
        case TCanvasPath::TKind::pkClose:
            finish();
            break;
        }
    }
    finish();
    return result;
}

// Matches the plain name and one with a namespace prefix: in "xlink:href" the last five characters
// are ":href". The prefix must have at least one character.
bool IsHref(const char* aName) {
    const std::string name(aName);
    return name == "href" || (name.size() > 5 && name.compare(name.size() - 5, 5, ":href") == 0);
}

// Tells whether a reference stays within the document: a "#id" fragment or inline data. For a
// blank value find_first_not_of gives npos, so the erase empties the string and the answer is
// false.
bool InsideReference(const char* aValue) {
    std::string value(aValue);
    value.erase(0, value.find_first_not_of(" \t\r\n"));
    if (!value.empty() && value[0] == '#') return true;
    std::string scheme = value.substr(0, 5);
    // The scheme is compared without regard to case, so " DATA:image/png" counts as inline data.
    // The unsigned char parameter matters because tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "data:";
}

// Works down the tree, removing href attributes that point elsewhere. They are gathered first,
// since removing an attribute while iterating over the list would break the iteration.
void StripReferences(pugi::xml_node aNode) {
    std::vector<pugi::xml_attribute> outside;
    for (pugi::xml_attribute attribute : aNode.attributes())
        if (IsHref(attribute.name()) && !InsideReference(attribute.value())) outside.push_back(attribute);
    for (pugi::xml_attribute attribute : outside)
        aNode.remove_attribute(attribute);
    for (pugi::xml_node child : aNode.children())
        if (child.type() == pugi::node_element) StripReferences(child);
}

} // namespace

std::string SanitizeSVGDocument(const std::string& aDocument) {
    pugi::xml_document document;
    // Without parse_doctype and parse_pi neither a document type (with its entities) nor a style
    // sheet instruction survives; pugixml expands no entities of its own.
    const unsigned options =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;
    // Text that does not parse gives an empty string, which DrawSVGDocument takes as a refusal to
    // draw.
    if (!document.load_buffer(aDocument.data(), aDocument.size(), options)) return {};
    for (pugi::xml_node child : document.children())
        if (child.type() == pugi::node_element) StripReferences(child);
    std::ostringstream out;
    // The text is written anew from the tree, so what the parser dropped cannot reappear. Raw
    // format adds no indentation that could become text content, and without a declaration the
    // output is read as UTF-8, which is what pugixml writes by default.
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// ---- TQtOutlineCanvas -----------------------------------------------------------------------------

TQtOutlineCanvas::~TQtOutlineCanvas() {
    // A painter has to end while the image it draws on still exists.
    if (fScratchPainter.isActive()) fScratchPainter.end();
    if (fPainter.isActive()) fPainter.end();
}

// Scenes nest: only the first call opens the painter, later ones just count. On false the depth is
// unchanged, so the caller must not pair a failed call with EndScene.
bool TQtOutlineCanvas::BeginScene() {
    if (fDepth == 0) {
        if (fImage.isNull() || !fPainter.begin(&fImage)) return false;
        fPainter.setRenderHint(QPainter::Antialiasing, true);
        fPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    ++fDepth;
    return true;
}

void TQtOutlineCanvas::EndScene() {
    if (fDepth == 0) return;
    if (--fDepth == 0) {
        // The scratch painter is left open between masks to spare a begin for each glyph, and is
        // closed together with the scene.
        if (fScratchPainter.isActive()) fScratchPainter.end();
        fPainter.end();
    }
}

void TQtOutlineCanvas::Clear(TAlphaColor aColor) {
    if (!Active()) return;
    fPainter.save();
    // Source mode writes the colour's own alpha instead of blending over the old pixels. The
    // restore matters beyond this call: CanBlitCoverage accepts only source-over.
    fPainter.setCompositionMode(QPainter::CompositionMode_Source);
    fPainter.fillRect(fImage.rect(), ToQColor(aColor));
    fPainter.restore();
}

void TQtOutlineCanvas::SetStrokeStyle(TCanvasCap aCap, TCanvasJoin aJoin) {
    fCap = aCap == TCanvasCap::ccRound ? Qt::RoundCap : Qt::FlatCap;
    fJoin = aJoin == TCanvasJoin::cjRound ? Qt::RoundJoin : Qt::MiterJoin;
}

void TQtOutlineCanvas::FillPath(const TCanvasPath& aPath, TAlphaColor aColor, double aOpacity,
                                TCanvasFillRule aRule) {
    if (!Active() || aPath.IsEmpty()) return;
    QPainterPath path = ToQPath(aPath);
    path.setFillRule(aRule == TCanvasFillRule::cfrWinding ? Qt::WindingFill : Qt::OddEvenFill);
    // The painter remembers its opacity from one call to the next, so it is set before each fill.
    fPainter.setOpacity(aOpacity);
    fPainter.fillPath(path, ToQColor(aColor));
}

// Fills the caller's path without converting or copying it first; only its fill rule is changed.
// This suits a path kept by the caller and placed again.
void TQtOutlineCanvas::FillQtPath(QPainterPath& aPath, TAlphaColor aColor, TCanvasFillRule aRule) {
    if (!Active() || aPath.isEmpty()) return;
    aPath.setFillRule(aRule == TCanvasFillRule::cfrWinding ? Qt::WindingFill : Qt::OddEvenFill);
    fPainter.setOpacity(1);
    // A run fills glyph after glyph in one colour: the brush is made once for it.
    if (!fFillBrush || fFillBrushColor != aColor) {
        fFillBrush = QBrush(ToQColor(aColor));
        fFillBrushColor = aColor;
    }
    fPainter.fillPath(aPath, *fFillBrush);
}

// BlitCoverage writes pixels itself, so a clip, transform or other blend mode set on the painter
// would have no effect there, and its arithmetic needs premultiplied 32-bit pixels. It does not
// repeat these tests, so callers ask here first.
bool TQtOutlineCanvas::CanBlitCoverage() const {
    return Active() && !fPainter.hasClipping() && fPainter.worldTransform().isIdentity() &&
           fPainter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           fImage.format() == QImage::Format_ARGB32_Premultiplied;
}

// Renders the path's alpha within aArea. False means no mask could be made; true with a zero width
// means the path covers no pixel. The mask is reset first, so old coverage never survives a
// failure.
bool TQtOutlineCanvas::RenderCoverage(QPainterPath& aPath, TCanvasFillRule aRule, const QRect& aArea,
                                      TCoverageMask& aMask) {
    aMask.Left = aArea.left();
    aMask.Top = aArea.top();
    aMask.Width = aMask.Height = 0;
    aMask.Coverage.clear();
    if (aArea.isEmpty() || aArea.width() > cMaxCoverageSide || aArea.height() > cMaxCoverageSide)
        return false;
    if (fScratch.width() < aArea.width() || fScratch.height() < aArea.height()) {
        // The painter must let go of the scratch image before it is replaced. The new side is the
        // largest of the old and wanted ones: a 64 by 64 scratch asked for 100 by 20 becomes 100
        // by 100, and then also serves 30 by 90.
        if (fScratchPainter.isActive()) fScratchPainter.end();
        const int side = std::max({fScratch.width(), fScratch.height(), aArea.width(), aArea.height(), 64});
        fScratch = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        fScratch.fill(0);
    }
    if (!fScratchPainter.isActive()) {
        if (!fScratchPainter.begin(&fScratch)) return false;
        fScratchPainter.setRenderHint(QPainter::Antialiasing, true);
        fScratchPainter.setPen(Qt::NoPen);
    }
    aPath.setFillRule(aRule == TCanvasFillRule::cfrWinding ? Qt::WindingFill : Qt::OddEvenFill);
    // A shift by whole pixels changes no point's fraction: the rasteriser sees the same points.
    fScratchPainter.setTransform(QTransform::fromTranslate(-aArea.left(), -aArea.top()));
    static const QBrush black{QColor(0, 0, 0)};
    fScratchPainter.fillPath(aPath, black);
    // Opaque black over nothing leaves the coverage in alpha; the scratch is cleared behind it.
    // The mask keeps the rows and columns that hold coverage.
    const int width = aArea.width(), height = aArea.height();
    static thread_local std::vector<uint8_t> alphas;
    // The buffer is reused between calls and needs no clearing, because the loop writes each of
    // its width times height bytes.
    alphas.resize(size_t(width) * size_t(height));
    // These start as an inverted, empty box, so the first covered pixel sets every side; bottom
    // still at -1 afterwards means no coverage.
    int top = height, bottom = -1, left = width, right = -1;
    uint8_t* bits = fScratch.bits();
    const qsizetype stride = fScratch.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + stride * y);
        uint8_t* out = alphas.data() + size_t(y) * size_t(width);
        int first = width, last = -1;
        for (int x = 0; x < width; ++x) {
            const uint8_t alpha = uint8_t(qAlpha(row[x]));
            out[x] = alpha;
            if (alpha) {
                first = std::min(first, x);
                last = x;
            }
        }
        // Only the area's pixels are cleared, so aArea must contain everything the path touches.
        // Ink beyond it would stay in the scratch and show up in a later mask.
        std::fill(row, row + width, QRgb(0));
        if (last < 0) continue;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom >= 0) {
        // With an area at (10,20), 8 wide, and ink in columns 2 to 5 and rows 1 to 3, the mask
        // sits at (12,21) and is 4 by 3. Row 2 is then copied from offset 18 to offset 4.
        aMask.Left = aArea.left() + left;
        aMask.Top = aArea.top() + top;
        aMask.Width = right - left + 1;
        aMask.Height = bottom - top + 1;
        aMask.Coverage.resize(size_t(aMask.Width) * size_t(aMask.Height));
        for (int y = top; y <= bottom; ++y)
            std::memcpy(aMask.Coverage.data() + size_t(y - top) * size_t(aMask.Width),
                        alphas.data() + size_t(y) * size_t(width) + size_t(left), size_t(aMask.Width));
    }
    return true;
}

namespace {

// The raster engine's multiplication of the four channels by an alpha (0 to 255), rounded alike.
inline uint32_t ByteMul(uint32_t aPixel, uint32_t aAlpha) {
    // Two channels are multiplied at once, each in a 16-bit lane. The largest sum, 65025 + 254 +
    // 128 = 65407, still fits, so no lane carries into the next. A channel of 128 times alpha 128
    // gives 64, and alpha 255 leaves it unchanged.
    uint32_t t = (aPixel & 0xff00ff) * aAlpha;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    uint32_t u = ((aPixel >> 8) & 0xff00ff) * aAlpha;
    u = (u + ((u >> 8) & 0xff00ff) + 0x800080);
    // The other two channels were shifted down for the multiplication; their results already lie
    // in the high bytes, so no shift back is needed.
    u &= 0xff00ff00;
    return t | u;
}

} // namespace

void TQtOutlineCanvas::BlitCoverage(const TCoverageMask& aMask, QPoint aAt, TAlphaColor aColor) {
    if (!Active() || aMask.Width <= 0 || aMask.Height <= 0) return;
    if (aMask.Coverage.size() < size_t(aMask.Width) * size_t(aMask.Height)) return;
    // In 64 bits the position plus the mask's size cannot overflow. A mask 10 wide at x = -3 is
    // clipped to image columns 0 to 6.
    const int64_t left = int64_t(aAt.x()), top = int64_t(aAt.y());
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + aMask.Width, fImage.width());
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + aMask.Height, fImage.height());
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t color = qPremultiply(QRgb(aColor));
    if (color != fCoverageColor || !fCoverageColorKnown) {
        // The colour at each coverage and what of the pixel below stays, made once per colour.
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            const uint32_t c = ByteMul(color, alpha);
            // For an opaque colour at coverage 128 the table holds alpha 128 and a rest of 127, so
            // over an opaque pixel the alphas add up to 255 again.
            fCoverageColors[alpha] = c;
            fCoverageRest[alpha] = uint8_t(255 - qAlpha(c));
        }
        fCoverageColor = color;
        fCoverageColorKnown = true;
    }
    // At full coverage an opaque colour leaves a rest of 0, so storing it directly gives the
    // blend's result without reading the pixel.
    const bool opaque = qAlpha(color) == 255;
    const qsizetype stride = fImage.bytesPerLine();
    uint8_t* bits = fImage.bits();
    for (int64_t y = y0; y < y1; ++y) {
        uint32_t* target = reinterpret_cast<uint32_t*>(bits + stride * y);
        // Shifted by left so that the image column indexes the mask: with left at -3, column 0
        // reads the row's byte 3.
        const uint8_t* coverage = aMask.Coverage.data() + size_t(y - top) * size_t(aMask.Width) - left;
        for (int64_t x = x0; x < x1; ++x) {
            const uint32_t alpha = coverage[x];
            if (alpha == 0) continue;
            // A span's blend: the colour by its coverage, over what is there.
            if (alpha == 255 && opaque)
                target[x] = color;
            else
                target[x] = fCoverageColors[alpha] + ByteMul(target[x], fCoverageRest[alpha]);
        }
    }
}

void TQtOutlineCanvas::StrokePath(const TCanvasPath& aPath, TAlphaColor aColor, double aWidth,
                                  double aOpacity) {
    // Recorded before the test for a scene, so the thickness is updated even when nothing is
    // drawn.
    fStrokeThickness = aWidth;
    if (!Active() || aPath.IsEmpty()) return;
    fPainter.setOpacity(aOpacity);
    fPainter.strokePath(ToQPath(aPath), QPen(ToQColor(aColor), aWidth, Qt::SolidLine, fCap, fJoin));
    // The stroker draws nothing for a figure of one point; with round caps it is a dot.
    if (fCap != Qt::RoundCap) return;
    QPainterPath dots;
    for (const TPointF& point : DegenerateFigures(aPath))
        dots.addEllipse(QPointF(point.X, point.Y), aWidth / 2, aWidth / 2);
    if (!dots.isEmpty()) fPainter.fillPath(dots, ToQColor(aColor));
}

void TQtOutlineCanvas::FillRect(const TRectF& aRect, TAlphaColor aColor, double aOpacity) {
    if (!Active()) return;
    fPainter.setOpacity(aOpacity);
    fPainter.fillRect(QRectF(aRect.Left, aRect.Top, aRect.Width(), aRect.Height()), ToQColor(aColor));
}

void TQtOutlineCanvas::FillEllipse(const TRectF& aRect, TAlphaColor aColor, double aOpacity) {
    if (!Active()) return;
    fPainter.setOpacity(aOpacity);
    QPainterPath path;
    // Filled as a path because drawEllipse would also outline it with the painter's current pen,
    // which DrawLine leaves set.
    path.addEllipse(QRectF(aRect.Left, aRect.Top, aRect.Width(), aRect.Height()));
    fPainter.fillPath(path, ToQColor(aColor));
}

void TQtOutlineCanvas::DrawLine(TPointF aFrom, TPointF aTo, TAlphaColor aColor, double aWidth,
                                double aOpacity) {
    fStrokeThickness = aWidth;
    if (!Active()) return;
    fPainter.setOpacity(aOpacity);
    fPainter.setPen(QPen(ToQColor(aColor), aWidth, Qt::SolidLine, fCap, fJoin));
    fPainter.drawLine(QPointF(aFrom.X, aFrom.Y), QPointF(aTo.X, aTo.Y));
}

// Returns false, with nothing drawn, outside a scene, for a non-positive em or unusable scale, and
// for text that does not parse or that Qt rejects.
bool TQtOutlineCanvas::DrawSVGDocument(const std::string& aDocument, double aUnitsPerEm, double aScale,
                                       TPointF aOrigin) {
    if (!Active() || aUnitsPerEm <= 0 || !std::isfinite(aScale) || aScale <= 0) return false;
    const std::string safe = SanitizeSVGDocument(aDocument);
    if (safe.empty()) return false;
    QSvgRenderer renderer(QByteArray(safe.data(), qsizetype(safe.size())));
    if (!renderer.isValid()) return false;
    // Document coordinates as they stand: y downwards, the baseline at 0.
    renderer.setViewBox(QRectF(0, 0, aUnitsPerEm, aUnitsPerEm));
    fPainter.setOpacity(1);
    // The em square is mapped to a square of em times scale: with 1000 units and scale 0.02 it is
    // 20 pixels wide, and the document point (500,250) lands 10 right of and 5 below aOrigin.
    renderer.render(&fPainter, QRectF(aOrigin.X, aOrigin.Y, aUnitsPerEm * aScale, aUnitsPerEm * aScale));
    return true;
}

// ---- TQtCanvasBitmap ------------------------------------------------------------------------------

TQtCanvasBitmap::TQtCanvasBitmap(int aWidth, int aHeight)
    : fImage(std::max(aWidth, 0), std::max(aHeight, 0), QImage::Format_ARGB32_Premultiplied),
      fCanvas(std::make_unique<TQtOutlineCanvas>(fImage)) {}

void TQtCanvasBitmap::SetSize(int aWidth, int aHeight) {
    // The canvas goes first, since its destructor ends a painter that may still be open on the old
    // image. Canvas and row pointers obtained earlier are invalid afterwards, and the new pixels
    // are undefined until cleared. Negative sizes count as 0, giving a null image on which
    // BeginScene fails.
    fCanvas.reset();
    fImage = QImage(std::max(aWidth, 0), std::max(aHeight, 0), QImage::Format_ARGB32_Premultiplied);
    fCanvas = std::make_unique<TQtOutlineCanvas>(fImage);
}

uint8_t* TQtCanvasBitmap::ScanLine(int aRow) {
    if (fImage.isNull() || aRow < 0 || aRow >= fImage.height()) return nullptr;
    return fImage.scanLine(aRow);
}

// With a height of 10, rows 0 to 9 give a pointer, while -1 and 10 give null.
uint8_t* TQtImageBitmap::ScanLine(int aRow) {
    if (fImage.isNull() || aRow < 0 || aRow >= fImage.height()) return nullptr;
    return fImage.scanLine(aRow);
}

} // namespace fontengine
