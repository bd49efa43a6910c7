// One offscreen widget application for the print tests (the dialog needs widgets; fonts and
// printers need the program object).
#pragma once

#include <QApplication>

#include <cstdlib>

namespace app::testing {

inline QApplication& PrintTestApp() {
    static int argc = 1;
    static char name[] = "app_print_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's input devices are torn down at exit before a static application would be.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

} // namespace app::testing
