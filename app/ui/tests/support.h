// One off-screen application for the widget tests of this folder.
#pragma once

#include <QApplication>

#include <cstdlib>

inline QApplication& TestApplication() {
    // Kept to the end of the process: Qt's own clean-up at exit needs it.
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "app_ui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}
