/*
 * Keeps a pointer to the module constructed last; a destructor clears it only while it still
 * points to that module.
 */
#include "configutil/shared.h"

#include "foundation/logging.h"

namespace configutil {

namespace {
TSharedModule* gSharedModule = nullptr;
}

TSharedModule::TSharedModule() {
    gSharedModule = this;
}

TSharedModule::~TSharedModule() {
    if (gSharedModule == this) gSharedModule = nullptr;
}

TSharedModule* SharedModule() {
    return gSharedModule;
}

void ForwardSharedLog() {
    foundation::TLogCollector::InstallLogSink();
}

} // namespace configutil
