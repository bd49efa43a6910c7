#include "service/protocol/namedpipes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace service {

using foundation::ExceptionClassOf;

namespace {
std::mutex gPeerCheckLock;
std::function<bool(const platform::TPeerCredentials&)> gPeerCheck;
} // namespace

bool IsTrustedUid(uid_t aPeerUid, uid_t aOwnUid) {
    return aPeerUid == aOwnUid || aPeerUid == 0;
}

bool IsTrustedPeer(const platform::TPeerCredentials& aPeer) {
    {
        std::lock_guard guard(gPeerCheckLock);
        if (gPeerCheck) return gPeerCheck(aPeer);
    }
    return aPeer.Valid && IsTrustedUid(aPeer.Uid, platform::PipeCurrentUid());
}

void SetPeerCheckForTests(std::function<bool(const platform::TPeerCredentials&)> aCheck) {
    std::lock_guard guard(gPeerCheckLock);
    gPeerCheck = std::move(aCheck);
}

// --- TNamedPipeRWStatus ----------------------------------------------------------------------------

TNamedPipeRWStatus::~TNamedPipeRWStatus() {
    if (fOwnsBuffer) std::free(fBuffer);
}

void TNamedPipeRWStatus::SetBuffer(void* aBuffer, uint32_t aBufferSize, bool aOwns) {
    if (fOwnsBuffer) std::free(fBuffer);
    fBuffer = nullptr;
    fOwnsBuffer = false;
    if (!aBuffer) RaiseFmt("Buffer (SetBuffer) is nil while expecting %d bytes!", {aBufferSize});
    fBuffer = aBuffer;
    fBufferSize = aBufferSize;
    fOwnsBuffer = aOwns;
}

void TNamedPipeRWStatus::GetBuffer(void*& aBuffer, uint32_t& aBufferSize, bool aTakeOwnership) {
    if (!fBuffer) RaiseFmt("Buffer (GetBuffer) is nil while expecting %d bytes!", {fBufferSize});
    aBuffer = fBuffer;
    aBufferSize = fBufferSize;
    if (aTakeOwnership) {
        fBuffer = nullptr;
        fBufferSize = 0;
        fOwnsBuffer = false;
    }
}

// --- TNamedPipeSocket ------------------------------------------------------------------------------

TNamedPipeSocket::~TNamedPipeSocket() {
    if (Connected()) {
        Assert(false, "Socket has not been disconnected yet!");
        fConnection.Close();
    }
}

int TNamedPipeSocket::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "PipeSocket");
}

void TNamedPipeSocket::CheckThread(const char* aOperation) {
    if (!Connected()) throw ENamedPipeNotConnected("Not connected");
    if (fActiveThreadId == std::thread::id())
        fActiveThreadId = std::this_thread::get_id();
    else if (fActiveThreadId != std::this_thread::get_id())
        Assert(false, "Read and write operations can only be done from the same thread context");
    (void)aOperation;
}

std::string TNamedPipeSocket::SocketError() const {
    std::lock_guard guard(fErrorLock);
    return fSocketError;
}

void TNamedPipeSocket::FailOp(TNamedPipeRWStatus& aStatus) {
    {
        std::lock_guard guard(fErrorLock);
        fSocketError = platform::PipeErrorText(fConnection.LastError() ? fConnection.LastError() : EPIPE);
    }
    aStatus.fStatus = ssError;
    aStatus.fOpCompleted = true;
}

void TNamedPipeSocket::ReadNP(uint32_t aSize) {
    CheckThread("Read");
    ReadNPInTurn(aSize);
}

void TNamedPipeSocket::ReadNPInTurn(uint32_t /*aSize*/) {
    if (!Connected()) throw ENamedPipeNotConnected("Not connected");
    if (fReadStatus.fStatus != ssIdle && fReadStatus.fStatus != ssReady)
        Raise("Read: Socket is not idle or ready");
    fReadStatus.fStatus = ssBusy;
    fReadStatus.fOpCompleted = false;
    fReadStatus.fBytesTransferred = 0;
}

bool TNamedPipeSocket::PumpRead(bool aWait) {
    if (fReadStatus.fStatus != ssBusy || fReadStatus.fOpCompleted) {
        if (aWait) fConnection.DisarmBlockedRead();
        return fReadStatus.fOpCompleted;
    }
    switch (fConnection.ReadSome(aWait)) {
    case platform::TPipeConnection::prPending:
        return false;
    case platform::TPipeConnection::prDone:
        fReadStatus.fOpCompleted = true;
        return true;
    case platform::TPipeConnection::prClosed:
    case platform::TPipeConnection::prError:
        FailOp(fReadStatus);
        return true;
    }
    return false;
}

void TNamedPipeSocket::UpdateReadResult() {
    fReadStatus.fOpCompleted = false;
    if (fReadStatus.fStatus == ssError) {
        fReadStatus.fResult = false;
        return;
    }
    if (fReadStatus.fStatus != ssBusy) Raise("UpdateReadResult: Socket is not in busy state!");
    size_t size = 0;
    void* block = fConnection.TakeMessage(size);
    if (!block) {
        fReadStatus.fResult = false;
        fReadStatus.fStatus = ssError;
        return;
    }
    fReadStatus.SetBuffer(block, uint32_t(size), true);
    fReadStatus.fBytesTransferred = uint32_t(size);
    fReadStatus.fResult = true;
    fReadStatus.fStatus = ssReady;
}

