/*
 * Carries whole messages over local stream sockets in the run folder, each sent as a four-byte
 * length, lowest byte first, and then its bytes. Listen and Accept on one side and PipeConnect on
 * the other yield descriptors, which a TPipeConnection takes over with Adopt. BeginWrite and then
 * WriteSome send a message, ReadSome and then TakeMessage receive one; both keep their progress in
 * the connection and return prPending when the socket can do no more for now. The caller then
 * waits with PipeWait or PipeWaitMany, which a TPipeWakeup can end early, while WriteMessage and
 * ReadMessage do that loop themselves. A reader may instead sleep inside the receive, and
 * InterruptBlockedRead gets it out with a signal.
 */
#include "platform/pipe.h"
#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kInitialChunk = 64 * 1024;
// What a connection may have on its way to the peer: a large message then crosses in a few rounds
// of each side's wake-ups rather than in one per 200 KiB. The system caps it (net.core.wmem_max).
constexpr int kSendBuffer = 4 << 20;
// The read-ahead buffer: a small message and its frame arrive with one receive.
constexpr size_t kAheadSize = 4096;

// The kernel recorded these ids when the connection was made, so the peer cannot make them up. On
// failure aPeer is reset, and Valid stays false.
bool ReadCredentials(int aFd, TPeerCredentials& aPeer) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(aFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        aPeer = TPeerCredentials{};
        return false;
    }
    aPeer.Pid = cred.pid;
    aPeer.Uid = cred.uid;
    aPeer.Gid = cred.gid;
    aPeer.Valid = true;
    return true;
}

// The address is zeroed first and the path must be shorter than sun_path, so the copied path
// always ends in a zero byte. An empty path is refused, as Linux does not take it for a file name.
bool FillAddress(const std::string& aPath, sockaddr_un& aAddr) {
    std::memset(&aAddr, 0, sizeof aAddr);
    aAddr.sun_family = AF_UNIX;
    if (aPath.empty() || aPath.size() >= sizeof aAddr.sun_path) return false;
    std::memcpy(aAddr.sun_path, aPath.data(), aPath.size());
    return true;
}

extern "C" void OnBlockedReadSignal(int) {}

