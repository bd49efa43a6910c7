/*
 * Checks the panels' small widget helpers: limiting a scroll position, setting up a scroll bar in
 * one call, drawing a colour swatch and handing a paint box's input to its owner. The scroll tests
 * compare returned values with what a real QScrollBar then holds, the swatch test reads single
 * pixels back from an image, and the paint box test drives a shown window with simulated mouse and
 * key events. Tests that make widgets or paint first call EnsurePanelApplication, since Qt needs
 * an application object for widgets.
 */
#include "app/preview/panels/canvas.h"
#include "app/preview/panels/scrollbar.h"
#include "app/preview/panels/tests/paneltestapp.h"
#include "app/preview/panels/vqcpaintbox.h"

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ScrollBarHelpers, ThePositionStaysInsideTheRangeLessThePage) {
    // The highest position is Max - Page + 1, so that the last page ends on Max: 100 - 20 + 1 =
    // 81, and 90 comes back as 81. In the last case 10 - 10 + 1 = 1 lies below Min, and Min wins
    // with 5.
    const struct {
        int Min, Max, Page, Position, Expected;
    } cases[] = {
        {0, 100, 20, 90, 81},
        {0, 100, 20, -5, 0},
        {0, 100, 20, 81, 81},
        {0, 100, 20, 50, 50},
        {10, 100, 1, 100, 100},
        {10, 100, 1, 5, 10},
        // A page as large as the range leaves the first position.
        {5, 10, 10, 7, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampScrollPosition(c.Min, c.Max, c.Page, c.Position), c.Expected)
            << c.Min << ".." << c.Max << " page " << c.Page << " at " << c.Position;
}

TEST(ScrollBarHelpers, SetScrollParamsSetsRangePageAndStepsInOneCall) {
    testing::EnsurePanelApplication();
    QScrollBar bar(Qt::Vertical);
    // 0..1 is the sign of nothing to scroll: a disabled bar with everything 0.
    TScrollParams params = SetScrollParams(bar, 0, 1, 1, 1, 1);
    EXPECT_FALSE(params.Enabled);
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(params.Max, 0);
    EXPECT_EQ(params.Page, 0);
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.pageStep(), 0);
    EXPECT_EQ(bar.value(), 0);
    // A page above the range is cut to it; the large change is at least the small one.
    params = SetScrollParams(bar, 0, 99, 150, 10, 5);
    EXPECT_EQ(params.Page, 99);
    EXPECT_EQ(params.SmallChange, 10);
    EXPECT_EQ(params.LargeChange, 10);
    EXPECT_EQ(bar.pageStep(), 99);
    EXPECT_EQ(bar.singleStep(), 10);
    // max below min becomes min.
    params = SetScrollParams(bar, 20, 10, 1, 1, 1);
    EXPECT_EQ(params.Max, 20);
}

TEST(ScrollBarHelpers, AShrinkingRangeMovesThePositionAndSaysSoOnce) {
    testing::EnsurePanelApplication();
    QScrollBar bar(Qt::Vertical);
    SetScrollParams(bar, 0, 1000, 100, 10, 100);
    EXPECT_TRUE(bar.isEnabled());
    // QScrollBar's own maximum is the highest position, not the end of the range, so the helper
    // hands it 1000 - 100 + 1 = 901.
    EXPECT_EQ(bar.maximum(), 901);
    bar.setValue(800);
    std::vector<int> changes;
    QObject::connect(&bar, &QScrollBar::valueChanged, [&](int aValue) { changes.push_back(aValue); });
    // The new highest position is 500 - 100 + 1 = 401, below the current 800, so the value must
    // move. The recorded list shows that listeners hear one change straight to 401, with no value
    // in between.
    const TScrollParams params = SetScrollParams(bar, 0, 500, 100, 10, 100);
    EXPECT_EQ(params.Position, 401);
    EXPECT_EQ(bar.value(), 401);
    EXPECT_EQ(changes, std::vector<int>{401});
    EXPECT_EQ(ClampScrollPosition(bar, 1000), 401);
    EXPECT_EQ(ClampScrollPosition(bar, -1), 0);
    // A range the position fits in is no change.
    changes.clear();
    // Here the highest position is 501, so 401 stays and valueChanged must stay silent.
    SetScrollParams(bar, 0, 600, 100, 10, 100);
    EXPECT_TRUE(changes.empty());
}

