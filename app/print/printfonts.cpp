#include "app/print/printfonts.h"

#include "app/client/fontgrabber.h"
#include "app/print/printpreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace app {

QFont ArialFont(int aHeight, int aWeight) {
    return PrintFont(QStringLiteral("Arial"), aHeight, aWeight, false);
}

std::string PrintFontFace(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont) {
    const service::TFontInformation* info = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    if (info && info->fVariation == 'Y') return info->fFullFontName;
    if (!aInfo.fCachedInfo.FullNameLoad.empty()) return aInfo.fCachedInfo.FullNameLoad;
    return info && !info->fFullFontName.empty() ? info->fFullFontName : aFont.FullFontName();
}

TPrintFontHandle PrintFontOf(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont, int aHeight) {
    const service::TFontInformation* info = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    const int weight = info && info->fWeight > 0 ? info->fWeight : aFont.Weight();
    const bool italic = info ? info->fItalic == 'Y' : aFont.IsItalic();
    TPrintFontHandle handle;
    handle.Font = PrintFont(QString::fromStdString(PrintFontFace(aInfo, aFont)), aHeight, weight, italic);
    // A character the font lacks shows as missing, not in some other font.
    handle.Font.setStyleStrategy(QFont::NoFontMerging);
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
            const quint32 glyph = quint32(text[0]);
            const QPointF advance = aFont.Raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0);
            QPainterPath path = aFont.Raw.pathForGlyph(glyph);
            const double x = aCell.left() + (aCell.width() - advance.x()) / 2.0;
            path.translate(x, top + aFont.Raw.ascent());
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
