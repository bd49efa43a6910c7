#include "foundation/urlencode.h"

namespace foundation {

std::string URLEncode(std::string_view aText) {
    static constexpr std::string_view kEncoded = "% \"\\`!#$&'()*+,/:;<=>?@[]^{|}~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(aText.size());
    for (char c : aText) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || kEncoded.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace foundation
