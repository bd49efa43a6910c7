#include "service/fontops/jobsession.h"

#include "service/fontops/jobcommit.h"
#include "service/fontops/jobdata.h"

#include <algorithm>
#include <atomic>

namespace service {

namespace {

std::atomic<int64_t> gSessionTimeLimitMs{120000};

} // namespace

void TFontOperatorSessionStep::SetTimeLimit(std::chrono::milliseconds aLimit) {
    gSessionTimeLimitMs.store(aLimit.count());
}

std::chrono::milliseconds TFontOperatorSessionStep::TimeLimit() {
    return std::chrono::milliseconds(gSessionTimeLimitMs.load());
}

void TFontOperatorSessionStep::WakeUp() {
    fRemoteOpReady.notify_all();
}

void TFontOperatorSessionStep::LoaderRequestReady(TFontOperatorWorkQueue*, bool aResult) {
    std::lock_guard<std::mutex> guard(fRemoteLock);
    fSyncResult = aResult;
    fRemoteDone = true;
    fRemoteOpReady.notify_all();
}

bool TFontOperatorSessionStep::Run(TFontOperatorExchange aKind, TFontOperatorWorkQueue& aQueue) {
    // Other writers of the catalogue go on while the session works.
    fCommit.CommitDBLock();
    IFontLoaderInterface* intf = fContext.Data().fLoadInterface;
    {
        std::lock_guard<std::mutex> guard(fRemoteLock);
        fRemoteDone = false;
        fSyncResult = false;
    }
    for (TFontOperatorWorkQueueItem* item : aQueue)
        item->fSessionConfirmed = false;
    bool called = false;
    if (intf) {
        switch (aKind) {
        case TFontOperatorExchange::Load:
            called = intf->QueueLoad(&aQueue, this);
            break;
        case TFontOperatorExchange::Unload:
            called = intf->QueueUnload(&aQueue, this);
            break;
        case TFontOperatorExchange::Delete:
            called = intf->QueueDelete(&aQueue, this);
            break;
        case TFontOperatorExchange::Save:
            called = intf->QueueSave(&aQueue, this);
            break;
        }
    }
    if (!called) return false;
    auto deadline = std::chrono::steady_clock::now() + TimeLimit();
    std::unique_lock<std::mutex> lock(fRemoteLock);
    while (!fRemoteDone && !fContext.Terminated() && std::chrono::steady_clock::now() < deadline)
        fRemoteOpReady.wait_for(
            lock, std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100),
                                                                deadline - std::chrono::steady_clock::now()));
    if (!fRemoteDone) {
        lock.unlock();
        // No late answer may touch the items once the step is given up.
        intf->CancelRequests(this);
        lock.lock();
    }
    // A step ended by a stop counts as not done, like one that ran out of time.
    return fRemoteDone && fSyncResult;
}

} // namespace service
