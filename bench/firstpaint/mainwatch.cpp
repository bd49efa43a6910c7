// A watchdog on a Qt program's event loop, loaded into it with LD_PRELOAD: a thread of its own
// hands the main thread a call every 20 ms and writes how long each took to run, so that the
// longest stretch the main thread was busy can be read off any program unchanged.
//
// MAINWATCH_LOG: the file written, one line a ping: seconds since the program started, then the
// milliseconds the call waited. The first line is the moment the event loop first answered.
// MAINWATCH_SECONDS: how long to watch (120 unless set).
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

std::mutex gLock;
bool gGone = false;

void Gone() {
    std::lock_guard<std::mutex> guard(gLock);
    gGone = true;
}

double Seconds(TClock::duration aSpan) {
    return std::chrono::duration<double>(aSpan).count();
}

void Watch(TClock::time_point aStart, std::FILE* aLog, double aLimit) {
    while (!QCoreApplication::instance()) {
        if (Seconds(TClock::now() - aStart) > aLimit) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool first = true;
    while (Seconds(TClock::now() - aStart) < aLimit) {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        const TClock::time_point sent = TClock::now();
        {
            std::lock_guard<std::mutex> guard(gLock);
            if (gGone) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [answered, first] {
                    // Run on the main thread, where the application ends: from then on no call is
                    // handed to it.
                    if (first) qAddPostRoutine(Gone);
                    answered->store(true);
                },
                Qt::QueuedConnection);
        }
        while (!answered->load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (Seconds(TClock::now() - aStart) > aLimit) return;
        }
        const TClock::time_point back = TClock::now();
        if (first) std::fprintf(aLog, "answered %.3f\n", Seconds(back - aStart));
        std::fprintf(aLog, "%.3f %.1f\n", Seconds(sent - aStart), Seconds(back - sent) * 1000.0);
        std::fflush(aLog);
        first = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct TStart {
    TStart() {
        const char* path = std::getenv("MAINWATCH_LOG");
        if (!path || !*path) return;
        std::FILE* log = std::fopen(path, "w");
        if (!log) return;
        const char* limit = std::getenv("MAINWATCH_SECONDS");
        const double seconds = limit && *limit ? std::atof(limit) : 120.0;
        std::thread(Watch, TClock::now(), log, seconds).detach();
    }
} gStart;

} // namespace
