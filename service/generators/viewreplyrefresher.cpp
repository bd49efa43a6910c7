#include "service/generators/viewreplyrefresher.h"

#include "foundation/logging.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/generators/viewgeneratorpool.h"
#include "service/host/corvanemain.h"

namespace service {

namespace {

constexpr std::chrono::milliseconds kLookEvery{200};

// The named-view job on the refresher's own connections and synchroniser clients.
class TRefreshJob : public TViewGeneratorNamedViewJob {
public:
    TRefreshJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest, std::string aName,
                TViewGeneratorJobData& aJobData)
        : TViewGeneratorNamedViewJob(aPool, aRequest, std::move(aName)), fOwnData(aJobData) {
        fInBackground = true;
    }
    void BeforeExecute(uint32_t) override { fJobData = &fOwnData; }

private:
    TViewGeneratorJobData& fOwnData;
};

} // namespace

TViewReplyRefresher::TViewReplyRefresher(TCorvaneInstance& aService, TViewGeneratorPool& aPool)
    : fService(aService), fPool(aPool) {}

TViewReplyRefresher::~TViewReplyRefresher() {
    Stop();
}

void TViewReplyRefresher::Start() {
    std::lock_guard<std::mutex> guard(fLock);
    if (fThread.joinable() || !fPool.JobData(0)) return;
    fStop = false;
    fThread = std::thread([this] { Run(); });
}

void TViewReplyRefresher::Stop() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fStop = true;
    }
    fWake.notify_all();
    if (fThread.joinable()) fThread.join();
    fJobData.reset();
}

uint64_t TViewReplyRefresher::Refreshes() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fRefreshes;
}

void TViewReplyRefresher::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(fLock);
            if (fWake.wait_for(lock, kLookEvery, [this] { return fStop; })) return;
        }
        try {
            if (!Look()) return;
        } catch (const std::exception& e) {
            foundation::TLogCollector::LogError(std::string("Reading a kept view again failed: ") + e.what());
        }
    }
}

bool TViewReplyRefresher::Look() {
    // Unused for a while: the service goes back to its steady memory.
    fPool.DropIdleReplies();
    std::string name;
    uint64_t kept = 0;
    std::chrono::steady_clock::time_point used;
    if (!fPool.LastKeptView(name, kept, used)) return true;
    // Not asked for in a while: its reply, and every older one, went with the idle replies above,
    // so there is nothing to follow and the catalogue need not be looked at.
    const auto now = fPool.Now();
    if (now - used > kFollow) return true;
    if (!fJobData)
        fJobData = std::make_unique<TViewGeneratorJobData>(int(TViewGeneratorPool::kPoolSize),
                                                           *fService.MainDBSync(), *fService.ViewDBSync());
    uint64_t stamp = 0;
    if (!fJobData->ViewConn().ChangeStamp("fonts", stamp) || stamp == kept) return true;
    if (stamp != fSeen) {
        // What was read before the change can answer nothing any more: its memory goes now.
        fPool.DropRepliesBefore(stamp);
        fSeen = stamp;
        fSeenAt = now;
        return true;
    }
    // An open reading a view now keeps what it reads: the background waits for it.
    if (now - fSeenAt < kQuiet || fPool.Reading() || stamp == fTried) return true;
    // Once for each state: a read that fails is not tried again until the catalogue moves on, and
    // one the catalogue moved under is tried again once it is still.
    fTried = stamp;
    // Still for a while: read the view as an open would, which keeps its reply.
    auto* request = new TViewGeneratorRequest();
    request->SetWantGrids(true);
    struct TRelease {
        ~TRelease() { Request->_Release(); }
        TViewGeneratorRequest* Request;
    } release{request};
    TRefreshJob job(fPool, request, name, *fJobData);
    job.BeforeExecute(TViewGeneratorPool::kPoolSize);
    job.Execute(TViewGeneratorPool::kPoolSize);
    if (!request->Result()) fPool.ForgetLastKeptView(name);
    std::lock_guard<std::mutex> guard(fLock);
    ++fRefreshes;
    return !fStop;
}

} // namespace service
