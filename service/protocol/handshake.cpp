/*
 * Runs both halves of the opening exchange as one state machine on fStatus. The client's Start
 * sends INIT; ServerInit checks it and answers with IDEN and then the challenge; ClientIden and
 * ClientChal take these in turn and reply with HAND; ServerHand checks that reply and sends HSOK.
 * Each of these steps accepts its message in one status only and otherwise fails the connection.
 * The process's own identity is shared behind gIdentLock and used through copies, and SetLibIdent
 * must come before the first handshake is created.
 */
#include "service/protocol/handshake.h"

#include "foundation/random.h"
#include <cstring>
#include <mutex>

namespace service {

namespace {

// Guards gOwnIdent and gLibIdentSet, which the static setters and getters may reach from different
// threads.
std::mutex gIdentLock;
// Magic and version are in place from program start, so the setters fill in only the two
// identities. The record is sent byte for byte, and a field nobody sets goes out as zero.
TVQKDXClientAppIdentInfo gOwnIdent = [] {
    TVQKDXClientAppIdentInfo info;
    std::memset(&info, 0, sizeof info);
    info.Magic = kIdentMagic;
    info.Version = kProtocolVersion;
    return info;
}();
bool gLibIdentSet = false;
// Milliseconds, so ten seconds unless changed. It is atomic because it is read and written without
// gIdentLock.
std::atomic<uint32_t> gTimeLimit{10000};

void NewSessGUID(TVQKDXIdentInfo& aIdent) {
    foundation::TGUID guid;
    foundation::CreateRandomGUID(guid);
    std::memcpy(aIdent.SessGUID, &guid, 16);
}

} // namespace

void TVQKDXCommandSocketHandshake::SetLibIdent(const TVQKDXIdentInfo& aIdent) {
    std::lock_guard guard(gIdentLock);
    gOwnIdent.LibIdent = aIdent;
    gOwnIdent.LibIdent.Valid = 1;
    // Replaces whatever session GUID the caller's record held. ServerHand compares a client's
    // answer with the current value, so calling this again during an exchange would make an answer
    // to the earlier identity fail.
    NewSessGUID(gOwnIdent.LibIdent);
    gLibIdentSet = true;
}

void TVQKDXCommandSocketHandshake::SetAppIdent(const TVQKDXIdentInfo& aIdent) {
    std::lock_guard guard(gIdentLock);
    gOwnIdent.AppIdent = aIdent;
    gOwnIdent.AppIdent.Valid = 1;
    NewSessGUID(gOwnIdent.AppIdent);
}

TVQKDXClientAppIdentInfo TVQKDXCommandSocketHandshake::OwnIdent() {
    std::lock_guard guard(gIdentLock);
    return gOwnIdent;
}

bool TVQKDXCommandSocketHandshake::LibIdentSet() {
    std::lock_guard guard(gIdentLock);
    return gLibIdentSet;
}

void TVQKDXCommandSocketHandshake::SetTimeLimit(uint32_t aMilliseconds) {
    gTimeLimit.store(aMilliseconds);
}
uint32_t TVQKDXCommandSocketHandshake::TimeLimit() {
    return gTimeLimit.load();
}

TVQKDXCommandSocketHandshake::TVQKDXCommandSocketHandshake(TVQKDXCommandSocket* aSocket) : fSocket(aSocket) {
    Assert(LibIdentSet(),
           "You need to set the IdentInfo on the TVQKDXCommandSocketHandshake before creating instances!");
    fSocket->AddHandler(this);
    fAttached = true;
}

TVQKDXCommandSocketHandshake::~TVQKDXCommandSocketHandshake() {
    Detach();
}

int TVQKDXCommandSocketHandshake::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Sockets.Handshake");
}

void TVQKDXCommandSocketHandshake::Detach() {
    // The flag makes a second call do nothing, so the destructor does not reach for fSocket once
    // ISocketDestroying has detached the handshake.
    if (fAttached) fSocket->RemoveHandler(this);
    fAttached = false;
}

