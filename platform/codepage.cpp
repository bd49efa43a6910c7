/*
 * Converts text between code pages and UTF-8 with iconv. Both public conversions get a cached
 * descriptor for the page and direction from ConverterFor and pass it to Convert, which resets it,
 * converts the whole input and flushes it. The direction into a code page is strict, so a
 * substituted character gives no result. Descriptors stay open until their thread ends.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

namespace platform {

std::string CodePageIconvName(unsigned aCodePage) {
    switch (aCodePage) {
    case 0:
    case 1252:
        return "CP1252";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 10000:
        return "MACINTOSH";
    // Macintosh CJK pages: iconv has their Windows-side relatives, which encode the same
    // character sets with the same lead bytes.
    case 10001:
        return "SHIFT_JIS";
    case 10002:
        return "BIG5";
    case 10003:
        return "EUC-KR";
    case 10008:
        return "GB2312";
    case 10007:
        return "MAC-CYRILLIC";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 10079:
        return "MAC-IS";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    default:
        break;
    }
    // Here the name is CP and the number: 1251 gives CP1251. A number in these ranges that iconv
    // does not know fails later, in iconv_open.
    if ((aCodePage >= 1250 && aCodePage <= 1258) || aCodePage == 874 ||
        (aCodePage >= 437 && aCodePage <= 869))
        return "CP" + std::to_string(aCodePage);
    return {};
}

namespace {

struct TConverter {
    iconv_t cd = iconv_t(-1);
    ~TConverter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

// One descriptor per code page, direction and thread: iconv descriptors carry state and are not
// shared.
iconv_t ConverterFor(unsigned aCodePage, bool aToCodePage = false) {
    thread_local std::map<std::pair<unsigned, bool>, std::unique_ptr<TConverter>> converters;
    auto key = std::make_pair(aCodePage, aToCodePage);
    auto it = converters.find(key);
    if (it == converters.end()) {
        // A failed open is cached too: an unknown page keeps iconv_t(-1), and later calls give no
        // result without trying again.
        auto conv = std::make_unique<TConverter>();
        std::string name = CodePageIconvName(aCodePage);
        if (!name.empty())
            conv->cd = aToCodePage ? iconv_open(name.c_str(), "UTF-8") : iconv_open("UTF-8", name.c_str());
        it = converters.emplace(key, std::move(conv)).first;
    }
    return it->second->cd;
}

std::optional<std::string> Convert(iconv_t cd, std::string_view aBytes, bool aStrict) {
    if (cd == iconv_t(-1)) return std::nullopt;
    // Clears the shift state that an earlier call, perhaps a failed one, left in the reused
    // descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // Only a starting size, 56 bytes for 10 bytes of input; E2BIG below doubles it.
    out.resize(aBytes.size() * 4 + 16);
    char* in = const_cast<char*>(aBytes.data());
    size_t inLeft = aBytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (r == size_t(-1)) {
            if (errno == E2BIG) {
                // resize may move the buffer, so the write position is kept as an offset. iconv
                // has already advanced in and inLeft, and the next round goes on from there.
                size_t used = size_t(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            return std::nullopt; // EILSEQ or EINVAL: invalid, incomplete or unrepresentable
        }
        // A character replaced by an irreversible substitute counts as unrepresentable.
        if (aStrict && r > 0) return std::nullopt;
    }
    // Writes the closing shift sequence that a stateful encoding may need.
    if (iconv(cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1)) return std::nullopt;
    out.resize(size_t(dst - out.data()));
    return out;
}

} // namespace

std::optional<std::string> CodePageToUtf8(std::string_view aBytes, unsigned aCodePage) {
    return Convert(ConverterFor(aCodePage), aBytes, false);
}

std::optional<std::string> Utf8ToCodePage(std::string_view aText, unsigned aCodePage) {
    return Convert(ConverterFor(aCodePage, true), aText, true);
}

} // namespace platform
