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
    const char* ClassName() const override { return "TFontOperator"; }
    static const char* StaticClassName() { return "TFontOperator"; }
    int GetLogTag() const override { return RegLogTag("Modules.FontOperator"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EFontOperatorException>();
    }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    void PerformOperation(TFontOperatorRequest* aRequest);
    void SetLoaderInterface(IFontLoaderInterface* aIntf);

    // The change notifier and the font status monitor reach the operator through these until
    // their modules look it up themselves; both may stay unset.
    void SetChangeNotifier(IFontOperatorNotifier* aNotifier) { fNotifier = aNotifier; }
    void SetStatusMonitor(IFontOperatorStatusMonitor* aMonitor) { fMonitor = aMonitor; }

    TFontOperatorStatus* Status() const { return fStatus.get(); }
    TFontOperatorPool& Pool() { return *fPool; }

private:
    foundation::TThreadExPtr<TFontOperatorPool> fPool;
    std::unique_ptr<TFontOperatorStatus> fStatus;
    std::unique_ptr<IFontOperatorResources> fResources;
    IFontOperatorNotifier* fNotifier = nullptr;
    IFontOperatorStatusMonitor* fMonitor = nullptr;
};

} // namespace service
