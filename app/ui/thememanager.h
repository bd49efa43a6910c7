// The theme manager: the font and colours every dialog takes, and a readable text colour for a
// background.
#pragma once

#include "app/ui/colorhelpers.h"
#include "foundation/singleton.h"

#include <QFont>

class QWidget;

namespace app {

class TThemeManagerInstance {
public:
    TThemeManagerInstance();

    // White on backgrounds whose weighted grey level is at most 128, otherwise black.
    TColor GetBlackOrWhite(TColor aBackground) const;
    void SetDialogTheme(QWidget* aForm) const;
    void SetWindowTheme(QWidget* aForm) const;

    TColor DlgWindowColor() const { return fDlgWindowColor; }
    TColor DlgWindowText() const { return fDlgWindowText; }
    TColor DlgFooterColor() const { return fDlgFooterColor; }
    const QFont& SystemFont() const { return fSystemFont; }

private:
    TColor fDlgWindowColor = clWhite;
    TColor fDlgWindowText = clBlack;
    TColor fDlgFooterColor = 0x00F0F0F0;
    QFont fSystemFont;
};

class TThemeManager : public foundation::TSingleton<TThemeManagerInstance> {};

inline TThemeManagerInstance& ThemeManager() {
    return TThemeManager::Instance();
}

} // namespace app
