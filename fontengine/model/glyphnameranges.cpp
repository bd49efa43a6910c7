/*
 * Expands compact glyph name text into single names and packs names back into such text. For
 * expansion the text is cut into tokens, AnalyseGlyphNameRange turns the two ends of a range into
 * a TLoopInfo, and its Name() spells each value; a collector drops repeats and tells when the cap
 * is reached. Compression tries ever longer runs with the same analysis and takes a range only if
 * Name() gives back exactly the input names. A change to the analysis or to Name() therefore
 * affects both directions.
 */
#include "fontengine/model/glyphnameranges.h"

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/model/glyphnamedata.h"
#include "foundation/strings.h"

#include <unordered_set>

namespace fontengine {

using foundation::Utf16ToUtf8;
using foundation::Utf8ToUtf16;

namespace {

const char* const cDigitNames[10] = {"zero", "one", "two",   "three", "four",
                                     "five", "six", "seven", "eight", "nine"};

// The match is exact and in lower case, and the result is the character code, not the digit:
// "three" gives '3', which is 51. TLoopInfo::Name expects the same codes for ltDigit.
int DigitOfName(const std::u16string& aName) {
    for (int i = 0; i < 10; ++i)
        if (Utf16ToUtf8(aName) == cDigitNames[i]) return '0' + i;
    return -1;
}

// A text read as hexadecimal, as "$" and the text would read; -1 when it does not.
int64_t HexValue(const std::u16string& aText) {
    int64_t value = 0;
    return TryStrToInt("$" + Utf16ToUtf8(aText), value) && value >= 0 ? value : -1;
}

int64_t IntegerValue(const std::u16string& aText) {
    int64_t value = 0;
    return TryStrToInt(Utf16ToUtf8(aText), value) && value >= INT32_MIN && value <= INT32_MAX ? value : -1;
}

// Both ends must lie on the same side of the surrogates D800..DFFF, so D7FF to E000 is refused.
// The tests against 0 catch the -1 that HexValue gives for bad text.
bool ValidCodeRange(int64_t aFirst, int64_t aLast, int64_t aLimit) {
    return aFirst >= 0 && aLast >= 0 && aFirst <= aLast && aLast <= aLimit &&
           ((aFirst <= 0xD7FF && aLast <= 0xD7FF) || (aFirst >= 0xE000 && aLast >= 0xE000));
}

// The part before the first "." and the part from it on.
void SplitAtDot(const std::u16string& aName, size_t aStart, std::u16string& aRest, std::u16string& aSuffix) {
    // The search starts at aStart to skip a prefix: "uni0041.sc" with 3 gives "0041" and ".sc".
    // aStart must not exceed the length, or substr throws.
    const size_t dot = aName.find(u'.', aStart);
    aRest = aName.substr(aStart, dot == std::u16string::npos ? std::u16string::npos : dot - aStart);
    aSuffix = dot == std::u16string::npos ? std::u16string() : aName.substr(dot);
}

int HexDigits(int64_t aValue) {
    int digits = 1;
    while (aValue >= 16) {
        aValue /= 16;
        ++digits;
    }
    return digits;
}

// The key under which two names count as the same: u and uni names of one code point are.
std::string NormalisedName(const std::string& aName) {
    TGlyphNameBaseSuffix split;
    split.FromGlyphName(aName);
    const std::string withoutSuffix = split.GlyphNameWithoutSuffix();
    const IGlyphNameCodepointList* list = GlyphNameLists().Second;
    int32_t code = list ? list->CodepointForName(withoutSuffix) : -1;
    if (code < 0) code = CodepointFromName(withoutSuffix);
    if (code < 0) return aName;
    std::string name = list ? list->NameForCodepoint(code) : std::string();
    // Where the list has no name for the code point, uni0041 and u0041 both become "u0041", so the
    // second counts as a repeat. The suffix goes back on, which keeps uni0041.sc apart from
    // uni0041.
    if (name.empty()) name = foundation::Format("u%.4X", {code});
    return split.Suffix.empty() ? name : name + "." + split.Suffix;
}

class TNameCollector {
public:
    explicit TNameCollector(std::vector<std::string>& aResult) : fResult(aResult) { fResult.clear(); }

