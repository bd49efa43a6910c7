// The repair that runs after a docking arrangement has been loaded: a panel stored with an
// absurd size (wider or taller than 20000 pixels) comes back at 200 × 200.
#pragma once

class QDockWidget;
class QMainWindow;
class QWidget;

namespace app {

void FixOversizedDockSites(QMainWindow* aDockManager);

// A panel made to fill a dock's frame; the frame keeps its design size. Nothing without a frame.
void PlaceInDock(QDockWidget* aDock, QWidget* aPanel);

} // namespace app
