// The desktop program's client-layer log: lines to standard error, or to a sink that tests install.
#pragma once

#include <functional>
#include <string>

namespace app {

void Log(const std::string& aTag, const std::string& aText);
// Replaces the output; an empty sink returns to standard error.
void SetLogSink(std::function<void(const std::string& aTag, const std::string& aText)> aSink);

} // namespace app
