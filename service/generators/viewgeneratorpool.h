// The view generator's pool of four workers. Jobs are inserted in front and taken from the back,
// so they start in the order asked for; a job taken while more than one still waits is marked
// aborted, so that under load only the newest requests are answered. "Asked for" is the order a
// client sent its requests in: the router may hand them over in another.
#pragma once

#include "foundation/threadpool.h"
#include "service/generators/viewgeneratorjobdata.h"

#include <memory>

namespace service {

class TCorvaneInstance;

class TViewGeneratorPool : public foundation::TThreadPool {
public:
    static constexpr uint32_t kPoolSize = 4;

    // When the views database cannot be used the service enters its fatal state with the check's
    // message; the pool is still created, without job data.
    explicit TViewGeneratorPool(TCorvaneInstance& aService);
    FOUNDATION_CLASS(TViewGeneratorPool);

    bool JobCanStart(foundation::TPoolJob& aJob) override;
    // In front, but behind the queued requests that the same client sent after this one.
    void InsertJob(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void SetAutoStart(bool aAutoStart) { fAutoStart = aAutoStart; }
    // Null when the views database could not be used.
    TViewGeneratorJobData* JobData(uint32_t aWorkerId);

private:
    std::unique_ptr<TViewGeneratorJobDataList> fJobData;
};

} // namespace service
