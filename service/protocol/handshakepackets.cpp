#include "service/protocol/handshakepackets.h"

#include "foundation/crc32.h"
#include "foundation/random.h"
#include <chrono>
#include <cstring>

namespace service {

uint64_t IdentSignature(const TVQKDXIdentInfo& aIdent) {
    uint64_t sig;
    std::memcpy(&sig, aIdent.Id, 8);
    return sig;
}

TVQKDXIdentInfo MakeIdentInfo(const char (&aId)[5], TVersionRec aVersion, const std::string& aName,
                              const TVQKDXGuid& aAppGUID) {
    TVQKDXIdentInfo info;
    std::memset(&info, 0, sizeof info);
    for (int i = 0; i < 4; ++i)
        info.Id[2 * i] = uint8_t(aId[i]);
    info.Version = aVersion;
    std::u16string name = foundation::Utf8ToUtf16(foundation::Utf16Left(aName, 64));
    for (size_t i = 0; i < name.size() && i < 64; ++i) {
        info.Name[2 * i] = uint8_t(name[i]);
        info.Name[2 * i + 1] = uint8_t(name[i] >> 8);
    }
    std::memcpy(info.AppGUID, aAppGUID.data(), 16);
    return info;
}

std::string FailCodeSenderText(uint8_t aCode) {
    switch (aCode) {
    case hsfcSuccess:
        return "Handshake succeeded";
    case hsfcFailInvalidSize:
        return "Invalid packet size recieved";
    case hsfcFailInvalidMagic:
        return "Invalid magic header received";
    case hsfcFailVersionHigh:
        return "Tried to connect with older protocol";
    case hsfcFailVersionLow:
        return "Tried to connect with newer protocol";
    case hsfcFailInvalidApp:
        return "Application rejected";
    case hsfcFailTimeout:
        return "Handshake took too long to complete";
    case hsfcFailAbort:
        return "Handshake aborted";
    case hsfcProtocolError:
        return "Protocol error";
    case hsfcUnknownCommand:
        return "Unknown command received";
    case hsfcUnknownReadMsg:
        return "%readmsg%";
    }
    return "Unknown error";
}

std::string FailCodeReceiverText(uint8_t aCode) {
    switch (aCode) {
    case hsfcFailInvalidSize:
        return "Invalid packet size";
    case hsfcFailInvalidMagic:
        return "Invalid magic header";
    case hsfcFailVersionHigh:
        return "Client protocol version is too high";
    case hsfcFailVersionLow:
        return "Client protocol version is too low. Make sure you are starting the correct version.";
    case hsfcFailInvalidApp:
        return "Invalid Client. Not allowed to connect to Corvane.";
    case hsfcProtocolError:
        return "Protocol error";
    default:
        return "Unknown error";
    }
}

void Scramble(uint8_t* aData, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i)
        aData[i] = uint8_t(aData[i] + kHandshakeScrambleAddend);
}

void Unscramble(uint8_t* aData, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i)
        aData[i] = uint8_t(aData[i] - kHandshakeScrambleAddend);
}

uint32_t HandshakeCrc32(const uint8_t* aData, size_t aSize) {
    return foundation::TCRC32Hash::HashValue(aData, aSize);
}

uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

TVQKDXCommand* CreateChallengePacket(uint32_t aTick, const TVQKDXClientAppIdentInfo& aOwn,
                                     const TVQKDXClientAppIdentInfo& aClient) {
    TVQKDXCommand* cmd = TVQKDXCommand::Create(kChallengeSize);
    cmd->SetCommandSig(kCmdCHAL);
    uint8_t* p = cmd->Data();
    uint32_t two = 2;
    std::memcpy(p, &two, 4);
    std::memcpy(p + 4, &aTick, 4);
    std::memcpy(p + 8, aOwn.LibIdent.SessGUID, 16);
    std::memcpy(p + 24, aClient.LibIdent.SessGUID, 16);
    std::memcpy(p + 40, aClient.AppIdent.SessGUID, 16);
    foundation::RandomFill(p + 56, 32);
    uint32_t crc = HandshakeCrc32(p + 8, 80);
    std::memcpy(p + 88, &crc, 4);
    Scramble(p + 8, 84);
    return cmd;
}

TVQKDXCommand* CreateHandPacket(uint32_t aTick, const uint8_t (&aServiceSessGUID)[16]) {
    TVQKDXCommand* cmd = TVQKDXCommand::Create(kHandSize);
    cmd->SetCommandSig(kCmdHAND);
    uint8_t* p = cmd->Data();
    std::memcpy(p, &aTick, 4);
    std::memcpy(p + 4, aServiceSessGUID, 16);
    Scramble(p, kHandSize);
    return cmd;
}

TVQKDXCommand* CreateFailPacket(uint8_t aCode, const std::string& aText) {
    TVQKDXCommand* cmd = TVQKDXCommand::Create(kFailSize);
    cmd->SetCommandSig(kCmdHSFL);
    uint8_t* p = cmd->Data();
    p[0] = aCode;
    std::u16string text = foundation::Utf8ToUtf16(foundation::Utf16Left(aText, 2048));
    for (size_t i = 0; i < text.size() && i < 2048; ++i) {
        p[1 + 2 * i] = uint8_t(text[i]);
        p[2 + 2 * i] = uint8_t(text[i] >> 8);
    }
    return cmd;
}

bool ReadFailPacket(const TVQKDXCommand& aCommand, uint8_t& aCode, std::string& aText) {
    if (aCommand.DataSize() != kFailSize) return false;
    const uint8_t* p = aCommand.Data();
    aCode = p[0];
    size_t chars = 0;
    while (chars < 2048 && (p[1 + 2 * chars] | p[2 + 2 * chars]) != 0)
        ++chars;
    aText = foundation::Utf16LEBytesToUtf8(p + 1, chars * 2);
    return true;
}

} // namespace service
