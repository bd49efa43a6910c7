#include "service/fontops/jobcontext.h"

#include "service/fontops/jobdata.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/exceptionhandler.h"

#include <algorithm>

namespace service {

using foundation::TExceptionHandler;

bool IsDeleteOperation(uint32_t aOperation) {
    return aOperation >= foIgnoreFromLX && aOperation <= foDeleteSelResRec;
}

TFontOperatorJobContext::TFontOperatorJobContext(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest)
    : fPool(aPool), fRequest(TManagedRef<TFontOperatorRequest>::Share(aRequest)),
      fWorkQueue(std::make_unique<TFontOperatorWorkQueue>(true)) {}

TFontOperatorJobContext::~TFontOperatorJobContext() = default;

uint32_t TFontOperatorJobContext::Operation() const {
    return fRequest->fOperation;
}

void TFontOperatorJobContext::MarkFontOpFailed(TFontOperatorWorkQueueItem* aItem, int32_t aStatus) {
    TExceptionHandler::StoreInfo(
        std::string("TFontOperatorJob.MarkFontOpFailed ") + WorkItemStatusName(aStatus), aItem->fFontName);
    aItem->fStatus = aStatus;
    // An item is listed once; a later marking only changes its status.
    if (!InErrorQueue(aItem)) fErrorQueue.Add(aItem);
    if (TFontOperatorStatus* status = fJobData->fOperatorStatus) {
        status->AddFailed(1 + int32_t(aItem->fSubItems.size()));
        status->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
    }
}

void TFontOperatorJobContext::MarkFontOpPrepareFailed(TFontOperatorWorkQueueItem* aItem) {
    TExceptionHandler::StoreInfo(std::string("TFontOperatorJob.MarkFontOpPrepareFailed ") +
                                     WorkItemStatusName(aItem->fStatus),
                                 aItem->fFontName);
    fErrorQueue.Add(aItem);
    if (fJobData->fOperatorStatus)
        fJobData->fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

bool TFontOperatorJobContext::InErrorQueue(const TFontOperatorWorkQueueItem* aItem) const {
    return std::find(fErrorQueue.begin(), fErrorQueue.end(), aItem) != fErrorQueue.end();
}

void TFontOperatorJobContext::PreCheck(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) MarkFontOpPrepareFailed(aItem);
}

void TFontOperatorJobContext::Succeeded(TFontOperatorWorkQueueItem* aItem, int32_t aCount) {
    aItem->fStatus = ifsSucceeded;
    if (fJobData->fOperatorStatus) fJobData->fOperatorStatus->AddSucceeded(aCount);
}

void TFontOperatorJobContext::SendFeedback() {
    TFontOperatorRequest& request = *fRequest;
    if (!request.fOnFeedback || fErrorQueue.Count() <= fFeedbackOffset) return;
    TFontOperatorWorkQueue items(false);
    for (int i = fFeedbackOffset; i < fErrorQueue.Count(); ++i)
        items.Add(fErrorQueue[i]);
    request.fOnFeedback(&request, &items);
    fFeedbackOffset = fErrorQueue.Count();
}

} // namespace service
