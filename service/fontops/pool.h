// The font operator's pool: exactly one worker, so operations run one at a time in arrival order.
#pragma once

#include "service/fontops/initobject.h"
#include "service/fontops/jobdata.h"

#include "foundation/threadpool.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace service {

class TFontOperatorActiveCache;
class TFontOperatorJob;
class TFontOperatorRequest;
class TFontRegistryCache;
class TMREWSynchronizer;

FOUNDATION_EXCEPTION(EFontOperatorPoolException, Exception);

class TFontOperatorPool : public foundation::TThreadPool {
public:
    // Create with TThreadEx::Create<TFontOperatorPool>(size, priority, sync); a size other than 1
    // is refused.
    TFontOperatorPool(uint32_t aPoolSize, int32_t aPriority, TMREWSynchronizer& aMainSync);
    ~TFontOperatorPool() override;
    FOUNDATION_CLASS(TFontOperatorPool, EFontOperatorPoolException);

    void Init(TFontOperatorInitObject aInitData);
    // Queues a job for the request in front of the list: the last job is taken first, so requests
    // run in arrival order.
    void PerformOperation(TFontOperatorRequest* aRequest);
    void SetLoaderInterface(IFontLoaderInterface* aIntf) { fJobData.SetLoaderInterface(aIntf); }
    void SetAutoStart(bool aAutoStart) { fAutoStart = aAutoStart; }

    TFontOperatorJobData& JobData(uint32_t aWorker) { return *fJobData[aWorker]; }
    // The job on the worker, so that stopping the service ends a wait for the session.
    void SetRunningJob(TFontOperatorJob* aJob);
    void TerminateRunningJob();
    int32_t OperationId() const { return fOperationId.load(); }
    TFontOperatorActiveCache& ActiveCache() { return *fActiveCache; }
    TFontRegistryCache& RegistryCache() { return *fRegistryCache; }

protected:
    bool JobCanStart(foundation::TPoolJob& aJob) override;
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void DoPoolActivated() override;
    void PoolFinished() override;

private:
    std::unique_ptr<TFontOperatorActiveCache> fActiveCache;
    std::unique_ptr<TFontRegistryCache> fRegistryCache;
    TFontOperatorJobDataList fJobData;
    TFontOperatorStatus* fStatus = nullptr;
    IFontOperatorStatusMonitor* fStatusMonitor = nullptr;
    std::atomic<int32_t> fOperationId{0};
    std::mutex fRunningLock;
    TFontOperatorJob* fRunningJob = nullptr;
};

} // namespace service
