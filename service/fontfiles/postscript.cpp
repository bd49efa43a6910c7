/*
 * Reads Type 1 fonts, either as a PFM header with a PFB program beside it or as a program alone,
 * in binary (PFB) or plain (PFA) form. Clear text goes to ReadAsciiSegment, which fills
 * ResourcePFBInfo; encrypted bytes go through DecryptBinarySegment into fDecrypted. After the last
 * segment ReadGlyphCount searches fDecrypted, so it has to run at the end. The PFM part fills
 * SectionHeaderExt and does not depend on the program.
 */
#include "service/fontfiles/postscript.h"

#include "service/fontfiles/type1utils.h"

#include "platform/codepage.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace service {

static_assert(std::endian::native == std::endian::little, "the PFM header is read in place");

namespace {

std::string SystemText(std::string_view aBytes) {
    return platform::CodePageToUtf8(aBytes, platform::kSystemCodePage).value_or(std::string());
}

std::string Latin1Text(std::string_view aBytes) {
    // 28591 is the Windows number for ISO 8859-1.
    return platform::CodePageToUtf8(aBytes, 28591).value_or(std::string());
}

// The six white-space characters of PostScript; NUL is one of them, so it separates tokens.
bool IsWhite(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsDelimiter(uint8_t c) {
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}

// Scans a segment's bytes: names, tokens and string literals after keys.
class TSegmentScanner {
public:
    // Keeps a view of the bytes, which must outlive the scanner.
    TSegmentScanner(const uint8_t* aData, size_t aSize, TFontIntegrity& aIntegrity)
        : fText(reinterpret_cast<const char*>(aData), aSize), fIntegrity(aIntegrity) {}

    // A plain substring search without token borders. Its npos can be handed on to the methods
    // below, which take it as "key not found".
    size_t Find(std::string_view aKey, size_t aFrom = 0) const { return fText.find(aKey, aFrom); }

    size_t SkipWhite(size_t aPos) const {
        while (aPos < fText.size() && IsWhite(uint8_t(fText[aPos])))
            ++aPos;
        return aPos;
    }
    // Moves aPos to the first white space or delimiter and returns what it passed; the result is
    // empty when aPos already stands on one.
    std::string_view Token(size_t& aPos) const {
        size_t start = aPos;
        while (aPos < fText.size() && !IsWhite(uint8_t(fText[aPos])) && !IsDelimiter(uint8_t(fText[aPos])))
            ++aPos;
        return fText.substr(start, aPos - start);
    }
    // "/" and a token after the key at aKeyPos; false when there is none.
    bool NameAfter(size_t aKeyPos, std::string_view aKey, std::string& aName) const {
        if (aKeyPos == std::string_view::npos) return false;
        size_t p = SkipWhite(aKeyPos + aKey.size());
        // "/FontName /Courier def" gives "Courier". Where false is returned, aName keeps its old
        // value, so a caller can try another place.
        if (p >= fText.size() || fText[p] != '/') return false;
        ++p;
        std::string_view token = Token(p);
        if (token.empty()) return false;
        aName = SystemText(token);
        return true;
    }
    // "/isFixedPitch false def" gives "false"; empty when the key is not found or a delimiter
    // follows it.
    std::string WordAfter(size_t aKeyPos, std::string_view aKey) const {
        if (aKeyPos == std::string_view::npos) return {};
        size_t p = SkipWhite(aKeyPos + aKey.size());
        return std::string(Token(p));
    }
    // The string literal after the key, with its escapes resolved.
    std::string StringAfter(size_t aKeyPos, std::string_view aKey) const {
        if (aKeyPos == std::string_view::npos) return {};
        // The next "(" after the key opens the literal, whatever stands between them.
        size_t p = fText.find('(', aKeyPos + aKey.size());
        if (p == std::string_view::npos) return {};
        ++p;
        std::string out;
        // Raw bytes are gathered and converted in one run, so a character of several bytes is not
        // torn apart.
        std::string plain;
        auto flush = [&]() {
            out += SystemText(plain);
            plain.clear();
        };
        // Balanced parentheses belong to the text: "(a(b)c)" gives "a(b)c", and just the last one
        // ends it.
        int depth = 1;
        while (p < fText.size()) {
            char c = fText[p];
            if (c == '\\') {
                ++p;
                if (p >= fText.size()) break;
                char d = fText[p];
                if (d == '(' || d == ')' || d == '\\') {
                    plain += d;
                    ++p;
                    continue;
                }
                // 8 and 9 are let in here so that an escape such as \189 is reported rather than
                // read as text.
                if (d >= '0' && d <= '9') {
                    size_t q = p;
                    while (q < fText.size() && q < p + 3 && fText[q] >= '0' && fText[q] <= '9')
                        ++q;
                    if (q - p == 3) {
                        std::string_view digits = fText.substr(p, 3);
                        if (digits.find_first_of("89") != std::string_view::npos)
                            fIntegrity.Error("Invalid string for conversion to octal");
                        // \251 gives 2 * 64 + 5 * 8 + 1 = 169. Three digits can reach 511, so the
                        // value is cut to a byte below.
                        unsigned v = unsigned(digits[0] - '0') * 64 + unsigned(digits[1] - '0') * 8 +
                                     unsigned(digits[2] - '0');
                        // The pending bytes go out first to keep the order, and because the
                        // escaped character is converted as Mac Roman, not from the system code
                        // page.
                        flush();
                        out += MacRomanChar(uint8_t(v & 0xFF));
                    }
                    p = q; // fewer digits are dropped; the next character is read as text
                    continue;
                }
                ++p; // a backslash before any other character drops both
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) break;
            plain += c;
            ++p;
        }
        // Also reached when the text ends before the closing parenthesis; what was gathered so far
        // is returned.
        flush();
        return out;
    }

private:
    std::string_view fText;
    TFontIntegrity& fIntegrity;
};

// A decimal number with "." as separator; 0 when the text is no number.
double InvariantNumber(const std::string& aText) {
    if (aText.empty()) return 0;
    const char* s = aText.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // The whole text has to be a finite number: "001.005" gives 1.005, while "1.0a" and "inf" give
    // 0.
    if (end == s || *end != '\0' || !std::isfinite(v)) return 0;
    return v;
}

} // namespace

// ---- PFM header ----

std::string TPostScriptFontSectionHeaderExt::SubFamily() const {
    // Two classes are told apart: 500 and below is regular, 501 and above is bold.
    if (Weight() <= 500) return IsItalic() ? "Italic" : "Regular";
    return IsItalic() ? "Bold Italic" : "Bold";
}

// Reads a text that ends at a NUL or at the end of the stream. The four messages let the two
// callers report their own field.
std::string TPostScriptFontSectionHeaderExt::ReadName(foundation::TByteReader& aStream, uint32_t aOffset,
                                                      const char* aInvalid, const char* aJump,
                                                      const char* aShort, const char* aTooLong) {
    // A name cannot lie inside the header itself; this also catches an offset of 0.
    if (aOffset < sizeof(TPFMSectionHeaderExt)) fIntegrity->Error(aInvalid);
    if (!aStream.Seek(aOffset)) fIntegrity->Error(aJump);
    if (!aStream.CanRead(1)) fIntegrity->Error(aShort);
    std::string bytes;
    uint8_t b = 0;
    while (aStream.ReadU8(b) && b != 0) {
        bytes += char(b);
        // The test comes after the append, so an overlong name is cut at 256 bytes.
        if (bytes.size() > 255) {
            fIntegrity->Warning(aTooLong);
            break;
        }
    }
    return Latin1Text(bytes);
}

void TPostScriptFontSectionHeaderExt::LoadFromStream(foundation::TByteReader& aStream) {
    TPFMSectionHeaderExt& h = fPFMSectionHeaderExt;
    // The header comes first because its dfFace and dfDriverInfo say where the two names are.
    if (!aStream.Read(&h, sizeof h))
        fIntegrity->Error("Failed to read PFM Section HeaderExt: Stream too short");
    std::string_view copyright(h.dfCopyright, sizeof h.dfCopyright);
    // The field has a fixed width and need not hold a NUL; find then gives npos and the whole
    // field is taken.
    copyright = copyright.substr(0, copyright.find('\0'));
    fCopyright = UnescapePostScriptString(SystemText(copyright));
    fWindowsName = ReadName(aStream, h.dfFace, "dfFace not valid", "Failed to jump to vPFMHeader.dfFace",
                            "Failed to read Windows Name: Stream too short", "TheFaceName too long");
    fPostScriptName = ReadName(
        aStream, h.dfDriverInfo, "dfDriverInfo not valid", "Failed to jump to vPFMHeader.dfDriverInfo",
        "Failed to read PostScript font name: Stream too short", "PostScript font name too long");
    // Leaves a weight from 1 to 999: larger values become bold (700), and 0 becomes regular (400).
    if (h.dfWeight > 999)
        h.dfWeight = 700;
    else if (h.dfWeight == 0)
        h.dfWeight = 400;
    if (h.dfSizeFields != 30) fIntegrity->Error("dfSizeFields not valid");
    if (h.dfOriginTable != 0) fIntegrity->Error("dfOriginTable not valid");
    if (h.dfReserved != 0) fIntegrity->Error("dfReserved not valid");
}

// ---- font ----

TPostScriptFont::TPostScriptFont()
    : SectionHeaderExt(std::make_unique<TPostScriptFontSectionHeaderExt>(fIntegrity.get())) {}

// The description is built at the first call and shared afterwards. It pairs the content test with
// the extension test and the factory for an empty font.
const TFontFormatClass& TPostScriptFont::Class() {
    static const TFontFormatClass cls{
        "TPostScriptFont", ".pfm", TPostScriptFontReader::CanLoadFromStream,
        [](const std::string& e) { return foundation::SameText(e, ".pfm"); },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TPostScriptFont>(); }};
    return cls;
}

