// The application fonts need, on the offscreen platform, which needs no display. A fuzz target's
// replay may have made it already.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

namespace fontengine::testing {

inline QGuiApplication& EnsureApplication() {
    if (auto* existing = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "fontengine_outlines_qtcanvas_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

} // namespace fontengine::testing
