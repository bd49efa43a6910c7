/*
 * Parses the character table into mappings sorted by code point, then derives a page index for
 * quick lookup and a list of full canonical decompositions. The order is fixed: the index stores
 * positions in the sorted list, and the decompositions are built through lookups in that index.
 * Name, category and search functions read the finished tables. The reordering functions at the
 * end arrange combining marks by the classes stored there, falling back to the global table when
 * given none.
 */
#include "fontengine/charmap/unicodenames.h"

#include "fontengine/charmap/textlines.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/exceptions.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

using namespace foundation;

namespace {

struct TCategoryName {
    const char* Abbreviation;
    const char* Description;
};

// In the order of TGeneralCategory.
constexpr TCategoryName kCategories[] = {
    {"Lu", "an uppercase letter"},
    {"Ll", "a lowercase letter"},
    {"Lt", "a digraphic character, with first part uppercase"},
    {"Lm", "a modifier letter"},
    {"Lo", "other letters, including syllables and ideographs"},
    {"Mn", "a nonspacing combining mark (zero advance width)"},
    {"Mc", "a spacing combining mark (positive advance width)"},
    {"Me", "an enclosing combining mark"},
    {"Nd", "a decimal digit"},
    {"Nl", "a letterlike numeric character"},
    {"No", "a numeric character of other type"},
    {"Pc", "a connecting punctuation mark, like a tie"},
    {"Pd", "a dash or hyphen punctuation mark"},
    {"Ps", "an opening punctuation mark (of a pair)"},
    {"Pe", "a closing punctuation mark (of a pair)"},
    {"Pi", "an initial quotation mark"},
    {"Pf", "a final quotation mark"},
    {"Po", "a punctuation mark of other type"},
    {"Sm", "a symbol of mathematical use"},
    {"Sc", "a currency sign"},
    {"Sk", "a non-letterlike modifier symbol"},
    {"So", "a symbol of other type"},
    {"Zs", "a space character (of various non-zero widths)"},
    {"Zl", "U+2028 LINE SEPARATOR only"},
    {"Zp", "U+2029 PARAGRAPH SEPARATOR only"},
    {"Cc", "a C0 or C1 control code"},
    {"Cf", "a format control character"},
    {"Cs", "a surrogate code point"},
    {"Co", "a private-use character"},
    {"Cn", "a reserved unassigned code point or a noncharacter"},
};

// In the order of TBidiClass from 1.
constexpr const char* kBidiClasses[] = {"L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",
                                        "NSM", "BN",  "B",   "S",   "WS",  "ON",  "LRE", "LRO",
                                        "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};

struct TDecompositionTag {
    const char* Tag;
    TDecompositionType Type;
};

constexpr TDecompositionTag kDecompositionTags[] = {
    {"<font>", dtFont},           {"<noBreak>", dtNoBreak},   {"<initial>", dtInitial},
    {"<medial>", dtMedial},       {"<final>", dtFinal},       {"<isolated>", dtIsolated},
    {"<circle>", dtCircle},       {"<super>", dtSuperscript}, {"<sub>", dtSubscript},
    {"<vertical>", dtVertical},   {"<wide>", dtWide},         {"<narrow>", dtNarrow},
    {"<small>", dtSmall},         {"<square>", dtSquare},     {"<fraction>", dtFraction},
    {"<compat>", dtCompatibility}};

// The position in kCategories is the enum value, "Ll" at index 1 becoming TGeneralCategory(1), so
// an entry inserted out of step would shift the categories after it.
TGeneralCategory CategoryOf(std::string_view aAbbreviation) {
    for (size_t i = 0; i < std::size(kCategories); ++i)
        if (aAbbreviation == kCategories[i].Abbreviation) return TGeneralCategory(i);
    return foundation::gcUnassigned;
}

// Index 0 maps to 1, so "R" at index 1 becomes TBidiClass(2); an unlisted abbreviation gives
// bcUnknown.
TBidiClass BidiOf(std::string_view aAbbreviation) {
    for (size_t i = 0; i < std::size(kBidiClasses); ++i)
        if (aAbbreviation == kBidiClasses[i]) return TBidiClass(i + 1);
    return foundation::bcUnknown;
}

// For the other tagged types, such as dtFont or dtWide, the type is recorded but the mapping code
// points are not.
bool StoresDecomposition(TDecompositionType aType) {
    return aType == dtCanonical || aType == dtInitial || aType == dtMedial || aType == dtFinal ||
           aType == dtIsolated || aType == dtCompatibility;
}

// Gives -1 for "no mapping", both for an empty field and for text that is not hexadecimal.
int32_t CaseMapping(std::string_view aField) {
    return aField.empty() ? -1 : int32_t(HexValue(Trim(aField), -1));
}

// Canonical decompositions are at most a few levels deep; the bound only guards a damaged file
// that makes a character decompose into itself.
constexpr int kMaxDecompositionDepth = 32;

} // namespace

// A value outside the table gives an empty string rather than null, so callers can build a
// std::string from the result directly.
const char* GeneralCategoryDescription(TGeneralCategory aCategory) {
    return size_t(aCategory) < std::size(kCategories) ? kCategories[aCategory].Description : "";
}

void TCanonical::Reorder(const TUnicodeNames* aNames) {
    CanonicalReorder(fMappings, aNames);
}

// Linear, because the list is ordered by mapping length and not by code point.
const TCanonical* TCanonicals::ByCodePoint(int32_t aCodePoint) const {
    for (const auto& c : fItems)
        if (c->fUnicodeValue == aCodePoint) return c.get();
    return nullptr;
}

// Matches a whole mapping against the start of aCodePoints. SortByCount puts long mappings first,
// so the longest match wins: 0061 0302 0301 finds U+1EA5, which decomposes into all three, before
// U+00E2, which covers only the first two.
const TCanonical* TCanonicals::Find(const std::vector<int32_t>& aCodePoints) const {
    for (const auto& c : fItems)
        if (!c->fMappings.empty() && c->fMappings.size() <= aCodePoints.size() &&
            std::equal(c->fMappings.begin(), c->fMappings.end(), aCodePoints.begin()))
            return c.get();
    return nullptr;
}

// Find relies on this descending order. Being stable, the sort keeps mappings of equal length in
// the order they were added.
void TCanonicals::SortByCount() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a->fMappings.size() > b->fMappings.size(); });
}