// The blocked reader's signal does nothing itself: it only makes the receive return EINTR. With
// SA_RESTART every call without a time-out that it happens to meet is started again. A process
// that has its own use for the signal (a handler, or ignoring it) keeps it, and its connections poll.
bool InstallBlockedReadSignal() {
    // The static makes this run once, even when several threads come at the same time, and the
    // outcome holds for the rest of the process.
    static const bool installed = [] {
        struct sigaction current {};
        if (sigaction(PipeBlockedReadSignal(), nullptr, &current) != 0) return false;
        // Only the default action is replaced. That default would end the process, so no reader
        // may be signalled before the handler is in place.
        if (current.sa_handler != SIG_DFL) return current.sa_handler == OnBlockedReadSignal;
        struct sigaction action {};
        action.sa_handler = OnBlockedReadSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(PipeBlockedReadSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

// The steady clock does not jump when the system time is set, so deadlines built on it keep their
// length.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The name becomes a file directly in run/, so separators, "." and ".." are refused because they
// would lead elsewhere. A zero byte would cut the path short in the system calls.
bool IsValidPipeName(const std::string& aName) {
    if (aName.empty() || aName == "." || aName == "..") return false;
    if (aName.find_first_of("/\\") != std::string::npos) return false;
    if (aName.find('\0') != std::string::npos) return false;
    return aName.size() <= 64;
}

// An invalid name gives an empty path, which Listen and PipeConnect turn into EINVAL.
std::string PipePath(const std::string& aName) {
    if (!IsValidPipeName(aName)) return std::string();
    return MachineRoot() + "/run/" + aName;
}

// This is the GNU strerror_r, whose result may be a fixed text and not buf, so the string is built
// from the returned pointer.
std::string PipeErrorText(int aError) {
    char buf[256];
    return std::string(strerror_r(aError, buf, sizeof buf));
}

// SIGRTMIN is worked out at run time by the C library, hence a function and not a constant.
int PipeBlockedReadSignal() {
    return SIGRTMIN + 3;
}

uid_t PipeCurrentUid() {
    return getuid();
}

// --- TPipeConnection -------------------------------------------------------------------------------

void TPipeConnection::Adopt(int aFd) {
    // The connection owns aFd from here on. Close first drops the earlier descriptor along with
    // any half-read or half-written message, so nothing of it mixes with the new stream.
    Close();
    fFd = aFd;
    fPeer = TPeerCredentials{};
    fLastError = 0;
    if (fFd >= 0) {
        int flags = fcntl(fFd, F_GETFL);
        if (flags >= 0) fcntl(fFd, F_SETFL, flags | O_NONBLOCK);
        ::setsockopt(fFd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        ReadCredentials(fFd, fPeer);
    }
}

TPipeConnection::~TPipeConnection() {
    Close();
}

void TPipeConnection::Close() {
    {
        // Not while another thread signals this connection's reader or shuts its reads down.
        std::lock_guard guard(fBlockLock);
        if (fFd >= 0) ::close(fFd);
        fFd = -1;
    }
    fBlockingReads = false;
    fBlockedReader.store(false);
    // Frees a message that has not been taken; one handed out by TakeMessage is no longer in fMsg
    // and stays with its owner.
    std::free(fMsg);
    fMsg = nullptr;
    fMsgCapacity = 0;
    fReadHave = 0;
    fMsgReady = false;
    std::free(fAhead);
    fAhead = nullptr;
    fAheadPos = fAheadEnd = 0;
    fWriteData = nullptr;
}

// Copies at most what is buffered, so the caller may get less than aWant and has to ask again.
// Once the buffer is used up both positions go back to 0.
size_t TPipeConnection::TakeAhead(void* aTarget, size_t aWant) {
    const size_t n = std::min(aWant, fAheadEnd - fAheadPos);
    std::memcpy(aTarget, fAhead + fAheadPos, n);
    fAheadPos += n;
    if (fAheadPos == fAheadEnd) fAheadPos = fAheadEnd = 0;
    return n;
}

// Goes on until one message is complete or the socket has nothing more. fReadHave counts the
// length bytes and the message bytes together, so a later call resumes at the exact byte. After
// prDone the message stays until TakeMessage, and further calls only return prDone. Bytes of the
// next message may already sit in fAhead, where poll cannot see them: call this before waiting on
// the descriptor.
TPipeConnection::TProgress TPipeConnection::ReadSome(bool aWait) {
    // A blocked read is over whichever way this returns.
    struct TDisarm {
        TPipeConnection* Connection;
        ~TDisarm() {
            if (Connection) Connection->DisarmBlockedRead();
        }
    } disarm{aWait ? this : nullptr};
    if (fFd < 0) return prClosed;
    if (fMsgReady) return prDone;
    // Only the first receive of a blocked read sleeps; what follows takes what has come.
    aWait = aWait && fBlockingReads;
    for (;;) {
        void* target;
        size_t want;
        bool direct = false;
        // The length itself may arrive in pieces, so it is gathered in fLenBytes until all four
        // bytes are there.
        if (fReadHave < 4) {
            target = fLenBytes + fReadHave;
            want = 4 - fReadHave;
        } else {
            size_t have = fReadHave - 4;
            if (have == fMsgSize) {
                fMsgReady = true;
                return prDone;
            }
            if (have == fMsgCapacity) {
                // Grow with what has arrived, never to more than the announced size.
                size_t next = std::max(kInitialChunk, fMsgCapacity * 2);
                if (next > fMsgSize) next = fMsgSize;
                auto* grown = static_cast<unsigned char*>(std::realloc(fMsg, next));
                if (!grown) {
                    fLastError = ENOMEM;
                    return prError;
                }
                fMsg = grown;
                fMsgCapacity = next;
            }
            target = fMsg + have;
            want = fMsgCapacity - have;
            // A large rest goes straight into the message's block rather than through the buffer.
            direct = fMsgSize - have >= kAheadSize;
        }
        size_t got;
        // Buffered bytes came off the stream first and must be used up before another receive, or
        // the order would break.
        if (ReadAhead()) {
            got = TakeAhead(target, want);
        } else {
            if (!direct && !fAhead) {
                fAhead = static_cast<unsigned char*>(std::malloc(kAheadSize));
                if (!fAhead) {
                    fLastError = ENOMEM;
                    return prError;
                }
            }
            const int flags = aWait ? 0 : MSG_DONTWAIT;
            const bool waited = aWait;
            // Cleared before the receive, so that later rounds of the loop use MSG_DONTWAIT and
            // the call sleeps at most once.
            aWait = false;
            ssize_t r = direct ? ::recv(fFd, target, want, flags) : ::recv(fFd, fAhead, kAheadSize, flags);
            if (r < 0 && waited && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                return prPending; // interrupted, or the blocked read's time ran out
            // The peer has closed its side. Between messages that is a normal end with no error;
            // with part of a message read it is reported as EPIPE.
            if (r == 0) {
                fLastError = fReadHave ? EPIPE : 0;
                return fReadHave ? prError : prClosed;
            }
            if (r < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return prPending;
                fLastError = errno;
                return (errno == ECONNRESET && fReadHave == 0) ? prClosed : prError;
            }
            // The bytes are only in the buffer so far; the next round takes from it what the
            // length or the message still needs.
            if (!direct) {
                fAheadPos = 0;
                fAheadEnd = size_t(r);
                continue;
            }
            got = size_t(r);
        }
        fReadHave += got;
        // Reached once for each message, as the length step never asks for more than is missing
        // from the four bytes. The bytes 10 27 00 00 give a size of 10000. The size is checked
        // before any memory is taken for it.
        if (fReadHave == 4) {
            fMsgSize = size_t(fLenBytes[0]) | size_t(fLenBytes[1]) << 8 | size_t(fLenBytes[2]) << 16 |
                       size_t(fLenBytes[3]) << 24;
            if (fMsgSize > fMaxMessage) {
                fLastError = EMSGSIZE;
                return prError;
            }
            // An empty message still gets a block of one byte, because a null pointer from
            // TakeMessage stands for no message. The next round finds 0 of 0 bytes missing and
            // returns prDone.
            if (fMsgSize == 0) {
                fMsg = static_cast<unsigned char*>(std::malloc(1));
                fMsgCapacity = 0;
            }
        }
    }
}

// The caller owns the block and releases it with std::free, as ReadMessage does. Clearing the
// counters lets ReadSome begin the next length.
void* TPipeConnection::TakeMessage(size_t& aSize) {
    if (!fMsgReady) {
        aSize = 0;
        return nullptr;
    }
    void* block = fMsg;
    aSize = fMsgSize;
    fMsg = nullptr;
    fMsgCapacity = 0;
    fMsgSize = 0;
    fReadHave = 0;
    fMsgReady = false;
    return block;
}

// Only notes the message and sends nothing. The data is not copied, so it must stay in place until
// WriteSome returns something other than prPending. One write can be under way at a time; a second
// gets EBUSY.
bool TPipeConnection::BeginWrite(const void* aData, size_t aSize) {
    if (fFd < 0 || fWriteData || aSize > 0xFFFFFFFFu) {
        fLastError = fFd < 0 ? ENOTCONN : (fWriteData ? EBUSY : EMSGSIZE);
        return false;
    }
    uint32_t len = uint32_t(aSize);
    fWriteLen[0] = uint8_t(len);
    fWriteLen[1] = uint8_t(len >> 8);
    fWriteLen[2] = uint8_t(len >> 16);
    fWriteLen[3] = uint8_t(len >> 24);
    // A non-null fWriteData is the mark of a write under way, so an empty message with a null
    // pointer borrows the address of this byte.
    static const unsigned char empty = 0;
    fWriteData = aData ? static_cast<const unsigned char*>(aData) : &empty;
    fWriteSize = aSize;
    fWriteDone = 0;
    return true;
}

// fWriteDone counts the four length bytes too. Of a 10-byte message, 14 bytes have to go out; if
// the first call sends 6, the next starts at offset 2 with 8 left.
TPipeConnection::TProgress TPipeConnection::WriteSome() {
    if (fFd < 0) return prClosed;
    if (!fWriteData) return prDone;
    while (fWriteDone < 4 + fWriteSize) {
        iovec iov[2];
        int count = 0;
        // Length and data leave in one call, so a small message can reach the peer in one piece
        // and be read with one receive.
        if (fWriteDone < 4) {
            iov[count++] = {fWriteLen + fWriteDone, 4 - fWriteDone};
            if (fWriteSize) iov[count++] = {const_cast<unsigned char*>(fWriteData), fWriteSize};
        } else {
            size_t off = fWriteDone - 4;
            iov[count++] = {const_cast<unsigned char*>(fWriteData + off), fWriteSize - off};
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(count);
        ssize_t sent = ::sendmsg(fFd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            fWriteDone += size_t(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return prPending;
        fLastError = errno;
        // Ends the write, so the connection no longer points at the caller's data.
        fWriteData = nullptr;
        return (errno == EPIPE || errno == ECONNRESET) ? prClosed : prError;
    }
    fWriteData = nullptr;
    return prDone;
}

// On false the connection keeps its old way: ReadSome does not sleep, even when asked to wait.
bool TPipeConnection::EnableBlockingReads() {
    if (fFd < 0 || !InstallBlockedReadSignal()) return false;
    // The receive that waits needs a blocking descriptor (every other call says MSG_DONTWAIT), and a
    // time-out: without one, SA_RESTART would start it again after the signal.
    timeval limit{kBlockedReadMs / 1000, (kBlockedReadMs % 1000) * 1000};
    if (::setsockopt(fFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return false;
    int flags = fcntl(fFd, F_GETFL);
    if (flags < 0 || fcntl(fFd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    fBlockingReads = true;
    return true;
}

// The reading thread calls this itself, before ReadSome(true), since its own id is what gets
// stored and its own signal mask is opened.
void TPipeConnection::ArmBlockedRead() {
    // The signal may be blocked in a thread that inherited a service's mask.
    thread_local bool unblocked = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, PipeBlockedReadSignal());
        return pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
    }();
    (void)unblocked;
    // Written only when a new thread reads (once per connection): a thread that interrupts the
    // read looks at it while the reader may be arming again.
    if (!pthread_equal(fReaderThread, pthread_self())) fReaderThread = pthread_self();
    // Comes after the thread id is written: whoever sees the flag set must also find the right
    // thread to signal.
    fBlockedReader.store(true);
}

// The first look takes no lock, so the call costs little when no read is armed. A reader that
// called this on itself would wait for a flag that only it can clear, hence the check of the
// thread.
void TPipeConnection::InterruptBlockedRead() {
    if (!fBlockedReader.load()) return;
    std::lock_guard guard(fBlockLock);
    // The reader closes the descriptor under the lock, so it is alive while it is still armed.
    if (fFd < 0 || pthread_equal(fReaderThread, pthread_self())) return;
    // The wait has a limit because it holds fBlockLock, which Close needs too. A reader that has
    // not left by then still wakes when its receive time-out runs out.
    const int64_t giveUp = NowMs() + 50;
    // A signal that lands between the reader's last look and its receive is lost: send again until
    // the reader has left.
    while (fBlockedReader.load() && NowMs() < giveUp) {
        pthread_kill(fReaderThread, PipeBlockedReadSignal());
        // Gives the reader a chance to run and clear the flag before the next signal goes out.
        for (int i = 0; i < 200 && fBlockedReader.load(); ++i)
            sched_yield();
    }
}

// A receive asleep in another thread returns as at the end of the stream. The descriptor stays
// open, so its number cannot pass to another file while that thread still uses it, and writing
// goes on as before.
void TPipeConnection::ShutdownReads() {
    std::lock_guard guard(fBlockLock);
    if (fFd >= 0) ::shutdown(fFd, SHUT_RD);
}

// True also for a hang-up or an error on the descriptor; the ReadSome or WriteSome that follows
// finds out which it was.
bool TPipeConnection::WaitFd(short aEvents, int aTimeoutMs) {
    pollfd p{fFd, aEvents, 0};
    for (;;) {
        int r = ::poll(&p, 1, aTimeoutMs);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// A negative aTimeoutMs waits without limit. The limit covers the whole message and not each wait,
// as the deadline is set once.
bool TPipeConnection::WriteMessage(const void* aData, size_t aSize, int aTimeoutMs) {
    if (!BeginWrite(aData, aSize)) return false;
    int64_t deadline = aTimeoutMs < 0 ? -1 : NowMs() + aTimeoutMs;
    for (;;) {
        switch (WriteSome()) {
        case prDone:
            return true;
        case prClosed:
        case prError:
            return false;
        case prPending:
            break;
        }
        // Held at 0 or above, because poll takes a negative time as for ever. A deadline already
        // past thus still gets one look at the socket.
        int left = deadline < 0 ? -1 : int(std::max<int64_t>(0, deadline - NowMs()));
        if (!WaitFd(POLLOUT, left)) {
            // Without this the connection would keep pointing at the caller's data and the next
            // BeginWrite would fail with EBUSY.
            fWriteData = nullptr;
            fLastError = ETIMEDOUT;
            return false;
        }
    }
}

// Reads before it waits, as a whole message may already be in the read-ahead buffer. aMessage
// changes only on success. After a time-out the part that has come in is kept, and the next call
// goes on from there.
bool TPipeConnection::ReadMessage(std::string& aMessage, int aTimeoutMs) {
    int64_t deadline = aTimeoutMs < 0 ? -1 : NowMs() + aTimeoutMs;
    for (;;) {
        switch (ReadSome()) {
        case prDone: {
            size_t size = 0;
            void* block = TakeMessage(size);
            aMessage.assign(static_cast<const char*>(block), size);
            std::free(block);
            return true;
        }
        case prClosed:
        case prError:
            return false;
        case prPending:
            break;
        }
        int left = deadline < 0 ? -1 : int(std::max<int64_t>(0, deadline - NowMs()));
        if (!WaitFd(POLLIN, left)) {
            fLastError = ETIMEDOUT;
            return false;
        }
    }
}

// --- TPipeListener ---------------------------------------------------------------------------------

TPipeListener::~TPipeListener() {
    Close();
}

void TPipeListener::Close() {
    if (fFd >= 0) {
        ::close(fFd);
        // Only the name this listener bound is removed, and only while it is still our socket.
        if (!fPath.empty()) ::unlink(fPath.c_str());
    }
    fFd = -1;
    fPath.clear();
}

// Returns 0 or an errno value. A file already at the path is removed only when it is a socket that
// nobody listens on.
int TPipeListener::Listen(const std::string& aName) {
    if (fFd >= 0) return EALREADY;
    std::string path = PipePath(aName);
    sockaddr_un addr;
    if (path.empty() || !FillAddress(path, addr)) return EINVAL;
    // ForceFolder may fail with errno at 0, and returning that would read as success.
    if (!ForceFolder(MachineRoot() + "/run", 0700)) return errno ? errno : EACCES;

    struct stat st {};
    // lstat does not follow a link, so a symbolic link at the path counts as something other than
    // a socket and is left alone.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return EEXIST;
        // A live listener answers a connect; a stale file left by a dead process does not.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0) return errno;
        int r = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Kept here because the close that follows may change errno.
        int err = r == 0 ? 0 : errno;
        ::close(probe);
        // EAGAIN means that a listener is there but its queue is full, so the name is taken just
        // as if the connect had worked. Only ECONNREFUSED shows a dead file; for any other error
        // the file stays.
        if (r == 0 || err == EAGAIN) return EADDRINUSE;
        if (err != ECONNREFUSED) return err;
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    // Stored only once bind and listen have worked, so Close never removes a name that belongs to
    // another listener.
    fFd = fd;
    fPath = path;
    return 0;
}

// The caller owns the returned descriptor and can hand it to Adopt. On -1 errno tells why; EAGAIN
// means that no client is waiting, as the listening socket does not block.
int TPipeListener::Accept(TPeerCredentials& aPeer) {
    if (fFd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        int fd = ::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            ReadCredentials(fd, aPeer);
            return fd;
        }
        // ECONNABORTED concerns only a client that has already gone, so the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return -1;
    }
}

// Returns 0 or an errno value, and leaves aConnection as it was on failure. A local connect does
// not stay in progress: it works or fails at once, with EAGAIN when the listener's queue is full.
int PipeConnect(const std::string& aName, TPipeConnection& aConnection) {
    if (aConnection.Connected()) return EISCONN;
    std::string path = PipePath(aName);
    sockaddr_un addr;
    if (path.empty() || !FillAddress(path, addr)) return EINVAL;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    aConnection.Adopt(fd);
    return 0;
}

// --- TPipeWakeup -----------------------------------------------------------------------------------

TPipeWakeup::TPipeWakeup() : fFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
TPipeWakeup::~TPipeWakeup() {
    if (fFd >= 0) ::close(fFd);
}
// Adds 1 to the eventfd's counter, so several signals before a Drain merge into one wake-up. The
// write can be refused when the counter is full, but then the descriptor is readable anyway.
void TPipeWakeup::Signal() {
    uint64_t one = 1;
    ssize_t r = ::write(fFd, &one, sizeof one);
    (void)r;
}
// One read sets the counter back to 0. Until then the descriptor stays readable, and each PipeWait
// returns at once with Woken set.
void TPipeWakeup::Drain() {
    uint64_t value;
    ssize_t r = ::read(fFd, &value, sizeof value);
    (void)r;
}

// Waits for the wake-up and, when aFd is not negative, for that descriptor too. More than one flag
// may be set on return: a peer that wrote and then closed gives Readable and HangUp together, with
// data still to be read.
TPipeWaitResult PipeWait(int aFd, bool aWantRead, bool aWantWrite, const TPipeWakeup& aWakeup,
                         int aTimeoutMs) {
    TPipeWaitResult result;
    pollfd p[2];
    p[0] = {aWakeup.Fd(), POLLIN, 0};
    nfds_t count = 1;
    if (aFd >= 0) {
        short events = short((aWantRead ? POLLIN : 0) | (aWantWrite ? POLLOUT : 0));
        p[count++] = {aFd, events, 0};
    }
    int r;
    do {
        r = ::poll(p, count, aTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        result.TimedOut = true;
        return result;
    }
    // A failed poll filled in no events, so the descriptor is reported as hung up and the caller
    // does not go on waiting on it.
    if (r < 0) {
        result.HangUp = aFd >= 0;
        return result;
    }
    result.Woken = (p[0].revents & POLLIN) != 0;
    if (count > 1) {
        result.Readable = (p[1].revents & POLLIN) != 0;
        result.Writable = (p[1].revents & POLLOUT) != 0;
        // poll reports these events without being asked, so a hang-up shows even when neither
        // reading nor writing was wanted.
        result.HangUp = (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

// Like PipeWait for many descriptors, but what happened to each one is put into its item; the
// result itself tells only of the wake-up and the time-out. poll skips an item with a negative Fd,
// and its flags stay false.
TPipeWaitResult PipeWaitMany(std::vector<TPipePollItem>& aItems, const TPipeWakeup& aWakeup, int aTimeoutMs) {
    TPipeWaitResult result;
    std::vector<pollfd> p;
    p.reserve(aItems.size() + 1);
    p.push_back({aWakeup.Fd(), POLLIN, 0});
    for (const TPipePollItem& item : aItems)
        p.push_back({item.Fd, short(item.WantRead ? POLLIN : 0), 0});
    int r;
    do {
        r = ::poll(p.data(), nfds_t(p.size()), aTimeoutMs);
    } while (r < 0 && errno == EINTR);
    // Cleared before the early returns, so that a time-out or a failed poll does not leave the
    // flags of an earlier wait.
    for (TPipePollItem& item : aItems)
        item.Readable = item.HangUp = false;
    if (r == 0) {
        result.TimedOut = true;
        return result;
    }
    if (r < 0) return result;
    result.Woken = (p[0].revents & POLLIN) != 0;
    // The wake-up holds place 0, so item i is found at p[i + 1].
    for (size_t i = 0; i < aItems.size(); ++i) {
        aItems[i].Readable = (p[i + 1].revents & POLLIN) != 0;
        aItems[i].HangUp = (p[i + 1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

} // namespace platform