void TPostScriptFont::DoLoadFromStream(foundation::TByteReader& aStream, int aIndex,
                                       TFontFormatLoadFlags aFlags) {
    // A new reader for each file, so the decryption state starts afresh while the results gather
    // in the font.
    TPostScriptFontReader reader(this);
    reader.LoadFromStream(aStream, aIndex, aFlags);
}

const TFontFormatClass& TPostScriptProgramFont::Class() {
    // No key: a program with a PFM beside it is that PFM's second file, never a font of its own.
    static const TFontFormatClass cls{
        "TPostScriptProgramFont", "", TPostScriptFontReader::IsProgram,
        [](const std::string& e) {
            return foundation::SameText(e, ".pfb") || foundation::SameText(e, ".pfa") ||
                   foundation::SameText(e, ".t1");
        },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TPostScriptProgramFont>(); }};
    return cls;
}

void TPostScriptProgramFont::DoLoadFromStream(foundation::TByteReader& aStream, int aIndex,
                                              TFontFormatLoadFlags) {
    if (aStream.Size() == 0) Integrity().Error("Filesize (index %d) is 0 bytes", {aIndex}, recZeroByteFile);
    if (aIndex != 0) return; // the .afm beside it holds nothing the catalogue takes
    TPostScriptFontReader reader(this);
    reader.ReadProgram(aStream);
}