void TUnicodeNames::LoadFromStream(std::string_view aBytes) {
    ParseLines(aBytes);
}

void TUnicodeNames::LoadFromFile(const std::string& aFileName) {
    ParseLines(ReadDataFile(aFileName, true));
}

// Replaces the table and everything derived from it. Fields are cut strictly from left to right,
// so each ExtractField call, even one whose result is dropped, is needed to keep the later fields
// in place.
void TUnicodeNames::ParseLines(std::string_view aBytes) {
    fItems.clear();
    fPageFirst.clear();
    fPageSlots.clear();
    fSlots.clear();
    fCategories.clear();
    fCanonicals.Clear();
    for (std::string line : TextLines(aBytes)) {
        std::string code = Trim(ExtractField(line, ";"));
        if (code.empty() || code[0] == '#') continue;
        int64_t value = HexValue(code, -1);
        // Code points are held as int32_t, so larger values are dropped along with unreadable
        // ones, which arrive as -1.
        if (value < 0 || value > 0x7FFFFFFF) continue;
        auto m = std::make_unique<TUnicodeMapping>();
        m->UnicodeValue = int32_t(value);
        m->UnicodeName = ExtractField(line, ";");
        m->GeneralCategory = CategoryOf(ExtractField(line, ";"));
        m->CanonicalCombiningClass = int32_t(DecimalValue(ExtractField(line, ";"), -1));
        m->BidiClass = BidiOf(ExtractField(line, ";"));
        std::string decomposition = Trim(ExtractField(line, ";"));
        if (!decomposition.empty()) {
            // A decomposition without a tag is canonical: "0041 0300" for U+00C0. With a tag, as
            // in "<compat> 0020 0308", the tag is cut off first and the code points remain.
            m->DecompositionType = dtCanonical;
            if (decomposition[0] == '<') {
                // Stays in force for a tag missing from kDecompositionTags, and then no mapping is
                // stored.
                m->DecompositionType = dtNone;
                std::string tag = ExtractField(decomposition, " ");
                for (const auto& t : kDecompositionTags)
                    if (tag == t.Tag) m->DecompositionType = t.Type;
            }
            if (StoresDecomposition(m->DecompositionType)) {
                // Keeps at most four parts; positions the field does not fill stay -1.
                int32_t parts[4] = {-1, -1, -1, -1};
                for (int i = 0; i < 4 && !decomposition.empty(); ++i)
                    parts[i] = int32_t(HexValue(Trim(ExtractField(decomposition, " ")), -1));
                // An unreadable first part, or one equal to the character itself, leaves the
                // mapping fields untouched, though the decomposition type stays set.
                if (parts[0] > 0 && parts[0] != m->UnicodeValue) {
                    m->DecompositionMapping1 = parts[0];
                    m->DecompositionMapping2 = parts[1];
                    m->DecompositionMapping3 = parts[2];
                    m->DecompositionMapping4 = parts[3];
                }
            }
        }
        // Counting from 0, fields 6 to 9 are the numeric values and the mirrored flag; they are
        // passed over to reach the old name in field 10.
        for (int skip = 6; skip <= 9; ++skip)
            ExtractField(line, ";");
        std::string unicode1 = ExtractField(line, ";");
        // Control characters share one name, so the old name tells them apart: "<control>" with
        // "NULL" becomes "<control> [NULL]".
        if (!unicode1.empty() && m->UnicodeName == "<control>")
            m->UnicodeName = m->UnicodeName + " [" + unicode1 + "]";
        ExtractField(line, ";");
        m->UppercaseMapping = CaseMapping(ExtractField(line, ";"));
        m->LowercaseMapping = CaseMapping(ExtractField(line, ";"));
        fItems.push_back(std::move(m));
    }
    // Lookups are binary searches: the order is set before the load returns, so that readers on
    // other threads never sort.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a->UnicodeValue < b->UnicodeValue; });
    // Must follow the sort, because slots record positions in fItems, and must precede
    // BuildCanonicals, which looks up code points.
    BuildIndex();
    BuildCanonicals();
}

