// The exchange that opens every connection, both halves: the service checks the client's identity
// and challenges it; the client identifies itself and answers. Runs on the socket's thread.
#pragma once

#include "service/protocol/handshakepackets.h"
#include "service/protocol/sockets.h"

#include <chrono>
#include <functional>

namespace service {

FOUNDATION_EXCEPTION(EVQKDXHandshakeException, Exception);

class TVQKDXCommandSocketHandshake : public TVQKDXSocketEventHandler {
public:
    using TVQKDXHandshakeEvent = std::function<void(TVQKDXCommandSocketHandshake* aHandshake)>;

    // Attaches itself to the socket. The process's identity must have been set.
    explicit TVQKDXCommandSocketHandshake(TVQKDXCommandSocket* aSocket);
    ~TVQKDXCommandSocketHandshake() override;
    FOUNDATION_CLASS(TVQKDXCommandSocketHandshake, EVQKDXHandshakeException);
    int GetLogTag() const override;

    // The process's own record: class-wide, written at start-up before any connection.
    static void SetLibIdent(const TVQKDXIdentInfo& aIdent);
    static void SetAppIdent(const TVQKDXIdentInfo& aIdent);
    static TVQKDXClientAppIdentInfo OwnIdent();
    static bool LibIdentSet();
    // How long the service half gives a client to finish (milliseconds; tests shorten it).
    static void SetTimeLimit(uint32_t aMilliseconds);
    static uint32_t TimeLimit();

    // Client half: sends INIT.
    void Start();
    // Service half: arms the time limit on the socket.
    void ArmTimeLimit();

    bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    bool ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool& aHandled) override;
    void ISocketDestroying(TVQKDXCommandSocket* aSocket) override;
    void ISocketDisconnected(TVQKDXCommandSocket* aSocket) override;
    void ISocketTimeOut(TVQKDXCommandSocket* aSocket, bool& aHandled, bool& aFlag) override;

    TVQKDXHandshakeStatus Status() const { return fStatus; }
    TVQKDXHandshakeFailCode FailCode() const { return fFailCode; }
    TVQKDXCommandSocket* Socket() const { return fSocket; }
    const TVQKDXClientAppIdentInfo& ClientIdent() const { return fClientIdent; }
    const std::string& FailMessage() const { return fFailMessage; }
    void SetOnFinished(TVQKDXHandshakeEvent aEvent) { fOnFinished = std::move(aEvent); }
    void SetOnAbort(TVQKDXHandshakeEvent aEvent) { fOnAbort = std::move(aEvent); }
    // Takes the handshake off its socket (it stays alive; the caller parks or frees it).
    void Detach();

private:
    void FailHandshakeAndDisconnect(TVQKDXHandshakeFailCode aCode, const std::string& aText = std::string());
    void Finish();
    void Send(TVQKDXCommand* aCommand);
    void RefreshDeadline();
    void ServerInit(TVQKDXCommand* aCommand);
    void ServerHand(TVQKDXCommand* aCommand);
    void ClientIden(TVQKDXCommand* aCommand);
    void ClientChal(TVQKDXCommand* aCommand);
    void ClientHsok();
    void ReceivedFail(TVQKDXCommand* aCommand);

    TVQKDXHandshakeStatus fStatus = hssUninitialized;
    TVQKDXHandshakeFailCode fFailCode = hsfcSuccess;
    TVQKDXCommandSocket* fSocket;
    TVQKDXClientAppIdentInfo fClientIdent{};
    std::string fFailMessage;
    TVQKDXHandshakeEvent fOnFinished, fOnAbort;
    bool fAttached = false;
    bool fDeadlineArmed = false;
    std::chrono::steady_clock::time_point fDeadline;
};

} // namespace service
