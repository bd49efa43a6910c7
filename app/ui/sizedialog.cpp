/*
 * Stacks an empty client area, which takes all the spare height, over a status bar that keeps its
 * natural height. Derived dialogs add their controls to the client area and replace the "..." of
 * the label.
 */
#include "app/ui/sizedialog.h"

#include "app/ui/formhelpers.h"

#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace app {

TAbstractSizeDialog::TAbstractSizeDialog(QWidget* aOwner) : QDialog(aOwner) {
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon()); // no icon in the caption
    // The dialog's own grip stays off because the status bar brings one.
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fClientArea = new QWidget(this);
    fClientArea->setObjectName("ClientArea");
    layout->addWidget(fClientArea, 1);
    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName("sbStatusBar");
    sbStatusBar->setSizeGripEnabled(true);
    sbStatusBarLabel = new QLabel("...", sbStatusBar);
    sbStatusBarLabel->setObjectName("sbStatusBarLabel");
    sbStatusBar->addWidget(sbStatusBarLabel, 1);
    layout->addWidget(sbStatusBar);
    UpdateFormThemeType(this);
}

} // namespace app