// Splits a code point into a page (value >> 8) and a low byte. fPageFirst holds the position of
// the page's first item, fPageSlots the start of its 256 slots, and each slot the offset from that
// first item plus one, 0 meaning no entry. If 0000 to 0041 are all listed, U+0041 is item 65 and
// its slot holds 66; a lookup computes 0 + 66 - 1 = 65.
void TUnicodeNames::BuildIndex() {
    fPageFirst.assign(kIndexPages, -1);
    fSlots.clear();
    fCategories.resize(fItems.size());
    for (size_t i = 0; i < fItems.size(); ++i)
        fCategories[i] = uint8_t(fItems[i]->GeneralCategory);
    for (size_t i = 0; i < fItems.size(); ++i) {
        const int32_t value = fItems[i]->UnicodeValue;
        // The items are sorted, so the remaining ones lie beyond the index too;
        // GetUnicodeCodePointInfo finds those by binary search.
        if (value < 0 || value >= kIndexPages * 256) break;
        const int32_t page = value >> 8;
        if (fPageFirst[size_t(page)] < 0) {
            fPageFirst[size_t(page)] = int32_t(i);
            // Pages come in ascending order, so this only grows the list. It ends at the last page
            // in use, which is why lookups test fPageFirst before reading it.
            fPageSlots.resize(size_t(page) + 1, -1);
            fPageSlots[size_t(page)] = int32_t(fSlots.size());
            fSlots.resize(fSlots.size() + 256, 0);
        }
        uint16_t& slot = fSlots[size_t(fPageSlots[size_t(page)]) + size_t(value & 0xFF)];
        // The first of equal code points, as the binary search finds it.
        if (slot == 0) slot = uint16_t(i - size_t(fPageFirst[size_t(page)]) + 1);
    }
}

// Uses the page index where it reaches and a binary search beyond it. Before any load the index is
// empty, and the search over an empty list gives null.
const TUnicodeMapping* TUnicodeNames::GetUnicodeCodePointInfo(int32_t aCodePoint) const {
    if (aCodePoint >= 0 && aCodePoint < kIndexPages * 256 && !fPageFirst.empty()) {
        const size_t page = size_t(aCodePoint >> 8);
        const int32_t first = fPageFirst[page];
        if (first < 0) return nullptr;
        const uint16_t slot = fSlots[size_t(fPageSlots[page]) + size_t(aCodePoint & 0xFF)];
        return slot ? fItems[size_t(first) + slot - 1].get() : nullptr;
    }
    auto it = std::lower_bound(fItems.begin(), fItems.end(), aCodePoint,
                               [](const auto& m, int32_t v) { return m->UnicodeValue < v; });
    if (it == fItems.end() || (*it)->UnicodeValue != aCodePoint) return nullptr;
    return it->get();
}

