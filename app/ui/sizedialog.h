// The base of the resizable dialogs: a sizeable border without a caption icon and a status bar
// with its sizing grip and one label the derived dialogs fill.
#pragma once

#include <QDialog>

class QLabel;
class QStatusBar;
class QVBoxLayout;

namespace app {

class TAbstractSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAbstractSizeDialog(QWidget* aOwner);

    // Where a derived dialog puts its controls, above the status bar.
    QWidget* ClientArea() const { return fClientArea; }

    QStatusBar* sbStatusBar;
    QLabel* sbStatusBarLabel;

private:
    QWidget* fClientArea;
};

} // namespace app
