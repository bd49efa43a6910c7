#include "foundation/pipestypes.h"

#include "foundation/strings.h"

#include <cstring>

namespace foundation {

namespace {

template <class T> void Put(std::string& aOut, T aValue) {
    for (size_t i = 0; i < sizeof(T); ++i)
        aOut += char((uint64_t(aValue) >> (8 * i)) & 0xFF);
}

template <class T> T Get(const unsigned char* aData) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= uint64_t(aData[i]) << (8 * i);
    return T(value);
}

} // namespace

std::string EncodeLogRecord(const TNamedPipeObject& aMessage) {
    std::u16string text = Utf8ToUtf16(aMessage.LogMessage);
    size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    if (text.size() > kLogRecordMaxChars) text.resize(kLogRecordMaxChars);
    std::string out;
    out.reserve(kLogRecordHeader + 2 * text.size());
    Put<uint32_t>(out, uint32_t(kLogRecordHeader + 2 * text.size()));
    Put<uint32_t>(out, aMessage.ConnectID);
    Put<uint32_t>(out, aMessage.ThreadID);
    Put<int64_t>(out, aMessage.Time);
    Put<uint16_t>(out, aMessage.MessageType);
    Put<uint32_t>(out, aMessage.Tag);
    Put<uint32_t>(out, uint32_t(text.size()));
    for (char16_t ch : text)
        Put<uint16_t>(out, uint16_t(ch));
    return out;
}

bool DecodeLogRecord(const void* aData, size_t aSize, TNamedPipeObject& aMessage) {
    auto* p = static_cast<const unsigned char*>(aData);
    if (!p || aSize < kLogRecordHeader) return false;
    uint32_t size = Get<uint32_t>(p);
    uint32_t length = Get<uint32_t>(p + 26);
    if (length > kLogRecordMaxChars || size != kLogRecordHeader + 2 * size_t(length) || size > aSize)
        return false;
    aMessage.ConnectID = Get<uint32_t>(p + 4);
    aMessage.ThreadID = Get<uint32_t>(p + 8);
    aMessage.Time = Get<int64_t>(p + 12);
    aMessage.MessageType = TMessageType(Get<uint16_t>(p + 20));
    aMessage.Tag = Get<uint32_t>(p + 22);
    std::u16string text;
    text.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        char16_t ch = char16_t(Get<uint16_t>(p + kLogRecordHeader + 2 * i));
        if (ch == 0) break;
        text += ch;
    }
    aMessage.LogMessage = Utf16ToUtf8(text);
    return true;
}

} // namespace foundation