// Follows the same slots as GetUnicodeCodePointInfo but reads the compact fCategories array,
// without touching the mapping object. When it returns false, aCategory keeps the caller's value.
bool TUnicodeNames::GeneralCategoryOf(int32_t aCodePoint, TGeneralCategory& aCategory) const {
    if (aCodePoint >= 0 && aCodePoint < kIndexPages * 256 && !fPageFirst.empty()) {
        const size_t page = size_t(aCodePoint >> 8);
        const int32_t first = fPageFirst[page];
        if (first < 0) return false;
        const uint16_t slot = fSlots[size_t(fPageSlots[page]) + size_t(aCodePoint & 0xFF)];
        if (slot == 0) return false;
        aCategory = TGeneralCategory(fCategories[size_t(first) + slot - 1]);
        return true;
    }
    const TUnicodeMapping* info = GetUnicodeCodePointInfo(aCodePoint);
    if (!info) return false;
    aCategory = info->GeneralCategory;
    return true;
}

// An unlisted code point counts as class 0, a character that marks are not moved across in
// CanonicalReorder.
int32_t TUnicodeNames::CombiningClass(int32_t aCodePoint) const {
    const TUnicodeMapping* m = GetUnicodeCodePointInfo(aCodePoint);
    return m ? m->CanonicalCombiningClass : 0;
}

// Expands the first mapping recursively and appends the second as it stands. U+1EA5 maps to 00E2
// 0301 and U+00E2 to 0061 0302, so the list becomes 0061 0302 0301. A character without a
// canonical mapping that starts above 32 is appended itself.
void TUnicodeNames::AppendCanonicalDecomposition(int32_t aCodePoint, std::vector<int32_t>& aList,
                                                 int aDepth) const {
    const TUnicodeMapping* m = GetUnicodeCodePointInfo(aCodePoint);
    if (m && m->DecompositionType == dtCanonical && m->DecompositionMapping1 > 32 &&
        aDepth < kMaxDecompositionDepth) {
        AppendCanonicalDecomposition(m->DecompositionMapping1, aList, aDepth + 1);
        if (m->DecompositionMapping2 > 0) aList.push_back(m->DecompositionMapping2);
    } else {
        aList.push_back(aCodePoint);
    }
}

void TUnicodeNames::BuildCanonicals() {
    for (const auto& m : fItems) {
        if (m->DecompositionType != dtCanonical || m->DecompositionMapping1 <= 32) continue;
        auto c = std::make_unique<TCanonical>();
        c->fUnicodeValue = m->UnicodeValue;
        AppendCanonicalDecomposition(m->DecompositionMapping1, c->fMappings, 0);
        if (m->DecompositionMapping2 > 0) c->fMappings.push_back(m->DecompositionMapping2);
        // Passing this takes the classes from the table being loaded instead of the global one.
        // Since the stored mappings are in canonical order, text given to Find must be in that
        // order to match.
        c->Reorder(this);
        fCanonicals.Add(std::move(c));
    }
    fCanonicals.SortByCount();
}

std::string TUnicodeNames::GetUnicode(int32_t aCodePoint) const {
    if (aCodePoint < 0) return {};
    const TUnicodeMapping* m = GetUnicodeCodePointInfo(aCodePoint);
    return m ? m->UnicodeName : std::string();
}

// Turns "LATIN CAPITAL LETTER A WITH GRAVE" into "Latin capital letter A with grave": all lower
// case, then the letter after "capital letter " and the first letter of the text are raised. An
// unknown code point gives an empty text.
std::string TUnicodeNames::GetCharacterDescription(int32_t aCodePoint, bool aSymbol) const {
    if (aCodePoint < 0) return {};
    // A code that does not convert becomes -1, for which GetUnicode returns an empty name.
    if (aSymbol && aCodePoint > 0xEFFF) aCodePoint = SymbolCodeToUnicode(aCodePoint);
    std::string name = LowerCase(GetUnicode(aCodePoint));
    static constexpr std::string_view kCapital = "capital letter ";
    size_t at = name.find(kCapital);
    if (at != std::string::npos) {
        size_t letter = at + kCapital.size();
        if (letter < name.size() && name[letter] >= 'a' && name[letter] <= 'z')
            name[letter] = char(name[letter] - 32);
    }
    // Only a to z is raised, so a name starting with "<" stays in lower case.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 32);
    return name;
}

std::string TUnicodeNames::GetCharacterGeneralCategory(int32_t aCodePoint, bool aSymbol) const {
    if (aSymbol) return {};
    const TUnicodeMapping* m = GetUnicodeCodePointInfo(aCodePoint);
    return m ? GeneralCategoryDescription(m->GeneralCategory) : std::string();
}

