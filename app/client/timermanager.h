// Timers that fire outside the main thread and without a window: one background thread checks
// every registered timer each 50 ms and calls the due ones on its own thread. Handlers that touch
// the user interface synchronise into the main thread.
#pragma once

#include "foundation/threadex.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace app {

class TThreadedTimer;

// The running timers; guarded by the manager's lock, not owned.
using TTimerList = std::vector<TThreadedTimer*>;

class TTimerManagerInstance : public foundation::TThreadEx {
public:
    using TClock = std::function<uint64_t()>; // milliseconds
    // aTick 0 runs no thread: tests call CheckTimers themselves.
    explicit TTimerManagerInstance(TClock aClock = nullptr, uint32_t aTick = 50);
    const char* ClassName() const override { return "TTimerManagerInstance"; }

    void StartTimer(TThreadedTimer* aTimer);
    void StopTimer(TThreadedTimer* aTimer);
    // One pass over the timers, last to first.
    void CheckTimers();
    uint64_t Now() const { return fClock(); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWaitSignal.Set(); }

private:
    TClock fClock;
    uint32_t fTick;
    platform::Event fWaitSignal{false, false};
    std::recursive_mutex fLock;
    TTimerList fTimers;
};

class TTimerManager {
public:
    static void AddTimer(TThreadedTimer* aTimer);
    static void RemoveTimer(TThreadedTimer* aTimer);
    // The one instance, created on first use; tests put their own in its place.
    static TTimerManagerInstance& Instance();
    static void SetInstance(foundation::TThreadExPtr<TTimerManagerInstance> aInstance);
    static void Finalize();
};

class TThreadedTimer {
public:
    using TNotifyEvent = std::function<void(TThreadedTimer& aSender)>;
    TThreadedTimer() = default;
    ~TThreadedTimer();
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue);
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t aValue);
    void SetOnTimer(TNotifyEvent aHandler);
    void Reset();
    // Fires when due; called by the manager.
    void CheckTimer(uint64_t aNow);

private:
    void Register();

    std::atomic<bool> FEnabled{false}; // switched from the manager's thread (handlers) and others
    uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
    uint64_t FStartTime = 0;
};

} // namespace app
