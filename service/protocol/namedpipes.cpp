#include "service/protocol/namedpipes.h"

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

void TNamedPipeSocket::FailOp(TNamedPipeRWStatus& aStatus) {
    fSocketError = platform::PipeErrorText(fConnection.LastError() ? fConnection.LastError() : EPIPE);
    aStatus.fStatus = ssError;
    aStatus.fOpCompleted = true;
}

void TNamedPipeSocket::ReadNP(uint32_t /*aSize*/) {
    CheckThread("Read");
    if (fReadStatus.fStatus != ssIdle && fReadStatus.fStatus != ssReady)
        Raise("Read: Socket is not idle or ready");
    fReadStatus.fStatus = ssBusy;
    fReadStatus.fOpCompleted = false;
    fReadStatus.fBytesTransferred = 0;
}

bool TNamedPipeSocket::PumpRead() {
    if (fReadStatus.fStatus != ssBusy || fReadStatus.fOpCompleted) return fReadStatus.fOpCompleted;
    switch (fConnection.ReadSome()) {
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
    if (fWriteStatus.fStatus != ssIdle && fWriteStatus.fStatus != ssReady)
        Raise("Write: Socket is not idle or ready");
    fWriteStatus.fStatus = ssBusy;
    fWriteStatus.fOpCompleted = false;
    if (fWriteStatus.fOwnsBuffer) std::free(fWriteStatus.fBuffer);
    fWriteStatus.fBuffer = const_cast<void*>(aBuffer);
    fWriteStatus.fBufferSize = aSize;
    fWriteStatus.fOwnsBuffer = false;
    fWriteStatus.fBytesTransferred = 0;
    if (!fConnection.BeginWrite(aBuffer, aSize)) {
        LogError("Synchronous WRITE event failed with error %d %s",
                 {fConnection.LastError(), platform::PipeErrorText(fConnection.LastError())});
        FailOp(fWriteStatus);
    }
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
        while (!Terminated()) {
            platform::TPipeWaitResult r = platform::PipeWait(listener.Fd(), true, false, fPipeEvent, -1);
            if (r.Woken) fPipeEvent.Drain();
            if (Terminated()) break;
            if (!r.Readable) continue;
            for (;;) {
                platform::TPeerCredentials peer;
                int fd = listener.Accept(peer);
                if (fd < 0) break;
                ClientConnected(std::make_unique<TNamedPipeServerSocket>(this, fd));
                fCount.fetch_add(1);
            }
        }
    } catch (const foundation::Exception& e) {
        std::lock_guard guard(fErrorLock);
        fLastError = e.Message();
    } catch (const std::exception& e) {
        std::lock_guard guard(fErrorLock);
        fLastError = e.what();
    }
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
