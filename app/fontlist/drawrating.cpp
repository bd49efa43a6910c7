/*
 * Draws a rating as a strip of five images and builds plain stars for when no image list is at
 * hand. Both sides share the image indexes 16 to 18.
 */
#include "app/fontlist/drawrating.h"

#include <QPolygonF>

#include <cmath>

namespace app {

void DrawRating(QPainter& aPainter, const TImageList* aImages, const QRect& aRect, TColumnAlign aAlign, int aRating,
                bool aSelected) {
    if (!aImages || aImages->empty()) return;
    // The first image sets the spacing and height for all positions.
    const QPixmap& sample = aImages->begin()->second;
    const int w = sample.width(), h = sample.height();
    int x = aRect.left();
    if (aAlign == TColumnAlign::caCentre) x = aRect.left() + aRect.width() / 2 - (5 * w) / 2;
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added.
    if (aAlign == TColumnAlign::caRight) x = aRect.right() + 1 - 5 * w;
    const int y = aRect.top() + (aRect.height() - h) / 2;
    int r = aRating;
    for (int i = 0; i < 5; ++i, x += w) {
        // A rating of 50 leaves 50, 30, 10, 0, 0: images 16, 16, 17, then 18 twice if selected.
        const int index = r == 0 ? 18 : r > 10 ? 16 : 17;
        if (r > 0 || aSelected) {
            auto image = aImages->find(index);
            if (image != aImages->end()) aPainter.drawPixmap(x, y, image->second);
        }
        r = r < 20 ? 0 : r - 20;
    }
}

TImageList DefaultRatingImages(int aSize) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 ? 0.2 : 0.45) * aSize;
        // Starts at the top and steps 36 degrees, alternating outer and inner points.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(aSize / 2.0 + radius * std::cos(angle), aSize / 2.0 + radius * std::sin(angle));
    }
    TImageList images;
    for (int index : {16, 17, 18}) {
        QPixmap pixmap(aSize, aSize);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(200, 150, 0));
        if (index == 16) p.setBrush(QColor(255, 190, 0));
        if (index == 17) p.setBrush(QBrush(QColor(255, 190, 0), Qt::Dense4Pattern));
        p.drawPolygon(star);
        images[index] = pixmap;
    }
    return images;
}

} // namespace app
