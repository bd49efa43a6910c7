#include "service/protocol/sockets.h"

#include "service/protocol/handshake.h"

#include <algorithm>
#include <cstdlib>

namespace service {

namespace {
// How long a write another thread finished may wait for the socket thread's next wake.
constexpr int kCollectWriteMs = 5;
} // namespace

std::string SocketStatusName(TVQKDXCommandSocketStatus aStatus) {
    switch (aStatus) {
    case cssConnecting:
        return "cssConnecting";
    case cssConnected:
        return "cssConnected";
    case cssActive:
        return "cssActive";
    case cssDisconnecting:
        return "cssDisconnecting";
    case cssDisconnected:
        return "cssDisconnected";
    case cssError:
        return "cssError";
    }
    return "?";
}

void TVQKDXSocketEventHandler::ISocketDestroying(TVQKDXCommandSocket* aSocket) {
    aSocket->RemoveHandler(this);
}

// --- TVQKDXCommandSocket ---------------------------------------------------------------------------

TVQKDXCommandSocket::TVQKDXCommandSocket(uint32_t aSocketID, std::unique_ptr<TNamedPipeSocket> aSocket)
    : TThreadEx("TVQKDXCommandSocket", false), fPipeSocket(std::move(aSocket)), fSocketID(aSocketID) {
    if (!fPipeSocket) fPipeSocket = std::make_unique<TNamedPipeSocket>();
    fPeer = fPipeSocket->Peer();
    fBlockingReads = fPipeSocket->Connection().BlockingReads();
}

TVQKDXCommandSocket::~TVQKDXCommandSocket() {
    // The owner's deleter has ended the thread; the handlers learn that the socket goes.
    {
        std::unique_lock guard(fHandlersLock);
        for (size_t i = fHandlers.size(); i-- > 0;) {
            if (i < fHandlers.size()) fHandlers[i]->ISocketDestroying(this);
        }
    }
    FreeParked();
    Assert(fHandlers.empty(), "There are still handlers attached to the socket!");
    if (fCurrentCommand) fCurrentCommand->_Release();
    for (TVQKDXCommand* cmd : fDoneWrites)
        cmd->_Release();
    fOutQueue.Clear();
    if (fPipeSocket->Connected()) fPipeSocket->Connection().Close();
}

int TVQKDXCommandSocket::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Sockets.CommandSocket");
}

void TVQKDXCommandSocket::OverridePeerCredentials(const platform::TPeerCredentials& aPeer) {
    fPeer = aPeer;
    fPipeSocket->Connection().OverridePeer(aPeer);
}

void TVQKDXCommandSocket::AddHandler(IVQKDXSocketEventHandler* aHandler) {
    std::lock_guard guard(fHandlersLock);
    fHandlers.push_back(aHandler);
    if (fHandlers.size() == 1) aHandler->ISocketPrimaryHandler(this);
}

void TVQKDXCommandSocket::RemoveHandler(IVQKDXSocketEventHandler* aHandler) {
    std::lock_guard guard(fHandlersLock);
    auto it = std::find(fHandlers.begin(), fHandlers.end(), aHandler);
    if (it == fHandlers.end()) return;
    bool wasPrimary = it == fHandlers.begin();
    fHandlers.erase(it);
    if (wasPrimary && !fHandlers.empty()) fHandlers.front()->ISocketPrimaryHandler(this);
}

size_t TVQKDXCommandSocket::HandlerCount() const {
    std::lock_guard guard(fHandlersLock);
    return fHandlers.size();
}

void TVQKDXCommandSocket::Start() {
    if (HandlerCount() == 0) Raise("Cannot start a socket without a handler");
    TVQKDXCommandSocketStatus expected = cssConnected;
    fStatus.compare_exchange_strong(expected, cssActive);
    fReadWakeup.store(true);
    fWriteWakeup.store(true);
    Kick();
}

void TVQKDXCommandSocket::Kick() {
    fWakeup.Signal();
    if (fBlockingReads && !OnSocketThread()) fPipeSocket->Connection().InterruptBlockedRead();
}

