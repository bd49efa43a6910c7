// Locks, events and named mutexes over Linux primitives.
//
// Events are eventfd descriptors, readable while signalled, so that one poll waits on events and
// sockets together. Named mutexes are lock files in the machine root's run/ folder held with
// flock: the kernel drops every lock of a process that dies, so a dead holder never blocks others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
// Wait results, numbered as the waits of the system the callers were written for.
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned0 = 0x80;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
// Most objects one wait can watch.
constexpr size_t kMaximumWaitObjects = 64;

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();
// Names the calling thread for debuggers and crash reports; see ShortThreadName.
void SetCurrentThreadName(const std::string& aName);
// Linux keeps at most 15 bytes of a thread name. A longer name keeps its start and its end (where
// worker numbers are), joined by "~", and is never cut inside a UTF-8 sequence.
std::string ShortThreadName(const std::string& aName);

// A re-entrant lock with a non-blocking try.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void Enter();
    bool TryEnter();
    void Leave();

private:
    pthread_mutex_t fMutex;
};

// An unnamed event, manual or automatic reset. An automatic-reset event lets one waiter through
// per Set and is reset by that waiter.
class Event {
public:
    Event(bool aManualReset, bool aInitialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // False when the kernel refused the descriptor; every wait then fails.
    bool Valid() const { return fFd >= 0; }
    // Readable while the event is signalled.
    int Fd() const { return fFd; }
    bool ManualReset() const { return fManualReset; }

    void Set();
    void Reset();
    // kWaitObject0 when signalled within the time-out (milliseconds or kInfinite), kWaitTimeout or
    // kWaitFailed otherwise.
    uint32_t Wait(uint32_t aTimeOut);

private:
    friend struct EventAccess;
    int fFd = -1;
    bool fManualReset;
    bool fSignalled = false; // guarded by the process-wide event lock
};

// One object of a multiple wait: an event, or a descriptor polled for aEvents (POLLIN, POLLOUT).
struct WaitItem {
    Event* event = nullptr;
    int fd = -1;
    short events = 0;

    static WaitItem Of(Event& aEvent) { return WaitItem{&aEvent, -1, 0}; }
    static WaitItem Descriptor(int aFd, short aEvents) { return WaitItem{nullptr, aFd, aEvents}; }
    bool operator==(const WaitItem&) const = default;
};

// Waits until one item is ready; kWaitObject0 + the lowest ready index, kWaitTimeout or
// kWaitFailed (no items, more than kMaximumWaitObjects, an invalid item). The event found is
// consumed when it resets automatically.
uint32_t WaitForAny(const WaitItem* aItems, size_t aCount, uint32_t aTimeOut);
// Waits until every item is ready at once; automatic-reset events are then all consumed together.
uint32_t WaitForAll(const WaitItem* aItems, size_t aCount, uint32_t aTimeOut);

// A mutex shared between processes by name. Each open object keeps the name alive (a shared lock
// on "<name>.lock"); holding the mutex is an exclusive lock on "<name>.own". Inside the process
// the hold belongs to one thread and counts re-entries, as system mutexes do.
class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the mutex; aMode is given to lock files it creates (0600 keeps other users
    // out; 0644 lets them test it). 0 on success, else an errno value. aAlreadyExists tells whether
    // another open object (in this or another process) had the name.
    int Open(const std::string& aName, unsigned aMode, bool& aAlreadyExists);
    bool IsOpen() const { return fOwnFd >= 0; }
    // Opened read-only because the files belong to another user: it can be waited on and taken.
    bool ReadOnly() const { return fReadOnly; }

    // Waits without limit; false when the lock could not be taken.
    bool Lock();
    // Takes the mutex only when it is free or already the calling thread's.
    bool TryLock();
    // Gives one hold back; false when the calling thread does not hold it.
    bool Unlock();

private:
    void Close();

    int fNameFd = -1;
    int fOwnFd = -1;
    bool fReadOnly = false;
    std::mutex fStateLock;
    std::condition_variable fFreed;
    uint32_t fOwner = 0; // thread holding (or taking) the file lock
    uint32_t fDepth = 0;
};

// The lock file of a named mutex: the name percent-encoded into one file name inside run/.
std::string NamedMutexPath(const std::string& aName);
// Whether some live object (of this or another process) has the named mutex open; creates nothing.
bool NamedMutexExists(const std::string& aName);

} // namespace platform
