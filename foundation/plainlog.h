// A plain log for the programs without a window or with no log viewer in release builds: one line
// per event on standard error, or to a sink that tests install.
#pragma once

#include <functional>
#include <string>

namespace foundation {

using TPlainLogSink = std::function<void(const std::string& aTag, const std::string& aText)>;

void PlainLog(const std::string& aTag, const std::string& aText);
// Replaces the output; an empty sink returns to standard error.
void SetPlainLogSink(TPlainLogSink aSink);

} // namespace foundation
