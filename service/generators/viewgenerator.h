// The view generator module: turns each view request into one job on its pool of four workers.
// The calls only enqueue; the answer arrives through the request's callback on a worker.
#pragma once

#include "service/generators/viewgeneratorpool.h"
#include "service/generators/viewgeneratorrequest.h"
#include "service/generators/viewreplyrefresher.h"
#include "service/host/modules.h"

#include <string>

namespace service {

FOUNDATION_EXCEPTION(EViewGeneratorException, ECorvaneModuleException);

// The sections of the view list.
enum class TViewGeneratorList { tglSystem = 0, tglDynamic = 1, tglUser = 2 };

class TViewGenerator : public TCorvaneModule {
public:
    explicit TViewGenerator(TCorvaneInstance& aService);
    ~TViewGenerator() override;
    FOUNDATION_CLASS(TViewGenerator, EViewGeneratorException, "Modules.ViewGenerator");
    static const char* StaticClassName() { return "TViewGenerator"; }

    void Start() override;
    void Stop() override;

    void GetActiveView(TViewGeneratorRequest* aRequest);
    void GetCompileView(TViewGeneratorRequest* aRequest, const std::string& aSource);
    void GetGroupView(TViewGeneratorRequest* aRequest, uint32_t aGroupId, bool aRecursive);
    void GetNamedView(TViewGeneratorRequest* aRequest, const std::string& aName);
    void GetResErrorView(TViewGeneratorRequest* aRequest);
    // aSection is the client's number; one outside the three sections gets no answer.
    void GetViewList(TViewGeneratorRequest* aRequest, int aSection);
    void GetViewSource(TViewGeneratorRequest* aRequest, const std::string& aName);
    void DeleteView(TViewGeneratorRequest* aRequest, const std::string& aName);
    void RenameView(TViewGeneratorRequest* aRequest, const std::string& aOldName,
                    const std::string& aNewName);

    TViewGeneratorPool& Pool() { return *fPool; }
    TViewReplyRefresher& Refresher() { return *fRefresher; }

private:
    foundation::TThreadExPtr<TViewGeneratorPool> fPool;
    std::unique_ptr<TViewReplyRefresher> fRefresher;
};

} // namespace service
