// The proxy's log: the proxy has no window to show anything, so lines go to standard error.
#pragma once

#include "foundation/plainlog.h"

namespace proxy {

inline void Log(const std::string& aTag, const std::string& aText) {
    foundation::PlainLog(aTag, aText);
}
inline void SetLogSink(foundation::TPlainLogSink aSink) {
    foundation::SetPlainLogSink(std::move(aSink));
}

} // namespace proxy
