// One font operation on the font operator's single worker: the request becomes a work queue, the
// queue is filled from the catalogue, the passes of the operation run, the catalogue changes are
// committed and broadcast, and fault items go back to the caller.
#pragma once

#include "service/fontops/jobactivation.h"
#include "service/fontops/jobcommit.h"
#include "service/fontops/jobcontext.h"
#include "service/fontops/jobfileops.h"
#include "service/fontops/jobprepare.h"
#include "service/fontops/jobrepair.h"
#include "service/fontops/jobsession.h"

#include "foundation/job.h"

#include <chrono>

namespace service {

class TFontOperatorPool;
class TFontOperatorRequest;

class TFontOperatorJob : public foundation::TPoolJob {
public:
    TFontOperatorJob(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest);
    ~TFontOperatorJob() override;
    FOUNDATION_CLASS(TFontOperatorJob, EFontOperatorJobException, "Modules.FontOperator.Job");

    void BeforeExecute(uint32_t aWorkerId) override;
    void AfterExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;
    void Terminate();

    // How long a session step may take before its items count as not done (tests shorten it).
    static void SetSessionTimeLimit(std::chrono::milliseconds aLimit);
    static std::chrono::milliseconds SessionTimeLimit();

private:
    // Runs the passes of the operation; what was done before a failure is still committed.
    void Perform();
    void RunPasses();

    TFontOperatorJobContext fContext;
    TFontOperatorJobCommit fCommit{fContext};
    TFontOperatorSessionStep fSession{fContext, fCommit};
    TFontOperatorJobPrepare fPrepare{fContext};
    TFontOperatorActivation fActivation{fContext, fCommit, fSession, fPrepare};
    TFontOperatorFileOps fFileOps{fContext, fCommit, fSession};
    TFontOperatorRepair fRepair{fContext, fCommit, fSession};
};

} // namespace service