// ---- reader ----

bool TPostScriptFontReader::CanLoadFromStream(const foundation::TByteReader& aStream) {
    // The size test comes first, since the bytes at 66 and 67 are read straight from memory. They
    // are joined low byte first, so 81 00 matches.
    if (aStream.Size() < 117) return false;
    const uint8_t* p = aStream.Memory();
    return (uint16_t(p[66]) | uint16_t(p[67]) << 8) == 0x0081;
}

// The index picks the file of the pair: 0 is the PFM, 1 the PFB. Both calls fill the same font.
bool TPostScriptFontReader::LoadFromStream(foundation::TByteReader& aStream, int aIndex,
                                           TFontFormatLoadFlags) {
    TFontIntegrity& log = fFont->Integrity();
    if (aStream.Size() == 0) log.Error("Filesize (index %d) is 0 bytes", {aIndex}, recZeroByteFile);
    if (aIndex == 0) {
        fFont->SectionHeaderExt->LoadFromStream(aStream);
        return true;
    }
    if (aIndex == 1) {
        ReadPFB(aStream);
        return true;
    }
    return Assert(false, "Postscript fonts cannot contain more than 2 files");
}

// A segment is the byte 0x80, a type, a 4-byte length with the low byte first, and the data. Type
// 1 is clear text, type 2 is encrypted.
void TPostScriptFontReader::ReadPFB(foundation::TByteReader& aStream) {
    TFontIntegrity& log = fFont->Integrity();
    for (;;) {
        uint8_t tag = 0, type = 0;
        if (!aStream.ReadU8(tag) || !aStream.ReadU8(type))
            log.Error("Failed to read PFB segment header: Stream too short");
        if (tag != 0x80) log.Error("Invalid PFB segment header tag");
        // The end marker has no length, so the loop has to stop before one is read.
        if (type == 3) break;
        if (type != 1 && type != 2) log.Error("Invalid PFB segmnent header type");
        uint32_t length = 0;
        if (!aStream.ReadU32LE(length)) log.Error("Failed to read PFB segment size: Stream too short");
        if (!aStream.CanRead(length))
            log.Error(type == 1 ? "Failed to read PFB segment: Stream too short"
                                : "Failed to read PFB Segment 2: Stream too short");
        // Points into the stream's own memory and is taken before Skip moves on; nothing is
        // copied.
        const uint8_t* data = aStream.Current();
        aStream.Skip(length);
        if (type == 1)
            ReadAsciiSegment(data, length);
        else
            DecryptBinarySegment(data, length);
    }
    // Waits for the last segment, because the encrypted part may be split over several and the key
    // could lie across a border.
    ReadGlyphCount();
    if (fFont->ResourcePFBInfo.GlyphCount == 0) log.Error("Invalid glyph count");
}