void TNamedPipeSocket::WriteNP(const void* aBuffer, uint32_t aSize) {
    CheckThread("Write");
    if (!BeginWriteOp(aBuffer, aSize)) FailOp(fWriteStatus);
}

void TNamedPipeSocket::WriteNPNow(const void* aBuffer, uint32_t aSize) {
    if (!Connected()) throw ENamedPipeNotConnected("Not connected");
    // The error text is the socket thread's to write (it may be writing one for a read now); the
    // failed state is enough here.
    if (!BeginWriteOp(aBuffer, aSize)) {
        fWriteStatus.fStatus = ssError;
        fWriteStatus.fOpCompleted = true;
        return;
    }
    switch (fConnection.WriteSome()) {
    case platform::TPipeConnection::prPending:
        break;
    case platform::TPipeConnection::prDone:
        fWriteStatus.fOpCompleted = true;
        break;
    case platform::TPipeConnection::prClosed:
    case platform::TPipeConnection::prError:
        fWriteStatus.fStatus = ssError;
        fWriteStatus.fOpCompleted = true;
        break;
    }
}

bool TNamedPipeSocket::BeginWriteOp(const void* aBuffer, uint32_t aSize) {
    if (fWriteStatus.fStatus != ssIdle && fWriteStatus.fStatus != ssReady)
        Raise("Write: Socket is not idle or ready");
    fWriteStatus.fStatus = ssBusy;
    fWriteStatus.fOpCompleted = false;
    if (fWriteStatus.fOwnsBuffer) std::free(fWriteStatus.fBuffer);
    fWriteStatus.fBuffer = const_cast<void*>(aBuffer);
    fWriteStatus.fBufferSize = aSize;
    fWriteStatus.fOwnsBuffer = false;
    fWriteStatus.fBytesTransferred = 0;
    if (fConnection.BeginWrite(aBuffer, aSize)) return true;
    LogError("Synchronous WRITE event failed with error %d %s",
             {fConnection.LastError(), platform::PipeErrorText(fConnection.LastError())});
    return false;
}

bool TNamedPipeSocket::PumpWrite() {
    if (fWriteStatus.fStatus != ssBusy || fWriteStatus.fOpCompleted) return fWriteStatus.fOpCompleted;
    switch (fConnection.WriteSome()) {
    case platform::TPipeConnection::prPending:
        return false;
    case platform::TPipeConnection::prDone:
        fWriteStatus.fOpCompleted = true;
        return true;
    case platform::TPipeConnection::prClosed:
    case platform::TPipeConnection::prError:
        FailOp(fWriteStatus);
        return true;
    }
    return false;
}

void TNamedPipeSocket::UpdateWriteResult() {
    fWriteStatus.fOpCompleted = false;
    if (fWriteStatus.fStatus == ssError) {
        fWriteStatus.fResult = false;
        return;
    }
    if (fWriteStatus.fStatus != ssBusy) Raise("UpdateWriteResult: Socket is not in busy state!");
    fWriteStatus.fBytesTransferred = fWriteStatus.fBufferSize;
    fWriteStatus.fBuffer = nullptr;
    fWriteStatus.fResult = true;
    fWriteStatus.fStatus = ssReady;
}

void TNamedPipeSocket::Disconnect() {
    if (!Assert(Connected(), "Socket is already disconnected")) return;
    if (fActiveThreadId != std::thread::id() && fActiveThreadId != std::this_thread::get_id())
        Assert(false, "Only the calling thread (R/W) can disconnect, see MSDN: CancelIO");
    fConnection.Close();
}

// --- TNamedPipeServer ------------------------------------------------------------------------------

TNamedPipeServer::TNamedPipeServer(const std::string& aName) : TThreadEx("TNamedPipeServer", true) {
    SetName(aName);
}

void TNamedPipeServer::SetName(const std::string& aName) {
    // Beside the backslash, a slash or a dot name would leave the run folder.
    if (!platform::IsValidPipeName(aName))
        RaiseFmt("SetName: \"%s\" is not a valid pipe name", {aName},
                 ExceptionClassOf<ENamedPipeSocketException>());
    fName = aName;
}

std::string TNamedPipeServer::LastError() const {
    std::lock_guard guard(fErrorLock);
    return fLastError;
}

void TNamedPipeServer::ClientConnected(std::unique_ptr<TNamedPipeServerSocket> aSocket) {
    Assert(false, "Descendant class must not call inherited ClientConnected");
    if (aSocket->Connected()) aSocket->Disconnect();
}

