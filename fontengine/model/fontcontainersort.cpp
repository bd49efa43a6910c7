// The six glyph orders of the font and the key of the recommended one, which groups glyphs by
// script, Unicode category, base letter, numeric value and suffix.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/glyphnamedata.h"

#include "foundation/strings.h"
#include "foundation/updateguard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fontengine {

using namespace foundation;

namespace {

// The sort keys are compared as text, so numbers are padded with zeros to make text order equal
// numeric order: 0x41 becomes 000041 and sorts before 0001F6. Six digits are enough for the
// highest code point, 10FFFF.
std::string Hex6(int64_t aValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(aValue));
    return text;
}

// Returns null for a negative code point and also when the Unicode name database is not loaded, so
// every caller has to cope with missing data.
const TUnicodeMapping* UnicodeInfo(int32_t aCodepoint) {
    if (aCodepoint < 0 || !UnicodeNames) return nullptr;
    return UnicodeNames->GetUnicodeCodePointInfo(aCodepoint);
}

// Puts the special glyphs ahead of all others in the recommended order. The match is exact in
// spelling and case; an empty result means that the name is not special.
std::string NameKey(const std::string& aName) {
    if (aName == ".notdef") return "10-1";
    if (aName == ".null" || aName == "null" || aName == "NULL") return "10-2";
    if (aName == "nonmarkingreturn" || aName == "CR") return "10-3";
    return "";
}

// Writes the code point as UTF-16 and converts that to UTF-8. Code points beyond the BMP need a
// surrogate pair first.
std::string CodepointText(int32_t aCodepoint) {
    std::u16string text;
    if (aCodepoint < 0x10000) {
        text.push_back(char16_t(aCodepoint));
    } else {
        // For U+1F600 the offset is 0xF600; its upper ten bits give 0xD83D and its lower ten bits
        // 0xDE00.
        const int32_t v = aCodepoint - 0x10000;
        text.push_back(char16_t(0xD800 + (v >> 10)));
        text.push_back(char16_t(0xDC00 + (v & 0x3FF)));
    }
    return foundation::Utf16ToUtf8(text);
}

// A run of code points whose numeric values rise evenly. NumberKey joins Prefix, the suffix text,
// Group and the value FirstValue + (c - First) * Step, so rows that share a Group sort as one
// sequence even when their code points lie far apart.
struct TNumberGroup {
    int32_t First, Last;
    const char* Prefix;
    const char* Group;
    int32_t FirstValue;
    int32_t Step;
};

// Numbers ordered by value inside their group; Step 0 means the value is the code point.
constexpr TNumberGroup cNumberGroups[] = {
    {0x2080, 0x2089, "32-", "-1-num-22-", 0x102080, 1}, {0x24EA, 0x24EA, "38-", "-1-num-40-", 0, 1},
    {0x2460, 0x2473, "38-", "-1-num-40-", 1, 1},        {0x3251, 0x325F, "38-", "-1-num-40-", 21, 1},
    {0x32B1, 0x32BF, "38-", "-1-num-40-", 36, 1},       {0x24FF, 0x24FF, "38-", "-1-num-42-", 0, 1},
    {0x2776, 0x277F, "38-", "-1-num-42-", 1, 1},        {0x24EB, 0x24F4, "38-", "-1-num-42-", 11, 1},
    {0x1F10B, 0x1F10B, "38-", "-1-num-44-", 0, 1},      {0x2780, 0x2789, "38-", "-1-num-44-", 1, 1},
    {0x1F10C, 0x1F10C, "38-", "-1-num-46-", 0, 1},      {0x278A, 0x2793, "38-", "-1-num-46-", 1, 1},
    {0x24F5, 0x24FE, "38-", "-1-num-48-", 1, 1},        {0x2474, 0x2487, "38-", "-1-num-50-", 1, 1},
    {0x2488, 0x249B, "38-", "-1-num-52-", 1, 1},        {0x3248, 0x324F, "38-", "-1-num-54-", 10, 10},
};

// Value is a sort rank: the thousands follow the denominator and the remainder orders fractions
// within it. One half has 2000, two thirds 3002 and three quarters 4003, so they sort in that
// sequence.
struct TFraction {
    int32_t Codepoint, Value;
};
constexpr TFraction cFractions[] = {{0x215F, 1000}, {0xBD, 2000},   {0x2189, 3000}, {0x2153, 3001},
                                    {0x2154, 3002}, {0xBC, 4001},   {0xBE, 4003},   {0x2155, 5001},
                                    {0x2156, 5002}, {0x2157, 5003}, {0x2158, 5004}, {0x2159, 6001},
                                    {0x215A, 6005}, {0x2150, 7001}, {0x215B, 8001}, {0x215C, 8002},
                                    {0x215D, 8003}, {0x215E, 8004}, {0x2151, 9001}, {0x2152, 10001}};

