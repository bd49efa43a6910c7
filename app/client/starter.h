// Brings the desktop program from nothing loaded to connected, with its modules running and its
// settings loaded, in numbered steps on a main-thread timer, reporting progress and failures to
// the splash screen. The host runs Timer() whenever the timer fires and follows TimerChanged.
#pragma once

#include "app/client/client.h"

#include <cstdint>
#include <functional>
#include <string>

namespace app {

enum TStarterStatus : uint8_t { ssInfo, ssOk, ssFail, ssOops, ssPause, ssInvalidStep };

class TLettrixStarter {
public:
    static constexpr const char* kLogTag = "Starter";
    using TTickSource = std::function<uint32_t()>; // milliseconds since the system started
    using TOnStarterStatus = std::function<void(const std::string& aMsg, TStarterStatus aStatus)>;
    using TOnTimerChanged = std::function<void(bool aEnabled, uint32_t aInterval)>;

    // The overall time limit is chosen here, once: longer right after the system started.
    TLettrixStarter(IStarterClient& aClient, TTickSource aTicks);

    void Start();
    void Abort() { fAbort = true; }
    // The timer handler: one step, with the timer off while it runs and on again afterwards.
    void Timer();
    // Ends the wait of the step the timer is waiting for, once the work that wait lets happen is
    // done (the splash screen shown, the main window built): the step runs now. Only the 500 ms waits
    // before the first step and after the last are cut short; a failure's, a pause's or a frozen
    // start's wait, and the 10 ms polls, run their course.
    void Proceed();

    TOnStarterStatus OnStatus;
    TOnTimerChanged OnTimerChanged;
    std::function<void()> OnTerminate; // step 999 ends the application

    uint32_t Step() const { return fStep; }
    uint32_t Interval() const { return fInterval; }
    bool Enabled() const { return fEnabled; }
    uint32_t Limit() const { return fLimit; }

    static uint32_t SystemTicks();

private:
    void RunStep();
    bool AwaitStatus(); // step 5; false to stay
    void SetStatus(const std::string& aMsg, TStarterStatus aStatus);
    void Reset();
    void SetTimer(bool aEnabled, uint32_t aInterval);

    IStarterClient& fClient;
    TTickSource fTicks;
    uint32_t fStep = 0;
    uint32_t fStart;
    uint32_t fLimit;
    bool fAbort = false;
    bool fEnabled = false;
    uint32_t fInterval = 500;
};

} // namespace app
