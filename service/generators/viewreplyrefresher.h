// Reads the reply of the view last asked for again once the catalogue has changed and then stayed
// still a while, so that the next open finds it kept instead of reading the whole view.
#pragma once

#include "service/generators/keptviewreplies.h"
#include "service/generators/viewgeneratorjobdata.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace service {

class TCorvaneInstance;
class TViewGeneratorPool;

class TViewReplyRefresher {
public:
    // How long the catalogue must stay unchanged before the reply is read again, and for how long
    // after the view was last asked for it is kept current.
    static constexpr std::chrono::milliseconds kQuiet{1000};
    static constexpr std::chrono::minutes kFollow = TKeptViewReplies::kIdle;

    TViewReplyRefresher(TCorvaneInstance& aService, TViewGeneratorPool& aPool);
    ~TViewReplyRefresher();
    void Start();
    // Returns once a read under way has ended.
    void Stop();
    // How many replies it read again.
    uint64_t Refreshes() const;

private:
    void Run();
    // One look at the catalogue; true while there is still reason to look.
    bool Look();

    TCorvaneInstance& fService;
    TViewGeneratorPool& fPool;
    std::unique_ptr<TViewGeneratorJobData> fJobData;
    std::thread fThread;
    mutable std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false;
    uint64_t fRefreshes = 0;
    uint64_t fSeen = 0, fTried = 0;
    std::chrono::steady_clock::time_point fSeenAt;
};

} // namespace service