void TVQKDXCommandSocketHandshake::Send(TVQKDXCommand* aCommand) {
    // Takes over the creator's reference and drops it on return, so callers must not use the
    // packet after sending it.
    TManagedRef<TVQKDXCommand> hold = TManagedRef<TVQKDXCommand>::Adopt(aCommand);
    fSocket->SendCommand(aCommand);
}

void TVQKDXCommandSocketHandshake::ArmTimeLimit() {
    // The deadline is fixed once here; traffic does not extend it, as RefreshDeadline only hands
    // the socket what is left.
    fDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimit());
    fDeadlineArmed = true;
    fSocket->SetTimeOut(TimeLimit());
}

void TVQKDXCommandSocketHandshake::RefreshDeadline() {
    // The socket counts its time-out from its last event; keep it pointing at the fixed deadline.
    if (!fDeadlineArmed || fStatus == hssCompleted) return;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(fDeadline - std::chrono::steady_clock::now());
    // With a limit of 10000 and an event after 3000 ms, the socket gets 7000. Past the deadline
    // the value is held at 0, since a negative count cast to uint32_t would become a very long
    // wait.
    fSocket->SetTimeOut(uint32_t(std::max<int64_t>(0, left.count())));
}

void TVQKDXCommandSocketHandshake::Start() {
    // Also raises on the service half once it has accepted an INIT, because both halves share
    // fStatus.
    if (fStatus != hssUninitialized) Raise("StartHandshake: Handshake already started or finished");
    fStatus = hssCLIIdentified;
    TVQKDXClientAppIdentInfo own = OwnIdent();
    TVQKDXCommand* init = TVQKDXCommand::CreateCopyBuffer(&own, sizeof own);
    init->SetCommandSig(kCmdINIT);
    Send(init);
}

void TVQKDXCommandSocketHandshake::FailHandshakeAndDisconnect(TVQKDXHandshakeFailCode aCode,
                                                              const std::string& aText) {
    std::string reason = FailCodeSenderText(aCode);
    // The log gets the standard text for the code, except for this one, whose only description is
    // aText. The packet carries aText whenever it is given, so an early HAND logs the protocol
    // error text but sends "Not expecting client handshake".
    if (aCode == hsfcUnknownReadMsg) reason = aText;
    LogWarning("I've got a connected socket that failed the handshake because: \"%s\" Sending FAIL",
               {reason});
    Send(CreateFailPacket(aCode, aText.empty() ? reason : aText));
    // Waits for the queue, so the failure packet just sent can go out before the connection
    // closes.
    fSocket->DisconnectAfterQueueIsEmpty();
}

void TVQKDXCommandSocketHandshake::Finish() {
    // fClientIdent holds the other side's record, so on the client half this classifies the
    // service.
    fSocket->SetClientType(ClientTypeFromIdentId(IdentSignature(fClientIdent.AppIdent)));
    if (fOnFinished) fOnFinished(this);
}

bool TVQKDXCommandSocketHandshake::ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                                       bool& aHandled) {
    Assert(aSocket == fSocket, "TVQKDXCommandSocketHandshake was given the wrong socket!");
    // Set for every packet, unknown ones included, so handlers further down the chain see no
    // traffic that the handshake has dealt with.
    aHandled = true;
    switch (aCommand->CommandSig()) {
    case kCmdINIT:
        ServerInit(aCommand);
        break;
    case kCmdHAND:
        ServerHand(aCommand);
        break;
    case kCmdIDEN:
        ClientIden(aCommand);
        break;
    case kCmdCHAL:
        ClientChal(aCommand);
        break;
    case kCmdHSOK:
        ClientHsok();
        break;
    case kCmdHSFL:
        ReceivedFail(aCommand);
        break;
    default:
        FailHandshakeAndDisconnect(hsfcUnknownCommand);
        break;
    }
    // Comes after the step, so a handshake that has just completed no longer touches the socket's
    // time-out.
    RefreshDeadline();
    return true;
}

bool TVQKDXCommandSocketHandshake::ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand*,
                                                        bool& aHandled) {
    Assert(aSocket == fSocket, "TVQKDXCommandSocketHandshake was given the wrong socket!");
    aHandled = true;
    RefreshDeadline();
    return true;
}

