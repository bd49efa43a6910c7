// A gate that jobs of a pool wait at until a test opens it: the test learns how many have reached
// it, and opening it lets them all go. Jobs and the test share it, so it outlives a job that is
// still waking, or still queued, when the test ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace foundation::testing {

class TJobGate {
public:
    // Counts the caller in and holds it until the gate opens.
    void Pass() {
        std::unique_lock g(fLock);
        ++fStarted;
        fCond.notify_all();
        fCond.wait(g, [&] { return fOpen; });
    }
    void Open() {
        std::lock_guard g(fLock);
        fOpen = true;
        fCond.notify_all();
    }
    // Whether aCount callers reached the gate within aBound.
    bool WaitStarted(int aCount, std::chrono::milliseconds aBound) {
        std::unique_lock g(fLock);
        return fCond.wait_for(g, aBound, [&] { return fStarted >= aCount; });
    }
    int Started() {
        std::lock_guard g(fLock);
        return fStarted;
    }

    // Opens the gate when asked or when it goes out of scope, whichever comes first: a test that
    // ends early does not leave workers held.
    class TOpener {
    public:
        explicit TOpener(std::shared_ptr<TJobGate> aGate) : fGate(std::move(aGate)) {}
        TOpener(const TOpener&) = delete;
        TOpener& operator=(const TOpener&) = delete;
        ~TOpener() { fGate->Open(); }

    private:
        std::shared_ptr<TJobGate> fGate;
    };

private:
    std::mutex fLock;
    std::condition_variable fCond;
    int fStarted = 0;
    bool fOpen = false;
};

} // namespace foundation::testing
