// The desktop program's client-layer log.
#pragma once

#include "foundation/plainlog.h"

namespace app {

inline void Log(const std::string& aTag, const std::string& aText) {
    foundation::PlainLog(aTag, aText);
}
inline void SetLogSink(foundation::TPlainLogSink aSink) {
    foundation::SetPlainLogSink(std::move(aSink));
}

} // namespace app
