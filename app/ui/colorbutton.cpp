/*
 * Builds a tool button whose menu offers a default colour, a grid of fixed colours and a dialog.
 * All three choices end in SetColorActive, which stores a changed colour, updates the default
 * item's check mark, repaints and calls OnChange. For painting, the style draws an empty button
 * and DrawSwatch lays the colour over it.
 */
#include "app/ui/colorbutton.h"

#include "app/ui/formhelpers.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QWidgetAction>

namespace app {

namespace {

QIcon Swatch(uint32_t aColor) {
    QPixmap pixmap(14, 14);
    pixmap.fill(TSpTBXColorButton::ToQColor(aColor));
    return QIcon(pixmap);
}

// The order is the layout: entries fill rows of eight, so index 10 lands in row 1, column 2.
const uint32_t kPalette[] = {0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
                             0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
                             0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
                             0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
                             0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};

} // namespace

QColor TSpTBXColorButton::ToQColor(uint32_t aColor) {
    // Red sits in the low byte: 0x112233 gives red 0x33, green 0x22 and blue 0x11. The top byte is
    // ignored.
    return QColor(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}

uint32_t TSpTBXColorButton::FromQColor(const QColor& aColor) {
    return uint32_t(aColor.red()) | uint32_t(aColor.green()) << 8 | uint32_t(aColor.blue()) << 16;
}

TSpTBXColorButton::TSpTBXColorButton(QWidget* aOwner) : QToolButton(aOwner) {
    setObjectName("TSpTBXColorButton");
    setFixedSize(43, 21);
    setPopupMode(QToolButton::InstantPopup);
    pmColor = new QMenu(this);
    btnColorDefault = pmColor->addAction(Swatch(fColorDefault), "Default");
    btnColorDefault->setCheckable(true);
    connect(btnColorDefault, &QAction::triggered, this, [this] { SetColorActive(fColorDefault); });
    pmColor->addSeparator();
    auto* paletteAction = new QWidgetAction(pmColor);
    auto* palette = new QWidget(pmColor);
    auto* grid = new QGridLayout(palette);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    int i = 0;
    for (uint32_t color : kPalette) {
        auto* cell = new QToolButton(palette);
        cell->setAutoRaise(true);
        cell->setIcon(Swatch(color));
        cell->setFixedSize(18, 18);
        connect(cell, &QToolButton::clicked, this, [this, color] {
            // A click on a widget inside the menu does not close the menu, so that is done here,
            // before OnChange can run.
            pmColor->close();
            SetColorActive(color);
        });
        grid->addWidget(cell, i / 8, i % 8);
        ++i;
    }
    paletteAction->setDefaultWidget(palette);
    pmColor->addAction(paletteAction);
    pmColor->addSeparator();
    btnColorMore = pmColor->addAction("More Colors...");
    OnMoreColors = [this](uint32_t& aColor) {
        const QColor chosen = QColorDialog::getColor(ToQColor(aColor), this);
        if (!chosen.isValid()) return false;
        aColor = FromQColor(chosen);
        return true;
    };
    connect(btnColorMore, &QAction::triggered, this, [this] {
        // Works on a copy, so a cancelled dialog leaves the active colour alone. The owner may
        // replace OnMoreColors; if it is empty, the item does nothing.
        uint32_t color = fColorActive;
        if (OnMoreColors && OnMoreColors(color)) SetColorActive(color);
    });
    setMenu(pmColor);
    btnColorDefault->setChecked(true);
}

bool TSpTBXColorButton::DefaultChecked() const {
    return btnColorDefault->isChecked();
}

void TSpTBXColorButton::SetColorActive(uint32_t aColor) {
    if (aColor == fColorActive) return;
    fColorActive = aColor;
    btnColorDefault->setChecked(fColorActive == fColorDefault);
    // During loading the colour and the check mark are already set at this point; the repaint and
    // OnChange are left out.
    if (fLoading) return;
    update();
    if (OnChange) OnChange();
}

void TSpTBXColorButton::SetColorDefault(uint32_t aColor) {
    // The active colour stays: with both at 0, a new default of 0xFF leaves 0 active and clears
    // the check mark.
    fColorDefault = aColor;
    btnColorDefault->setIcon(Swatch(aColor));
    btnColorDefault->setChecked(fColorActive == fColorDefault);
}

void TSpTBXColorButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    DrawSwatch(painter);
}

void TSpTBXColorButton::DrawSwatch(QPainter& aPainter) {
    const int dpi = FormDpi(this);
    // On a 43 by 21 button at 96 dpi the swatch starts at (6, 5) and measures 21 by 11, with 10
    // more pixels kept free on the right.
    QRect r =
        rect().adjusted(ScaleFrom96(6, dpi), ScaleFrom96(5, dpi), -ScaleFrom96(6, dpi), -ScaleFrom96(5, dpi));
    r.setRight(r.right() - ScaleFrom96(10, dpi));
    aPainter.setPen(QColor(172, 168, 153));
    aPainter.drawRect(r.adjusted(0, 0, -1, -1));
    QColor fill = ToQColor(fColorActive);
    if (!isEnabled()) {
        const QColor face = palette().color(QPalette::Button);
        // The weights 96 and 160 add up to 256, so a channel stays within 0 to 255: 255 over a
        // face of 240 gives 245.
        fill =
            QColor((fill.red() * 96 + face.red() * 160) / 256, (fill.green() * 96 + face.green() * 160) / 256,
                   (fill.blue() * 96 + face.blue() * 160) / 256);
    }
    aPainter.fillRect(r.adjusted(1, 1, -1, -1), fill);
}

} // namespace app
