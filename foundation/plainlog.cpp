#include "foundation/plainlog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace foundation {

namespace {
std::mutex gLock;
TPlainLogSink gSink;

// Release builds log nowhere, as the log helpers do; CORVANE_LOG=1 turns the lines on for a developer
// or a test that reads them.
bool WritesToStandardError() {
#ifdef CORVANE_LOGGING
    return true;
#else
    static const bool enabled = [] {
        const char* value = std::getenv("CORVANE_LOG");
        return value && *value && std::string(value) != "0";
    }();
    return enabled;
#endif
}
} // namespace

void PlainLog(const std::string& aTag, const std::string& aText) {
    std::lock_guard<std::mutex> lock(gLock);
    if (gSink) {
        gSink(aTag, aText);
        return;
    }
    if (!WritesToStandardError()) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::fprintf(stderr, "%02d:%02d:%02d.%03d [%s] %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, ms, aTag.c_str(),
                 aText.c_str());
    std::fflush(stderr);
}

void SetPlainLogSink(TPlainLogSink aSink) {
    std::lock_guard<std::mutex> lock(gLock);
    gSink = std::move(aSink);
}

} // namespace foundation
