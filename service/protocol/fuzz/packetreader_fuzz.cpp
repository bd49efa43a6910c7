// Random bytes as they would arrive on the pipe: framed messages read by the pipe layer, each message
// checked as a packet, read as a status or failure record, and fed to both halves of the handshake.
#include "service/protocol/handshake.h"
#include "service/protocol/status.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace service;

namespace {

struct TSetup {
    TSetup() {
        TVQKDXCommandSocketHandshake::SetLibIdent(
            MakeIdentInfo("KDXL", {1, 0, 0, 0}, "Fuzz", kClientLibraryIdentGUID));
        TVQKDXCommandSocketHandshake::SetAppIdent(MakeIdentInfo("LXCL", {11, 0, 0, 0}, "Fuzz", TVQKDXGuid{}));
    }
};

void Feed(TVQKDXCommandSocketHandshake& aHandshake, TVQKDXCommandSocket& aSocket, TVQKDXCommand* aCmd) {
    bool handled = false;
    try {
        aHandshake.ISocketReadComplete(&aSocket, aCmd, handled);
    } catch (const foundation::Exception&) {
        // A forged answer ends the connection by design.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    static TSetup setup;
    if (aSize > 1 << 20) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    int big = 4 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    platform::TPipeConnection reader;
    reader.Adopt(fds[1]);
    reader.SetMaxMessage(kHandshakeMaxMessage);
    size_t sent = 0;
    while (sent < aSize) {
        ssize_t n = ::send(fds[0], aData + sent, aSize - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += size_t(n);
    }
    ::close(fds[0]);

    // Unconnected sockets: the handshakes' answers are queued and go nowhere.
    auto serverPtr = foundation::TThreadEx::Create<TVQKDXCommandSocket>(1u, nullptr);
    auto clientPtr = foundation::TThreadEx::Create<TVQKDXCommandSocket>(2u, nullptr);
    TVQKDXCommandSocket &serverSocket = *serverPtr, &clientSocket = *clientPtr;
    // The server half answers only a peer of this account; unconnected, it would refuse every
    // identification before reading it.
    serverSocket.OverridePeerCredentials({::getpid(), ::getuid(), ::getgid(), true});
    auto* server = new TVQKDXCommandSocketHandshake(&serverSocket);
    auto* client = new TVQKDXCommandSocketHandshake(&clientSocket);
    client->Start();
    for (int i = 0; i < 64; ++i) {
        platform::TPipeConnection::TProgress p = reader.ReadSome();
        if (p != platform::TPipeConnection::prDone) break;
        size_t size = 0;
        void* block = reader.TakeMessage(size);
        if (!IsValidPacketMessage(block, size)) {
            std::free(block);
            continue;
        }
        TManagedRef<TVQKDXCommand> cmd =
            TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateFromPacket(block, size, true));
        uint32_t status, code;
        std::string text;
        ReadStatusPacket(*cmd, status, code, text);
        uint8_t failCode;
        ReadFailPacket(*cmd, failCode, text);
        Feed(*server, serverSocket, cmd.get());
        Feed(*client, clientSocket, cmd.get());
    }
    return 0; // the sockets free their handshakes
}
