/*
 * Turns a grabbed font into something the print canvas can draw with, and draws single glyphs into
 * grid cells. PrintFontOf pairs a QFont, used for text, with a QRawFont of the same height, used
 * where a glyph is known only by its index. DrawGlyphCell picks between the two for each cell, so
 * both must describe the same face or neighbouring cells would not match.
 */
#include "app/print/printfonts.h"

#include "app/client/fontgrabber.h"
#include "app/preview/facedata.h"
#include "app/print/printpreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace app {

QFont ArialFont(int aHeight, int aWeight) {
    return PrintFont(QStringLiteral("Arial"), aHeight, aWeight, false);
}

// The first name that is not empty wins: the cached load name, then the full name in the font's
// summary, then the catalogue's own. A missing summary is allowed and skips the middle step.
std::string PrintFontFace(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont) {
    const service::TFontInformation* info = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    if (!aInfo.fCachedInfo.FullNameLoad.empty()) return aInfo.fCachedInfo.FullNameLoad;
    return info && !info->fFullFontName.empty() ? info->fFullFontName : aFont.FullFontName();
}

TPrintFontHandle PrintFontOf(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont, int aHeight) {
    const service::TFontInformation* info = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    // A summary weight of zero or less counts as unknown and falls back to the catalogue weight.
    // The slant has no such fallback: with a summary present, anything but 'Y' means upright.
    const int weight = info && info->fWeight > 0 ? info->fWeight : aFont.Weight();
    const bool italic = info ? info->fItalic == 'Y' : aFont.IsItalic();
    TPrintFontHandle handle;
    const std::string face = PrintFontFace(aInfo, aFont);
    // A face the font cache loaded is asked for in the weight and slant it has, so the toolkit
    // neither emboldens nor slants it; its glyphs come from its own bytes.
    TPrivateFace own;
    const bool loaded = FindPrivateFace(face, own);
    handle.Font = PrintFont(QString::fromStdString(face), aHeight, loaded ? own.Weight : weight,
                            loaded ? own.Italic : italic);
    // A character the font lacks shows as missing, not in some other font.
    handle.Font.setStyleStrategy(QFont::NoFontMerging);
    // The raw font is loaded from the same bytes, at the same minimum height of one unit that
    // PrintFont applies. For a face that is not privately loaded, it is derived from whatever font
    // the toolkit matched.
    if (loaded)
        handle.Raw.loadFromData(own.Data, std::max(aHeight, 1), QFont::PreferNoHinting);
    else
        handle.Raw = QRawFont::fromFont(handle.Font);
    return handle;
}

void DrawGlyphCell(QPainter& aCanvas, const QRect& aCell, const fontengine::TGlyphIndexAndCharMapping& aMapping,
                   const TPrintFontHandle& aFont, int aExtraTop) {
    std::u16string text;
    uint32_t flags = 0;
    fontengine::CharacterCellText(aMapping, false, text, flags);
    if (text.empty()) return;
    const QFontMetrics metrics(aFont.Font);
    const int h = metrics.height(); // the sample text's extent is one line high
    const int top = aCell.top() + int(std::nearbyint(0.45 * (aCell.height() - h))) + aExtraTop;
    aCanvas.save();
    aCanvas.setClipRect(aCell, Qt::IntersectClip);
    if (flags & fontengine::cGlyphIndexTextFlag) {
        if (aFont.Raw.isValid()) {
            // With the index flag set, the first code unit is a glyph number and not a character,
            // so it must not go through drawText.
            const quint32 glyph = quint32(text[0]);
            const QPointF advance = aFont.Raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0);
            QPainterPath path = aFont.Raw.pathForGlyph(glyph);
            const double x = aCell.left() + (aCell.width() - advance.x()) / 2.0;
            // Glyph outlines have their origin on the baseline, so the ascent is added to bring
            // the top of the line to the same height as in the text branch.
            path.translate(x, top + aFont.Raw.ascent());
            // Filling with the pen colour makes outlines match drawText, which also paints with
            // the pen.
            aCanvas.fillPath(path, aCanvas.pen().color());
        }
    } else {
        aCanvas.setFont(aFont.Font);
        aCanvas.drawText(QRect(aCell.left(), top, aCell.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdU16String(text));
    }
    aCanvas.restore();
}

} // namespace app