void TVQKDXCommandSocket::TerminatedSet() {
    fWakeup.Signal();
    WakeCallers();
    // A blocked read ends at once and for good, whichever thread ends the connection, with no signal
    // that could be missed.
    if (fBlockingReads) fPipeSocket->Connection().ShutdownReads();
}

bool TVQKDXCommandSocket::SendCommand(TVQKDXCommand* aCommand) {
    TVQKDXCommandSocketStatus status = fStatus.load();
    if (status == cssDisconnecting || status == cssDisconnected || status == cssError) {
        LogWarning("Trying to call Socket.SendCommand, but it's in the \"%s\" state",
                   {SocketStatusName(status)});
        return false;
    }
    // A reply need not wait for the socket's thread to wake or to go round its loop: the thread that
    // made it writes it.
    if (status == cssActive && TrySendNow(aCommand)) return true;
    {
        std::lock_guard guard(fOutQueue.Lock());
        TVQKDXPacketPriority p = aCommand->Priority();
        if (p == ppHigh || p == ppUltraHigh || p == ppEmergency)
            fOutQueue.Insert(0, aCommand);
        else
            fOutQueue.Add(aCommand);
    }
    fWriteWakeup.store(true);
    Kick();
    return true;
}

bool TVQKDXCommandSocket::TrySendNow(TVQKDXCommand* aCommand) {
    bool kick = false;
    {
        std::lock_guard guard(fWriteLock);
        // Whatever is queued or in flight goes first, so packets keep the order of their sends.
        if (fCurrentCommand || fOutQueue.Count() != 0 || !fPipeSocket->Connected()) return false;
        TNamedPipeSocketStatus s = fPipeSocket->WriteStatus().Status();
        if (s != ssIdle && s != ssReady) return false;
        aCommand->_AddRef();
        fCurrentCommand = aCommand;
        fWriting.store(true);
        fPipeSocket->WriteNPNow(aCommand->Header(), aCommand->TotalSize());
        // The socket's thread sends what is left, completes the write and tells the handlers: itself
        // before it next waits. A write another thread got out whole waits for the thread's next wake
        // (the answer, the next send, at the latest the time-out's tick) rather than waking it; without
        // a time-out nothing else may wake it.
        if (OnSocketThread()) return true;
        const TNamedPipeRWStatus& write = fPipeSocket->WriteStatus();
        const bool whole = write.OpCompleted() && write.Status() != ssError;
        if (whole && (fBlockingReads || fParked.load())) {
            // The thread may be asleep in its receive for as long as the peer says nothing, or have left
            // the reads to callers: the write is completed here, and only its report waits for it.
            fPipeSocket->UpdateWriteResult();
            {
                std::lock_guard done(fDoneLock);
                fDoneWrites.push_back(fCurrentCommand);
            }
            fCurrentCommand = nullptr;
            fWriting.store(false);
            fHasDoneWrites.store(true);
            // Asleep in the receive, or parked, it reports the write when it next wakes (kBlockedReadMs
            // or kResumeMs at the latest); a thread that is neither must be woken, it may wait without
            // limit. Parked is looked at again after the report is listed: a thread that stops parking
            // meanwhile either sees the report or is woken here.
            if (!fParked.load() && !(fBlockingReads && fPipeSocket->Connection().ReaderBlocked()))
                fWakeup.Signal();
            return true;
        }
        if (whole && fTimeOut.load() != kInfinite) return true;
        kick = true;
    }
    // The rest of the packet needs the thread, out of a blocked read too; not under the write lock,
    // which the thread takes on its way.
    if (kick) Kick();
    return true;
}

bool TVQKDXCommandSocket::SendCommandEx(TVQKDXCommandSignature aCommandSig, TVQKDXCommand* aCommand) {
    if (aCommandSig != 0) aCommand->SetCommandSig(aCommandSig);
    return SendCommand(aCommand);
}

void TVQKDXCommandSocket::SetTimeOut(uint32_t aTimeOut) {
    if (fTimeOut.exchange(aTimeOut) != aTimeOut) Kick();
}

