// Message pipes between processes: Unix stream sockets in the machine root's run/ folder, one path
// per pipe name. Every message travels as one frame (a 4-byte little-endian length, then the bytes),
// so message boundaries hold for any size up to the connection's limit. Each connection records the
// peer's process id and user id as the kernel reports them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct TPeerCredentials {
    pid_t Pid = 0;
    uid_t Uid = static_cast<uid_t>(-1);
    gid_t Gid = static_cast<gid_t>(-1);
    bool Valid = false;
};

// The largest message a connection accepts unless its owner sets another limit.
constexpr size_t kPipeDefaultMaxMessage = 0x21000000; // 528 MiB: a 512 MiB font and its packet

// A valid pipe name is not empty, has no path separator, is not "." or ".." and fits a socket path.
bool IsValidPipeName(const std::string& aName);
// run/<name> under the machine root; empty for an invalid name.
std::string PipePath(const std::string& aName);
// The text of a system error number.
std::string PipeErrorText(int aError);

// One end of a connected pipe. Non-blocking: the owner polls Fd() and calls ReadSome or WriteSome
// when the socket is ready. Not thread-safe; the owner's single thread drives it.
class TPipeConnection {
public:
    enum TProgress { prPending, prDone, prClosed, prError };

    TPipeConnection() = default;
    explicit TPipeConnection(int aFd) { Adopt(aFd); }
    // Takes over a connected socket (closing any previous one) and reads the peer's credentials.
    void Adopt(int aFd);
    ~TPipeConnection();
    TPipeConnection(const TPipeConnection&) = delete;
    TPipeConnection& operator=(const TPipeConnection&) = delete;

    bool Connected() const { return fFd >= 0; }
    int Fd() const { return fFd; }
    const TPeerCredentials& Peer() const { return fPeer; }
    // Stands in for what the kernel reported (tests of the credential checks).
    void OverridePeer(const TPeerCredentials& aPeer) { fPeer = aPeer; }
    int LastError() const { return fLastError.load(); }

    // Frames announcing more than this are refused (the connection fails with EMSGSIZE).
    void SetMaxMessage(size_t aMax) { fMaxMessage = aMax; }
    size_t MaxMessage() const { return fMaxMessage; }

    // Reads what is available of the current message. prDone: TakeMessage holds one whole message.
    // The buffer grows with the bytes received, never ahead of them by more than it has read, and
    // ends exactly as long as the message.
    // Small messages take one receive: the socket is read ahead into a buffer of its own, which may
    // then hold the start of the next messages too.
    // With aWait (blocking reads only, after ArmBlockedRead) the first receive sleeps until bytes
    // arrive, the reads are shut down, InterruptBlockedRead is called or kBlockedReadMs pass;
    // prPending then says nothing came.
    TProgress ReadSome(bool aWait = false);
    // Hands over the completed message: a malloc'ed block the caller frees with std::free.
    void* TakeMessage(size_t& aSize);
    bool ReadInProgress() const { return fReadHave > 0; }
    // Bytes already taken off the socket and not yet part of a message: the next ReadSome must come
    // without waiting for the socket, which will not report them as readable.
    bool ReadAhead() const { return fAheadEnd > fAheadPos; }

    // Starts writing one message; the caller keeps aData alive until WriteSome reports prDone.
    bool BeginWrite(const void* aData, size_t aSize);
    TProgress WriteSome();
    bool WritePending() const { return fWriteData != nullptr; }

    // Blocking helpers for simple callers (tests, tools): whole messages, waiting as needed.
    // aTimeoutMs < 0 waits without limit. ReadMessage returns false on close, error or time-out.
    bool WriteMessage(const void* aData, size_t aSize, int aTimeoutMs = -1);
    bool ReadMessage(std::string& aMessage, int aTimeoutMs = -1);

    void Close();

    // Blocking reads: a thread waiting for its peer sleeps in the receive itself, which wakes it
    // sooner than a wait on the socket followed by a receive. Other threads get it out again with
    // InterruptBlockedRead (a real-time signal kept for it, PipeBlockedReadSignal) or, for good,
    // ShutdownReads. Set once, before the reading thread starts; every other call on the socket stays
    // non-blocking.
    static constexpr int kBlockedReadMs = 1000;
    bool EnableBlockingReads();
    bool BlockingReads() const { return fBlockingReads; }
    // Marks the calling thread as about to block in ReadSome(true). The thread then checks once more
    // whether anything else wants it, and either reads or disarms: a waker that changes what the
    // thread looks at and then calls InterruptBlockedRead cannot be missed between the two.
    void ArmBlockedRead();
    void DisarmBlockedRead() { fBlockedReader.store(false); }
    // Whether the reader is armed for, or asleep in, a blocked read.
    bool ReaderBlocked() const { return fBlockedReader.load(); }
    // From any other thread: returns once the armed reader has left its receive (normally within
    // its next scheduling), at most about 50 ms; a reader that is not armed costs nothing.
    void InterruptBlockedRead();
    // From any thread: every receive, now and later, returns at once as if the peer had closed.
    // The connection's writes still go; the peer can no longer write to it.
    void ShutdownReads();

private:
    bool WaitFd(short aEvents, int aTimeoutMs);
    // Copies up to aWant bytes read ahead to aTarget; the count copied.
    size_t TakeAhead(void* aTarget, size_t aWant);

