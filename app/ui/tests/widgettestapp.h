// One offscreen application for the widget tests of this folder.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace app {

inline QApplication& WidgetTestApp() {
    static int argc = 1;
    static char name[] = "app_ui_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's input devices are torn down at exit before a static application would be.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// A first base of fixtures whose members need the application already.
struct TWidgetTestAppFirst {
    TWidgetTestAppFirst() { WidgetTestApp(); }
};

} // namespace app
