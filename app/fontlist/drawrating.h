// Rating stars: five image positions side by side, vertically centred in the rectangle.
#pragma once

#include "app/fontlist/columns.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <map>

namespace app {

// Image lists by index, as the program's image modules hand them out.
using TImageList = std::map<int, QPixmap>;

// For each of the five positions, with r the rating left: image 18 when r is 0, 16 above 10, else
// 17; drawn when r is above 0 or the row is selected; r then drops by 20 (to 0 below 20). Nothing
// is drawn without an image list.
void DrawRating(QPainter& aPainter, const TImageList* aImages, const QRect& aRect, TColumnAlign aAlign,
                int aRating, bool aSelected);

// Plain star images (indexes 16 full, 17 half, 18 empty) for a tree without the program's images.
TImageList DefaultRatingImages(int aSize);

} // namespace app