void TVQKDXCommandSocketHandshake::ISocketDestroying(TVQKDXCommandSocket* aSocket) {
    Detach();
    aSocket->HandshakeBugFix(this);
}

void TVQKDXCommandSocketHandshake::ISocketDisconnected(TVQKDXCommandSocket*) {
    if (fOnAbort) fOnAbort(this);
}

void TVQKDXCommandSocketHandshake::ISocketTimeOut(TVQKDXCommandSocket*, bool& aHandled, bool&) {
    aHandled = true;
    if (!fDeadlineArmed || fStatus == hssCompleted) return;
    // Disarmed before failing. Otherwise the write of the failure packet would bring
    // RefreshDeadline back with a time-out of 0, and the timeout would be reported again.
    fDeadlineArmed = false;
    fSocket->SetTimeOut(kInfinite);
    FailHandshakeAndDisconnect(hsfcFailTimeout);
}

void TVQKDXCommandSocketHandshake::ServerInit(TVQKDXCommand* aCommand) {
    if (fStatus != hssUninitialized)
        return FailHandshakeAndDisconnect(hsfcProtocolError, "Not expecting client identification");
    // The kernel's word on who connected decides, not the bytes that follow.
    if (!IsTrustedPeer(fSocket->PeerCredentials())) {
        LogWarning("Refusing a client of another account (uid %d, pid %d)",
                   {int(fSocket->PeerCredentials().Uid), int(fSocket->PeerCredentials().Pid)});
        return FailHandshakeAndDisconnect(hsfcFailInvalidApp);
    }
    // The size must be right before the copy below, which reads a whole record from the payload.
    if (aCommand->DataSize() != kIdentPayloadSize) return FailHandshakeAndDisconnect(hsfcFailInvalidSize);
    std::memcpy(&fClientIdent, aCommand->Data(), sizeof fClientIdent);
    if (fClientIdent.Magic != kIdentMagic) return FailHandshakeAndDisconnect(hsfcFailInvalidMagic);
    // High and low are seen from the client: one version above kProtocolVersion gives
    // hsfcFailVersionHigh, one below gives hsfcFailVersionLow. Only an equal version goes on.
    if (fClientIdent.Version > kProtocolVersion) return FailHandshakeAndDisconnect(hsfcFailVersionHigh);
    if (fClientIdent.Version < kProtocolVersion) return FailHandshakeAndDisconnect(hsfcFailVersionLow);
    // Only this client is tied to a major version; the others need just the protocol version and
    // the library GUID.
    if (IdentSignature(fClientIdent.AppIdent) == MakeIdentId("LXCL")) {
        uint16_t major = fClientIdent.AppIdent.Version.Major;
        if (major > kLettrixMajorVersion) return FailHandshakeAndDisconnect(hsfcFailVersionHigh);
        if (major < kLettrixMajorVersion) return FailHandshakeAndDisconnect(hsfcFailVersionLow);
    }
    if (std::memcmp(fClientIdent.LibIdent.AppGUID, kClientLibraryIdentGUID.data(), 16) != 0)
        return FailHandshakeAndDisconnect(hsfcFailInvalidApp);

    // One copy serves both packets, so the challenge is built from the same identity that IDEN
    // announces.
    TVQKDXClientAppIdentInfo own = OwnIdent();
    TVQKDXCommand* iden = TVQKDXCommand::CreateCopyBuffer(&own, sizeof own);
    iden->SetCommandSig(kCmdIDEN);
    Send(iden);
    fStatus = hssSVRIdentified;
    // Must follow IDEN, because ClientChal refuses a challenge until ClientIden has moved the
    // client to hssCLIWaitForChallenge.
    Send(CreateChallengePacket(TickCount(), own, fClientIdent));
    fStatus = hssSVRChallenged;
}