// Orders numbers by kind first: digits under 30, superscripts under 31, subscripts under 32,
// fractions under 35 and the remaining forms under 38. Within a kind, glyphs with the same suffix
// stay together and are then ordered by value.
std::string NumberKey(int32_t c, const std::string& S) {
    if (c >= '0' && c <= '9') return "30-" + S + "-1-num-10-" + Hex6(c);
    // Superscripts one, two and three sit in Latin-1, apart from the others, so the digits are
    // looked up in a table and the array index is the value.
    static const int32_t cSuperscripts[10] = {0x2070, 0xB9,   0xB2,   0xB3,   0x2074,
                                              0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    for (int d = 0; d < 10; ++d)
        if (c == cSuperscripts[d]) return "31-" + S + "-1-num-20-" + Hex6(d);
    for (const TFraction& f : cFractions)
        if (c == f.Codepoint) return "35-" + S + "-1-num-30-" + Hex6(f.Value);
    // U+3254 falls in the row that starts at 0x3251 with value 21 and gets 21 + 3 = 24, written
    // 000018. In the last row the step is 10, so U+324A gets 10 + 2 * 10 = 30.
    for (const TNumberGroup& g : cNumberGroups)
        if (c >= g.First && c <= g.Last)
            return g.Prefix + S + g.Group + Hex6(g.FirstValue + (c - g.First) * g.Step);
    // Numbers in none of the tables follow the listed groups of prefix 38, ordered by code point.
    return "38-" + S + "-1-num-90-" + Hex6(c);
}

std::string ScriptKey(int32_t c) {
    const uint32_t script = UnicodeScripts ? UnicodeScripts->GetScript(uint32_t(c)) : 0;
    // Characters without a known script, or all of them when no script data is loaded, sort after
    // the five ranked scripts and before the others, which get 70.
    if (script == 0) return "60-dunno";
    std::string tag;
    // The tag is packed with its first letter in the lowest byte, so the bytes are read from low
    // to high.
    for (int i = 0; i < 4; ++i)
        tag += char(script >> (8 * i) & 0xFF);
    int order = 70;
    if (tag == "latn")
        order = 20;
    else if (tag == "cyrl")
        order = 40;
    else if (tag == "grek")
        order = 42;
    else if (tag == "hebr")
        order = 44;
    else if (tag == "arab")
        order = 46;
    return std::to_string(order) + "-" + tag;
}

// Returns only the first element of a canonical decomposition, one level deep: U+00E9 gives
// U+0065. The result is -1 when there is no data or no canonical decomposition.
int32_t CanonicalBase(int32_t c) {
    const TUnicodeMapping* info = UnicodeInfo(c);
    if (!info || info->DecompositionType != dtCanonical) return -1;
    return info->DecompositionMapping1;
}

// Builds the key for one code point. The tests run from special to general, and the first match
// wins: space, special names, marks, modifiers, numbers, then script and category. S carries the
// suffix text and stands before the letter, so glyphs with one suffix stay together within a
// script and category.
std::string ComponentKey(int32_t c, TGlyphContainer& g, const std::string& S) {
    if (c == 32) return "10-4-" + S;
    if (std::string key = NameKey(g.Name()); !key.empty()) return key;
    if (g.OTTypeUsed() == gotMark) return "25-mark-" + S + "-" + Hex6(c);
    const std::string script = ScriptKey(c);
    const TUnicodeMapping* info = UnicodeInfo(c);
    if (!info) return script + "-85";
    const TGeneralCategory category = info->GeneralCategory;
    if (category == gcModifierLetter) return "28-mod-" + S + "-" + Hex6(c);
    if (category == gcModifierSymbol) return "29-mod-" + S + "-" + Hex6(c);
    if (category == gcDecimalNumber || category == gcLetterNumber || category == gcOtherNumber)
        return NumberKey(c, S);
    // Letter categories get 10 to 13 below; the others keep their own value plus 30, which places
    // them after the letters of the same script.
    int number = int(category) + 30;
    switch (category) {
    case gcUppercaseLetter:
        number = 10;
        break;
    case gcLowercaseLetter:
        number = 11;
        break;
    case gcTitlecaseLetter:
        number = 12;
        break;
    case gcOtherLetter:
        number = 13;
        break;
    default:
        break;
    }
    std::string key = script + "-" + std::to_string(number) + "-" + S;
    const bool letter = category == gcUppercaseLetter || category == gcLowercaseLetter ||
                        category == gcTitlecaseLetter || category == gcOtherLetter;
    // Characters that are not letters have no base letter to follow and are ordered by code point
    // within their category.
    if (!letter) return key + "-2-cp-" + Hex6(c);
    const int32_t first = CanonicalBase(c);
    if (first >= 0) {
        if (first > 32) {
            // A second step reaches the plain letter behind two accents: U+1EBF gives U+00EA,
            // which gives U+0065, so it is filed under e along with the singly accented forms.
            const int32_t second = CanonicalBase(first);
            key += "-" + CodepointText(second > 32 ? second : first);
        }
        // Without the program-wide name list the uni name stands in, so that the accented
        // forms still follow their base letter.
        std::string standard = GlyphNameForCodepoint(c);
        if (standard.empty()) {
            char uni[16];
            std::snprintf(uni, sizeof uni, "uni%04X", unsigned(c));
            standard = uni;
        }
        // The name comes after the base letter, so e has a key ending in -e and its acute form one
        // ending in -e-eacute. Both start alike, which keeps them adjacent.
        key += "-" + standard;
    } else if (c < 0x10000) {
        // A letter beyond the BMP without a decomposition adds no text here, so such letters of
        // one script and category are told apart by the name that is appended later.
        key += "-" + CodepointText(c);
    }
    return key;
}

// Ranks the glyphs that lead most orders: 0 for .notdef, 1 for null, 2 for carriage return, 3 for
// space, and -1 for all others. Names are tested in lower case and before code points, so a name
// decides when the two disagree.
int SpecialRank(TGlyphContainer& aGlyph) {
    std::string name = aGlyph.Name();
    for (char& ch : name)
        ch = char(std::tolower(uint8_t(ch)));
    if (name == ".notdef") return 0;
    if (name == ".null" || name == "null") return 1;
    if (name == "nonmarkingreturn") return 2;
    if (name == "space") return 3;
    // A first glyph without a code point is taken for .notdef whatever its name; a mapped one is
    // not.
    if (aGlyph.GlyphIndex() == 0 && !aGlyph.IsMapped()) return 0;
    const TGlyphCodePoints& codes = aGlyph.CodePoints();
    if (std::find(codes.begin(), codes.end(), 0) != codes.end()) return 1;
    if (std::find(codes.begin(), codes.end(), 0x0D) != codes.end()) return 2;
    return -1;
}

// Decides when either glyph has a rank; returns false when neither does.
bool CompareSpecial(TGlyphContainer& a, TGlyphContainer& b, int& aResult) {
    // Without this case a special glyph compared with itself would reach the index tie-break and
    // be reported as greater than itself, which a sort predicate must not do.
    if (&a == &b) {
        aResult = 0;
        return true;
    }
    const int ra = SpecialRank(a), rb = SpecialRank(b);
    if (ra < 0 && rb < 0) return false;
    // A glyph with a rank goes before one without. When both have one, the lower rank wins, and
    // equal ranks fall back to the glyph index.
    if (ra < 0 || rb < 0)
        aResult = ra < 0 ? 1 : -1;
    else
        aResult = ra != rb ? (ra < rb ? -1 : 1) : (a.GlyphIndex() < b.GlyphIndex() ? -1 : 1);
    return true;
}

int CompareIndex(TGlyphContainer& a, TGlyphContainer& b) {
    return a.GlyphIndex() < b.GlyphIndex() ? -1 : a.GlyphIndex() > b.GlyphIndex() ? 1 : 0;
}

int CompareNames(TGlyphContainer& a, TGlyphContainer& b) {
    // Glyphs without a name go to the end; plain text order would put them first.
    if (a.Name().empty() != b.Name().empty()) return a.Name().empty() ? 1 : -1;
    const std::u16string na = foundation::Utf8ToUtf16(a.Name()), nb = foundation::Utf8ToUtf16(b.Name());
    // The comparison is by UTF-16 unit and case-sensitive, so Z sorts before a.
    if (na != nb) return na < nb ? -1 : 1;
    return CompareIndex(a, b);
}

// Places glyphs without a default master or with an empty outline first, then simple outlines,
// then the remaining kinds. Other layers play no part.
int TypeOrder(TGlyphContainer& aGlyph) {
    TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
    if (!layer || layer->OutlineIsEmpty()) return 0;
    return layer->OutlineIsSimple() ? 1 : 2;
}

// The text of the smallest code point for the alphanumeric order, ASCII letters folded; a
// surrogate code point has no text and sorts after every code point that has one.
std::u16string AlphanumericText(int32_t aCodepoint) {
    // Two units are needed because U+FFFF itself yields a single 0xFFFF; the longer text sorts
    // after it.
    if (aCodepoint >= 0xD800 && aCodepoint <= 0xDFFF) return std::u16string(1, char16_t(0xFFFF)) + u"\xFFFF";
    std::u16string text = foundation::Utf8ToUtf16(CodepointText(aCodepoint));
    for (char16_t& ch : text)
        if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
    return text;
}

// Three-way comparison behind all orders: negative puts a first, positive b, and zero means the
// order does not distinguish them.
int CompareBy(TGlyphSortBy aSortBy, TGlyphContainer& a, TGlyphContainer& b) {
    // This order and the recommended one are decided before the special glyphs are looked at, so
    // .notdef gets no automatic lead here; its reorder index or sort name has to place it.
    if (aSortBy == gsbGlyphReorderIndex)
        return a.GlyphReorderIndex < b.GlyphReorderIndex ? -1 : a.GlyphReorderIndex > b.GlyphReorderIndex;
    if (aSortBy == gsbRecommended) return a.SortName() < b.SortName() ? -1 : a.SortName() > b.SortName();
    int result = 0;
    if (CompareSpecial(a, b, result)) return result;
    switch (aSortBy) {
    case gsbCodepoint:
        if (a.IsMapped() != b.IsMapped()) return a.IsMapped() ? -1 : 1;
        if (a.IsMapped() && a.FirstCodePoint() != b.FirstCodePoint())
            return a.FirstCodePoint() < b.FirstCodePoint() ? -1 : 1;
        return CompareIndex(a, b);
    case gsbName:
        return CompareNames(a, b);
    case gsbGlyphType:
        if (TypeOrder(a) != TypeOrder(b)) return TypeOrder(a) < TypeOrder(b) ? -1 : 1;
        return CompareNames(a, b);
    case gsbAlphanumeric: {
        // Unmapped glyphs and those whose first code point is 0 count as having no text; they
        // follow the others in index order.
        const bool ha = a.FirstCodePoint() >= 1, hb = b.FirstCodePoint() >= 1;
        if (ha != hb) return ha ? -1 : 1;
        if (!ha) return CompareIndex(a, b);
        const std::u16string ta = AlphanumericText(a.FirstCodePoint()),
                             tb = AlphanumericText(b.FirstCodePoint());
        // Because of the case folding, U+0041 and U+0061 compare as equal and the result is zero.
        return ta < tb ? -1 : ta > tb;
    }
    default:
        return CompareIndex(a, b);
    }
}

// The glyph index makes the text distinct even when two glyphs have the same name; glyph 36 named
// A gives A-36_.
std::u16string NamePart(TGlyphContainer& aGlyph) {
    return foundation::Utf8ToUtf16(aGlyph.Name() + "-" + std::to_string(aGlyph.GlyphIndex()) + "_");
}

} // namespace

