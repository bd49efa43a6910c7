#include "service/generators/viewgeneratorpool.h"

#include "service/db/dbmgr.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/host/corvanemain.h"

namespace service {

TViewGeneratorPool::TViewGeneratorPool(TCorvaneInstance& aService) : foundation::TThreadPool(kPoolSize, 0) {
    if (!TViewDBMgr::CanUseDatabase()) {
        aService.SetFatalError(TViewDBMgr::LastError());
        return;
    }
    fJobData = std::make_unique<TViewGeneratorJobDataList>(int(kPoolSize), *aService.MainDBSync(),
                                                           *aService.ViewDBSync());
}

bool TViewGeneratorPool::JobCanStart(foundation::TPoolJob& aJob) {
    // The job is already off the list: more than one left means it has been overtaken.
    if (JobCount() > 1)
        if (auto* job = dynamic_cast<TViewGeneratorJob*>(&aJob)) job->Request()->SetAborted(true);
    return true;
}

void TViewGeneratorPool::InsertJob(std::unique_ptr<foundation::TPoolJob> aJob) {
    // A client's newest request handed over before its older ones would otherwise wait behind
    // them, and the backlog rule would drop it as overtaken: its answer would never come.
    auto* job = dynamic_cast<TViewGeneratorJob*>(aJob.get());
    const TViewGeneratorRequest* request = job ? job->Request() : nullptr;
    if (!request || request->ClientId() == 0) return TThreadPool::InsertJob(std::move(aJob));
    InsertJobBehind(std::move(aJob), [request](const foundation::TPoolJob& aQueued) {
        auto* queued = dynamic_cast<const TViewGeneratorJob*>(&aQueued);
        return queued && queued->Request()->ClientId() == request->ClientId() &&
               queued->Request()->ViewId() > request->ViewId();
    });
}

TViewGeneratorJobData* TViewGeneratorPool::JobData(uint32_t aWorkerId) {
    if (!fJobData || aWorkerId >= fJobData->Count()) return nullptr;
    return &(*fJobData)[aWorkerId];
}

std::shared_ptr<const TKeptViewReply> TViewGeneratorPool::KeptReply(const std::string& aQuery,
                                                                    uint64_t aStamp) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    // Replies of an older state are no use any more; the memory of a large one goes at once.
    std::erase_if(fKept,
                  [&](const std::shared_ptr<const TKeptViewReply>& aKept) { return aKept->Stamp != aStamp; });
    for (auto it = fKept.begin(); it != fKept.end(); ++it)
        if ((*it)->Stamp == aStamp && (*it)->Query == aQuery) {
            std::shared_ptr<const TKeptViewReply> found = *it;
            fKept.erase(it);
            fKept.push_back(found);
            ++fKeptHits;
            fLastName = found->Name;
            fLastStamp = found->Stamp;
            fLastUsed = std::chrono::steady_clock::now();
            return found;
        }
    return nullptr;
}

void TViewGeneratorPool::KeepReply(std::shared_ptr<const TKeptViewReply> aReply) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    std::erase_if(fKept, [&](const std::shared_ptr<const TKeptViewReply>& aKept) {
        return aKept->Stamp != aReply->Stamp || aKept->Query == aReply->Query;
    });
    if (fKept.size() >= kMostKeptReplies) fKept.erase(fKept.begin());
    fLastName = aReply->Name;
    fLastStamp = aReply->Stamp;
    fLastUsed = std::chrono::steady_clock::now();
    fKept.push_back(std::move(aReply));
}

void TViewGeneratorPool::DropRepliesBefore(uint64_t aStamp) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    std::erase_if(fKept,
                  [&](const std::shared_ptr<const TKeptViewReply>& aKept) { return aKept->Stamp != aStamp; });
}

bool TViewGeneratorPool::LastKeptView(std::string& aName, uint64_t& aStamp,
                                      std::chrono::steady_clock::time_point& aUsed) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    if (fLastName.empty()) return false;
    aName = fLastName;
    aStamp = fLastStamp;
    aUsed = fLastUsed;
    return true;
}

void TViewGeneratorPool::ForgetLastKeptView(const std::string& aName) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    if (fLastName == aName) fLastName.clear();
}

} // namespace service
