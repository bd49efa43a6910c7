// Waiting in a test for work that reaches the main thread through the synchronised call.
#pragma once

#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace app::testing {

// Runs the main thread's queue (and Qt's events, when there is an application) until aDone holds
// or a minute has passed (a guard against a hang, not a time limit); answers aDone().
inline bool PumpUntil(const std::function<bool()>& aDone) {
    QElapsedTimer timer;
    timer.start();
    while (!aDone() && timer.elapsed() < 60000) {
        foundation::TMainThread::CheckSynchronize();
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    foundation::TMainThread::CheckSynchronize();
    return aDone();
}

} // namespace app::testing