std::u16string TFontContainer::RecommendedOrderKey(TGlyphContainer& aGlyph) {
    TComplexGlyphName name(aGlyph.Name());
    const bool ligature = name.ComponentCount() > 1;
    const std::string suffixes = name.Suffixes();
    // Glyphs without a suffix get the fixed text -0. Where there is a suffix, the closing digit
    // puts single glyphs before ligatures that carry the same suffix.
    const std::string S = suffixes.empty() ? "-0" : suffixes + (ligature ? "-2" : "-1");
    const int32_t c = aGlyph.PreferredCodePoint();
    // A glyph with a code point is placed by that code point alone; its name is taken apart only
    // for unencoded glyphs.
    if (c >= 0) return foundation::Utf8ToUtf16(ComponentKey(c, aGlyph, S));
    std::string key;
    // Joins the keys of the components that are found in the font and have a code point. For f_i
    // the key of f is followed by -2- and the key of i, so the ligature sorts near f.
    for (int i = 0; i < name.ComponentCount(); ++i) {
        std::string component = name.LigatureWithoutSuffix(i);
        // The name idotaccent is looked up as i, so its variants are filed with those of i.
        if (component == "idotaccent") component = "i";
        TGlyphContainer* glyph = nullptr;
        if (GlyphByName(component, glyph) && glyph) {
            int32_t code = glyph->PreferredCodePoint();
            if (code >= 0) {
                // With a cap suffix the component is keyed by its uppercase code point, so a
                // variant of a moves from category 11 to 10, among the capitals. Code points
                // without an uppercase mapping stay as they are.
                if (name.HasCapSuffix())
                    if (const TUnicodeMapping* info = UnicodeInfo(code); info && info->UppercaseMapping > 0)
                        code = info->UppercaseMapping;
                if (i > 0) key += "-2-";
                key += ComponentKey(code, *glyph, S);
            }
        }
        if (key.empty()) key = "90-" + Hex6(aGlyph.GlyphIndex());
    }
    if (key.empty()) {
        if (aGlyph.OTTypeUsed() == gotMark)
            key = "26-mark-" + Hex6(aGlyph.GlyphIndex());
        else
            key = NameKey(aGlyph.Name());
        if (key.empty()) key = "90-" + Hex6(aGlyph.GlyphIndex());
    }
    return foundation::Utf8ToUtf16(key);
}

