#include "configutil/shared.h"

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

} // namespace configutil