void TVQKDXCommandSocketHandshake::ServerHand(TVQKDXCommand* aCommand) {
    if (fStatus != hssSVRChallenged)
        return FailHandshakeAndDisconnect(hsfcProtocolError, "Not expecting client handshake");
    if (aCommand->DataSize() != kHandSize) return FailHandshakeAndDisconnect(hsfcFailInvalidSize);
    uint8_t body[kHandSize];
    std::memcpy(body, aCommand->Data(), kHandSize);
    // Works on a local copy, so the received packet keeps its bytes.
    Unscramble(body, kHandSize);
    TVQKDXClientAppIdentInfo own = OwnIdent();
    // Bytes 4 to 19 must repeat the session GUID that IDEN gave the client. A mismatch raises
    // instead of answering with a failure packet.
    if (std::memcmp(body + 4, own.LibIdent.SessGUID, 16) != 0) Raise("YOU SUCK!.. Trying to trick me?!");
    TVQKDXCommand* ok = TVQKDXCommand::CreateEmpty();
    ok->SetCommandSig(kCmdHSOK);
    Send(ok);
    // Set before Finish, so the callback sees a completed handshake. HSOK is already queued by
    // then, ahead of anything the callback sends.
    fStatus = hssCompleted;
    Finish();
}

void TVQKDXCommandSocketHandshake::ClientIden(TVQKDXCommand* aCommand) {
    if (fStatus != hssCLIIdentified)
        return FailHandshakeAndDisconnect(hsfcProtocolError, "Not expecting Server identification");
    fStatus = hssCLIWaitForChallenge;
    if (aCommand->DataSize() != kIdentPayloadSize) return FailHandshakeAndDisconnect(hsfcFailInvalidSize);
    // On this half the field receives the service's record; ClientChal later returns the session
    // GUID from it.
    std::memcpy(&fClientIdent, aCommand->Data(), sizeof fClientIdent);
    if (fClientIdent.Magic != kIdentMagic) return FailHandshakeAndDisconnect(hsfcFailInvalidMagic);
    if (fClientIdent.Version > kProtocolVersion) return FailHandshakeAndDisconnect(hsfcFailVersionHigh);
    if (fClientIdent.Version < kProtocolVersion) return FailHandshakeAndDisconnect(hsfcFailVersionLow);
}

void TVQKDXCommandSocketHandshake::ClientChal(TVQKDXCommand* aCommand) {
    if (fStatus != hssCLIWaitForChallenge)
        return FailHandshakeAndDisconnect(hsfcProtocolError, "Not expecting Server challenge");
    if (aCommand->DataSize() != kChallengeSize) return FailHandshakeAndDisconnect(hsfcFailInvalidSize);
    uint8_t body[kChallengeSize];
    std::memcpy(body, aCommand->Data(), kChallengeSize);
    Unscramble(body + 8, 84);
    // The session GUID comes from the IDEN record, not from the challenge, which is why IDEN has
    // to be handled first.
    Send(CreateHandPacket(TickCount(), fClientIdent.LibIdent.SessGUID));
    fStatus = hssCLIHandshaked;
}

void TVQKDXCommandSocketHandshake::ClientHsok() {
    if (fStatus != hssCLIHandshaked)
        return FailHandshakeAndDisconnect(hsfcProtocolError, "Not expecting service handshake OK");
    fStatus = hssCompleted;
    Finish();
}

void TVQKDXCommandSocketHandshake::ReceivedFail(TVQKDXCommand* aCommand) {
    uint8_t code = 0;
    std::string text;
    if (!ReadFailPacket(*aCommand, code, text)) {
        // A failure packet that can't be read ends the socket at once, without calling fOnFinished
        // from here.
        fSocket->Terminate();
        return;
    }
    fFailCode = TVQKDXHandshakeFailCode(code);
    // For this one code the sender's text is shown; for the others the receiver's own wording is
    // used and the text sent is ignored.
    fFailMessage = "Handshake error: " + (code == hsfcUnknownReadMsg ? text : FailCodeReceiverText(code));
    // fStatus does not become hssCompleted on this path, so the flag is what stops RefreshDeadline
    // from setting the time-out again.
    fDeadlineArmed = false;
    // The finished callback runs for a refusal too, so it has to look at FailCode or Status to
    // tell the outcomes apart.
    Finish();
}

} // namespace service
