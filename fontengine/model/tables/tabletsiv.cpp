/*
 * Decodes the whole stream to UTF-8 and splits it into lines without their terminators. The
 * encoding is settled first, so the splitter only ever sees UTF-8, where CR and LF cannot occur
 * inside a longer character.
 */
#include "fontengine/model/tables/tabletsiv.h"

#include "fontengine/base/ansicodepage.h"
#include "foundation/strings.h"

namespace fontengine {

namespace {
std::string DecodeText(const std::string& aBytes) {
    auto starts = [&](std::string_view aMark) { return aBytes.compare(0, aMark.size(), aMark) == 0; };
    if (starts("\xEF\xBB\xBF")) return aBytes.substr(3);
    bool littleEndian = starts("\xFF\xFE"), bigEndian = starts("\xFE\xFF");
    if (!littleEndian && !bigEndian) return AnsiToUtf8(aBytes);
    std::u16string text;
    // Starts after the two-byte mark and drops an odd last byte. FF FE 41 00 and FE FF 00 41 both
    // give U+0041.
    for (size_t i = 2; i + 1 < aBytes.size(); i += 2) {
        uint8_t a = uint8_t(aBytes[i]), b = uint8_t(aBytes[i + 1]);
        text += char16_t(littleEndian ? a | b << 8 : a << 8 | b);
    }
    return foundation::Utf16ToUtf8(text);
}
} // namespace

void TTableTSIV::LoadFromStream(TStream& aStream) {
    fData.clear();
    aStream.SetPosition(0);
    std::string text = DecodeText(aStream.ReadBytes(aStream.Size()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        fData.push_back(text.substr(start, end - start));
        // Steps over the LF of a CR LF pair, so it ends one line and not two. "a\r\n\r\nb" gives
        // "a", an empty line and "b"; a terminator at the very end adds no empty line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

} // namespace fontengine
