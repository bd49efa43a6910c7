/*
 * Provides the waits and locks of the program: recursive mutexes over pthread, events that poll
 * can wait on, and named mutexes that processes share through flock. Events change state under one
 * global lock; the wait functions sleep in poll without it, then take it to test and consume. A
 * named mutex uses two files: shared locks on the name file show that someone has it open, and an
 * exclusive lock on the own file marks its owner. Open has to succeed before Lock, and the thread
 * that locked is the one that can unlock.
 */
#include "platform/sync.h"

#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Every lock asks for it, and a thread's id never changes; only a forked child's thread has a new one.
thread_local uint32_t tThreadId = 0;
// The initialiser registers the handler at start-up. Without it a forked child would go on using
// its parent's id and could pass the ownership tests of NamedMutex.
[[maybe_unused]] const bool gForgetIdInChild = [] {
    pthread_atfork(nullptr, nullptr, [] { tThreadId = 0; });
    return true;
}();
} // namespace

uint32_t CurrentThreadId() {
    // Zero stands for an id not fetched yet. NamedMutex uses the same value for "no owner", which
    // works because no thread has the id 0.
    if (tThreadId == 0) tThreadId = uint32_t(gettid());
    return tThreadId;
}

// Linux refuses thread names longer than 15 bytes, so a longer one keeps its first 8 and last 6
// around a "~": "BackgroundWorker01" becomes "Backgrou~rker01".
std::string ShortThreadName(const std::string& aName) {
    constexpr size_t limit = 15, head = 8, tail = 6;
    if (aName.size() <= limit) return aName;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. The head's cut moves back and the
    // tail's moves forward past them, so no character is split and the result can only get
    // shorter.
    auto continuation = [&](size_t i) { return (static_cast<unsigned char>(aName[i]) & 0xC0) == 0x80; };
    size_t headEnd = head;
    while (headEnd > 0 && continuation(headEnd))
        --headEnd;
    size_t tailStart = aName.size() - tail;
    while (tailStart < aName.size() && continuation(tailStart))
        ++tailStart;
    return aName.substr(0, headEnd) + "~" + aName.substr(tailStart);
}

void SetCurrentThreadName(const std::string& aName) {
    pthread_setname_np(pthread_self(), ShortThreadName(aName).c_str());
}

// ---------------------------------------------------------------------------------------------
RecursiveMutex::RecursiveMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The recursive type lets the owning thread enter again; it then has to leave as many times as
    // it entered.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&fMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
RecursiveMutex::~RecursiveMutex() {
    pthread_mutex_destroy(&fMutex);
}
void RecursiveMutex::Enter() {
    pthread_mutex_lock(&fMutex);
}
bool RecursiveMutex::TryEnter() {
    return pthread_mutex_trylock(&fMutex) == 0;
}
void RecursiveMutex::Leave() {
    pthread_mutex_unlock(&fMutex);
}

// ---------------------------------------------------------------------------------------------
// Events keep their state in fSignalled under one process-wide lock, so that a wait for all can
// consume several automatic-reset events at once; the descriptor mirrors the state for poll.
namespace {
std::mutex gEventLock;

using Clock = std::chrono::steady_clock;

// The end is fixed once, so a wait that is interrupted or loses a race goes on with the time left
// and does not start afresh.
struct Deadline {
    explicit Deadline(uint32_t aTimeOut) : infinite(aTimeOut == kInfinite) {
        if (!infinite) end = Clock::now() + std::chrono::milliseconds(aTimeOut);
    }
    // Milliseconds for poll: -1 without limit, rounded up so that a wait never ends early.
    int PollTimeout() const {
        if (infinite) return -1;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        // Time beyond poll's int range is capped. The wait loops then go round again, because they
        // give up only when the value passed to poll was 0.
        return left <= 0 ? 0 : int(std::min<long long>(left, 0x7FFFFFFF));
    }
    bool infinite;
    Clock::time_point end{};
};

// An item is an event when its pointer is set and a plain descriptor otherwise. One invalid item
// fails the whole wait before anything is consumed.
bool ValidItems(const WaitItem* aItems, size_t aCount) {
    if (!aItems || aCount == 0 || aCount > kMaximumWaitObjects) return false;
    for (size_t i = 0; i < aCount; ++i) {
        const WaitItem& item = aItems[i];
        if (item.event ? !item.event->Valid() : item.fd < 0) return false;
    }
    return true;
}
} // namespace

