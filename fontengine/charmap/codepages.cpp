/*
 * Converts single character codes and whole strings between Unicode and Windows code pages, and
 * works out the OS/2 code-page range bits from what a font maps. Single codes going to Unicode are
 * cached per page for the life of the process. The coverage part reads a page's character list
 * from the registered resource group, counts the characters the font has a glyph for, and turns
 * that share into one bit. CodePageResourceGroup has to be set before the ranges are calculated,
 * since the list-based tests answer false without it.
 */
#include "fontengine/charmap/codepages.h"

#include "fontengine/charmap/textlines.h"
#include "foundation/strings.h"
#include "platform/codepage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>

namespace fontengine {

ICodePageResourceGroup* CodePageResourceGroup = nullptr;
TCodePages CodePages;

namespace {

// The code point of UTF-8 text that holds exactly one UTF-16 unit, else -1.
int32_t SingleUnit(const std::string& aText) {
    std::u16string units = foundation::Utf8ToUtf16(aText);
    if (units.size() != 1 || (units[0] >= 0xD800 && units[0] <= 0xDFFF)) return -1;
    return units[0];
}

std::string CodePointToUtf8(int32_t aCodePoint) {
    return foundation::Utf16ToUtf8(std::u16string(1, char16_t(aCodePoint)));
}

} // namespace

namespace {

int32_t ConvertCodePageChar(int32_t aCode, unsigned aCodePage) {
    std::string bytes;
    // The lead byte is written for codes of 256 and more: 0x8140 becomes the bytes 81 40, while
    // 0x41 becomes the single byte 41.
    if (aCode >= 256) bytes.push_back(char((aCode >> 8) & 0xFF));
    bytes.push_back(char(aCode & 0xFF));
    auto text = platform::CodePageToUtf8(bytes, aCodePage);
    if (!text) return -1;
    return SingleUnit(*text);
}

// A cmap subtable may hold millions of codes, each converted on reading: every answer is kept, by
// the bytes converted (one byte, or two bytes from codes of 256 and more).
constexpr size_t kCachedCodes = 0x20000;
// Differs from -1, which is itself a cached answer meaning that the page has no character for the
// code.
constexpr int32_t kNotConverted = INT32_MIN;

// The lock covers the map and the first filling of a page's array, not the slots, which are
// atomic. Entries are not removed, so the returned pointer stays valid after the lock is released.
std::atomic<int32_t>* CodePageCache(unsigned aCodePage) {
    static std::mutex lock;
    static std::map<unsigned, std::unique_ptr<std::atomic<int32_t>[]>> caches;
    std::lock_guard guard(lock);
    auto& cache = caches[aCodePage];
    if (!cache) {
        cache = std::make_unique<std::atomic<int32_t>[]>(kCachedCodes);
        for (size_t i = 0; i < kCachedCodes; ++i)
            cache[i].store(kNotConverted, std::memory_order_relaxed);
    }
    return cache.get();
}

} // namespace

int32_t CodePageCharToUnicode(int32_t aCode, unsigned aCodePage) {
    if (aCode <= 0) return -1;
    // One-byte codes use slots 0 to 255 and two-byte codes start at 0x10000, so code 0x8140 lands
    // in slot 0x18140 and the two kinds cannot collide.
    const size_t key = aCode < 256 ? size_t(aCode) : 0x10000 | size_t(aCode & 0xFFFF);
    std::atomic<int32_t>& slot = CodePageCache(aCodePage)[key];
    int32_t unicode = slot.load(std::memory_order_relaxed);
    if (unicode == kNotConverted) {
        unicode = ConvertCodePageChar(aCode, aCodePage);
        // Two threads may convert the same code at once; both store the same value and no other
        // data depends on the slot, so relaxed order is enough.
        slot.store(unicode, std::memory_order_relaxed);
    }
    return unicode;
}

int32_t UnicodeToCodePageChar(int32_t aCodePoint, unsigned aCodePage) {
    // One UTF-16 unit is converted; surrogates cannot stand alone.
    if (aCodePoint < 0 || aCodePoint > 0xFFFF || (aCodePoint >= 0xD800 && aCodePoint <= 0xDFFF)) return -1;
    auto bytes = platform::Utf8ToCodePage(CodePointToUtf8(aCodePoint), aCodePage);
    if (!bytes || bytes->empty()) return -1;
    if (bytes->size() == 1) return uint8_t((*bytes)[0]);
    if (bytes->size() == 2) return uint8_t((*bytes)[0]) * 256 + uint8_t((*bytes)[1]);
    return -1;
}

std::string UnicodeToCodePageString(std::string_view aText, unsigned aCodePage) {
    auto bytes = platform::Utf8ToCodePage(aText, aCodePage);
    return bytes ? *bytes : std::string();
}

std::string CodePageStringToUnicode(const std::u16string& aText, unsigned aCodePage) {
    std::string bytes;
    // The first unit decides the layout. If it is 256 or more, a unit may carry two bytes, so
    // 0x82A0 gives 82 A0; otherwise each unit carries one byte, and 0x0082 0x00A0 gives the same
    // two bytes.
    bool wide = aText.empty() || aText[0] >= 256;
    for (char16_t unit : aText) {
        if (wide && unit >= 256) bytes.push_back(char(unit >> 8));
        bytes.push_back(char(unit & 0xFF));
    }
    auto text = platform::CodePageToUtf8(bytes, aCodePage);
    return text ? *text : std::string();
}

bool IsWindowsLatin1Character(uint32_t c) {
    // The characters Windows-1252 places at bytes 0x80 to 0x9F, where Latin-1 has control codes;
    // U+0080 to U+009F themselves are therefore not accepted.
    static constexpr uint32_t kExtra[] = {0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E,
                                          0x0192, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019,
                                          0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
                                          0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
    if (c <= 0x7F || (c >= 0xA0 && c <= 0xFF)) return true;
    return std::find(std::begin(kExtra), std::end(kExtra), c) != std::end(kExtra);
}

void TCodePageList::LoadFromStream(std::string_view aBytes) {
    fValues.clear();
    for (const std::string& line : TextLines(aBytes)) {
        std::string rest = line;
        std::string first = ExtractField(rest, ";");
        if (first.empty() || first[0] == '#') continue;
        std::string second = ExtractField(rest, ";");
        int64_t value = HexValue(second, 0);
        if (value < 0) value = 0;
        uint32_t v = uint32_t(value);
        // Control codes, surrogates and the private use area U+E000 to U+F8FF are left out; a
        // negative value, set to 0 above, is dropped here too.
        bool inRange = (v >= 32 && v <= 126) || (v >= 160 && v <= 0xD7FF) || (v >= 0xF900 && v <= 0x10FFFF);
        if (!inRange || (IgnoreLatin1 && IsWindowsLatin1Character(v))) continue;
        fValues.push_back(v);
    }
}

void TCodePageList::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, false));
}