    // The text before "=" decides whether a name is new, but the whole text is stored: after
    // "f_i=f+i", a later "f_i=f+f+i" is dropped. Empty text is ignored, which lets callers add a
    // blank pending name.
    void Add(const std::string& aText) {
        std::string text = foundation::Trim(aText);
        const std::string name = text.substr(0, text.find('='));
        if (name.empty()) return;
        if (fSeen.insert(NormalisedName(name)).second) fResult.push_back(std::move(text));
    }
    bool Full() const { return int(fResult.size()) >= cMaxExpandedGlyphNames; }

private:
    std::vector<std::string>& fResult;
    std::unordered_set<std::string> fSeen;
};

bool IsPlainNameChar(char c) {
    return c == '+' || c == '.' || c == '=' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

std::string Quoted(const std::string& aName) {
    bool plain = !aName.empty();
    for (char c : aName)
        plain = plain && IsPlainNameChar(c);
    if (plain) return aName;
    std::string out = "\"";
    for (char c : aName) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string TLoopInfo::Name(int64_t aValue) const {
    std::string part;
    switch (vLoopType) {
    case ltNone:
        return {};
    case ltChar:
        if (aValue < 0 || aValue > 0xFFFF || (aValue >= 0xD800 && aValue <= 0xDFFF)) return {};
        part = Utf16ToUtf8(std::u16string(1, char16_t(aValue)));
        break;
    case ltDigit:
        if (aValue < '0' || aValue > '9') return {};
        part = cDigitNames[aValue - '0'];
        break;
    case ltNumber:
        // vLength is the least number of digits: 7 with length 2 gives "07". The ltHex case pads
        // likewise with upper-case digits, so 0xE9 with length 4 gives "00E9".
        part = foundation::Format("%.*d", {vLength, aValue});
        break;
    case ltHex:
        part = foundation::Format("%.*X", {vLength, aValue});
        break;
    }
    return vBefore + part + vAfter;
}

// Tries the forms in a fixed order: uni codes, u or $ codes, single characters, numbers of equal
// length, digit words. The first that fits wins. Callers must look at vLoopType, as a failed try
// can leave other fields filled.
TLoopInfo AnalyseGlyphNameRange(const std::string& aFirst, const std::string& aLast) {
    const std::u16string first = Utf8ToUtf16(aFirst), last = Utf8ToUtf16(aLast);
    TLoopInfo info;
    std::u16string restF, restL, suffixF, suffixL;
    if (first.size() > 4 && last.size() > 4) {
        SplitAtDot(first, 3, restF, suffixF);
        SplitAtDot(last, 3, restL, suffixL);
        if (first.compare(0, 3, u"uni") == 0 && last.compare(0, 3, u"uni") == 0 && suffixF == suffixL) {
            const int64_t a = HexValue(restF), b = HexValue(restL);
            if (ValidCodeRange(a, b, 0xFFFF)) {
                info.vLoopType = ltHex;
                info.vLength = 4;
                info.vBefore = "uni";
                info.vAfter = Utf16ToUtf8(suffixF);
                info.vFirst = a;
                info.vLast = b;
                return info;
            }
        }
        SplitAtDot(first, 1, restF, suffixF);
        SplitAtDot(last, 1, restL, suffixL);
        if ((first[0] == u'u' || first[0] == u'$') && suffixF == suffixL) {
            const int64_t a = HexValue(restF), b = HexValue(restL);
            if (ValidCodeRange(a, b, 0x10FFFF)) {
                info.vLoopType = ltHex;
                // The last value needs the most digits and sets the width: u1F600 to u1F64F gives
                // five, u0041 to u005A the least of four.
                info.vLength = std::max(4, HexDigits(b));
                info.vBefore = Utf16ToUtf8(first.substr(0, 1));
                info.vAfter = Utf16ToUtf8(suffixF);
                info.vFirst = a;
                info.vLast = b;
                return info;
            }
        }
    }
    SplitAtDot(first, 0, restF, suffixF);
    SplitAtDot(last, 0, restL, suffixL);
    if (suffixF != suffixL || restF.empty() || restL.empty()) return info;
    info.vAfter = Utf16ToUtf8(suffixF);
    if (restF.size() == 1 && restL.size() == 1) {
        info.vLength = 1;
        info.vFirst = restF[0];
        info.vLast = restL[0];
        if (info.vLast >= info.vFirst) info.vLoopType = ltChar;
        return info;
    }
    // Padding can rebuild the names only if both ends are equally long: 01-12 works, 9-12 does
    // not. Words of equal length, such as four and nine, fail as numbers and go on to the digit
    // words.
    if (restF.size() == restL.size()) {
        info.vLength = int(restF.size());
        info.vFirst = IntegerValue(restF);
        info.vLast = IntegerValue(restL);
        if (info.vFirst >= 0 && info.vLast >= info.vFirst) {
            info.vLoopType = ltNumber;
            return info;
        }
    }
    info.vLength = 0;
    info.vFirst = DigitOfName(restF);
    info.vLast = DigitOfName(restL);
    info.vLoopType = info.vFirst >= 0 && info.vLast >= info.vFirst ? ltDigit : ltNone;
    return info;
}

bool ExpandGlyphNameRanges(const std::vector<std::string>& aStrings, std::vector<std::string>& aResult,
                           bool aRanges) {
    TNameCollector names(aResult);
    if (!aRanges) {
        for (const std::string& line : aStrings) {
            if (names.Full()) break;
            names.Add(line);
        }
        return true;
    }
    std::string text;
    for (size_t i = 0; i < aStrings.size(); ++i) {
        if (i > 0) text += '\n';
        text += aStrings[i];
    }
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == 8) c = ' ';

    size_t at = 0;
    auto nextToken = [&](std::string& aToken) {
        aToken.clear();
        while (at < text.size() && uint8_t(text[at]) <= ' ')
            ++at;
        if (at >= text.size()) return false;
        if (text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            if (close == std::string::npos) {
                ++at; // an unclosed quote is dropped
                return true;
            }
            aToken = foundation::Trim(std::string_view(text).substr(at + 1, close - at - 1));
            at = close + 1;
            return true;
        }
        if (text[at] == '-') {
            ++at;
            aToken = "-";
            return true;
        }
        // "|" stands for "-" in an unquoted name, since a real "-" would end it: a|b gives "a-b".
        // A "," that follows a blank gives an empty token, which the collector ignores.
        while (at < text.size() && text[at] != '-' && text[at] != ' ' && text[at] != ',')
            aToken += text[at] == '|' ? '-' : text[at], ++at;
        if (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        return true;
    };

    // A name waits in pending until the next token shows whether it begins a range: in "a b-d",
    // reading b releases a, while "-" uses up b.
    std::string pending, token;
    while (nextToken(token)) {
        if (token != "-") {
            names.Add(pending);
            pending = token;
            if (names.Full()) return true;
            continue;
        }
        std::string lastName;
        // At the end of the text lastName stays empty, and pending is empty when a "-" comes
        // first; in both cases the analysis gives ltNone and the expansion fails.
        nextToken(lastName);
        const TLoopInfo info = AnalyseGlyphNameRange(pending, lastName);
        if (info.vLoopType == ltNone) return false;
        for (int64_t v = info.vFirst; v <= info.vLast; ++v) {
            names.Add(info.Name(v));
            if (names.Full()) return true;
        }
        // The range has already given its ends, so nothing is left to release. In "a-c-e" the
        // second "-" finds no start and the result is false.
        pending.clear();
    }
    names.Add(pending);
    return true;
}

std::string CompressGlyphNameRanges(const std::vector<std::string>& aNames) {
    std::string out;
    const size_t n = aNames.size();
    for (size_t i = 0; i < n;) {
        size_t runEnd = i;
        TLoopInfo checked; // the analysis whose names aNames[i..checkedTo] were seen to match
        size_t checkedTo = i;
        // Starts two names further on, so a run has at least three. It ends at the first j that
        // does not fit.
        for (size_t j = i + 2; j < n; ++j) {
            const TLoopInfo info = AnalyseGlyphNameRange(aNames[i], aNames[j]);
            // The count must match: a, b, c spans 99 - 97 + 1 = 3 values for three names, while a,
            // b, d spans 4.
            if (info.vLoopType == ltNone || info.vLast - info.vFirst + 1 != int64_t(j - i + 1)) break;
            // The names before j stand as they were checked unless the analysis changed shape.
            const bool sameShape = checkedTo > i && info.vLoopType == checked.vLoopType &&
                                   info.vLength == checked.vLength && info.vFirst == checked.vFirst &&
                                   info.vBefore == checked.vBefore && info.vAfter == checked.vAfter;
            size_t k = sameShape ? checkedTo + 1 : i;
            // Spelling is compared as well as value: uni00e0 to uni00e2 would be generated in
            // upper case, so such names stay single.
            for (; k <= j; ++k)
                if (info.Name(info.vFirst + int64_t(k - i)) != aNames[k]) break;
            if (k <= j) break;
            checked = info;
            checkedTo = j;
            runEnd = j;
        }
        if (!out.empty()) out += ' ';
        if (runEnd > i) {
            out += Quoted(aNames[i]) + "-" + Quoted(aNames[runEnd]);
            i = runEnd + 1;
        } else {
            out += Quoted(aNames[i]);
            ++i;
        }
    }
    return out;
}

} // namespace fontengine