struct EventAccess {
    static bool Signalled(const Event& e) { return e.fSignalled; }
    // Under gEventLock.
    static void Store(Event& e, bool aSignalled) {
        // Skipping an unchanged state means that the write happens only at 0 and the read only at
        // 1. The descriptor is therefore readable just while fSignalled is true.
        if (e.fSignalled == aSignalled) return;
        e.fSignalled = aSignalled;
        uint64_t value = 1;
        ssize_t done = aSignalled ? write(e.fFd, &value, sizeof value) : read(e.fFd, &value, sizeof value);
        (void)done; // the counter is 0 or 1 by construction, so neither call can block or fail
    }
    // An automatic-reset event lets one waiter through for each Set, while a manual-reset event
    // stays signalled until Reset.
    static void Consume(Event& e) {
        if (!e.fManualReset) Store(e, false);
    }
};

Event::Event(bool aManualReset, bool aInitialState) : fManualReset(aManualReset) {
    // When no descriptor can be had, fFd stays negative, and Set, Reset and the destructor do
    // nothing.
    fFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fFd >= 0 && aInitialState) Set();
}

Event::~Event() {
    if (fFd >= 0) close(fFd);
}

void Event::Set() {
    if (fFd < 0) return;
    std::lock_guard<std::mutex> lock(gEventLock);
    EventAccess::Store(*this, true);
}

void Event::Reset() {
    if (fFd < 0) return;
    std::lock_guard<std::mutex> lock(gEventLock);
    EventAccess::Store(*this, false);
}

uint32_t Event::Wait(uint32_t aTimeOut) {
    WaitItem item = WaitItem::Of(*this);
    return WaitForAny(&item, 1, aTimeOut);
}

uint32_t WaitForAny(const WaitItem* aItems, size_t aCount, uint32_t aTimeOut) {
    if (!ValidItems(aItems, aCount)) return kWaitFailed;
    Deadline deadline(aTimeOut);
    std::vector<pollfd> fds(aCount);
    for (size_t i = 0; i < aCount; ++i) {
        const WaitItem& item = aItems[i];
        fds[i] = item.event ? pollfd{item.event->Fd(), POLLIN, 0} : pollfd{item.fd, item.events, 0};
    }
    for (;;) {
        int timeout = deadline.PollTimeout();
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        {
            std::lock_guard<std::mutex> lock(gEventLock);
            for (size_t i = 0; i < aCount; ++i) {
                const WaitItem& item = aItems[i];
                if (item.event) {
                    // The state under the lock decides, not revents: another waiter may have
                    // consumed the event since poll returned. When several items are ready, the
                    // lowest index wins.
                    if (!EventAccess::Signalled(*item.event)) continue;
                    EventAccess::Consume(*item.event);
                    return kWaitObject0 + uint32_t(i);
                }
                if (fds[i].revents & POLLNVAL) return kWaitFailed;
                // Errors and hang-ups count as ready too, since poll reports them whether or not
                // they were asked for.
                if (fds[i].revents) return kWaitObject0 + uint32_t(i);
            }
        }
        // Another waiter took what woke us; wait again for the rest of the time.
        if (timeout == 0) return kWaitTimeout;
    }
}

