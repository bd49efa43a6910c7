#include "service/host/afterstart.h"

namespace service {

TAfterStartTask::TAfterStartTask(TCorvaneInstance& aService, std::string aName, TWork aWork)
    : fService(aService), fName(std::move(aName)) {
    fThread = std::thread([this, work = std::move(aWork)] {
        if (!fService.WaitStartDone(fStop)) return;
        try {
            work(fStop);
            if (!fStop.load()) fFinished = true;
        } catch (const std::exception& e) {
            fService.LogError("%s failed: %s", {fName, std::string(e.what())});
        } catch (...) {
            fService.LogError("%s failed", {fName});
        }
    });
}

TAfterStartTask::~TAfterStartTask() {
    Stop();
}

void TAfterStartTask::Stop() {
    fStop = true;
    fService.WakeStartWaiters();
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

} // namespace service
