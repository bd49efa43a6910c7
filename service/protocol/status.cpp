/*
 * Builds and reads the STAT payload, with the status at byte 0, the error code at 4, a 16-bit
 * character count at 8 and UTF-16 text from 10, offsets that both functions must keep in common.
 */
#include "service/protocol/status.h"

#include "foundation/bytereader.h"

#include <algorithm>
#include <cstring>

namespace service {

std::string ErrorCodeName(TVQKDXErrorCode aCode) {
    switch (aCode) {
    case ecUnknown:
        return "Unknown";
    case ecDiskFull:
        return "Disk full";
    }
    return "Unknown";
}

TVQKDXCommand* CreateStatusPacket(uint32_t aStatus, uint32_t aErrCode, const std::string& aMsg) {
    std::u16string text = foundation::Utf8ToUtf16(foundation::Utf16Left(aMsg, kStatusMaxChars));
    // The payload has room for exactly (4106 - 10) / 2 = 2048 characters, so one more would be
    // written past its end.
    if (text.size() > kStatusMaxChars) text.resize(kStatusMaxChars);
    TVQKDXCommand* cmd = TVQKDXCommand::Create(kStatusPayloadSize);
    cmd->SetCommandSig(kCmdSTAT);
    cmd->SetDestNID(0);
    uint8_t* p = cmd->Data();
    std::memcpy(p, &aStatus, 4);
    std::memcpy(p + 4, &aErrCode, 4);
    uint16_t len = uint16_t(text.size());
    std::memcpy(p + 8, &len, 2);
    for (size_t i = 0; i < text.size(); ++i) {
        p[10 + 2 * i] = uint8_t(text[i]);
        p[11 + 2 * i] = uint8_t(text[i] >> 8);
    }
    return cmd;
}

bool ReadStatusPacket(const TVQKDXCommand& aCommand, uint32_t& aStatus, uint32_t& aErrCode,
                      std::string& aMsg) {
    const foundation::TByteReader packet(aCommand.Data(), aCommand.DataSize());
    uint16_t len = 0;
    if (!packet.ReadU16LEAt(8, len)) return false;
    size_t chars = std::min<size_t>(len, kStatusMaxChars);
    // A claimed length of 65535 in a 14-byte payload becomes 2048, then (14 - 10) / 2 = 2. The
    // length field was read, so Size() is at least 10 and the subtraction cannot wrap.
    chars = std::min<size_t>(chars, (packet.Size() - 10) / 2);
    packet.ReadU32LEAt(0, aStatus);
    packet.ReadU32LEAt(4, aErrCode);
    aMsg = foundation::Utf16LEBytesToUtf8(packet.Memory() + 10, chars * 2);
    return true;
}

} // namespace service