// Consumes nothing until one pass finds all items ready, so a wait that times out leaves the
// events as they were.
uint32_t WaitForAll(const WaitItem* aItems, size_t aCount, uint32_t aTimeOut) {
    if (!ValidItems(aItems, aCount)) return kWaitFailed;
    Deadline deadline(aTimeOut);
    std::vector<pollfd> fds(aCount), pending;
    for (;;) {
        // Descriptors first (without the lock), then every event under it.
        for (size_t i = 0; i < aCount; ++i) {
            const WaitItem& item = aItems[i];
            // poll ignores an entry with descriptor -1, which keeps the indexes of fds in step
            // with aItems.
            fds[i] = item.event ? pollfd{-1, 0, 0} : pollfd{item.fd, item.events, 0};
        }
        if (poll(fds.data(), fds.size(), 0) < 0 && errno != EINTR) return kWaitFailed;
        pending.clear();
        {
            std::lock_guard<std::mutex> lock(gEventLock);
            for (size_t i = 0; i < aCount; ++i) {
                const WaitItem& item = aItems[i];
                if (item.event) {
                    if (!EventAccess::Signalled(*item.event))
                        pending.push_back({item.event->Fd(), POLLIN, 0});
                } else if (fds[i].revents & POLLNVAL) {
                    return kWaitFailed;
                } else if (!fds[i].revents) {
                    pending.push_back({item.fd, item.events, 0});
                }
            }
            // Test and consumption share one hold of the lock, so no other waiter can take one of
            // the events in between.
            if (pending.empty()) {
                for (size_t i = 0; i < aCount; ++i)
                    if (aItems[i].event) EventAccess::Consume(*aItems[i].event);
                return kWaitObject0;
            }
        }
        int timeout = deadline.PollTimeout();
        // Sleeps on just the items that were not ready; a ready one in the list would wake poll at
        // once and make the loop spin. After a wake-up everything is tested again, as an item that
        // was ready may no longer be.
        int n = poll(pending.data(), pending.size(), timeout);
        if (n < 0 && errno != EINTR) return kWaitFailed;
        if (n == 0 && timeout == 0) return kWaitTimeout;
    }
}

