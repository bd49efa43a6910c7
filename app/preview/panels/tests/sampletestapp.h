// The offscreen widget application of the sample panel's tests; one for the whole test program,
// whoever makes it first.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace app::sampletesting {

inline QApplication& SampleTestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "app_preview_panels_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's input devices are torn down at exit before a static application would be.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

} // namespace app::sampletesting
