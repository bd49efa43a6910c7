/*
 * Paints a colour button's swatch as two nested rectangles: the border grey fills the whole area,
 * then the colour covers all but its outermost pixel.
 */
#include "app/preview/panels/canvas.h"

#include "app/ui/formhelpers.h"

#include <QPainter>

namespace app {

void DrawColorSwatch(QPainter& aCanvas, const QRect& aRect, TColor aColor, bool aEnabled, int aDpi) {
    constexpr TColor grey = 0x99A8AC; // red 172, green 168, blue 153
    const QColor fill = ToQColor(aEnabled ? aColor : grey);
    const int dx = ScaleFrom96(6, aDpi), dy = ScaleFrom96(5, aDpi), notch = ScaleFrom96(10, aDpi);
    // Edges as the rectangle's right and bottom lie just outside it.
    const int left = aRect.left() + dx, top = aRect.top() + dy;
    // The right side gives up the notch too: at 96 dpi a face 40 wide from 0 has its swatch from 6
    // to 24.
    const int right = aRect.left() + aRect.width() - dx - notch, bottom = aRect.top() + aRect.height() - dy;
    if (right - left < 1 || bottom - top < 1) return;
    aCanvas.save();
    aCanvas.setRenderHint(QPainter::Antialiasing, false);
    aCanvas.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(grey));
    // A swatch of two pixels or less either way stays all border.
    if (right - left > 2 && bottom - top > 2)
        aCanvas.fillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2), fill);
    aCanvas.restore();
}

} // namespace app