// ---------------------------------------------------------------------------------------------
namespace {
int FlockRetry(int aFd, int aOperation) {
    int r;
    do
        r = flock(aFd, aOperation);
    while (r != 0 && errno == EINTR);
    return r;
}

// Opens a lock file, creating it with aMode; falls back to read-only when the file belongs to
// someone who did not let us write it (flock needs no write access).
int OpenLockFile(const std::string& aPath, unsigned aMode, bool& aReadOnly) {
    // O_EXCL tells a file created here from one that was there before, so that fchmod is applied
    // to a new file only. O_NOFOLLOW refuses a symbolic link in its place.
    int fd = open(aPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, aMode);
    if (fd >= 0) {
        fchmod(fd, aMode); // the umask must not change what the caller asked for
        return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(aPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    fd = open(aPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The flag is set but not cleared here, so the caller has to start it at false.
    if (fd >= 0) aReadOnly = true;
    return fd;
}
} // namespace

namespace {
std::string MutexFolder(TMutexScope aScope) {
    return aScope == TMutexScope::User ? UserRuntimeFolder() : MachineRoot() + "/run";
}
} // namespace

// Bytes outside the kept set become "%" and two hex digits, as does "%" itself, so different names
// give different files. "Global\App" gives "Global%5CApp.lock"; a leading dot becomes "%2E", so
// the file is not hidden.
std::string NamedMutexPath(const std::string& aName, TMutexScope aScope) {
    static const char hex[] = "0123456789ABCDEF";
    std::string file;
    for (size_t i = 0; i < aName.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(aName[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '{' || c == '}' || (c == '.' && i > 0);
        if (keep) {
            file += char(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return MutexFolder(aScope) + "/" + file + ".lock";
}

bool NamedMutexExists(const std::string& aName, TMutexScope aScope) {
    int fd = open(NamedMutexPath(aName, aScope).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Every open object holds a shared lock on the name file: an exclusive try fails while one lives.
    bool held = FlockRetry(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

NamedMutex::~NamedMutex() {
    Close();
}

// Closing gives up the locks taken through these descriptors, unless a forked child still shares
// them. The files themselves stay on disk.
void NamedMutex::Close() {
    if (fNameFd >= 0) close(fNameFd);
    if (fOwnFd >= 0) close(fOwnFd);
    fNameFd = fOwnFd = -1;
}

int NamedMutex::Open(const std::string& aName, unsigned aMode, bool& aAlreadyExists, TMutexScope aScope) {
    Close();
    aAlreadyExists = false;
    fReadOnly = false;
    std::string run = MutexFolder(aScope);
    // Zero means success to the caller, so a failure that left errno at 0 is reported as EIO.
    if (!ForceFolder(run, 0700)) return errno ? errno : EIO;
    std::string namePath = NamedMutexPath(aName, aScope);
    std::string file = namePath.substr(run.size() + 1);
    if (file.size() > 255) return ENAMETOOLONG;
    // Cuts off the 5 characters of ".lock", so "App.lock" goes with "App.own". That name is
    // shorter, so the length test above covers it as well.
    std::string ownPath = namePath.substr(0, namePath.size() - 5) + ".own";

    // Creations take turns on the folder, so that "nobody else has it open" stays true between
    // the test and the shared lock that marks this object as one more holder.
    int guard = open(run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (guard < 0) return errno;
    int error = 0;
    if (FlockRetry(guard, LOCK_EX) != 0) error = errno;
    if (!error) {
        fNameFd = OpenLockFile(namePath, aMode, fReadOnly);
        if (fNameFd < 0) error = errno;
    }
    if (!error) {
        fOwnFd = OpenLockFile(ownPath, aMode, fReadOnly);
        if (fOwnFd < 0) error = errno;
    }
    if (!error) {
        // The exclusive lock is a trial: it is granted when no other object holds the name file,
        // which makes this object the first.
        if (FlockRetry(fNameFd, LOCK_EX | LOCK_NB) == 0) {
            aAlreadyExists = false;
        } else if (errno == EWOULDBLOCK) {
            aAlreadyExists = true;
        } else {
            error = errno;
        }
    }
    // Replaces the trial lock by the shared one, or joins the other holders. The guard is closed
    // only afterwards, so the next creator already sees this holder.
    if (!error && FlockRetry(fNameFd, LOCK_SH) != 0) error = errno;
    close(guard);
    if (error) {
        Close();
        aAlreadyExists = false;
    }
    return error;
}

// A flock belongs to the open file, not to a thread, so it cannot keep the threads that share this
// object apart. fOwner and fFreed order those, and the thread whose turn it is then competes with
// other processes for the file.
bool NamedMutex::Lock() {
    std::unique_lock<std::mutex> lock(fStateLock);
    if (fOwnFd < 0) return false;
    uint32_t self = CurrentThreadId();
    if (fOwner == self && fDepth > 0) {
        ++fDepth;
        return true;
    }
    fFreed.wait(lock, [&] { return fOwner == 0; });
    fOwner = self; // other threads of this process now wait on fFreed, not on the file
    // flock may block for long, and holding fStateLock meanwhile would also block TryLock and
    // Unlock in other threads. fDepth stays 0 until the file is locked, so the mutex does not yet
    // count as held.
    lock.unlock();
    int r = FlockRetry(fOwnFd, LOCK_EX);
    lock.lock();
    if (r != 0) {
        // Gives the turn back, or the threads waiting on fFreed would wait for an owner that never
        // got the file.
        fOwner = 0;
        fFreed.notify_one();
        return false;
    }
    fDepth = 1;
    return true;
}

bool NamedMutex::TryLock() {
    std::lock_guard<std::mutex> lock(fStateLock);
    if (fOwnFd < 0) return false;
    uint32_t self = CurrentThreadId();
    if (fOwner == self && fDepth > 0) {
        ++fDepth;
        return true;
    }
    if (fOwner != 0) return false;
    // This call does not block, so fStateLock can stay held, and fOwner is set only after success,
    // which leaves nothing to undo.
    if (FlockRetry(fOwnFd, LOCK_EX | LOCK_NB) != 0) return false;
    fOwner = self;
    fDepth = 1;
    return true;
}

bool NamedMutex::Unlock() {
    std::lock_guard<std::mutex> lock(fStateLock);
    if (fOwnFd < 0 || fOwner != CurrentThreadId() || fDepth == 0) return false;
    // After three locks by one thread the depth runs 3, 2, 1, 0, and the third Unlock frees the
    // file. LOCK_UN comes before fOwner is cleared, all under fStateLock, so it cannot release a
    // lock that the next thread has just taken.
    if (--fDepth == 0) {
        FlockRetry(fOwnFd, LOCK_UN);
        fOwner = 0;
        fFreed.notify_one();
    }
    return true;
}

} // namespace platform
