// The one sink of the warnings that readers of font data report instead of raising. The desktop
// program keeps none of them; a test (or a tool) that wants to see them captures the warnings of
// its own thread for a while.
#pragma once

#include "foundation/strings.h"

#include <string>
#include <vector>

namespace fontengine {

class TWarningCollector {
public:
    static void AddFmt(std::string_view aMsg, const foundation::TVarRecs& aArgs);
    // Discards the text, unless the calling thread captures warnings.
    static void Add(const std::string& aMsg);
    static void Clear();
    // The kept warnings: always empty.
    static const std::vector<std::string>& Warnings();
};

// Collects the warnings of the current thread while it lives (nests: the innermost one collects).
class TWarningCapture {
public:
    TWarningCapture();
    ~TWarningCapture();
    TWarningCapture(const TWarningCapture&) = delete;
    TWarningCapture& operator=(const TWarningCapture&) = delete;
    const std::vector<std::string>& Warnings() const { return fWarnings; }
    void Clear() { fWarnings.clear(); }

private:
    friend class TWarningCollector;
    std::vector<std::string> fWarnings;
    TWarningCapture* fOuter;
};

} // namespace fontengine
