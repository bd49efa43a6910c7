// A plain log for the programs without a window or with no log viewer: one line per event on standard
// error in a logging build or with CORVANE_LOG=1 (nothing otherwise), or to a sink that tests install.
#pragma once

#include <functional>
#include <string>

namespace foundation {

using TPlainLogSink = std::function<void(const std::string& aTag, const std::string& aText)>;

void PlainLog(const std::string& aTag, const std::string& aText);
// Replaces the output; an empty sink returns to standard error.
void SetPlainLogSink(TPlainLogSink aSink);

} // namespace foundation
