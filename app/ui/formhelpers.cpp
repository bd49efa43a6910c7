/*
 * Prepares windows for their DPI and skin: font and palette on one side, icons on the other. The
 * icon functions are driven by dynamic properties, so a control takes part only if a property was
 * set on it beforehand. SetFormImages climbs to the topmost parent and covers its whole tree,
 * while SetButtonImages stays below the widget it is given. Image lists are shared as raw
 * addresses held in a property, so a list must outlive the controls that refer to it.
 */
#include "app/ui/formhelpers.h"

#include "app/ui/resources.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

#include <cstdlib>

namespace app {

// The product is formed in 64 bits, and halves round away from zero: 5 × 144 ÷ 96 is 720 + 48 =
// 768, divided by 96 gives 8, and -5 gives -8. A zero denominator returns -1.
int MulDiv(int aValue, int aNumerator, int aDenominator) {
    if (aDenominator == 0) return -1;
    int64_t product = int64_t(aValue) * aNumerator;
    int64_t half = std::llabs(aDenominator) / 2;
    bool negative = (product < 0) != (aDenominator < 0);
    int64_t quotient = (std::llabs(product) + half) / std::llabs(aDenominator);
    return int(negative ? -quotient : quotient);
}

int ScreenDpi() {
    if (!qGuiApp || !QGuiApplication::primaryScreen()) return 96;
    return int(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

int FormDpi(const QWidget* aForm) {
    return aForm ? aForm->logicalDpiY() : ScreenDpi();
}

int ScaleFrom96(int aValue, int aDpi) {
    return MulDiv(aValue, aDpi, 96);
}
double ScaleFrom96F(double aValue, int aDpi) {
    return aValue * aDpi / 96.0;
}
int ScaleFromScreen(int aValue, int aDpi) {
    return MulDiv(aValue, aDpi, ScreenDpi());
}

void CenterHorizontally(QWidget* aControl, int aWidth) {
    if (aControl) aControl->move(aWidth / 2 - aControl->width() / 2, aControl->y());
}

void UpdateFormThemeType(QWidget* aForm, int aDpi) {
    if (!aForm) return;
    // Starting from the application font, not the form's own, keeps repeated calls from scaling
    // twice: 9 pt at 144 DPI on a 96 DPI screen is 13.5 pt each time.
    QFont font = QApplication::font();
    int dpi = aDpi ? aDpi : FormDpi(aForm);
    // A font sized in pixels reports a point size of -1 and is left unscaled.
    if (dpi != ScreenDpi() && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * dpi / ScreenDpi());
    aForm->setFont(font);
    QPalette palette = aForm->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    aForm->setPalette(palette);
    aForm->setProperty(kFormThemeTypeProperty, true);
}

bool FormThemeTypeApplied(const QWidget* aForm) {
    return aForm && aForm->property(kFormThemeTypeProperty).toBool();
}

// Goes past window borders: for a dialog with a parent, the result is the owner's topmost window.
QWidget* GetTopParent(QWidget* aControl) {
    while (aControl && aControl->parentWidget())
        aControl = aControl->parentWidget();
    return aControl;
}

const TImageList* ImageListOf(const QObject* aControl) {
    if (!aControl) return nullptr;
    return reinterpret_cast<const TImageList*>(aControl->property(kImageListProperty).value<quintptr>());
}

namespace {

int ImageIndexOf(const QObject* aObject) {
    QVariant index = aObject->property(kImageIndexProperty);
    // An unset property must not read as 0, which is a valid index.
    return index.isValid() ? index.toInt() : -1;
}

QIcon IconFrom(const TImageList& aFirst, const TImageList* aSecond, int aIndex) {
    QIcon icon;
    icon.addPixmap(aFirst.Pixmap(aIndex));
    if (aSecond && aSecond != &aFirst) icon.addPixmap(aSecond->Pixmap(aIndex));
    return icon;
}

void SetListOf(QObject* aControl, const TImageList& aImages) {
    // Replaces a list but never introduces one; a control without a list stays without.
    if (ImageListOf(aControl))
        aControl->setProperty(kImageListProperty, QVariant::fromValue(quintptr(&aImages)));
}

} // namespace

void SetFormImages(QWidget* aForm, const TImageList& aMenuImages, const TImageList& aToolbarImages) {
    QWidget* top = GetTopParent(aForm);
    if (!top) return;
    // Actions show in menus and toolbars alike: they carry both sizes.
    for (QAction* action : top->findChildren<QAction*>()) {
        int index = ImageIndexOf(action);
        if (index >= 0) action->setIcon(IconFrom(aMenuImages, &aToolbarImages, index));
    }
    for (QWidget* control : top->findChildren<QWidget*>()) {
        if (GetTopParent(control) != top) continue;
        if (auto* toolbar = qobject_cast<QToolBar*>(control)) {
            bool menuSize = toolbar->property(kTagProperty).toInt() == 1;
            int size = menuSize ? aMenuImages.Size() : aToolbarImages.Size();
            toolbar->setIconSize(QSize(size, size));
            SetListOf(toolbar, menuSize ? aMenuImages : aToolbarImages);
            // Going on would overwrite the toolbar's list with the menu-size one below.
            continue;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            int index = ImageIndexOf(button);
            if (index >= 0) {
                button->setIcon(IconFrom(aMenuImages, nullptr, index));
                button->setIconSize(QSize(aMenuImages.Size(), aMenuImages.Size()));
            }
        }
        // Menu bars, views and buttons that draw from a list take the menu size.
        SetListOf(control, aMenuImages);
    }
}

void SetButtonImages(QWidget* aForm, const TImageList& aImages) {
    if (!aForm) return;
    for (auto* button : aForm->findChildren<QAbstractButton*>()) {
        int index = ImageIndexOf(button);
        // Unlike SetFormImages, this leaves the button's icon size as it was.
        if (index >= 0) button->setIcon(IconFrom(aImages, nullptr, index));
        SetListOf(button, aImages);
    }
}

} // namespace app
