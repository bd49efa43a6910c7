// The proxy's plain log: one line per event on standard error (the proxy has no window to show
// anything), or to a sink that tests install.
#pragma once

#include <functional>
#include <string>

namespace proxy {

void Log(const std::string& aTag, const std::string& aText);
// Replaces the output; an empty sink returns to standard error.
void SetLogSink(std::function<void(const std::string& aTag, const std::string& aText)> aSink);

} // namespace proxy
