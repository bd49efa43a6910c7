#include "app/ui/docksites.h"

#include <QDockWidget>
#include <QMainWindow>

namespace app {

void FixOversizedDockSites(QMainWindow* aDockManager) {
    if (!aDockManager) return;
    for (QDockWidget* dock : aDockManager->findChildren<QDockWidget*>()) {
        if (dock->width() <= 20000 && dock->height() <= 20000) continue;
        if (dock->isFloating()) {
            dock->resize(200, 200);
        } else {
            aDockManager->resizeDocks({dock}, {200}, Qt::Horizontal);
            aDockManager->resizeDocks({dock}, {200}, Qt::Vertical);
        }
    }
}

} // namespace app
