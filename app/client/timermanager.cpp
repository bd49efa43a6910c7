#include "app/client/timermanager.h"

#include "app/client/log.h"
#include "foundation/exceptionhandler.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace app {

namespace {
uint64_t SteadyMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Guards only the pointer: nobody takes a timer list's lock while holding it, since the manager's
// thread holds its list's lock while handlers enable and disable timers.
std::mutex gInstanceLock;
std::shared_ptr<TTimerManagerInstance> gInstance;

// The instance, kept alive while a caller works on it.
std::shared_ptr<TTimerManagerInstance> CurrentInstance(bool aCreate) {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance && aCreate) gInstance = foundation::TThreadEx::Create<TTimerManagerInstance>();
    return gInstance;
}
} // namespace

TTimerManagerInstance::TTimerManagerInstance(TClock aClock, uint32_t aTick)
    : TThreadEx("TTimerManagerInstance", aTick == 0),
      fClock(aClock ? std::move(aClock) : TClock(&SteadyMilliseconds)), fTick(aTick) {}

// A handler on this thread and the main thread may switch the same timer: under the list's lock
// the timer's state as it stands decides, so the last switch wins whichever reaches the lock first.
void TTimerManagerInstance::StartTimer(TThreadedTimer* aTimer) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!aTimer->Enabled()) return;
    aTimer->Reset();
    if (std::find(fTimers.begin(), fTimers.end(), aTimer) == fTimers.end()) fTimers.push_back(aTimer);
}

void TTimerManagerInstance::StopTimer(TThreadedTimer* aTimer) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!aTimer->Enabled()) std::erase(fTimers, aTimer);
}

void TTimerManagerInstance::CheckTimers() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    // Last to first by position; a handler may remove timers, so the index is checked each time.
    for (size_t i = fTimers.size(); i-- > 0;) {
        if (i >= fTimers.size()) continue;
        TThreadedTimer* timer = fTimers[i];
        try {
            timer->CheckTimer(fClock());
        } catch (const foundation::Exception& e) {
            std::erase(fTimers, timer);
            Log("TTimerManagerInstance",
                "TTimerManagerInstance.fTimers[vI].CheckTimer raised exception: " + e.Message());
            foundation::TExceptionHandler::StoreException(
                "TTimerManagerInstance.fTimers[vI].CheckTimer raised exception.");
        }
    }
}

void TTimerManagerInstance::Execute() {
    while (!Terminated()) {
        fWaitSignal.Wait(fTick);
        if (Terminated()) break;
        CheckTimers();
    }
}

TTimerManagerInstance& TTimerManager::Instance() {
    return *CurrentInstance(true);
}

void TTimerManager::SetInstance(foundation::TThreadExPtr<TTimerManagerInstance> aInstance) {
    std::shared_ptr<TTimerManagerInstance> old;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        old = std::exchange(gInstance, std::shared_ptr<TTimerManagerInstance>(std::move(aInstance)));
    }
    // Ended outside the lock: a handler still running on the old thread may add or remove timers.
    if (old) {
        old->Terminate();
        if (foundation::TThreadEx::Current() != old.get()) old->WaitFor();
    }
}

void TTimerManager::Finalize() {
    SetInstance(nullptr);
}

void TTimerManager::AddTimer(TThreadedTimer* aTimer) {
    CurrentInstance(true)->StartTimer(aTimer);
}

void TTimerManager::RemoveTimer(TThreadedTimer* aTimer) {
    if (const std::shared_ptr<TTimerManagerInstance> instance = CurrentInstance(false)) instance->StopTimer(aTimer);
}

TThreadedTimer::~TThreadedTimer() {
    FEnabled = false;
    TTimerManager::RemoveTimer(this);
}

void TThreadedTimer::Register() {
    if (FEnabled)
        TTimerManager::AddTimer(this);
    else
        TTimerManager::RemoveTimer(this);
}

void TThreadedTimer::SetEnabled(bool aValue) {
    if (FEnabled.exchange(aValue) == aValue) return;
    Register();
}

void TThreadedTimer::SetInterval(uint32_t aValue) {
    if (FInterval == aValue) return;
    FInterval = aValue;
    Register();
}

void TThreadedTimer::SetOnTimer(TNotifyEvent aHandler) {
    FOnTimer = std::move(aHandler);
    Register();
}

void TThreadedTimer::Reset() {
    FStartTime = TTimerManager::Instance().Now();
}

void TThreadedTimer::CheckTimer(uint64_t aNow) {
    if (!(aNow - FStartTime > FInterval || aNow < FStartTime)) return;
    FStartTime = aNow;
    if (!FOnTimer) return;
    try {
        FOnTimer(*this);
    } catch (const foundation::Exception& e) {
        // The timer stays registered and fires again one interval later.
        foundation::TExceptionHandler::StoreInfo("TSubThread.Execute Exception " +
                                                     std::to_string(uint32_t(aNow)),
                                                 std::string(e.ClassName()) + ": " + e.Message());
    }
}

} // namespace app