void TVQKDXCommandSocket::DisconnectAfterQueueIsEmpty() {
    if (!OnSocketThread())
        LogWarning("DisconnectAfterQueueIsEmpty called from external thread context, not sure if this should "
                   "be possible!");
    // A socket that has already ended stays ended: its thread will not look at the state again.
    TVQKDXCommandSocketStatus status = fStatus.load();
    do {
        if (status == cssDisconnected || status == cssError) return;
    } while (!fStatus.compare_exchange_weak(status, cssDisconnecting));
    // An empty queue with no write in flight would otherwise never be looked at again.
    fWriteWakeup.store(true);
    Kick();
}

void TVQKDXCommandSocket::Disconnect() {
    if (OnSocketThread()) {
        Assert(false,
               "Commandsocket may not call disconnect in it's own thread context (waitfor will deadlock!)");
        return;
    }
    if (Finished()) return;
    Terminate();
    WaitFor();
}

void TVQKDXCommandSocket::HandshakeBugFix(foundation::TObjectEx* aObject) {
    std::lock_guard guard(fParkLock);
    fFreeObjects.emplace_back(aObject);
}

void TVQKDXCommandSocket::FreeParked() {
    std::vector<std::unique_ptr<foundation::TObjectEx>> parked;
    {
        std::lock_guard guard(fParkLock);
        parked.swap(fFreeObjects);
    }
}

