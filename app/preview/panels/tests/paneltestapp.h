// One offscreen application for the widget tests of the preview panels.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace app::testing {

inline QApplication& EnsurePanelApplication() {
    static int argc = 1;
    static char name[] = "app_preview_panels_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}

} // namespace app::testing
