// Drawing helpers of the panels' toolbars.
#pragma once

#include "app/ui/colorhelpers.h"

class QPainter;
class QRect;

namespace app {

// The swatch of a colour button inside aRect (the button's face): lengths are given at 96 dpi and
// scaled to aDpi. A disabled button shows a grey swatch with the same grey border.
void DrawColorSwatch(QPainter& aCanvas, const QRect& aRect, TColor aColor, bool aEnabled, int aDpi);

} // namespace app
