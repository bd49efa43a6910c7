/*
 * Gives forms the application's font and the dialog colours, and picks black or white text for a
 * background.
 */
#include "app/ui/thememanager.h"

#include <QApplication>
#include <QWidget>

namespace app {

TThemeManagerInstance::TThemeManagerInstance() {
    // Read once: later changes of the application font are not followed.
    if (qApp) fSystemFont = QApplication::font();
}

TColor TThemeManagerInstance::GetBlackOrWhite(TColor aBackground) const {
    return GetGrayLevel(ColorToRGBValue(aBackground), 1) <= 128 ? clWhite : clBlack;
}

void TThemeManagerInstance::SetDialogTheme(QWidget* aForm) const {
    if (!aForm) return;
    aForm->setFont(fSystemFont);
    QPalette palette = aForm->palette();
    palette.setColor(QPalette::WindowText, ToQColor(fDlgWindowText));
    palette.setColor(QPalette::Window, ToQColor(fDlgFooterColor));
    aForm->setPalette(palette);
    // Without this a child widget would not paint its Window colour.
    aForm->setAutoFillBackground(true);
}

void TThemeManagerInstance::SetWindowTheme(QWidget* aForm) const {
    if (aForm) aForm->setFont(fSystemFont);
}

} // namespace app
