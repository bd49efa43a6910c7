// What an error report needs from a process that dies of a fatal signal. The dying process may
// not allocate or lock (the signal can strike inside the allocator), so everything the report
// lists that only the process knows (breadcrumbs, database turns, thread rows) is kept, as it
// changes, in fixed slots that a signal can read without a lock. The fatal-signal path writes
// those slots and the raw crash facts to a watcher: this program started again, which builds and
// saves the report while the dying process waits for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {
struct TCrashInfo;
}

namespace foundation::crashrecord {

// A text in place; longer texts are cut.
template <size_t N>
struct TFixedString {
    char Text[N]{};
    uint32_t Length = 0;
    void Set(std::string_view aText) {
        Length = uint32_t(std::min(aText.size(), N));
        std::memcpy(Text, aText.data(), Length);
    }
    std::string Get() const { return std::string(Text, std::min<size_t>(Length, N)); }
};

struct alignas(8) TBreadcrumbSlot {
    TFixedString<64> Name;
    TFixedString<256> Value;
    int64_t CreatedMs = 0;
    int64_t ModifiedMs = 0;
    uint32_t Counter = 0;
};

struct alignas(8) TDBLockSlot {
    TFixedString<128> Name;
    uint32_t ThreadId = 0;
    int64_t CreatedMs = 0;
    int64_t DeletedMs = 0;
    bool FullAccess = false;
    bool Marked = false;
};

struct alignas(8) TThreadSlot {
    TFixedString<64> Name;
    uint32_t ThreadId = 0;
    int State = 0;
    int64_t StateMs = 0;
    TFixedString<160> StateInfo;
    bool Blocked = false;
    int64_t BlockedMs = 0;
    TFixedString<160> BlockedInfo;
};

// Slots written by their owner under the owner's own lock and read by a crash without one: each
// slot carries a sequence number that is odd while it is written, so a reader sees whole slots
// only. The payload moves in atomic words, acquire and release, so that the reader's copy never
// races with a write it then discards. Constant-initialised: usable before any constructor runs.
template <class T, size_t N>
class TSlotTable {
    static_assert(sizeof(T) % sizeof(uint64_t) == 0 && alignof(T) == alignof(uint64_t));
    static constexpr size_t kWords = sizeof(T) / sizeof(uint64_t);

public:
    static constexpr size_t kCapacity = N;

    // A free slot, or -1 when all are taken.
    int Acquire() {
        for (size_t tried = 0; tried < N; ++tried) {
            size_t i = (fHint + tried) % N;
            if (fSlots[i].Order.load(std::memory_order_relaxed) == 0) {
                fHint = (i + 1) % N;
                Update(int(i), [](T& aPayload) { aPayload = T(); });
                return int(i);
            }
        }
        return -1;
    }
    void Release(int aSlot) {
        if (aSlot < 0) return;
        Slot& s = fSlots[aSlot];
        uint32_t seq = s.Seq.load(std::memory_order_relaxed);
        s.Seq.store(seq + 1, std::memory_order_relaxed);
        s.Order.store(0, std::memory_order_release);
        s.Seq.store(seq + 2, std::memory_order_release);
    }
    template <class F>
    void Update(int aSlot, F&& aChange) {
        if (aSlot < 0) return;
        Slot& s = fSlots[aSlot];
        T payload;
        std::memcpy(static_cast<void*>(&payload), s.Words, sizeof(T)); // only its writer changes it
        aChange(payload);
        uint64_t words[kWords];
        std::memcpy(words, &payload, sizeof(T));
        uint32_t seq = s.Seq.load(std::memory_order_relaxed);
        s.Seq.store(seq + 1, std::memory_order_relaxed);
        if (s.Order.load(std::memory_order_relaxed) == 0) s.Order.store(++fNextOrder, std::memory_order_release);
        for (size_t w = 0; w < kWords; ++w)
            std::atomic_ref<uint64_t>(s.Words[w]).store(words[w], std::memory_order_release);
        s.Seq.store(seq + 2, std::memory_order_release);
    }
    void Clear() {
        for (size_t i = 0; i < N; ++i)
            if (fSlots[i].Order.load(std::memory_order_relaxed) != 0) Release(int(i));
    }
    // Signal-safe: a whole copy of slot aSlot and its place in insertion order; false when the
    // slot is free or could not be read whole (its writer is the failing thread, say).
    bool Read(size_t aSlot, T& aOut, uint64_t& aOrder) const {
        Slot& s = const_cast<Slot&>(fSlots[aSlot]); // atomic_ref wants a mutable word
        for (int attempt = 0; attempt < 100; ++attempt) {
            uint32_t before = s.Seq.load(std::memory_order_acquire);
            if (before & 1) continue;
            aOrder = s.Order.load(std::memory_order_acquire);
            if (aOrder == 0) return false;
            uint64_t words[kWords];
            for (size_t w = 0; w < kWords; ++w)
                words[w] = std::atomic_ref<uint64_t>(s.Words[w]).load(std::memory_order_acquire);
            if (s.Seq.load(std::memory_order_relaxed) != before) continue;
            std::memcpy(static_cast<void*>(&aOut), words, sizeof(T));
            return true;
        }
        return false;
    }

private:
    struct Slot {
        std::atomic<uint32_t> Seq{0};
        std::atomic<uint64_t> Order{0}; // 0 while free
        alignas(8) uint64_t Words[kWords]{};
    };
    Slot fSlots[N]{};
    size_t fHint = 0;
    uint64_t fNextOrder = 0;
};

using TBreadcrumbTable = TSlotTable<TBreadcrumbSlot, 512>;
using TDBLockTable = TSlotTable<TDBLockSlot, 512>;
using TThreadTable = TSlotTable<TThreadSlot, 1100>;

// The process's tables; each is written under its owner's lock (the exception handler's lists,
// the global thread list).
TBreadcrumbTable& Breadcrumbs();
TDBLockTable& DBLocks();
TThreadTable& Threads();

int64_t TimeMs(std::chrono::system_clock::time_point aTime);

// A process stores no reports once its program is this old at its start, nor past this many.
constexpr int64_t kReportDaysMs = int64_t(100) * 24 * 3600 * 1000;
constexpr int kMaxReports = 10;

// Plain facts the fatal-signal path reads.
extern std::atomic<int64_t> gStartDateMs;
extern std::atomic<int64_t> gBuildDateMs;
extern std::atomic<int> gReportCount;    // reports stored by this process, crash included
extern std::atomic<bool> gNoWatcher; // in a library, starting the program again starts the host

// The fatal-signal path: counts the report against the process's limits, starts the watcher,
// writes the facts to it and waits until the report is saved. False when no watcher can be
// started from here (this code lives in a library). Async-signal-safe.
bool ReportFatalSignal(const platform::TCrashInfo& aInfo);

// The name of the environment entry that makes a started program the watcher.
constexpr const char* kWatcherVariable = "CORVANE_CRASH_WATCHER";

// The watcher's work: reads the facts from aFd, saves the report; the path written, or empty.
std::string SaveReportFromRecord(int aFd);

} // namespace foundation::crashrecord