    int fFd = -1;
    TPeerCredentials fPeer;
    // Blocking reads: the reader that may be asleep in a receive, and the lock under which other
    // threads signal it or shut its reads down (the descriptor and the thread outlive them).
    bool fBlockingReads = false;
    std::atomic<bool> fBlockedReader{false};
    pthread_t fReaderThread{};
    std::mutex fBlockLock;
    // Written by a failed read or write, which may run on different threads.
    std::atomic<int> fLastError{0};
    size_t fMaxMessage = kPipeDefaultMaxMessage;
    // read state: 4 length bytes, then the body
    unsigned char fLenBytes[4] = {};
    size_t fReadHave = 0; // bytes of the frame read so far, length prefix included
    size_t fMsgSize = 0;
    unsigned char* fMsg = nullptr;
    size_t fMsgCapacity = 0;
    bool fMsgReady = false;
    // read ahead: bytes received beyond what the current message has taken, at [fAheadPos, fAheadEnd)
    unsigned char* fAhead = nullptr;
    size_t fAheadPos = 0;
    size_t fAheadEnd = 0;
    // write state
    unsigned char fWriteLen[4] = {};
    const unsigned char* fWriteData = nullptr;
    size_t fWriteSize = 0;
    size_t fWriteDone = 0; // bytes of the frame written, length prefix included
};

// The listening end of a pipe name.
class TPipeListener {
public:
    TPipeListener() = default;
    ~TPipeListener();
    TPipeListener(const TPipeListener&) = delete;
    TPipeListener& operator=(const TPipeListener&) = delete;

    // Creates run/ (0700) and binds the name. A name has one listener: a live listener of the same
    // name makes it fail with EADDRINUSE; a stale socket file left by a dead process is replaced.
    // Returns 0 or the error number.
    int Listen(const std::string& aName);
    bool Listening() const { return fFd >= 0; }
    int Fd() const { return fFd; }
    const std::string& Path() const { return fPath; }
    // Accepts one waiting client: its connected socket (non-blocking, credentials read), or -1 with
    // errno EAGAIN when none waits.
    int Accept(TPeerCredentials& aPeer);
    void Close();

private:
    int fFd = -1;
    std::string fPath;
};

// Connects to a listening pipe without waiting for it. Returns 0 or the error number
// (ENOENT / ECONNREFUSED when nobody listens). The connection records the server's credentials.
int PipeConnect(const std::string& aName, TPipeConnection& aConnection);

// A wake-up that a thread can wait on together with its sockets (eventfd).
class TPipeWakeup {
public:
    TPipeWakeup();
    ~TPipeWakeup();
    TPipeWakeup(const TPipeWakeup&) = delete;
    TPipeWakeup& operator=(const TPipeWakeup&) = delete;
    int Fd() const { return fFd; }
    void Signal();
    void Drain();

private:
    int fFd = -1;
};

// Waits until aFd is ready for the requested directions or aWakeup is signalled, at most aTimeoutMs
// (< 0: no limit). aFd < 0 waits on the wake-up alone.
struct TPipeWaitResult {
    bool Readable = false;
    bool Writable = false;
    bool HangUp = false; // peer gone or socket error
    bool Woken = false;
    bool TimedOut = false;
};
TPipeWaitResult PipeWait(int aFd, bool aWantRead, bool aWantWrite, const TPipeWakeup& aWakeup,
                         int aTimeoutMs);

// One socket of a wait on several: what to wait for, and what was found.
struct TPipePollItem {
    int Fd = -1; // < 0: left out
    bool WantRead = false;
    bool Readable = false;
    bool HangUp = false; // reported whether or not reading was asked for
};
// Waits until one of the items is ready or aWakeup is signalled, at most aTimeoutMs (< 0: no limit).
// Fills each item's findings; the result's Woken and TimedOut are as PipeWait's.
TPipeWaitResult PipeWaitMany(std::vector<TPipePollItem>& aItems, const TPipeWakeup& aWakeup, int aTimeoutMs);

// The signal that gets a blocked reader out of its receive: a handler that does nothing, installed
// with SA_RESTART, so that only a receive with a time-out (a blocked read) sees it as EINTR. Taken
// only while the process has left it at its default; otherwise EnableBlockingReads fails.
int PipeBlockedReadSignal();

// The current user's id (the account a service or client compares peers with).
uid_t PipeCurrentUid();

} // namespace platform
