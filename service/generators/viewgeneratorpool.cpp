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
    auto* job = dynamic_cast<TViewGeneratorJob*>(&aJob);
    TViewGeneratorRequest* request = job ? job->Request() : nullptr;
    if (!request || request->ClientId() == 0 || request->OvertakeKey().empty()) return true;
    bool overtaken = false;
    {
        std::lock_guard<std::mutex> guard(fQueuedLock);
        auto it = fQueued.find({request->ClientId(), request->OvertakeKey()});
        if (it != fQueued.end()) {
            auto own = it->second.find(request->ViewId());
            if (own != it->second.end()) it->second.erase(own);
            // The same client asks the same again, later: only that request is answered.
            overtaken = !it->second.empty() && *it->second.rbegin() > request->ViewId();
            if (it->second.empty()) fQueued.erase(it);
        }
    }
    if (overtaken) request->SetAborted(true);
    return true;
}

void TViewGeneratorPool::InsertJob(std::unique_ptr<foundation::TPoolJob> aJob) {
    // A client's requests run in the order it sent them, also when the router handed the newest
    // over first: only an older request can be overtaken, never the one that is still wanted.
    auto* job = dynamic_cast<TViewGeneratorJob*>(aJob.get());
    const TViewGeneratorRequest* request = job ? job->Request() : nullptr;
    if (!request || request->ClientId() == 0) return TThreadPool::InsertJob(std::move(aJob));
    if (!request->OvertakeKey().empty()) {
        std::lock_guard<std::mutex> guard(fQueuedLock);
        fQueued[{request->ClientId(), request->OvertakeKey()}].insert(request->ViewId());
    }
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
    const auto now = Now();
    std::shared_ptr<const TKeptViewReply> found = fKept.Find(aQuery, aStamp, now);
    if (found) {
        ++fKeptHits;
        fLastName = found->Name;
        fLastStamp = found->Stamp;
        fLastUsed = now;
    }
    return found;
}

void TViewGeneratorPool::KeepReply(std::shared_ptr<const TKeptViewReply> aReply, bool aAsked) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    const auto now = Now();
    // A read in the background is as recent as the use it follows, so that a catalogue that keeps
    // changing does not keep an unused reply for ever.
    const auto used = aAsked || fLastName != aReply->Name ? now : fLastUsed;
    const std::string name = aReply->Name;
    const uint64_t stamp = aReply->Stamp;
    if (!fKept.Keep(std::move(aReply), used)) {
        // Too large to keep: reading it again in the background would only be thrown away.
        if (fLastName == name) fLastName.clear();
        return;
    }
    fLastName = name;
    fLastStamp = stamp;
    fLastUsed = used;
}

void TViewGeneratorPool::DropRepliesBefore(uint64_t aStamp) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    fKept.DropOtherStates(aStamp);
}

void TViewGeneratorPool::DropIdleReplies() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    fKept.DropIdle(Now());
}

uint64_t TViewGeneratorPool::KeptBytes() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    return fKept.Bytes();
}

size_t TViewGeneratorPool::KeptCount() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    return fKept.Count();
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

void TViewGeneratorPool::TableBuilt(int aViewId, const std::string& aQuery, int64_t aSchema) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    fBuilt[aViewId] = {aQuery, aSchema};
}

bool TViewGeneratorPool::TableBuiltFrom(int aViewId, const std::string& aQuery, int64_t aSchema,
                                        bool aBeside) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    const std::map<int, TBuiltTable>& tables = aBeside ? fBeside : fBuilt;
    auto it = tables.find(aViewId);
    return it != tables.end() && it->second.Query == aQuery && it->second.Schema == aSchema;
}

std::string TViewGeneratorPool::BuiltQuery(int aViewId, bool aBeside) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    const std::map<int, TBuiltTable>& tables = aBeside ? fBeside : fBuilt;
    auto it = tables.find(aViewId);
    return it == tables.end() ? std::string() : it->second.Query;
}

void TViewGeneratorPool::TableKeptBeside(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    auto it = fBuilt.find(aViewId);
    if (it == fBuilt.end()) return void(fBeside.erase(aViewId));
    fBeside[aViewId] = it->second;
    fBuilt.erase(it);
}

void TViewGeneratorPool::TablesSwapped(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    auto built = fBuilt.find(aViewId), beside = fBeside.find(aViewId);
    TBuiltTable wasBuilt, wasBeside;
    const bool hadBuilt = built != fBuilt.end(), hadBeside = beside != fBeside.end();
    if (hadBuilt) wasBuilt = built->second;
    if (hadBeside) wasBeside = beside->second;
    fBuilt.erase(aViewId);
    fBeside.erase(aViewId);
    if (hadBeside) fBuilt[aViewId] = wasBeside;
    if (hadBuilt) fBeside[aViewId] = wasBuilt;
}

void TViewGeneratorPool::TableBesideGone(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    fBeside.erase(aViewId);
}

} // namespace service