// Returns the nearest match strictly beyond aPrevious, or -1. Passing the last result continues
// the search; a forward search from -1 includes code point 0, while a backward one must start
// above the highest code point wanted. Without aWholeNames an empty text matches each entry.
int32_t TUnicodeNames::SearchPartOfName(const std::string& aText, int32_t aPrevious, bool aMatchCase,
                                        bool aWholeNames, bool aBackward) const {
    std::string text = aMatchCase ? aText : UpperCase(aText);
    auto matches = [&](const TUnicodeMapping& m) {
        std::string name = aMatchCase ? m.UnicodeName : UpperCase(m.UnicodeName);
        return aWholeNames ? name == text : name.find(text) != std::string::npos;
    };
    if (aBackward) {
        for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
            if ((*it)->UnicodeValue < aPrevious && matches(**it)) return (*it)->UnicodeValue;
    } else {
        for (const auto& m : fItems)
            if (m->UnicodeValue > aPrevious && matches(*m)) return m->UnicodeValue;
    }
    return -1;
}

// A bubble sort that swaps neighbours only when both classes are positive and the second is
// smaller. Marks thus never cross a character of class 0, and equal classes keep their order. For
// example, 0061 0301 0323 with classes 0, 230, 220 becomes 0061 0323 0301.
void CanonicalReorder(std::vector<int32_t>& aCodePoints, const TUnicodeNames* aNames) {
    if (aCodePoints.size() < 2) return;
    const TUnicodeNames* names = aNames ? aNames : UnicodeNames;
    auto cls = [names](int32_t c) { return names ? names->CombiningClass(c) : 0; };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // The test decrements i before the body runs, so the first pair is the last two elements
        // and the unsigned index stops after 0. The size check above keeps size() - 1 from
        // wrapping.
        for (size_t i = aCodePoints.size() - 1; i-- > 0;) {
            int32_t a = cls(aCodePoints[i]), b = cls(aCodePoints[i + 1]);
            if (a > 0 && b > 0 && b < a) {
                std::swap(aCodePoints[i], aCodePoints[i + 1]);
                swapped = true;
            }
        }
    }
}

namespace {

bool IsArabicModifierMark(int32_t c) {
    static constexpr int32_t kMarks[] = {0x0654, 0x0655, 0x0658, 0x06DC, 0x06E3,
                                         0x06E7, 0x06E8, 0x08D3, 0x08F3};
    return std::find(std::begin(kMarks), std::end(kMarks), c) != std::end(kMarks);
}

// Moves modifier marks that open a run of class aClass to the front of the entire list, ahead of
// other classes; j keeps several of them in their order. The first other mark of the class blocks
// the rest of that run, and a change of class starts afresh.
void MoveLeadingModifierMarks(std::vector<int32_t>& aMarks, int32_t aClass, const TUnicodeNames* aNames) {
    auto cls = [aNames](int32_t c) { return aNames ? aNames->CombiningClass(c) : 0; };
    size_t j = 0;
    bool blocked = false;
    for (size_t i = 0; i < aMarks.size(); ++i) {
        int32_t c = aMarks[i];
        if (cls(c) != aClass) {
            j = 0;
            blocked = false;
        } else if (!blocked) {
            if (IsArabicModifierMark(c)) {
                // The target j is never past i, so the elements after i keep their places and the
                // loop goes on with the next unvisited mark.
                aMarks.erase(aMarks.begin() + i);
                aMarks.insert(aMarks.begin() + j, c);
                ++j;
            } else {
                blocked = true;
            }
        }
    }
}

} // namespace

// Expects one base followed by its marks in canonical order; the first code point stays in place.
// Without any name table all classes are 0 and nothing moves. For marks 0651 0655 0654 (classes
// 33, 220, 230), the 230 pass gives 0654 0651 0655 and the 220 pass 0655 0654 0651.
void ArabicReorderMarks(std::vector<int32_t>& aCodePoints, const TUnicodeNames* aNames) {
    if (aCodePoints.size() < 2) return;
    const TUnicodeNames* names = aNames ? aNames : UnicodeNames;
    int32_t base = aCodePoints.front();
    std::vector<int32_t> marks(aCodePoints.begin() + 1, aCodePoints.end());
    auto cls = [names](int32_t c) { return names ? names->CombiningClass(c) : 0; };
    // Brings class 33, the shadda, before the other marks: fatha (30) then shadda becomes shadda
    // then fatha.
    std::stable_partition(marks.begin(), marks.end(), [&](int32_t c) { return cls(c) == 33; });
    MoveLeadingModifierMarks(marks, 230, names);
    // Runs after the 230 pass so that modifier marks of class 220 end up in front of those of
    // class 230.
    MoveLeadingModifierMarks(marks, 220, names);
    aCodePoints.assign(1, base);
    aCodePoints.insert(aCodePoints.end(), marks.begin(), marks.end());
}

} // namespace fontengine
