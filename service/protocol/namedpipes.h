// Pipe ends that carry one packet per message: the parameters of a pipe, the state of one direction,
// a connected end, the listening thread of the service and the client's end. Bytes only; what a
// message means is the command socket's business.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/threadex.h"
#include "platform/pipe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(ENamedPipeSocketException, Exception);
FOUNDATION_EXCEPTION(ENamedPipeNotConnected, ENamedPipeSocketException);

enum TPipeMode : uint8_t { pmMessage = 0, pmByte = 1 };
enum TPipeBlockingMode : uint8_t { pbmBlocking = 0, pbmNonBlocking = 1 };
enum TPipeOpMode : uint8_t { pomAsynchronous = 0, pomSynchronous = 1 };
enum TNamedPipeSocketStatus : uint8_t { ssIdle = 0, ssReady = 1, ssBusy = 2, ssError = 3 };

class TNamedPipeConfig {
public:
    void Assign(const TNamedPipeConfig& aOther) { *this = aOther; }

    uint32_t fAccess = 3;
    TPipeBlockingMode fBlockMode = pbmBlocking;
    uint32_t fDefaultWait = 0;
    TPipeOpMode fOpMode = pomAsynchronous;
    TPipeMode fReadMode = pmMessage;
    uint32_t fReadSize = 0;
    TPipeMode fWriteMode = pmMessage;
    uint32_t fWriteSize = 0;
};

// Whether a peer may talk to us: the same account as this process, or root. Every connection's
// peer is checked with this before the first packet is sent or accepted.
bool IsTrustedUid(uid_t aPeerUid, uid_t aOwnUid);
bool IsTrustedPeer(const platform::TPeerCredentials& aPeer);
// Replaces the check (tests that stand in for a peer of another account); null restores it.
void SetPeerCheckForTests(std::function<bool(const platform::TPeerCredentials&)> aCheck);

class TNamedPipeRWStatus : public foundation::TObjectEx {
public:
    ~TNamedPipeRWStatus() override;
    FOUNDATION_CLASS(TNamedPipeRWStatus, ENamedPipeSocketException);

    // Frees the previous block when owned, then records the new one (malloc'ed when owned).
    void SetBuffer(void* aBuffer, uint32_t aBufferSize, bool aOwns);
    // With aTakeOwnership the caller frees the block (std::free) and this object forgets it.
    void GetBuffer(void*& aBuffer, uint32_t& aBufferSize, bool aTakeOwnership);

    bool Result() const { return fResult; }
    uint32_t BytesTransferred() const { return fBytesTransferred; }
    TNamedPipeSocketStatus Status() const { return fStatus; }
    // The direction's completion: set when an operation finished, cleared when it is taken.
    bool OpCompleted() const { return fOpCompleted; }

private:
    friend class TNamedPipeSocket;
    void* fBuffer = nullptr;
    uint32_t fBufferSize = 0;
    bool fOwnsBuffer = false;
    uint32_t fBytesTransferred = 0;
    bool fOpCompleted = false;
    bool fResult = false;
    TNamedPipeSocketStatus fStatus = ssIdle;
};

// One connected pipe end. Read and written by one thread only: the first that uses it.
class TNamedPipeSocket : public foundation::TObjectEx {
public:
    TNamedPipeSocket() = default;
    ~TNamedPipeSocket() override;
    FOUNDATION_CLASS(TNamedPipeSocket, ENamedPipeSocketException);
    int GetLogTag() const override;

    bool Connected() const { return fConnection.Connected(); }
    // Starts reading the next message. The block grows with the message and ends exactly its size;
    // aSize is the size the caller expects most messages to fit.
    void ReadNP(uint32_t aSize);
    // The same from a thread other than the first, which its owner lets read in turn with it (the
    // owner's lock orders their reads).
    void ReadNPInTurn(uint32_t aSize);
    void UpdateReadResult();
    // Starts writing aSize bytes as one message from the caller's buffer (not copied).
    void WriteNP(const void* aBuffer, uint32_t aSize);
    // The same from another thread, sending at once what the connection takes; the socket's thread
    // pumps the rest and completes it. The caller holds the lock under which the socket's thread
    // takes its own write steps. A failure is left for that thread's next pump to report.
    void WriteNPNow(const void* aBuffer, uint32_t aSize);
    void UpdateWriteResult();
    void Disconnect();

    // Moves a started read or write on when the socket is ready; true when it has completed.
    // aWait: sleep in the receive (blocking reads, after the connection's ArmBlockedRead).
    bool PumpRead(bool aWait = false);
    bool PumpWrite();

