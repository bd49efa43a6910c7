// Locks and events of every program. Each object has a debug name and id, and every blocking call
// writes what the calling thread waits for into its row of the thread state list.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/threadlist.h"
#include "platform/sync.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace foundation {

constexpr uint32_t INFINITE = platform::kInfinite;

FOUNDATION_EXCEPTION(EThreadSynchronisationObjectException, Exception);
FOUNDATION_EXCEPTION(ECriticalSectionException, EThreadSynchronisationObjectException);
FOUNDATION_EXCEPTION(EEventObjectException, EThreadSynchronisationObjectException);
FOUNDATION_EXCEPTION(EObjectHandleListException, EThreadSynchronisationObjectException);
FOUNDATION_EXCEPTION(EEventListException, EObjectHandleListException);
FOUNDATION_EXCEPTION(EMutexException, EThreadSynchronisationObjectException);
FOUNDATION_EXCEPTION(ENamedMutexException, EMutexException);

class TThreadSynchronisationObject : public TObjectEx {
public:
    explicit TThreadSynchronisationObject(const std::string& aDebugName);
    TThreadSynchronisationObject(const TThreadSynchronisationObject&) = delete;
    TThreadSynchronisationObject& operator=(const TThreadSynchronisationObject&) = delete;

    FOUNDATION_CLASS(TThreadSynchronisationObject, EThreadSynchronisationObjectException);
    int32_t DebugId() const { return fDebugId; }
    const std::string& DebugName() const { return fDebugName; }

    // Marks the calling thread blocked exactly when aThreadState is wsBlocked, with aText and the name.
    void ReportWaitState(TThreadExWaitState aThreadState, bool aActive, const std::string& aText,
                         int32_t aRefCount = 0) const;

protected:
    int32_t fDebugId;
    std::string fDebugName;
};

// A re-entrant lock that counts its holds and refuses a release by a thread that does not hold it.
class TCriticalSection : public TThreadSynchronisationObject {
public:
    explicit TCriticalSection(const std::string& aDebugName = "");
    // A section destroyed while held is a caller's fault that a destructor cannot raise: it is stored
    // as an error report with the message the raise would carry.
    ~TCriticalSection() override;

    FOUNDATION_CLASS(TCriticalSection, ECriticalSectionException);

    void Acquire();
    bool TryAcquire();
    void Release();
    bool Acquired() const { return fLockCount.load() > 0; }
    bool CallerAcquired();

private:
    platform::RecursiveMutex fSection;
    std::atomic<int32_t> fLockCount{0};
};

// Holds a lock (anything with Acquire and Release) for one scope.
template <class TLock> class TLockGuard {
public:
    explicit TLockGuard(TLock& aLock) : fLock(aLock) { fLock.Acquire(); }
    ~TLockGuard() { fLock.Release(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    TLock& fLock;
};

class TEventObject : public TThreadSynchronisationObject {
public:
    TEventObject(const std::string& aDebugName, bool aInitialState, bool aAutoReset);
    ~TEventObject() override;

    FOUNDATION_CLASS(TEventObject, EEventObjectException);

    // True when signalled within the time-out (milliseconds or INFINITE).
    bool WaitFor(uint32_t aTimeOut = INFINITE);
    // A zero-time wait: consumes an automatic-reset event.
    bool IsSignalled();
    void Signal();
    void Reset();
    bool AutoReset() const { return fAutoReset; }
    uint32_t LastResult() const { return fLastResult.load(); }
    // For waits on several objects (and with sockets).
    platform::WaitItem Handle() { return platform::WaitItem::Of(fHandle); }

private:
    bool fAutoReset;
    std::atomic<uint32_t> fLastResult{0};
    platform::Event fHandle;
};

// A list of waitable handles (at most 63) to wait for any or all of them.
class TObjectHandleList : public TThreadSynchronisationObject {
public:
    static constexpr uint32_t MaxHandles = 63;

    explicit TObjectHandleList(const std::string& aDebugName);
    FOUNDATION_CLASS(TObjectHandleList, EObjectHandleListException);

    void Add(platform::WaitItem aObjectHandle);
    // Forgets the handles; they belong to their owners.
    void Clear() { fCount.store(0); }
    uint32_t Count() const { return fCount.load(); }
    platform::WaitItem GetHandle(uint32_t aIndex) const;

    // aIndex receives the wait's result (kWaitObject0 + index, or kWaitTimeout / kWaitFailed).
    bool WaitFor(uint32_t& aIndex, uint32_t aTimeOut);
    bool WaitFor(uint32_t aTimeOut);
    bool WaitForAll(uint32_t aTimeOut = INFINITE);

protected:
    std::array<platform::WaitItem, 65> fHandles{};
    std::atomic<uint32_t> fCount{0};
    TCriticalSection fHandlesLock;
};

class TEventObjectList : public TObjectHandleList {
public:
    explicit TEventObjectList(const std::string& aDebugName) : TObjectHandleList(aDebugName) {}
    FOUNDATION_CLASS(TEventObjectList, EEventListException);

    using TObjectHandleList::Add;
    using TObjectHandleList::WaitFor;
    void Add(TEventObject& aEventObject);
    // On success aEventObject is the event that was signalled.
    bool WaitFor(TEventObject*& aEventObject, uint32_t aTimeOut = INFINITE);

private:
    std::array<TEventObject*, 65> fEvents{};
};

// A mutex between processes; holds belong to a thread and are counted.
class TCustomMutex : public TThreadSynchronisationObject {
public:
    // A mutex destroyed while held is stored as an error report (see TCriticalSection).
    ~TCustomMutex() override;
    FOUNDATION_CLASS(TCustomMutex, EMutexException);

    void Acquire();
    bool TryAcquire();
    void Release();
    bool Acquired() const { return fLockCount.load() > 0; }
    bool CallerAcquired();

protected:
    explicit TCustomMutex(const std::string& aDebugName) : TThreadSynchronisationObject(aDebugName) {}

    std::atomic<int32_t> fLockCount{0};
    platform::NamedMutex fHandle;
};

// A named mutex: a single-instance or "running" marker between processes.
class TNamedMutex : public TCustomMutex {
public:
    // aMode is that of the lock files: 0600 keeps other users out; 0644 lets them test the marker.
    explicit TNamedMutex(const std::string& aName, unsigned aMode = 0600);
    TNamedMutex(const std::string& aName, const std::string& aDebugName, unsigned aMode = 0600);

    FOUNDATION_CLASS(TNamedMutex, ENamedMutexException);

    // True when no other object, in this or another process, had the name open.
    bool FirstInstance() const { return fFirstInstance; }

private:
    bool fFirstInstance = false;
};

} // namespace foundation
