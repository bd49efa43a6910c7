// Removes catalogue rows of font files that nothing refers to any more: once at the first start
// after the computer started (cached rows and the cache folder's ".dat" files), and every hour the
// rows of files that have not been available for a week.
#pragma once

#include "service/library/prunerworker.h"

namespace service {

class TPruner : public TCorvaneModule {
public:
    explicit TPruner(TCorvaneInstance& aService);
    ~TPruner() override;
    FOUNDATION_CLASS(TPruner, EPrunerException, "Modules.Pruner");
    static const char* StaticClassName() { return "TPruner"; }

    void Start() override;
    void Stop() override;

    TPrunerWorker& Worker() { return *fWorker; }

private:
    foundation::TThreadExPtr<TPrunerWorker> fWorker;
};

} // namespace service
