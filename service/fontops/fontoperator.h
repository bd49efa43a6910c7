// The font operator module: queues one job per font operation request on a pool of exactly one
// worker, so operations run one at a time in arrival order.
#pragma once

#include "service/fontops/initobject.h"
#include "service/fontops/pool.h"
#include "service/fontops/status.h"
#include "service/host/modules.h"

#include <memory>

namespace service {

class TFontOperatorRequest;
class TResourceManager;

FOUNDATION_EXCEPTION(EFontOperatorException, Exception);

class TFontOperator : public TCorvaneModule {
public:
    explicit TFontOperator(TCorvaneInstance& aService);
    ~TFontOperator() override;
    FOUNDATION_CLASS(TFontOperator, EFontOperatorException, "Modules.FontOperator");
    static const char* StaticClassName() { return "TFontOperator"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    void PerformOperation(TFontOperatorRequest* aRequest);
    void SetLoaderInterface(IFontLoaderInterface* aIntf);

    // The font status monitor reaches the operator through this until its module exists; the
    // change notifier module is found at load unless another notifier was set before.
    void SetChangeNotifier(IFontOperatorNotifier* aNotifier) { fNotifier = aNotifier; }
    void SetStatusMonitor(IFontOperatorStatusMonitor* aMonitor) { fMonitor = aMonitor; }

    TFontOperatorStatus* Status() const { return fStatus.get(); }
    TFontOperatorPool& Pool() { return *fPool; }

private:
    // Takes away the copies that an install killed part-way left in the installed-fonts folder.
    void ReconcileInstalledFonts();
    foundation::TThreadExPtr<TFontOperatorPool> fPool;
    std::unique_ptr<TFontOperatorStatus> fStatus;
    std::unique_ptr<IFontOperatorResources> fResources;
    std::unique_ptr<IFontOperatorNotifier> fBroadcasts;
    IFontOperatorNotifier* fNotifier = nullptr;
    IFontOperatorStatusMonitor* fMonitor = nullptr;
};

} // namespace service