QRgb Pixel(const QImage& aImage, int x, int y) {
    // Drops the alpha byte, which an RGB32 image reports as 0xFF, so that results compare with
    // plain 0xRRGGBB numbers.
    return aImage.pixel(x, y) & 0xFFFFFF;
}

TEST(ColorSwatch, TheSwatchSitsInsideTheButtonWithAGreyBorder) {
    testing::EnsurePanelApplication();
    const QRgb grey = qRgb(172, 168, 153) & 0xFFFFFF;
    for (bool enabled : {true, false}) {
        QImage image(40, 22, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // The colour has red in its low byte, the reverse of QRgb: 0x0000FF goes in and pixel
            // 0xFF0000 comes out. A disabled swatch is filled with its border's grey.
            DrawColorSwatch(painter, image.rect(), 0x0000FF /* red */, enabled, 96);
        }
        // 6 in from the left, 5 from the top and bottom, 16 from the right.
        EXPECT_EQ(Pixel(image, 5, 10), 0xFFFFFFu);
        EXPECT_EQ(Pixel(image, 6, 10), grey);
        EXPECT_EQ(Pixel(image, 10, 5), grey);
        EXPECT_EQ(Pixel(image, 10, 16), grey);
        EXPECT_EQ(Pixel(image, 10, 17), 0xFFFFFFu);
        // The right edge is 40 - 16 = 24, exclusive, so 23 is the last border column; likewise 22
        // - 5 = 17 makes row 16 the last one below.
        EXPECT_EQ(Pixel(image, 23, 10), grey);
        EXPECT_EQ(Pixel(image, 24, 10), 0xFFFFFFu);
        EXPECT_EQ(Pixel(image, 10, 10), enabled ? 0xFF0000u : grey) << enabled;
    }
    // At 192 dpi every length doubles.
    QImage image(80, 44, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawColorSwatch(painter, image.rect(), 0x00FF00, true, 192);
    }
    EXPECT_EQ(Pixel(image, 11, 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 12, 20), grey);
    EXPECT_EQ(Pixel(image, 20, 20), 0x00FF00u);
    EXPECT_EQ(Pixel(image, 48, 20), 0xFFFFFFu);
}

TEST(PaintBox, KeysAClickAndPaintingReachTheOwner) {
    testing::EnsurePanelApplication();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    auto* box = new TVqcPaintBox(&form);
    box->setMinimumSize(100, 60);
    layout->addWidget(edit);
    layout->addWidget(box);
    // A window shortcut on Escape must not take the key from the box.
    auto* escape = new QAction(&form);
    escape->setShortcut(Qt::Key_Escape);
    int shortcuts = 0;
    QObject::connect(escape, &QAction::triggered, [&] { ++shortcuts; });
    form.addAction(escape);
    std::vector<int> keys;
    QString typed;
    box->OnKeyDown = [&](TVqcPaintBox*, QKeyEvent* aEvent) { keys.push_back(aEvent->key()); };
    box->OnKeyPress = [&](TVqcPaintBox*, const QString& aText) { typed += aText; };
    int paints = 0;
    box->SetColor(Qt::blue);
    box->OnPaint = [&](TVqcPaintBox*, QPainter& aCanvas) {
        ++paints;
        EXPECT_EQ(aCanvas.brush().color(), QColor(Qt::blue));
        aCanvas.fillRect(box->rect(), aCanvas.brush());
    };
    form.show();
    // Focus starts in the edit, so the click further down has to bring it to the box.
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->hasFocus());
    for (Qt::Key key :
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(box, key);
    QTest::keyClicks(box, "ab");
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(shortcuts, 0);
    // Six single keys and the two letters make eight. The typed text is still just "ab", so Return
    // and Escape arrive as key presses without adding characters.
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(typed, "ab");
    const QImage image = box->grab().toImage();
    EXPECT_GT(paints, 0);
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::blue));
}

} // namespace
} // namespace app
