// The utility's shared module: the one application progress object the progress dialogs listen to.
#pragma once

#include "app/ui/appprogress.h"

namespace configutil {

class TSharedModule {
public:
    TSharedModule();
    ~TSharedModule();
    app::TApplicationProgress& ApplicationProgress() { return fAppProgress; }

private:
    app::TApplicationProgress fAppProgress;
};

// The program's module, set while one exists.
TSharedModule* SharedModule();

// At the utility's start: the warnings, errors, fatal lines and commands of the shared code go to
// the log collector, which keeps an error report of each fatal line.
void ForwardSharedLog();

} // namespace configutil
