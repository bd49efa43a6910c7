#include "service/fontops/job.h"

#include "service/fontops/jobdata.h"
#include "service/fontops/pool.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/exceptionhandler.h"

namespace service {

using foundation::TExceptionHandler;

namespace {

const char* OperationWord(uint32_t aOperation) {

    switch (aOperation) {
    case foInstall:
    case foInstallSmart:
        return "install";
    case foLoad:
        return "load";
    case foLoadTemp:
        return "temporary load";
    case foUninstall:
        return "uninstall";
    case foIgnoreFromLX:
        return "ignore";
    case foDeleteFromFS:
    case foDeleteFromLX:
    case foDeleteFromAll:
    case foDeleteSelRes:
    case foDeleteSelResRec:
        return "delete";
    case foRegistryFix:
        return "fix registry issue";
    case foRemoveErrRes:
        return "delete resource";
    case foMoveFonts:
    case foMoveFontsRec:
        return "move";
    case foCopyFonts:
        return "copy";
    default:
        return "";
    }
}

} // namespace

void TFontOperatorJob::SetSessionTimeLimit(std::chrono::milliseconds aLimit) {
    TFontOperatorSessionStep::SetTimeLimit(aLimit);
}

std::chrono::milliseconds TFontOperatorJob::SessionTimeLimit() {
    return TFontOperatorSessionStep::TimeLimit();
}

TFontOperatorJob::TFontOperatorJob(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest)
    : fContext(aPool, aRequest) {}

TFontOperatorJob::~TFontOperatorJob() = default;

void TFontOperatorJob::Terminate() {
    fContext.fTerminated.store(true);
    fSession.WakeUp();
}

void TFontOperatorJob::BeforeExecute(uint32_t aWorkerId) {
    fContext.fJobData = &fContext.fPool.JobData(aWorkerId);
    fContext.fJobData->Clear();
    fContext.fPool.SetRunningJob(this);
}

void TFontOperatorJob::AfterExecute(uint32_t) {
    fContext.fPool.SetRunningJob(nullptr);
}

void TFontOperatorJob::Execute(uint32_t) {
    TFontOperatorRequest& request = fContext.Request();
    TExceptionHandler::StoreInfo("TFontOperatorJob.Execute Operation", OperationWord(request.fOperation));
    bool prepared = false;
    try {
        fPrepare.ConvertRequest();
        if (fContext.Terminated()) return;
        fContext.Data().fRegistryCache->Update();
        fPrepare.PrepareWorkQueue();
        prepared = true;
        if (fContext.Data().fOperatorStatus)
            fContext.Data().fOperatorStatus->Reset(fContext.fWorkQueue->GetAbsoluteCount(),
                                                   fContext.fPrepFailCount, fContext.fPool.OperationId(),
                                                   request.fOperation);
        Perform();
        if (request.fCallback) request.fCallback(&request, &fContext.fErrorQueue, false);
        if (IsDeleteOperation(request.fOperation) && fContext.Data().fChangeNotifier)
            fContext.Data().fChangeNotifier->BroadcastLibraryChange();
    } catch (const std::exception& e) {
        TExceptionHandler::StoreException(e.what());
        LogError(std::string("Font operation failed: ") + e.what());
        // The caller still hears the end: items left unfinished count as failed.
        if (prepared)
            for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
                if (!item->fParent && item->fStatus == ifsProcessing)
                    fContext.MarkFontOpFailed(item, ifsNotAvailable);
        if (request.fCallback) request.fCallback(&request, &fContext.fErrorQueue, true);
    }
}

void TFontOperatorJob::Perform() {
    fContext.SendFeedback();
    try {
        RunPasses();
    } catch (...) {
        // What was done before the error is kept and announced; the caller hears the faults.
        fCommit.Finish();
        throw;
    }
    fCommit.Finish();
}

void TFontOperatorJob::RunPasses() {
    uint32_t op = fContext.Operation();
    switch (op) {
    case foInstall:
        fActivation.InstallPass();
        fContext.SendFeedback();
        fActivation.LoadPass();
        break;
    case foInstallSmart:
        fActivation.SmartUninstallPass();
        fActivation.InstallPass();
        fContext.SendFeedback();
        fActivation.LoadPass();
        break;
    case foLoad:
    case foLoadTemp:
        fActivation.LoadRequestPass();
        break;
    case foUninstall:
        fActivation.UninstallPass();
        fContext.SendFeedback();
        fActivation.UnloadPass();
        break;
    case foIgnoreFromLX:
    case foDeleteFromFS:
    case foDeleteFromLX:
    case foDeleteFromAll:
    case foDeleteSelRes:
    case foDeleteSelResRec:
        fFileOps.DeletePass();
        break;
    case foRegistryFix:
        fRepair.RegistryFixPass();
        fContext.SendFeedback();
        fRepair.UnloadPass();
        break;
    case foRemoveErrRes:
        fRepair.RemoveErrResPass();
        fContext.SendFeedback();
        fRepair.RemoteDeletePass();
        break;
    case foMoveFonts:
    case foMoveFontsRec:
    case foCopyFonts:
        fFileOps.MoveCopyPass();
        break;
    default:
        Raise("Unknown Operation");
    }
}

} // namespace service
