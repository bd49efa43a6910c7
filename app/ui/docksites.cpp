/*
 * Resets dock panels whose stored size is absurd, and fits a panel into a dock's frame.
 */
#include "app/ui/docksites.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QVBoxLayout>

namespace app {

void FixOversizedDockSites(QMainWindow* aDockManager) {
    if (!aDockManager) return;
    for (QDockWidget* dock : aDockManager->findChildren<QDockWidget*>()) {
        if (dock->width() <= 20000 && dock->height() <= 20000) continue;
        if (dock->isFloating()) {
            dock->resize(200, 200);
        } else {
            // resizeDocks handles one direction per call, so width and height take two; a floating
            // dock is outside the main window's layout and is resized directly above.
            aDockManager->resizeDocks({dock}, {200}, Qt::Horizontal);
            aDockManager->resizeDocks({dock}, {200}, Qt::Vertical);
        }
    }
}

void PlaceInDock(QDockWidget* aDock, QWidget* aPanel) {
    if (!aDock || !aDock->widget()) return;
    QWidget* frame = aDock->widget();
    auto* layout = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    aPanel->setParent(frame);
    layout->addWidget(aPanel);
}

} // namespace app
