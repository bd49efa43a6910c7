// One offscreen application for the widget tests of the preview panels.
#pragma once

#include "app/fontlist/tests/qtapp.h"

namespace app::testing {

inline QApplication& EnsurePanelApplication() {
    return EnsureApplication();
}

} // namespace app::testing