    TNamedPipeRWStatus& ReadStatus() { return fReadStatus; }
    TNamedPipeRWStatus& WriteStatus() { return fWriteStatus; }
    std::string SocketError() const;
    const platform::TPeerCredentials& Peer() const { return fConnection.Peer(); }
    platform::TPipeConnection& Connection() { return fConnection; }

protected:
    void CheckThread(const char* aOperation);
    platform::TPipeConnection fConnection;

private:
    void FailOp(TNamedPipeRWStatus& aStatus);
    // Starts the write; false (logged) when the connection refused it.
    bool BeginWriteOp(const void* aBuffer, uint32_t aSize);

    TNamedPipeRWStatus fReadStatus;
    TNamedPipeRWStatus fWriteStatus;
    // Written by a failed read and a failed write, which may run on different threads.
    mutable std::mutex fErrorLock;
    std::string fSocketError;
    std::thread::id fActiveThreadId{};
};

class TNamedPipeServer;

class TNamedPipeServerSocket : public TNamedPipeSocket {
public:
    TNamedPipeServerSocket(TNamedPipeServer* aServer, int aFd) : fServer(aServer) { fConnection.Adopt(aFd); }
    FOUNDATION_CLASS(TNamedPipeServerSocket);
    TNamedPipeServer* Server() const { return fServer; }

private:
    TNamedPipeServer* fServer;
};

// The listening thread: every client that connects is handed to the descendant. Created suspended
// (with foundation::TThreadEx::Create); Start begins listening.
// A connection costs the descendant (a thread, more descriptors) only once it is admitted: when its
// peer has spoken and the descendant has room for it. Until then it waits here as a bare socket, at
// most kMaxWaiting of them and for the descendant's time limit; one more is refused (closed).
class TNamedPipeServer : public foundation::TThreadEx {
public:
    static constexpr size_t kMaxWaiting = 128;

    explicit TNamedPipeServer(const std::string& aName);
    FOUNDATION_CLASS(TNamedPipeServer, ENamedPipeSocketException);

    const std::string& Name() const { return fName; }
    void SetName(const std::string& aName);
    void SetConfig(const TNamedPipeConfig& aConfig) { fConfig.Assign(aConfig); }

    int Count() const { return fCount.load(); }
    // Connections closed unadmitted: refused beyond the cap, silent past the time limit, or failed.
    int Refused() const { return fRefused.load(); }
    // The message of the failure that ended the listening thread, empty while none.
    std::string LastError() const;

protected:
    // Called on the listening thread with every admitted socket; the descendant owns it.
    virtual void ClientConnected(std::unique_ptr<TNamedPipeServerSocket> aSocket);
    // Whether the descendant has room for one more connection now.
    virtual bool CanAdmitClient() { return true; }
    // How long a connection may wait to be admitted, in milliseconds.
    virtual uint32_t AdmissionTimeLimit() const { return 10000; }
    void TerminatedSet() override { fPipeEvent.Signal(); }
    void Execute() override;

private:
    struct TWaitingClient {
        std::unique_ptr<TNamedPipeServerSocket> Socket;
        std::chrono::steady_clock::time_point Since;
    };
    void Serve(platform::TPipeListener& aListener);
    void AcceptClients(platform::TPipeListener& aListener, std::vector<TWaitingClient>& aWaiting,
                       std::chrono::steady_clock::time_point& aPausedUntil);
    void Admit(std::unique_ptr<TNamedPipeServerSocket> aSocket);
    void Refuse(std::unique_ptr<TNamedPipeServerSocket> aSocket);

    TNamedPipeConfig fConfig, fRealConfig;
    std::string fName, fRealName, fPipeName;
    std::atomic<int> fCount{0};
    std::atomic<int> fRefused{0};
    platform::TPipeWakeup fPipeEvent;
    mutable std::mutex fErrorLock;
    std::string fLastError;
};

// The client's end: opens the service's pipe without waiting.
class TNamedPipeClientSocket : public TNamedPipeSocket {
public:
    FOUNDATION_CLASS(TNamedPipeClientSocket);
    // False when nobody listens or the listener is not a trusted account (nothing was sent then).
    bool Connect(const std::string& aName);
    TNamedPipeConfig& Config() { return fConfig; }
    const std::string& PipeName() const { return fPipeName; }

private:
    std::string fPipeName;
    TNamedPipeConfig fConfig;
};

} // namespace service
