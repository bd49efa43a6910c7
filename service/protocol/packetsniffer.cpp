/*
 * Logs one line for each socket event it is told of, such as a packet read or sent, a timeout or a
 * disconnect, and starts it with the socket's id. The read and write callbacks return true and
 * touch neither the packet nor the handled flag, so the sniffer only looks on. The one thing it
 * changes is its own registration, which it takes off a socket that is being destroyed.
 */
#include "service/protocol/packetsniffer.h"

namespace service {

int TVQKDXCommandSniffer::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Sockets.Sniffer");
}

bool TVQKDXCommandSniffer::ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool&) {
    LogStringFmt("Socket[%d] - READ - [SCID: %d] [SNID: %d] [SPID: %d] [DNID: %d] [CMD: %s] [SIZE: %d]",
                 {aSocket->SocketID(), aCommand->SourceCID(), aCommand->SourceNID(), aCommand->SourcePID(),
                  aCommand->DestNID(), aCommand->CommandTagAsString(), aCommand->TotalSize()});
    return true;
}

bool TVQKDXCommandSniffer::ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                                bool&) {
    LogStringFmt("Socket[%d] - SENT - [DCID: %d] [DNID: %d] [SNID: %d] [CMD: %s] [SIZE: %d]",
                 {aSocket->SocketID(), aCommand->DestCID(), aCommand->DestNID(), aCommand->SourceNID(),
                  aCommand->CommandTagAsString(), aCommand->TotalSize()});
    return true;
}

// The id is logged before RemoveHandler, while this handler is still registered with the socket.
void TVQKDXCommandSniffer::ISocketDestroying(TVQKDXCommandSocket* aSocket) {
    LogStringFmt("Socket[%d] - Destroying", {aSocket->SocketID()});
    aSocket->RemoveHandler(this);
}

void TVQKDXCommandSniffer::ISocketDisconnected(TVQKDXCommandSocket* aSocket) {
    LogStringFmt("Socket[%d] - Disconnected", {aSocket->SocketID()});
}

void TVQKDXCommandSniffer::ISocketPrimaryHandler(TVQKDXCommandSocket* aSocket) {
    LogStringFmt("Socket[%d] - Sniffer = primary handler", {aSocket->SocketID()});
}

void TVQKDXCommandSniffer::ISocketTimeOut(TVQKDXCommandSocket* aSocket, bool&, bool&) {
    LogStringFmt("Socket[%d] - Timeout!", {aSocket->SocketID()});
}

} // namespace service