bool TPostScriptFontReader::IsProgram(const foundation::TByteReader& aStream) {
    const uint8_t* p = aStream.Memory();
    const size_t size = size_t(aStream.Size());
    // A PFB starts with a clear text segment; six bytes are one full segment header.
    if (size >= 6 && p[0] == 0x80 && p[1] == 1) return true;
    const std::string_view text(reinterpret_cast<const char*>(p), std::min<size_t>(size, 32));
    // rfind with position 0 tests the start of the text and does not search further.
    return text.rfind("%!PS-AdobeFont", 0) == 0 || text.rfind("%!FontType1", 0) == 0;
}

void TPostScriptFontReader::ReadProgram(foundation::TByteReader& aStream) {
    // 0x80 is not ASCII, so the first byte is enough to tell the binary form from the plain one.
    if (aStream.Size() >= 2 && aStream.Memory()[0] == 0x80)
        ReadPFB(aStream);
    else
        ReadPFA(aStream);
}

// The plain form: the clear text up to "eexec", then the encrypted part written in hexadecimal.
void TPostScriptFontReader::ReadPFA(foundation::TByteReader& aStream) {
    TFontIntegrity& log = fFont->Integrity();
    const uint8_t* data = aStream.Memory();
    const size_t size = size_t(aStream.Size());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t eexec = text.find("eexec");
    if (eexec == std::string_view::npos) log.Error("Failed to find the encrypted part of the font program");
    ReadAsciiSegment(data, eexec);
    std::string binary;
    // The first digit of a pair while its second is awaited, or -1 when there is none. White space
    // may stand between the two.
    int high = -1;
    // 5 is the length of "eexec".
    for (size_t i = eexec + 5; i < size; ++i) {
        const char c = text[i];
        if (IsWhite(uint8_t(c))) continue;
        // The first character that is neither white space nor a hexadecimal digit ends the
        // encrypted part; a digit still waiting for its partner is dropped.
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            break;
        if (high < 0) {
            high = v;
        } else {
            // "4" and "F" give 4 * 16 + 15 = 79.
            binary += char(high * 16 + v);
            high = -1;
        }
    }
    DecryptBinarySegment(reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
    ReadGlyphCount();
    if (fFont->ResourcePFBInfo.GlyphCount == 0) log.Error("Invalid glyph count");
}

// Fills ResourcePFBInfo from one clear segment. A segment without /FontInfo changes nothing, so a
// trailer after the encrypted part does not wipe what an earlier segment gave.
void TPostScriptFontReader::ReadAsciiSegment(const uint8_t* aData, size_t aSize) {
    TFontIntegrity& log = fFont->Integrity();
    TSegmentScanner seg(aData, aSize, log);
    if (seg.Find("/Blend") != std::string_view::npos) log.Error("PostScript Multiple Master not supported!");
    const size_t f = seg.Find("/FontInfo");
    if (f == std::string_view::npos) return;
    TPostScriptFontPFBInfo& info = fFont->ResourcePFBInfo;
    std::string name;
    // The name is looked for behind /FontInfo first and then from the start, as it may stand on
    // either side; it stays empty when both fail.
    if (!seg.NameAfter(seg.Find("/FontName", f), "/FontName", name))
        seg.NameAfter(seg.Find("/FontName"), "/FontName", name);
    info.FontName = name;
    double version = InvariantNumber(seg.StringAfter(seg.Find("/version", f), "/version"));
    // The version is kept in thousandths: "001.005" gives 1005. Rounding matters, since 1.005 *
    // 1000 in floating point lies just below 1005 and would be cut to 1004.
    const double thousandths = std::nearbyint(version * 1000.0);
    // The range is tested before the cast, because converting a double that does not fit uint32_t
    // is undefined.
    info.FontVersion = thousandths < 0 || thousandths > 4294967295.0 ? 0 : uint32_t(thousandths);
    info.IsFixedPitch = seg.WordAfter(seg.Find("/isFixedPitch", f), "/isFixedPitch") == "true";
    info.FamilyName = seg.StringAfter(seg.Find("/FamilyName", f), "/FamilyName");
    info.FullName = seg.StringAfter(seg.Find("/FullName", f), "/FullName");
    info.Weight = seg.StringAfter(seg.Find("/Weight", f), "/Weight");
    info.ItalicAngle = InvariantNumber(seg.WordAfter(seg.Find("/ItalicAngle", f), "/ItalicAngle"));
    // Searched in the whole segment, as the encoding is not part of /FontInfo. A font's own
    // encoding, such as "/Encoding 256 array", gives "256" and so false; no entry at all counts as
    // standard.
    const size_t encoding = seg.Find("/Encoding");
    info.StandardEncoding =
        encoding == std::string_view::npos || seg.WordAfter(encoding, "/Encoding") == "StandardEncoding";
    std::string copyright = seg.StringAfter(seg.Find("/Notice", f), "/Notice");
    if (copyright.empty()) copyright = seg.StringAfter(seg.Find("/Copyright"), "/Copyright");
    info.Copyright = UnescapePostScriptString(copyright);
}

// Undoes the eexec cipher. Key and byte count live in the reader, so a following segment continues
// where the last one stopped; segments must come in file order.
void TPostScriptFontReader::DecryptBinarySegment(const uint8_t* aData, size_t aSize) {
    constexpr uint32_t c1 = 52845, c2 = 22719;
    fDecrypted.reserve(fDecrypted.size() + aSize);
    for (size_t i = 0; i < aSize; ++i) {
        uint8_t cipher = aData[i];
        uint8_t plain = uint8_t(cipher ^ (fKey >> 8));
        // The next key depends on the cipher byte, not the plain one. The largest product, 65790 *
        // 52845, still fits 32 bits before the cut to 16.
        fKey = uint16_t((uint32_t(cipher) + fKey) * c1 + c2);
        // The first four bytes of the eexec stream are random padding.
        if (fTotalDecodedBytes >= 4) fDecrypted += char(plain);
        // Stops at 4, so the padding is dropped once per stream and not once per segment.
        if (fTotalDecodedBytes < 4) ++fTotalDecodedBytes;
    }
}

// Looks for "/CharStrings 229 dict" and takes 229, the declared size of the dictionary; the
// entries are not counted. When the pattern does not fit, GlyphCount keeps its value.
void TPostScriptFontReader::ReadGlyphCount() {
    TSegmentScanner seg(reinterpret_cast<const uint8_t*>(fDecrypted.data()), fDecrypted.size(),
                        fFont->Integrity());
    size_t k = seg.Find("/CharStrings");
    if (k == std::string_view::npos) return;
    // 12 is the length of "/CharStrings".
    size_t p = k + 12;
    size_t q = seg.SkipWhite(p);
    // White space has to follow, which rules out a longer name that merely starts with the key.
    if (q == p) return;
    std::string count(seg.Token(q));
    size_t r = seg.SkipWhite(q);
    if (r == q) return;
    if (seg.Token(r) != "dict") return;
    char* end = nullptr;
    unsigned long v = std::strtoul(count.c_str(), &end, 10);
    // The number must fill the whole token, else the count is 0 and the caller reports it. An
    // empty token needs its own test, as strtoul stops at its closing NUL too.
    fFont->ResourcePFBInfo.GlyphCount = (end && *end == '\0' && !count.empty()) ? uint32_t(v) : 0;
}

} // namespace service
