#include "service/protocol/status.h"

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
    if (aCommand.DataSize() < 10) return false;
    const uint8_t* p = aCommand.Data();
    uint16_t len;
    std::memcpy(&len, p + 8, 2);
    size_t chars = std::min<size_t>(len, kStatusMaxChars);
    chars = std::min<size_t>(chars, (aCommand.DataSize() - 10) / 2);
    std::memcpy(&aStatus, p, 4);
    std::memcpy(&aErrCode, p + 4, 4);
    aMsg = foundation::Utf16LEBytesToUtf8(p + 10, chars * 2);
    return true;
}

} // namespace service