void TVQKDXCommandSocket::Execute() {
    auto lastActivity = Now();
    // Parked: callers of ReadUntil read the connection, and the thread stays off it until none has
    // entered for kResumeMs (callersSeen: when one last was).
    bool parked = false;
    uint32_t seenEntries = fCallerEntries.load();
    auto callersSeen = lastActivity;
    try {
        while (!Terminated()) {
            TNamedPipeSocket& pipe = *fPipeSocket;
            // Parked is published before the callers are counted: a caller that comes meanwhile
            // either is seen here or sees the thread unparked and gets it out of its wait (Kick).
            fParked.store(parked);
            if (!parked && fCallers.load() > 0) fParked.store(parked = true);
            std::unique_lock readGuard(fReadLock, std::defer_lock);
            if (!parked && !readGuard.try_lock()) fParked.store(parked = true);
            const bool reads = readGuard.owns_lock();
            bool wantRead = reads && pipe.ReadStatus().Status() == ssBusy && !pipe.ReadStatus().OpCompleted();
            // Bytes read ahead with the last message do not make the socket readable: the next
            // message may be whole already.
            const bool readAhead = wantRead && pipe.Connected() && pipe.Connection().ReadAhead();
            bool wantWrite = false, writeDone = false;
            if (fWriting.load()) {
                std::unique_lock writeGuard(fWriteLock, std::try_to_lock);
                if (!writeGuard.owns_lock()) {
                    // A caller is starting a write this moment: it wakes this thread when the write
                    // needs it, else the write is collected with the next wake, soon.
                    writeDone = true;
                } else {
                    wantWrite = pipe.WriteStatus().Status() == ssBusy && !pipe.WriteStatus().OpCompleted();
                    writeDone = pipe.WriteStatus().Status() == ssBusy && pipe.WriteStatus().OpCompleted();
                }
            }
            int waitMs = -1;
            uint32_t timeOut = fTimeOut.load();
            if (timeOut != kInfinite) {
                auto elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Now() - lastActivity).count();
                waitMs = int(std::clamp<int64_t>(int64_t(timeOut) - elapsed, 0, 1000));
            }
            // A write another thread finished is collected with the next wake, at the latest soon.
            if (writeDone && (waitMs < 0 || waitMs > kCollectWriteMs)) waitMs = kCollectWriteMs;
            // Parked, the thread looks every kResumeMs whether callers still read.
            if (parked && (waitMs < 0 || waitMs > kResumeMs)) waitMs = kResumeMs;
            if (readAhead) waitMs = 0;
            // Nothing moves before Start: the wake-ups stay pending until then.
            bool started = fStatus.load() != cssConnected;
            // With nothing to do but wait for the peer, the thread sleeps in the receive itself. Anything
            // that could want it meanwhile is looked at once more after arming: whoever changes it
            // afterwards gets the thread out (Kick), and the end shuts the reads down.
            bool blocked = false;
            if (fBlockingReads && started && wantRead && !readAhead && pipe.Connected() &&
                (waitMs < 0 || waitMs >= platform::TPipeConnection::kBlockedReadMs)) {
                pipe.Connection().ArmBlockedRead();
                if (Terminated() || fReadWakeup.load() || fWriteWakeup.load() || fWriting.load() ||
                    fHasDoneWrites.load() || fTimeOut.load() != timeOut || fCallers.load() > 0)
                    pipe.Connection().DisarmBlockedRead();
                else
                    blocked = true;
            }
            platform::TPipeWaitResult r;
            bool readDone = false;
            if (blocked) {
                readDone = pipe.PumpRead(true);
            } else {
                // Before Start not even the peer's hang-up is looked at: the thread must not end, and
                // tell its handlers so, while its owner is still setting it up. Parked, the connection
                // is the callers' to watch, unless a write waits for room.
                const bool watch = pipe.Connected() && started && (reads || wantWrite);
                r = platform::PipeWait(watch ? pipe.Connection().Fd() : -1, wantRead, wantWrite, fWakeup,
                                       waitMs);
                if (r.Woken) fWakeup.Drain();
            }
            if (Terminated()) break;
            bool active = false;
            started = fStatus.load() != cssConnected;
            if (reads && started && fReadWakeup.exchange(false)) {
                ReadNextCommand();
                active = true;
            }
            if (started && fWriteWakeup.exchange(false)) {
                SendNextCommand();
                active = true;
            }
            // Writes complete before a read is handed on: the read may be the answer to a packet
            // another thread wrote, and that thread may send again as soon as it has it.
            if (CollectWrite()) active = true;
            if (reads && !Terminated() &&
                (readDone || ((r.Readable || r.HangUp || readAhead) && pipe.PumpRead()))) {
                CompleteRead();
                active = true;
            }
            if (Terminated()) break;
            if (reads && r.HangUp && pipe.ReadStatus().Status() != ssBusy) {
                // The peer is gone and nobody reads: nothing more can happen on this connection.
                break;
            }
            if (reads) {
                readGuard.unlock();
                // A caller that came meanwhile takes the reads over now.
                if (fCallers.load() > 0) NotifyCallers();
            }
            if (parked) {
                const uint32_t entries = fCallerEntries.load();
                if (fCallers.load() > 0 || entries != seenEntries) {
                    // What callers read keeps the connection alive as the thread's own reads do.
                    seenEntries = entries;
                    callersSeen = Now();
                    active = true;
                } else if (Now() - callersSeen >= std::chrono::milliseconds(kResumeMs)) {
                    parked = false;
                }
            }
            if (active) {
                lastActivity = Now();
            } else if (timeOut != kInfinite && Now() - lastActivity >= std::chrono::milliseconds(timeOut)) {
                DispatchTimeOut();
                lastActivity = Now();
            }
            // What this thread wrote itself meanwhile (the reply to the read) completes before it waits.
            CollectWrite();
        }
    } catch (const std::exception& e) {
        LogError("Socket[%d] thread ended by exception: %s", {fSocketID, std::string(e.what())});
    }
    fStatus.store(cssDisconnected);
    fParked.store(false);
    {
        // A caller reading the connection leaves it first: the descriptor is closed under neither
        // of its feet.
        WakeCallers();
        std::lock_guard readGuard(fReadLock);
        std::lock_guard writeGuard(fWriteLock);
        if (fPipeSocket->Connected()) fPipeSocket->Disconnect();
    }
    WakeCallers();
    try {
        std::lock_guard guard(fHandlersLock);
        for (size_t i = fHandlers.size(); i-- > 0;) {
            if (i < fHandlers.size()) fHandlers[i]->ISocketDisconnected(this);
        }
    } catch (const std::exception& e) {
        LogError("Socket[%d] disconnect notification failed: %s", {fSocketID, std::string(e.what())});
    }
    FreeParked();
}

namespace {
// The socket whose reads the current thread is taking in ReadUntil: a dispatch of them that waits
// again only looks.
thread_local const TVQKDXCommandSocket* tReadingSocket = nullptr;
} // namespace