// For the recommended order this relies on sort names prepared beforehand; while they are all
// empty, every pair compares as equal.
int TFontContainer::CompareGlyphs(TGlyphSortBy aSortBy, TGlyphContainer& a, TGlyphContainer& b) {
    return CompareBy(aSortBy, a, b);
}

void TFontContainer::PrepareRecommendedSortNames() {
    for (TGlyphContainer* glyph : *this)
        glyph->SetSortName({});
    // The -1- separates the key from the name and also sets the order among glyphs with the same
    // start: the letter itself has -1-, a ligature beginning with it -2-, its colour layers -3-.
    // Accented forms continue with a letter there and so come after all three.
    for (TGlyphContainer* glyph : *this)
        glyph->SetSortName(RecommendedOrderKey(*glyph) + u"-1-" + NamePart(*glyph));
}

// Moves unencoded colour layers next to the glyph they belong to by giving them that glyph's key.
// It replaces names set by PrepareRecommendedSortNames and therefore has to run after it.
void TFontContainer::PrepareRecommendedColorLayerSortNames() {
    for (TGlyphContainer* glyph : *this) {
        if (std::as_const(*glyph).ColorGlyphs().Count() == 0) continue;
        TGlyphContainer* base = glyph;
        TComplexGlyphName name(glyph->Name());
        TGlyphContainer* named = nullptr;
        // A variant takes the key of the glyph named by its first component without suffix, so its
        // layers line up with those of the base glyph. If no such glyph exists, the glyph itself
        // serves as base.
        if (name.ComponentCount() > 0 && GlyphByName(name.LigatureWithoutSuffix(0), named) && named)
            base = named;
        if (std::as_const(*base).ColorGlyphs().Count() == 0) continue;
        const std::u16string baseKey = RecommendedOrderKey(*base);
        for (int i = 0; i < std::as_const(*glyph).ColorGlyphs().Count(); ++i) {
            TGlyphContainer* layer = std::as_const(*glyph).ColorGlyphs().Items(i).Glyph();
            // A layer with its own code point keeps its regular place, and a glyph that is its own
            // layer is not moved. A layer used by several glyphs ends up with the key of the last
            // one visited.
            if (layer && layer != glyph && layer->PreferredCodePoint() < 0)
                layer->SetSortName(baseKey + u"-3-" + NamePart(*layer));
        }
    }
}

void TFontContainer::SortGlyphs(TGlyphSortBy aSortBy) {
    foundation::TUpdateGuard update(*this);
    // Glyph indexes are read by the comparisons and written into the sort names, so they have to
    // be current before either starts.
    UpdateIndexes();
    auto less = [this, aSortBy](TGlyphContainer* a, TGlyphContainer* b) {
        return CompareGlyphs(aSortBy, *a, *b) < 0;
    };
    if (aSortBy == gsbRecommended) {
        PrepareRecommendedSortNames();
        // This first sort fixes the order in which the colour layer pass visits the glyphs, and
        // with it which glyph wins a shared layer. The sort below then applies the changed names.
        Sort(less);
        PrepareRecommendedColorLayerSortNames();
    }
    Sort(less);
    // The positions have changed, so the indexes are marked stale only now, after the last
    // comparison that uses them.
    SetDirtyGlyphIndexes();
}

} // namespace fontengine
