// Shared helpers of the protocol tests: a temporary machine root, socket pairs and raw packet I/O.
#pragma once

#include "service/protocol/handshake.h"
#include "service/protocol/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace testsupport {

using namespace service;
using TCommandRef = TManagedRef<TVQKDXCommand>;

class TTempRoot {
public:
    TTempRoot() {
        char tmpl[] = "/tmp/corvane-proto-XXXXXX";
        fRoot = mkdtemp(tmpl);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    ~TTempRoot() { std::filesystem::remove_all(fRoot); }
    const std::string& Path() const { return fRoot; }

private:
    std::string fRoot;
};

// A command socket on one end of a socket pair; the test drives the other end by hand.
// With aBlockingReads the socket's thread waits for the peer in the receive, as the service's do.
struct TSocketPair {
    TVQKDXCommandSocketPtr Socket;
    platform::TPipeConnection Peer;
    // The socket's own pipe end, owned by Socket.
    TNamedPipeSocket* Pipe = nullptr;
    explicit TSocketPair(uint32_t aId = 1, bool aBlockingReads = false) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        auto pipe = std::make_unique<TNamedPipeServerSocket>(nullptr, fds[0]);
        if (aBlockingReads && !pipe->Connection().EnableBlockingReads()) std::abort();
        Pipe = pipe.get();
        Socket = foundation::TThreadEx::Create<TVQKDXCommandSocket>(aId, std::move(pipe));
        Peer.Adopt(fds[1]);
    }
};

inline void WritePacket(platform::TPipeConnection& aPeer, TVQKDXCommand* aCmd) {
    ASSERT_TRUE(aPeer.WriteMessage(aCmd->Header(), aCmd->TotalSize(), 5000));
}

inline void WritePacket(platform::TPipeConnection& aPeer, TVQKDXCommandSignature aSig, const void* aData,
                        uint32_t aSize) {
    TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(aData, aSize));
    cmd->SetCommandSig(aSig);
    WritePacket(aPeer, cmd.get());
}

// The next packet from the peer's side, or null on close or after the time-out.
inline TCommandRef ReadPacket(platform::TPipeConnection& aPeer, int aTimeoutMs = 5000) {
    std::string msg;
    if (!aPeer.ReadMessage(msg, aTimeoutMs)) return TCommandRef();
    if (!IsValidPacketMessage(msg.data(), msg.size())) return TCommandRef();
    return TCommandRef::Adopt(TVQKDXCommand::CreateFromPacket(msg.data(), msg.size(), false));
}

// True when the peer sees the connection end (no further packet) within the time-out.
inline bool PeerSeesClose(platform::TPipeConnection& aPeer, int aTimeoutMs = 5000) {
    std::string msg;
    return !aPeer.ReadMessage(msg, aTimeoutMs) && aPeer.LastError() != ETIMEDOUT;
}

// Waits for a condition set by another thread.
class TSignal {
public:
    void Set() {
        std::lock_guard g(fLock);
        fSet = true;
        fCond.notify_all();
    }
    bool Wait(int aTimeoutMs = 5000) {
        std::unique_lock g(fLock);
        return fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs), [&] { return fSet; });
    }

private:
    std::mutex fLock;
    std::condition_variable fCond;
    bool fSet = false;
};

// The identity every test process speaks with: the client library, for the desktop program.
inline void SetTestIdentity(uint16_t aAppMajor = 11, const char (&aAppId)[5] = "LXCL") {
    TVQKDXCommandSocketHandshake::SetLibIdent(
        MakeIdentInfo("KDXL", {1, 0, 0, 0}, "Orvendal Corvane Library", kClientLibraryIdentGUID));
    TVQKDXCommandSocketHandshake::SetAppIdent(
        MakeIdentInfo(aAppId, {aAppMajor, 0, 0, 0}, "Test", TVQKDXGuid{}));
}

} // namespace testsupport