bool TVQKDXCommandSocket::ReadUntil(const std::function<bool()>& aDone, int aTimeoutMs) {
    if (aDone()) return true;
    if (OnSocketThread() || tReadingSocket == this) {
        LogWarning("Socket[%d] - a wait for a packet on the thread that reads them only looks", {fSocketID});
        return false;
    }
    using TSteady = std::chrono::steady_clock;
    const auto deadline =
        aTimeoutMs < 0 ? TSteady::time_point::max() : TSteady::now() + std::chrono::milliseconds(aTimeoutMs);
    fCallerEntries.fetch_add(1);
    fCallers.fetch_add(1);
    // The socket's thread may be watching the connection for its reads: it stands aside.
    if (!fParked.load()) Kick();
    bool done = false;
    try {
        while (!(done = aDone())) {
            if (Terminated() || Status() == cssDisconnected || Status() == cssError) break;
            const auto now = TSteady::now();
            if (now >= deadline) break;
            // Waits are bounded: a condition met by another thread that does not call WakeCallers is
            // still seen, late.
            constexpr int kLookMs = 100;
            const int waitMs =
                deadline == TSteady::time_point::max()
                    ? kLookMs
                    : int(std::clamp<int64_t>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1,
                          0, kLookMs));
            uint64_t turn;
            {
                std::lock_guard guard(fCallersLock);
                turn = fCallerTurn;
            }
            std::unique_lock readGuard(fReadLock, std::try_to_lock);
            if (readGuard.owns_lock()) {
                tReadingSocket = this;
                try {
                    CallerReadTurn(waitMs);
                } catch (...) {
                    tReadingSocket = nullptr;
                    throw;
                }
                tReadingSocket = nullptr;
                readGuard.unlock();
                // What was read may have met another caller's condition, and the role is free.
                if (fCallers.load() > 1) NotifyCallers();
                continue;
            }
            std::unique_lock guard(fCallersLock);
            fCallersCond.wait_for(guard, std::chrono::milliseconds(waitMs),
                                  [&] { return fCallerTurn != turn; });
        }
    } catch (const std::exception& e) {
        // As on the socket's thread: a dispatch that raised ends the connection.
        LogError("Socket[%d] read on a caller's thread ended by exception: %s",
                 {fSocketID, std::string(e.what())});
        Terminate();
        done = aDone();
    }
    fCallers.fetch_sub(1);
    return done;
}

void TVQKDXCommandSocket::CallerReadTurn(int aWaitMs) {
    if (Terminated() || Status() == cssDisconnected || Status() == cssError) return;
    TNamedPipeSocket& pipe = *fPipeSocket;
    // The first read after Start may be left to whoever reads first.
    if (Status() != cssConnected && pipe.Connected() && fReadWakeup.exchange(false)) ReadNextCommand();
    const bool wantRead =
        pipe.Connected() && pipe.ReadStatus().Status() == ssBusy && !pipe.ReadStatus().OpCompleted();
    if (!wantRead) {
        // Nothing to read on (a handler stopped the reads): wait for a wake.
        platform::TPipeWaitResult r = platform::PipeWait(-1, false, false, fCallerWakeup, aWaitMs);
        if (r.Woken) fCallerWakeup.Drain();
        return;
    }
    if (!pipe.Connection().ReadAhead()) {
        platform::TPipeWaitResult r =
            platform::PipeWait(pipe.Connection().Fd(), true, false, fCallerWakeup, aWaitMs);
        if (r.Woken) fCallerWakeup.Drain();
        if (!r.Readable && !r.HangUp) return;
    }
    if (Terminated()) return;
    if (pipe.PumpRead()) CompleteRead();
}

void TVQKDXCommandSocket::NotifyCallers() {
    {
        std::lock_guard guard(fCallersLock);
        ++fCallerTurn;
    }
    fCallersCond.notify_all();
}

void TVQKDXCommandSocket::WakeCallers() {
    if (fCallers.load() == 0) return;
    NotifyCallers();
    fCallerWakeup.Signal();
}

void TVQKDXCommandSocket::ReleaseCaller() {
    if (fHolds.fetch_sub(1) == 1) {
        std::lock_guard guard(fCallersLock);
        fCallersCond.notify_all();
    }
}

