/*
 * Hands a warning to the calling thread's innermost capture, or drops it when there is none.
 * Captures link through fOuter: a constructor puts itself on top and the destructor restores the
 * one before. They must therefore end in reverse order, on their own thread.
 */
#include "fontengine/base/warningcollector.h"

namespace fontengine {

namespace {
thread_local TWarningCapture* gCapture = nullptr;
const std::vector<std::string> gNoWarnings;
} // namespace

void TWarningCollector::AddFmt(std::string_view aMsg, const foundation::TVarRecs& aArgs) {
    // Formatting costs more than the warning is worth when nobody listens.
    if (gCapture) Add(foundation::SafeFormat(aMsg, aArgs));
}

void TWarningCollector::Add(const std::string& aMsg) {
    if (gCapture) gCapture->fWarnings.push_back(aMsg);
}

void TWarningCollector::Clear() {}

const std::vector<std::string>& TWarningCollector::Warnings() {
    return gNoWarnings;
}

TWarningCapture::TWarningCapture() : fOuter(gCapture) {
    gCapture = this;
}

TWarningCapture::~TWarningCapture() {
    gCapture = fOuter;
}

} // namespace fontengine
