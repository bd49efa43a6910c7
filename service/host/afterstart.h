// Work that grows with the catalogue and must not hold up the start: it runs on its own thread
// once the service is started (at once when no start is under way), and is asked to end and
// waited for when its owner stops.
#pragma once

#include "service/host/corvanemain.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace service {

class TAfterStartTask {
public:
    // aWork polls its argument and returns soon after it is set.
    using TWork = std::function<void(const std::atomic<bool>& aStop)>;
    TAfterStartTask(TCorvaneInstance& aService, std::string aName, TWork aWork);
    ~TAfterStartTask();
    TAfterStartTask(const TAfterStartTask&) = delete;
    TAfterStartTask& operator=(const TAfterStartTask&) = delete;

    void Stop();
    // The work ran to its end (not stopped, not failed, not left out after a failed start).
    bool Finished() const { return fFinished.load(); }

private:
    TCorvaneInstance& fService;
    std::string fName;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fFinished{false};
    std::thread fThread;
};

} // namespace service
