// The main thread's queue of calls that other threads make through TThreadEx::Synchronize.
// The main thread drains it: its own loop calls CheckSynchronize (or waits on QueueEvent), a
// TThreadEx::WaitFor on the main thread drains it while it waits, and a GUI program installs a
// wake hook that posts CheckSynchronize into its event loop.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <functional>

namespace foundation {

class TMainThread {
public:
    // The main thread's id: the thread that started the program, unless set otherwise. 0 means the
    // process has no main thread that drains the queue (a library inside a foreign host).
    static uint32_t Id();
    static void SetId(uint32_t aThreadId);
    static bool IsCurrent();

    // Runs aCall on the main thread and returns once it has run; what it raises is raised here.
    // On the main thread itself the call runs at once.
    static void Call(const std::function<void()>& aCall);
    // Runs the calls queued so far, on the calling (main) thread; true when any ran.
    static bool CheckSynchronize();
    // Called on the queuing thread each time a call is queued.
    static void SetWakeHook(std::function<void()> aHook);
    // Signalled while calls wait in the queue.
    static platform::Event& QueueEvent();
};

} // namespace foundation
