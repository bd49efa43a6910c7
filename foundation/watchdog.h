// Ends a process that takes too long to shut down: armed at a stop, it writes the error report
// "WatchDog Timeout" when its time runs out and then ends the process. Freeing it in time disarms it.
#pragma once

#include "foundation/threadex.h"

#include <cstdint>
#include <functional>

namespace foundation {

class TWatchDogInstance : public TThreadEx {
public:
    TWatchDogInstance(bool aSelfDestruct, int32_t aTimeOut);
    FOUNDATION_CLASS(TWatchDogInstance);
    bool SelfDestruct() const { return fSelfDestruct; }
    int32_t TimeOut() const { return fTimeOut; }

protected:
    void Execute() override;
    void TerminatedSet() override { fWaitSignal.Signal(); }

private:
    bool fSelfDestruct;
    int32_t fTimeOut; // seconds
    TEventObject fWaitSignal;
};

// The watchdog's wait and its process exit, replaceable so that tests neither wait for real nor end.
struct TWatchDogHooks {
    // Waits on aSignal up to aMilliseconds; true when it was signalled (the watchdog is being freed).
    std::function<bool(TEventObject& aSignal, uint32_t aMilliseconds)> Wait;
    // Ends the process at once.
    std::function<void(int aExitCode)> Exit;
};

class TWatchDog {
public:
    // Creates and starts the process's watchdog unless one exists: the first arming wins.
    static void WatchIt(bool aSelfDestruct, int32_t aTimeOut);
    // The armed watchdog, if any.
    static TWatchDogInstance* Instance();
    // Unset members of aHooks fall back to the real wait and exit.
    static void SetHooks(TWatchDogHooks aHooks);

    // Unit procedure (priority 7): finalising frees the watchdog, which disarms it.
    static void Initialise() {}
    static void Finalise();
};

} // namespace foundation
