// What the phases of one font operation share: the request, the worker's data, the work queue and
// the fault list that goes back to the caller.
#pragma once

#include "service/fontops/workqueue.h"
#include "service/protocol/managedresource.h"

#include <atomic>
#include <memory>
#include <vector>

namespace service {

class TFontOperatorJobData;
class TFontOperatorPool;
class TFontOperatorRequest;

FOUNDATION_EXCEPTION(EFontOperatorJobException, Exception);

bool IsDeleteOperation(uint32_t aOperation);

// The parts of a job log and raise as the job does.
class TFontOperatorJobPart : public foundation::TObjectEx {
public:
    int GetLogTag() const override { return RegLogTag("Modules.FontOperator.Job"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EFontOperatorJobException>();
    }
};

class TFontOperatorJobContext : public TFontOperatorJobPart {
public:
    TFontOperatorJobContext(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest);
    ~TFontOperatorJobContext() override;
    FOUNDATION_CLASS(TFontOperatorJobContext);

    TFontOperatorRequest& Request() { return *fRequest; }
    uint32_t Operation() const;
    TFontOperatorJobData& Data() { return *fJobData; }
    bool Terminated() const { return fTerminated.load(); }

    // Results: an item enters the fault list once; the caller hears new faults at each feedback.
    void MarkFontOpFailed(TFontOperatorWorkQueueItem* aItem, int32_t aStatus);
    void MarkFontOpPrepareFailed(TFontOperatorWorkQueueItem* aItem);
    bool InErrorQueue(const TFontOperatorWorkQueueItem* aItem) const;
    void PreCheck(TFontOperatorWorkQueueItem* aItem);
    void Succeeded(TFontOperatorWorkQueueItem* aItem, int32_t aCount);
    void SendFeedback();

    TFontOperatorPool& fPool;
    TManagedRef<TFontOperatorRequest> fRequest;
    TFontOperatorJobData* fJobData = nullptr;
    std::atomic<bool> fTerminated{false};
    std::unique_ptr<TFontOperatorWorkQueue> fWorkQueue;
    // Items of other queues (the smart uninstall, remote deletes) stay alive until the final
    // callback has returned: the fault list may name them.
    std::vector<std::unique_ptr<TFontOperatorWorkQueue>> fExtraQueues;
    TFontOperatorWorkQueue fErrorQueue{false};
    int32_t fFeedbackOffset = 0;
    int32_t fPrepFailCount = 0;
};

} // namespace service
