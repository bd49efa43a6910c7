// The repair that runs after a docking arrangement has been loaded: a panel stored with an
// absurd size (wider or taller than 20000 pixels) comes back at 200 × 200.
#pragma once

class QMainWindow;

namespace app {

void FixOversizedDockSites(QMainWindow* aDockManager);

} // namespace app