void TNamedPipeServer::Execute() {
    try {
        fRealConfig.Assign(fConfig);
        fRealName = fName;
        fPipeName = platform::PipePath(fRealName);
        platform::TPipeListener listener;
        if (int err = listener.Listen(fRealName))
            RaiseFmt("Execute: Failed to connect new named pipe client: %s", {platform::PipeErrorText(err)},
                     ExceptionClassOf<ENamedPipeSocketException>());
        Serve(listener);
    } catch (const foundation::Exception& e) {
        std::lock_guard guard(fErrorLock);
        fLastError = e.Message();
    } catch (const std::exception& e) {
        std::lock_guard guard(fErrorLock);
        fLastError = e.what();
    }
}

void TNamedPipeServer::Serve(platform::TPipeListener& aListener) {
    using namespace std::chrono;
    std::vector<TWaitingClient> waiting;
    steady_clock::time_point pausedUntil{};
    while (!Terminated()) {
        const auto now = steady_clock::now();
        const auto limit = milliseconds(AdmissionTimeLimit());
        std::erase_if(waiting, [&](TWaitingClient& aClient) {
            if (now - aClient.Since < limit) return false;
            LogWarning("Closing a connection that said nothing in time");
            Refuse(std::move(aClient.Socket));
            return true;
        });
        const bool room = !waiting.empty() && CanAdmitClient();
        const bool paused = now < pausedUntil;
        int timeoutMs = -1;
        auto wakeAt = [&](steady_clock::time_point aWhen) {
            const int ms = int(std::max<int64_t>(0, duration_cast<milliseconds>(aWhen - now).count()) + 1);
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        if (!waiting.empty()) wakeAt(waiting.front().Since + limit);
        // Without room, a ready connection is not polled for its bytes: look again shortly.
        if (!waiting.empty() && !room) wakeAt(now + milliseconds(20));
        if (paused) wakeAt(pausedUntil);

        std::vector<platform::TPipePollItem> items;
        items.reserve(waiting.size() + 1);
        items.push_back({paused ? -1 : aListener.Fd(), true});
        for (const TWaitingClient& client : waiting)
            items.push_back({client.Socket->Connection().Fd(), room});
        platform::TPipeWaitResult r = platform::PipeWaitMany(items, fPipeEvent, timeoutMs);
        if (r.Woken) fPipeEvent.Drain();
        if (Terminated()) break;

        std::vector<TWaitingClient> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            const platform::TPipePollItem& item = items[i + 1];
            if (item.Readable && CanAdmitClient())
                Admit(std::move(waiting[i].Socket));
            else if (item.HangUp && !item.Readable)
                Refuse(std::move(waiting[i].Socket));
            else
                still.push_back(std::move(waiting[i]));
        }
        waiting.swap(still);
        if (items[0].Readable) AcceptClients(aListener, waiting, pausedUntil);
    }
    for (TWaitingClient& client : waiting)
        Refuse(std::move(client.Socket));
}

void TNamedPipeServer::AcceptClients(platform::TPipeListener& aListener,
                                     std::vector<TWaitingClient>& aWaiting,
                                     std::chrono::steady_clock::time_point& aPausedUntil) {
    for (;;) {
        platform::TPeerCredentials peer;
        int fd = aListener.Accept(peer);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the clients stay queued in the kernel meanwhile.
                LogError("Execute: Failed to accept a client: %s", {platform::PipeErrorText(errno)});
                aPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            }
            return;
        }
        auto socket = std::make_unique<TNamedPipeServerSocket>(this, fd);
        if (aWaiting.size() >= kMaxWaiting) {
            LogWarning("Refusing a connection: %d are waiting already", {int(aWaiting.size())});
            Refuse(std::move(socket));
            continue;
        }
        aWaiting.push_back({std::move(socket), std::chrono::steady_clock::now()});
    }
}

void TNamedPipeServer::Admit(std::unique_ptr<TNamedPipeServerSocket> aSocket) {
    try {
        ClientConnected(std::move(aSocket));
        fCount.fetch_add(1);
    } catch (const std::exception& e) {
        // One connection that cannot be taken (no thread or descriptor left) is closed with what was
        // made of it; the listener goes on.
        LogError("Execute: Failed to take a client: %s", {std::string(e.what())});
        fRefused.fetch_add(1);
    }
}

void TNamedPipeServer::Refuse(std::unique_ptr<TNamedPipeServerSocket> aSocket) {
    if (aSocket && aSocket->Connected()) aSocket->Disconnect();
    fRefused.fetch_add(1);
}

// --- TNamedPipeClientSocket ------------------------------------------------------------------------

bool TNamedPipeClientSocket::Connect(const std::string& aName) {
    if (Connected())
        RaiseFmt("Connect: Already connected", {}, ExceptionClassOf<ENamedPipeSocketException>());
    if (!platform::IsValidPipeName(aName))
        RaiseFmt("Connect: Invalid pipe name \"%s\"", {aName}, ExceptionClassOf<ENamedPipeSocketException>());
    fPipeName = platform::PipePath(aName);
    if (platform::PipeConnect(aName, fConnection) != 0) return false;
    // The listener must be the service's own account (or root) before anything is sent to it.
    if (!IsTrustedPeer(fConnection.Peer())) {
        LogError("Connect: Pipe \"%s\" is served by an untrusted account (uid %d)",
                 {aName, int(fConnection.Peer().Uid)});
        fConnection.Close();
        return false;
    }
    return true;
}

} // namespace service
