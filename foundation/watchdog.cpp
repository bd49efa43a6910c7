#include "foundation/watchdog.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace foundation {

namespace {
std::mutex gLock;
TWatchDogInstance* gInstance = nullptr;
TWatchDogHooks gHooks;

TWatchDogHooks Hooks() {
    std::lock_guard<std::mutex> lock(gLock);
    TWatchDogHooks hooks = gHooks;
    if (!hooks.Wait)
        hooks.Wait = [](TEventObject& aSignal, uint32_t aMilliseconds) {
            return aSignal.WaitFor(aMilliseconds);
        };
    if (!hooks.Exit) hooks.Exit = [](int aExitCode) { std::_Exit(aExitCode); };
    return hooks;
}
} // namespace

TWatchDogInstance::TWatchDogInstance(bool aSelfDestruct, int32_t aTimeOut)
    : TThreadEx("TWatchDog", false), fSelfDestruct(aSelfDestruct), fTimeOut(aTimeOut),
      fWaitSignal("fWaitSignal", false, true) {}

void TWatchDogInstance::Execute() {
    TWatchDogHooks hooks = Hooks();
    uint64_t wanted = fTimeOut <= 0 ? 0 : uint64_t(fTimeOut) * 1000u;
    uint32_t milliseconds = uint32_t(std::min<uint64_t>(wanted, INFINITE - 1));
    hooks.Wait(fWaitSignal, milliseconds);
    if (Terminated()) return; // freed in time
    // Written before the process ends, so that the report shows what was still busy.
    StoreThreadErrorReport("WatchDog Timeout");
    if (fSelfDestruct) hooks.Exit(1);
}

void TWatchDog::WatchIt(bool aSelfDestruct, int32_t aTimeOut) {
    std::lock_guard<std::mutex> lock(gLock);
    if (gInstance) return;
    gInstance = TThreadEx::Create<TWatchDogInstance>(aSelfDestruct, aTimeOut).release();
}

TWatchDogInstance* TWatchDog::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    return gInstance;
}

void TWatchDog::SetHooks(TWatchDogHooks aHooks) {
    std::lock_guard<std::mutex> lock(gLock);
    gHooks = std::move(aHooks);
}

void TWatchDog::Finalise() {
    TWatchDogInstance* instance;
    {
        std::lock_guard<std::mutex> lock(gLock);
        instance = gInstance;
        gInstance = nullptr;
    }
    TThreadExDeleter()(instance);
}

} // namespace foundation