bool TCodePageList::HasUnicodeValue(uint32_t aValue) const {
    return std::find(fValues.begin(), fValues.end(), aValue) != fValues.end();
}

bool TCodePages::HasCharacterInCodepage(const std::string& aName, const TCodePageFont& aFont) const {
    // Without the page's repertoire there is nothing to show coverage: claiming it would set
    // every OS/2 code-page bit for any font.
    if (!CodePageResourceGroup) return false;
    std::string bytes;
    try {
        if (!CodePageResourceGroup->SaveResourceToStream(aName + ".dat", bytes)) return false;
    } catch (...) {
        return false;
    }
    TCodePageList list;
    list.LoadFromStream(bytes);
    size_t n = list.Count();
    if (n == 0 || !aFont.GlyphIndexByCodepoint) return false;
    size_t i = 0;
    for (size_t k = 0; k < n; ++k)
        if (aFont.GlyphIndexByCodepoint(int32_t(list.GetUnicodeValue(k))) > 0) ++i;
    if (i == 0) return false;
    // A list of 1000 or more characters passes at 14 percent, a shorter one at 82: 280 hits of
    // 2000 are enough, and 82 of 100. Integer products avoid rounding.
    return n >= 1000 ? i * 100 >= n * 14 : i * 100 >= n * 82;
}

uint32_t TCodePages::CalculatedCodePageRange1(const TCodePageFont& aFont, uint32_t aCurrent) const {
    if (aFont.IsSymbol) return 0x80000000u;
    auto covers = [&](const char* aName) { return HasCharacterInCodepage(aName, aFont); };
    auto supports = [&](int32_t a, int32_t b) {
        return aFont.SupportsCharacterRange && aFont.SupportsCharacterRange(a, b);
    };
    auto bit = [](int n) { return uint32_t(1) << n; };
    uint32_t r = bit(0);
    if (covers("MSWC1250")) r |= bit(1);
    if (covers("MSWC1251")) r |= bit(2);
    if (covers("MSWC1253")) r |= bit(3);
    if (covers("MSWC1254")) r |= bit(4);
    if (supports(0x0590, 0x05FF) || covers("MSWC1255")) r |= bit(5);
    if (supports(0x0600, 0x06FF) || covers("MSWC1256")) r |= bit(6);
    if (covers("MSWC1257")) r |= bit(7);
    if (covers("MSWC1258")) r |= bit(8);
    if (covers("MSWC874")) r |= bit(16);
    // Bit 17 stays if already set; otherwise the page is tested when none of bits 18 to 20 is set.
    // Those three need both the current bit and coverage, so coverage alone cannot add them. Bit
    // 21 is carried over untested.
    if ((aCurrent & bit(17)) || ((aCurrent & (bit(18) | bit(19) | bit(20))) == 0 && covers("MSWC932")))
        r |= bit(17);
    if ((aCurrent & bit(18)) && covers("MSWC936")) r |= bit(18);
    if ((aCurrent & bit(19)) && covers("MSWC949")) r |= bit(19);
    if ((aCurrent & bit(20)) && covers("MSWC950")) r |= bit(20);
    if (aCurrent & bit(21)) r |= bit(21);
    if (covers("MCROMAN")) r |= bit(29);
    if (covers("OEM")) r |= bit(30);
    return r;
}

uint32_t TCodePages::CalculatedCodePageRange2(const TCodePageFont& aFont) const {
    if (aFont.IsSymbol) return 0;
    static constexpr const char* kPages[] = {"MSWC869", "MSWC866", "MSWC865", "MSWC864", "MSWC863", "MSWC862",
                                             "MSWC861", "MSWC860", "MSWC857", "MSWC855", "MSWC852", "MSWC775",
                                             "MSWC737", "MSWC708", "MSWC850", "MSWC437"};
    uint32_t r = 0;
    // The order of kPages is the bit order: entry 0 goes to bit 16, which is bit 48 of the
    // combined range, and entry 15 to bit 31, which is bit 63.
    for (int k = 0; k < 16; ++k)
        if (HasCharacterInCodepage(kPages[k], aFont)) r |= uint32_t(1) << (16 + k);
    return r;
}

uint64_t TCodePages::CalculatedCodePageRanges(const TCodePageFont& aFont) const {
    return uint64_t(CalculatedCodePageRange1(aFont, aFont.CurrentCodePageRange1)) |
           (uint64_t(CalculatedCodePageRange2(aFont)) << 32);
}

} // namespace fontengine