void TVQKDXCommandSocket::WaitHoldsReleased() {
    std::unique_lock guard(fCallersLock);
    fCallersCond.wait(guard, [&] { return fHolds.load() == 0; });
}

void TVQKDXCommandSocket::ReadNextCommand() {
    // The socket's thread, or a caller reading in its place (under the reading role).
    TNamedPipeSocketStatus s = fPipeSocket->ReadStatus().Status();
    if (s != ssIdle && s != ssReady) return;
    if (OnSocketThread())
        fPipeSocket->ReadNP(kReadBufferSize);
    else
        fPipeSocket->ReadNPInTurn(kReadBufferSize);
}

void TVQKDXCommandSocket::CompleteRead() {
    fPipeSocket->UpdateReadResult();
    if (!fPipeSocket->ReadStatus().Result()) {
        if (fPipeSocket->Connection().LastError() == EMSGSIZE)
            LogWarning("Socket[%d] - dropped an over-long message", {fSocketID});
        Terminate();
        return;
    }
    void* block = nullptr;
    uint32_t size = 0;
    fPipeSocket->ReadStatus().GetBuffer(block, size, true);
    if (!IsValidPacketMessage(block, size)) {
        // Short, or its DataSize does not match the bytes received: nothing of it is read.
        LogWarning("Socket[%d] - dropped a malformed packet of %d bytes, closing", {fSocketID, size});
        std::free(block);
        Terminate();
        return;
    }
    TVQKDXCommand* cmd = TVQKDXCommand::CreateFromPacket(block, size, true);
    cmd->SetSourceCID(fSocketID);
    bool result;
    try {
        result = DispatchRead(cmd);
    } catch (...) {
        FreeParked();
        cmd->_Release();
        throw;
    }
    FreeParked();
    cmd->_Release();
    if (result && !Terminated()) ReadNextCommand();
}

void TVQKDXCommandSocket::SendNextCommand() {
    Assert(OnSocketThread(), "SendNextCommand may only be called from within the TVQKDXCommandSocket");
    std::lock_guard writeGuard(fWriteLock);
    TNamedPipeSocketStatus s = fPipeSocket->WriteStatus().Status();
    if (s != ssIdle && s != ssReady) return;
    TVQKDXCommand* cmd;
    {
        std::lock_guard guard(fOutQueue.Lock());
        cmd = fOutQueue.ExtractFirst();
        if (!cmd) {
            if (fStatus.load() == cssDisconnecting) {
                LogString("I've just sent the last command in my queue... terminating now!");
                Terminate();
            }
            return;
        }
    }
    fCurrentCommand = cmd;
    fWriting.store(true);
    fPipeSocket->WriteNP(cmd->Header(), cmd->TotalSize());
}

bool TVQKDXCommandSocket::DispatchDoneWrites() {
    if (!fHasDoneWrites.load()) return false;
    std::vector<TVQKDXCommand*> done;
    {
        std::lock_guard guard(fDoneLock);
        done.swap(fDoneWrites);
        fHasDoneWrites.store(false);
    }
    bool result = true;
    for (size_t i = 0; i < done.size(); ++i) {
        try {
            if (result && !Terminated()) result = DispatchWrite(done[i]);
        } catch (...) {
            for (size_t j = i; j < done.size(); ++j)
                done[j]->_Release();
            throw;
        }
        done[i]->_Release();
    }
    if (result && !Terminated()) SendNextCommand();
    return !done.empty();
}

bool TVQKDXCommandSocket::CollectWrite() {
    const bool reported = !Terminated() && DispatchDoneWrites();
    if (Terminated() || !fWriting.load()) return reported;
    bool written;
    {
        // Not waited for: a caller holding the lock is writing the next packet, which it may do only
        // once the last one has been collected; this one is collected on the next turn.
        std::unique_lock writeGuard(fWriteLock, std::try_to_lock);
        if (!writeGuard.owns_lock()) return reported;
        written = fPipeSocket->PumpWrite();
    }
    if (written) CompleteWrite();
    return written || reported;
}

