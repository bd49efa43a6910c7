// What the generic containers share: the re-entrant lock that knows whether the calling thread
// holds it, and the range error of a bad index.
#pragma once

#include "foundation/exceptions.h"

#include <atomic>
#include <mutex>
#include <string>

namespace foundation {

FOUNDATION_EXCEPTION(EListError, Exception);

[[noreturn]] inline void RaiseListIndexError(long long aIndex) {
    throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

namespace detail {

// Stands in for the system's critical section until the containers move onto it: re-entrant,
// counts the holds of all threads, and answers CallerAcquired by a probe that cannot block.
class TListLock {
public:
    explicit TListLock(std::string aDebugName) : fDebugName(std::move(aDebugName)) {}
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;

    void Acquire() {
        fMutex.lock();
        ++fLockCount;
    }
    bool TryAcquire() {
        if (!fMutex.try_lock()) return false;
        ++fLockCount;
        return true;
    }
    void Release() {
        if (!fMutex.try_lock())
            throw Exception("Release: Thread not owning the section is trying to release it!");
        if (fLockCount == 0) {
            fMutex.unlock();
            throw Exception("Release: Thread is trying to release an unlocked section!");
        }
        --fLockCount;
        fMutex.unlock();
        fMutex.unlock();
    }
    bool Acquired() const { return fLockCount > 0; }
    bool CallerAcquired() {
        if (!fMutex.try_lock()) return false;
        bool held = fLockCount > 0;
        fMutex.unlock();
        return held;
    }
    const std::string& DebugName() const { return fDebugName; }

private:
    std::recursive_mutex fMutex;
    std::atomic<int> fLockCount{0};
    std::string fDebugName;
};

// Holds a lock for a scope, released on every exit path.
template <class L> class TLockGuard {
public:
    explicit TLockGuard(L& aLock) : fLock(aLock) { fLock.Acquire(); }
    ~TLockGuard() { fLock.Release(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    L& fLock;
};

} // namespace detail
} // namespace foundation
