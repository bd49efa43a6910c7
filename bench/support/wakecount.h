// A count of answers that a caller sleeps on until it reaches a mark, as cheaply as a waiting
// thread can be woken: one futex word, woken by the thread that adds only while someone sleeps on
// it, and nothing to take again on waking. A mutex and condition would cost the woken caller one
// more system call per answer: the mutex it takes back on waking is marked as wanted, so its
// unlock always calls the kernel.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace benchsupport {

class TWakeCount {
public:
    // One more answer; aWake false leaves a sleeper asleep (a chain whose caller hears only of
    // its last answer).
    void Add(bool aWake = true) {
        fCount.fetch_add(1);
        if (aWake && fSleepers.load() > 0) Futex(FUTEX_WAKE_PRIVATE, INT_MAX);
    }
    uint32_t Count() const { return fCount.load(std::memory_order_acquire); }
    bool Reached(uint32_t aMark) const { return int32_t(Count() - aMark) >= 0; }
    // Sleeps until the count has reached aMark (counts wrap; marks within 2^31 of it compare).
    void WaitFor(uint32_t aMark) {
        while (!Reached(aMark)) {
            fSleepers.fetch_add(1);
            // Read again once counted as a sleeper: an Add after this read finds the sleeper and
            // wakes it, and one before it is seen here (both sides are sequentially consistent).
            const uint32_t seen = fCount.load();
            if (int32_t(seen - aMark) < 0) Futex(FUTEX_WAIT_PRIVATE, seen);
            fSleepers.fetch_sub(1);
        }
    }

private:
    void Futex(int aOp, uint32_t aValue) {
        static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&fCount), aOp, aValue, nullptr, nullptr, 0);
    }

    std::atomic<uint32_t> fCount{0};
    std::atomic<int> fSleepers{0};
};

} // namespace benchsupport
