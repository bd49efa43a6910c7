// The proxy's log: the proxy has no window to show anything, so lines go to standard error.
#pragma once

#include "foundation/logging.h"
#include "foundation/plainlog.h"

namespace proxy {

inline void Log(const std::string& aTag, const std::string& aText) {
    foundation::PlainLog(aTag, aText);
}
inline void SetLogSink(foundation::TPlainLogSink aSink) {
    foundation::SetPlainLogSink(std::move(aSink));
}
// At the program's start: the warnings, errors, fatal lines and commands of the shared code go to
// the log collector, which keeps an error report of each fatal line.
inline void ForwardSharedLog() {
    foundation::TLogCollector::InstallLogSink();
}

} // namespace proxy