void TVQKDXCommandSocket::CompleteWrite() {
    TVQKDXCommand* cmd;
    bool ok;
    {
        std::lock_guard writeGuard(fWriteLock);
        fPipeSocket->UpdateWriteResult();
        cmd = fCurrentCommand;
        fCurrentCommand = nullptr;
        fWriting.store(false);
        ok = fPipeSocket->WriteStatus().Result();
    }
    if (!ok) {
        if (cmd) cmd->_Release();
        Terminate();
        return;
    }
    bool result = true;
    if (cmd) {
        try {
            result = DispatchWrite(cmd);
        } catch (...) {
            cmd->_Release();
            throw;
        }
        cmd->_Release();
    }
    if (result && !Terminated()) SendNextCommand();
}

bool TVQKDXCommandSocket::DispatchRead(TVQKDXCommand* aCommand) {
    std::lock_guard guard(fHandlersLock);
    TManagedRef<TVQKDXCommand> hold = TManagedRef<TVQKDXCommand>::Share(aCommand);
    bool result = true;
    for (size_t i = 0; i < fHandlers.size(); ++i) {
        bool handled = false;
        result = fHandlers[i]->ISocketReadComplete(this, aCommand, handled);
        if (handled || !result) break;
    }
    return result;
}

bool TVQKDXCommandSocket::DispatchWrite(TVQKDXCommand* aCommand) {
    std::lock_guard guard(fHandlersLock);
    bool result = true;
    for (size_t i = 0; i < fHandlers.size(); ++i) {
        bool handled = false;
        result = fHandlers[i]->ISocketWriteComplete(this, aCommand, handled);
        if (handled || !result) break;
    }
    return result;
}

void TVQKDXCommandSocket::DispatchTimeOut() {
    std::lock_guard guard(fHandlersLock);
    for (size_t i = 0; i < fHandlers.size(); ++i) {
        bool handled = false, flag = true;
        fHandlers[i]->ISocketTimeOut(this, handled, flag);
        if (handled) break;
    }
}

// --- TVQKDXCommandSocketServer ---------------------------------------------------------------------

void TVQKDXCommandSocketServer::ClientConnected(std::unique_ptr<TNamedPipeServerSocket> aSocket) {
    if (!fOnCommandSocketServerConnect) {
        aSocket->Disconnect();
        return;
    }
    uint32_t id = fSocketID.fetch_add(1) + 1;
    // The service's side of every connection waits for its client in the receive itself.
    if (!aSocket->Connection().EnableBlockingReads())
        LogWarning("Socket[%d] waits for its client by polling: no blocking reads", {id});
    fOnCommandSocketServerConnect(this, TThreadEx::Create<TVQKDXCommandSocket>(id, std::move(aSocket)));
}

uint32_t TVQKDXCommandSocketServer::AdmissionTimeLimit() const {
    return TVQKDXCommandSocketHandshake::TimeLimit();
}

// --- TVQKDXCommandSocketList -----------------------------------------------------------------------

void TVQKDXCommandSocketList::Add(TVQKDXCommandSocket* aSocket) {
    std::lock_guard guard(fLock);
    fItems.push_back(aSocket);
}

bool TVQKDXCommandSocketList::Remove(TVQKDXCommandSocket* aSocket) {
    std::lock_guard guard(fLock);
    auto it = std::find(fItems.begin(), fItems.end(), aSocket);
    if (it == fItems.end()) return false;
    fItems.erase(it);
    return true;
}

TVQKDXCommandSocket* TVQKDXCommandSocketList::SocketById(uint32_t aSocketId) const {
    std::lock_guard guard(fLock);
    // A client's connections all have the same id: one that has ended and waits for the sweep
    // (which may come only with the next batch of the router) must not stand for the next one.
    TVQKDXCommandSocket* ended = nullptr;
    for (TVQKDXCommandSocket* s : fItems)
        if (s->SocketID() == aSocketId) {
            if (s->Status() != cssDisconnected && s->Status() != cssError) return s;
            if (!ended) ended = s;
        }
    return ended;
}

std::vector<TVQKDXCommandSocket*> TVQKDXCommandSocketList::Snapshot() const {
    std::lock_guard guard(fLock);
    return fItems;
}

} // namespace service
