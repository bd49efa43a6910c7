/*
 * Turns the registry's row text into three lookup tables, names and checks tags with their help,
 * and keeps ordered lists of feature tags. ParseRows splits the rows, MakeShortName derives a
 * compact name from each description, and the table functions keep the results in function-local
 * statics filled on first use. Lookups run front to back, so when a tag has several rows the
 * earliest one gives the name. Text becomes a tag only after IsValidTagString accepts it, and the
 * list class reuses that check for codes, registry tags and comma text.
 */
#include "fontengine/layouttags/opentypetags.h"

#include "fontengine/layouttags/opentypetagdata.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cctype>

namespace fontengine {

namespace {

// The base letter of the accented Latin letters the descriptions use.
char16_t FoldAccent(char16_t aChar) {
    // Indexed by the code minus 0xC0, so it must hold 64 entries, one for each code up to 0xFF.
    // For example é, 0xE9, reads entry 41 and gives 'e'.
    static const char kLatin1[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
    if (aChar >= 0xC0 && aChar <= 0xFF) return char16_t(kLatin1[aChar - 0xC0]);
    return aChar;
}

// Every word's first letter in upper case, blanks and punctuation removed, accents folded.
std::string MakeShortName(const std::string& aDescription) {
    // Digits count as word characters, so "Character Variants 07" becomes CharacterVariants07.
    // Capitals later in a word stay as they are.
    std::string result;
    bool wordStart = true;
    for (char16_t c : foundation::Utf8ToUtf16(aDescription)) {
        c = FoldAccent(c);
        // The 0x80 test comes first because std::isalnum is defined only for unsigned char values
        // and EOF. A letter still outside ASCII after folding is dropped and ends the word, as a
        // blank does.
        if (c < 0x80 && std::isalnum(int(c))) {
            result += wordStart ? char(std::toupper(int(c))) : char(c);
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

// ParseRows fills this by position, so the order of the fields matters.
template <class TTag> struct TRow {
    bool Deprecated;
    std::string Description;
    TTag Tag;
};

// Each line has the form tag|description, with a leading '!' on deprecated rows. Row order and
// repeated tags are kept.
template <class TTag> std::vector<TRow<TTag>> ParseRows(const char* aRows) {
    std::vector<TRow<TTag>> rows;
    std::string_view rest(aRows);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // On the last line find gives npos; npos + 1 would wrap to 0 and read the same text again
        // without end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        bool deprecated = line.front() == '!';
        if (deprecated) line.remove_prefix(1);
        size_t bar = line.find('|');
        std::string tag(line.substr(0, bar));
        std::string description(line.substr(bar + 1));
        if (tag.size() == 4 && tag.substr(2) == "##") {
            // The numbered rows: cv01 to cv99 with two digits, ss01 to ss20 without a leading zero.
            const bool variants = tag[0] == 'c';
            for (int i = 1; i <= (variants ? 99 : 20); ++i) {
                // The tag has two digits in both runs, while the description ends in "07" for cv07
                // but in "7" for ss07.
                std::string number = (i < 10 ? "0" : "") + std::to_string(i);
                rows.push_back({deprecated, description + " " + (variants ? number : std::to_string(i)),
                                TTag((tag.substr(0, 2) + number).c_str())});
            }
            continue;
        }
        rows.push_back({deprecated, description, TTag(tag.c_str())});
    }
    return rows;
}

// Text made only of blanks and control bytes gives an empty string. The uint8_t casts stop bytes
// from 0x80 up comparing as negative where char is signed.
std::string TrimTag(const std::string& aText) {
    size_t first = 0, last = aText.size();
    while (first < last && uint8_t(aText[first]) <= 0x20)
        ++first;
    while (last > first && uint8_t(aText[last - 1]) <= 0x20)
        --last;
    return aText.substr(first, last - first);
}

// Gives the first row with the tag, or null. The pointer leads into the table itself, so it is
// valid only as long as the table.
template <class TTable, class TTag> const auto* FindRow(const TTable& aTable, TTag aTag) {
    for (const auto& row : aTable)
        if (row.Tag == aTag) return &row;
    // The cast gives both returns the same pointer type, which the deduced return type requires.
    return static_cast<const typename TTable::value_type*>(nullptr);
}

// Feature rows keep their tag in Feature rather than Tag, so FindRow cannot serve them.
const TOpenTypeFeatureDesc* FindFeature(TOpenTypeFeatureTagRec aTag) {
    for (const auto& row : OpenTypeFeatureTable())
        if (row.Feature == aTag) return &row;
    return nullptr;
}

// Refused text leaves aTag untouched. Accepted text is at most four ASCII characters, so copying
// byte by byte loses nothing.
template <class TTag> bool StringToAnyTag(std::string_view aText, TTag& aTag) {
    if (!IsValidTagString(aText)) return false;
    // Back to four blanks, so that a short text leaves nothing of an earlier tag behind it.
    aTag = TTag();
    for (size_t i = 0; i < aText.size() && i < 4; ++i)
        aTag.Tag[i] = aText[i];
    return true;
}

// Used for membership only; AddDefaultFeatures adds in table order, not in this order.
const TOpenTypeFeatureTagRec kDefaultOnFeatures[] = {
    "abvf", "abvm", "abvs", "blwm", "blws", "calt", "ccmp", "clig", "cpsp", "curs", "fin2",
    "fin3", "fina", "haln", "init", "isol", "kern", "liga", "ljmo", "locl", "mark", "med2",
    "medi", "mkmk", "opbd", "palt", "pres", "psts", "rlig", "size", "tjmo", "vjmo"};

} // namespace

template <class TDerived> std::u16string TOpenTypeTagBase<TDerived>::ToWideString() const {
    return foundation::Utf8ToUtf16(static_cast<const TDerived*>(this)->ToString());
}
// The base ToWideString is defined in this file and not in the header, so a tag type that relies
// on it needs a line here or linking fails. The language tag has its own version.
template struct TOpenTypeTagBase<TOpenTypeScriptTag>;
template struct TOpenTypeTagBase<TOpenTypeFeatureTagRec>;

// Only the number 0 is translated. A default-constructed tag holds four blanks, 0x20202020, and
// prints as blanks.
std::string TOpenTypeLanguageTag::ToString() const {
    return Signature() == 0 ? std::string("DFLT") : std::string(Tag.data(), 4);
}

std::u16string TOpenTypeLanguageTag::ToWideString() const {
    return foundation::Utf8ToUtf16(ToString());
}

// ToString gives four characters here, so text[2] and text[3] exist. The number is not checked
// against the registered range: "ss00" is a stylistic set, while "ssty" fails the digit test.
TFeatureParamGroup TOpenTypeFeatureTagRec::FeatureParamGroup() const {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string text = ToString();
    if (text == "size") return TFeatureParamGroup::fpgOpticalSize;
    if (digit(text[2]) && digit(text[3])) {
        if (text.compare(0, 2, "ss") == 0) return TFeatureParamGroup::fpgStylisticSet;
        if (text.compare(0, 2, "cv") == 0) return TFeatureParamGroup::fpgCharacterVariants;
    }
    return TFeatureParamGroup::fpgUndefined;
}

// The lambda runs on the first call, and C++ makes that initialisation thread-safe. Later calls
// return the same vector.
const std::vector<TOpenTypeScriptDesc>& OpenTypeScriptTable() {
    static const std::vector<TOpenTypeScriptDesc> table = [] {
        std::vector<TOpenTypeScriptDesc> rows;
        for (auto& row : ParseRows<TOpenTypeScriptTag>(kOpenTypeScriptRows))
            rows.push_back({row.Description, MakeShortName(row.Description), row.Tag});
        return rows;
    }();
    return table;
}

const std::vector<TOpenTypeFeatureDesc>& OpenTypeFeatureTable() {
    static const std::vector<TOpenTypeFeatureDesc> table = [] {
        std::vector<TOpenTypeFeatureDesc> rows;
        for (auto& row : ParseRows<TOpenTypeFeatureTagRec>(kOpenTypeFeatureRows)) {
            // Apart from hojo, the short name follows the description, so editing a row's
            // description also changes what FeatureTagToShortName returns.
            std::string shortName = row.Tag == TOpenTypeFeatureTagRec("hojo")
                                        ? std::string("HojoKanjiForms")
                                        : MakeShortName(row.Description);
            rows.push_back({row.Deprecated, row.Description, shortName, row.Tag});
        }
        return rows;
    }();
    return table;
}

const std::vector<TOpenTypeLanguageDesc>& OpenTypeLanguageTable() {
    static const std::vector<TOpenTypeLanguageDesc> table = [] {
        std::vector<TOpenTypeLanguageDesc> rows;
        for (auto& row : ParseRows<TOpenTypeLanguageTag>(kOpenTypeLanguageRows))
            rows.push_back({row.Description, MakeShortName(row.Description), row.Tag});
        return rows;
    }();
    return table;
}

// Measures the decoded text, not its bytes, and admits only 0x20 to 0x7E, so a true result means
// plain ASCII. Blanks may stand beside other characters but not alone.
bool IsValidTagString(std::string_view aText) {
    const std::u16string text = foundation::Utf8ToUtf16(aText);
    if (text.empty() || text.size() > 4) return false;
    bool blank = true;
    for (char16_t c : text) {
        if (c < 0x20 || c > 0x7E) return false;
        blank = blank && c == ' ';
    }
    return !blank;
}

// Checks the form, not the registry: "zzzz" is accepted although ScriptTagToName calls it
// "Unknown".
bool StringToTag(std::string_view aText, TOpenTypeScriptTag& aTag) {
    return StringToAnyTag(aText, aTag);
}
bool StringToTag(std::string_view aText, TOpenTypeLanguageTag& aTag) {
    return StringToAnyTag(aText, aTag);
}
bool StringToFeatureTag(std::string_view aText, TOpenTypeFeatureTagRec& aTag) {
    return StringToAnyTag(aText, aTag);
}

// The byte is read as a Latin-1 code and written as UTF-8, so 0xE9 comes back as two bytes.
std::string TagCharOrUnderscore(uint8_t aByte) {
    if (aByte < 0x20 || (aByte >= 0x7F && aByte <= 0xA0)) return "_";
    return foundation::Utf16ToUtf8(std::u16string(1, char16_t(aByte)));
}

std::string ScriptTagToName(TOpenTypeScriptTag aTag) {
    const auto* row = FindRow(OpenTypeScriptTable(), aTag);
    return row ? row->Description : "Unknown";
}

std::string ScriptTagToTrimmedString(TOpenTypeScriptTag aTag) {
    return TrimTag(aTag.ToString());
}
bool IsKnownScriptTag(TOpenTypeScriptTag aTag) {
    return FindRow(OpenTypeScriptTable(), aTag) != nullptr;
}
bool ScriptTagExists(TOpenTypeScriptTag aTag) {
    return IsKnownScriptTag(aTag);
}
// Pseudo tag 4 is not neutral. Printable tags are far larger, since even four blanks read as
// 0x20202020.
bool IsNeutralScriptTag(TOpenTypeScriptTag aTag) {
    return aTag.Signature() <= 2;
}

// The match is exact, and other tags come back unchanged, including those already upgraded, such
// as "dev2".
TOpenTypeScriptTag UpgradeIndicScriptTag(TOpenTypeScriptTag aTag) {
    static const std::pair<TOpenTypeScriptTag, TOpenTypeScriptTag> kUpgrades[] = {
        {"gujr", "gjr2"}, {"deva", "dev2"}, {"beng", "bng2"}, {"telu", "tel2"}, {"taml", "tml2"},
        {"orya", "ory2"}, {"mymr", "mym2"}, {"mlym", "mlm2"}, {"knda", "knd2"}, {"guru", "gur2"}};
    for (const auto& [from, to] : kUpgrades)
        if (aTag == from) return to;
    return aTag;
}

// The script table is tried before the two fixed lists, and only its matches are upgraded:
// "Devanagari" finds "deva" and returns "dev2", while "Oriya" comes from the fixed list and stays
// "orya".
TOpenTypeScriptTag UnicodeScriptNameToTag(std::string_view aName) {
    // Short names have no separators, so underscores go and case is evened out: "Phags_Pa" becomes
    // PHAGSPA.
    std::string key;
    for (char c : aName)
        if (c != '_') key += char(std::toupper(uint8_t(c)));
    for (const auto& row : OpenTypeScriptTable()) {
        std::string shortName = row.ShortName;
        std::transform(shortName.begin(), shortName.end(), shortName.begin(),
                       [](char c) { return char(std::toupper(uint8_t(c))); });
        if (shortName == key) return UpgradeIndicScriptTag(row.Tag);
    }
    static const std::pair<const char*, TOpenTypeScriptTag> kFixed[] = {
        {"Common", TOpenTypeScriptTag::FromSignature(1)},
        {"Oriya", "orya"},
        {"Canadian_Aboriginal", TOpenTypeScriptTag::FromSignature(4)},
        {"Han", "hani"},
        {"Inherited", TOpenTypeScriptTag::FromSignature(2)},
        {"Ugaritic", "ugar"},
        {"Cypriot", "cprt"},
        {"Old_Persian", "xpeo"},
        {"Kharoshthi", "khar"},
        {"Cuneiform", TOpenTypeScriptTag::FromSignature(4)},
        {"Meetei_Mayek", "mtei"},
        {"Old_Turkic", "orkh"},
        {"Mandaic", "mand"}};
    // Unlike the table search, both fixed lists compare the name exactly, with its case and
    // underscores.
    for (const auto& [name, tag] : kFixed)
        if (aName == name) return tag;
    // Reached only when no table row matched. "Bassa_Vah" is listed here, yet its row "bass"
    // answers first.
    static const char* const kWithoutTag[] = {
        "Miao",       "Caucasian_Albanian", "Bassa_Vah",   "Duployan",   "Elbasan",
        "Grantha",    "Pahawh_Hmong",       "Khojki",      "Linear_A",   "Mahajani",
        "Manichaean", "Mende_Kikakui",      "Modi",        "Mro",        "Old_North_Arabian",
        "Nabataean",  "Palmyrene",          "Pau_Cin_Hau", "Old_Permic", "Psalter_Pahlavi",
        "Siddham",    "Khudawadi",          "Tirhuta",     "Warang_Citi"};
    for (const char* name : kWithoutTag)
        if (aName == name) return TOpenTypeScriptTag::FromSignature(4);
    // IsNeutralScriptTag accepts this 0, but not the 4 above.
    return TOpenTypeScriptTag::FromSignature(0);
}

std::string LanguageTagToName(TOpenTypeLanguageTag aTag) {
    const auto* row = FindRow(OpenTypeLanguageTable(), aTag);
    return row ? row->Description : "Unknown";
}

std::string LanguageTagToTrimmedString(TOpenTypeLanguageTag aTag) {
    return TrimTag(aTag.ToString());
}
bool IsKnownLanguageTag(TOpenTypeLanguageTag aTag) {
    return FindRow(OpenTypeLanguageTable(), aTag) != nullptr;
}

// True only when upper-casing changes the tag and the result has a row: "nld" gives "NLD ", while
// "NLD" itself gives false. aUpper is written in either case.
bool FindUpperCaseLanguageTag(TOpenTypeLanguageTag aTag, TOpenTypeLanguageTag& aUpper) {
    aUpper = aTag;
    for (char& c : aUpper.Tag)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (aUpper == aTag) return false;
    const std::string wanted = TrimTag(std::string(aUpper.Tag.data(), 4));
    for (const auto& row : OpenTypeLanguageTable())
        if (TrimTag(std::string(row.Tag.Tag.data(), 4)) == wanted) return true;
    return false;
}

// An unknown tag keeps its blanks here, so "xyz " gives "Unknown_xyz " with the blank at the end;
// FeatureTagToShortName trims it.
std::string FeatureTagToDisplayName(TOpenTypeFeatureTagRec aTag) {
    if (const auto* row = FindFeature(aTag))
        return row->Description + (row->Deprecated ? " (Deprecated)" : "");
    std::string result = "Unknown_";
    for (char c : aTag.Tag)
        result += TagCharOrUnderscore(uint8_t(c));
    return result;
}

std::string FeatureTagToShortName(TOpenTypeFeatureTagRec aTag) {
    if (const auto* row = FindFeature(aTag)) return row->ShortName + (row->Deprecated ? "_Deprecated" : "");
    return "Unknown_" + FeatureTagToTrimmedString(aTag);
}

std::string FeatureTagToTrimmedString(TOpenTypeFeatureTagRec aTag) {
    return TrimTag(aTag.ToString());
}

bool IsDeprecatedFeatureTag(TOpenTypeFeatureTagRec aTag) {
    const auto* row = FindFeature(aTag);
    return row && row->Deprecated;
}

bool IsKnownFeatureTag(TOpenTypeFeatureTagRec aTag) {
    return FindFeature(aTag) != nullptr;
}

bool IsDefaultOnFeatureTag(TOpenTypeFeatureTagRec aTag) {
    return std::find(std::begin(kDefaultOnFeatures), std::end(kDefaultOnFeatures), aTag) !=
           std::end(kDefaultOnFeatures);
}

// A result of 0 does not mean equal tags: "kern" and "Kern" give 0 but differ under ==, which
// Contains and RemoveFeature use.
int CompareTags(TOpenTypeFeatureTagRec aA, TOpenTypeFeatureTagRec aB) {
    for (size_t i = 0; i < 4; ++i) {
        int a = std::tolower(uint8_t(aA.Tag[i])), b = std::tolower(uint8_t(aB.Tag[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

bool TOpenTypeFeatureTagRecList::Contains(TOpenTypeFeatureTagRec aTag) const {
    return std::find(fItems.begin(), fItems.end(), aTag) != fItems.end();
}

// Does not check the characters; AddFeature comes straight here. False means the tag is already
// listed.
bool TOpenTypeFeatureTagRecList::AddTag(TOpenTypeFeatureTagRec aTag) {
    if (Contains(aTag)) return false;
    fItems.push_back(aTag);
    return true;
}

// The text check refuses control bytes, non-ASCII bytes and four blanks, so false means either
// invalid or already listed.
bool TOpenTypeFeatureTagRecList::AddValidated(TOpenTypeFeatureTagRec aTag) {
    TOpenTypeFeatureTagRec checked;
    if (!StringToFeatureTag(aTag.ToString(), checked)) return false;
    return AddTag(checked);
}

// The lowest byte is the first character: 0x6E72656B adds "kern".
bool TOpenTypeFeatureTagRecList::AddFeatureCode(uint32_t aFeature) {
    return AddValidated(TOpenTypeFeatureTagRec::FromSignature(aFeature));
}

// Takes out the first match only: from "liga,kern,liga", removing liga leaves "kern,liga".
bool TOpenTypeFeatureTagRecList::RemoveFeature(TOpenTypeFeatureTagRec aFeatureTag) {
    auto it = std::find(fItems.begin(), fItems.end(), aFeatureTag);
    if (it == fItems.end()) return false;
    fItems.erase(it);
    return true;
}

// Tags that differ only in case compare as equal, and the stable sort keeps their present order.
void TOpenTypeFeatureTagRecList::SortByTag() {
    std::stable_sort(fItems.begin(), fItems.end(), [](auto a, auto b) { return CompareTags(a, b) < 0; });
}

// A default tag is added only if the feature table has a row for it. Tags already listed keep
// their place.
void TOpenTypeFeatureTagRecList::AddDefaultFeatures() {
    for (const auto& row : OpenTypeFeatureTable())
        if (IsDefaultOnFeatureTag(row.Feature)) AddValidated(row.Feature);
}

void TOpenTypeFeatureTagRecList::AddKernFeature() {
    AddValidated("kern");
    AddValidated("palt");
}

void TOpenTypeFeatureTagRecList::AddAllKnownFeatures() {
    for (const auto& row : OpenTypeFeatureTable())
        AddValidated(row.Feature);
}

// Replaces the whole list. Items that are not valid tags are dropped silently.
void TOpenTypeFeatureTagRecList::LoadFromString(std::string_view aString) {
    fItems.clear();
    // Comma text: commas and blanks outside double quotes separate items; a quoted item keeps
    // its blanks and commas, with doubled inner quotes undone.
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < aString.size() && uint8_t(aString[i]) <= 0x20)
            ++i;
    };
    skipBlanks();
    // Leading blanks are already skipped, so each pass consumes at least one byte, if only the
    // comma after an empty item.
    while (i < aString.size()) {
        std::string item;
        if (aString[i] == '"') {
            ++i;
            // Without a closing quote the item runs to the end of the text.
            while (i < aString.size()) {
                if (aString[i] == '"') {
                    if (i + 1 < aString.size() && aString[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aString[i++];
            }
        } else {
            while (i < aString.size() && aString[i] != ',' && uint8_t(aString[i]) > 0x20)
                item += aString[i++];
        }
        TOpenTypeFeatureTagRec tag;
        if (StringToFeatureTag(item, tag)) fItems.push_back(tag);
        skipBlanks();
        // The comma is optional, so "liga kern" also gives two tags.
        if (i < aString.size() && aString[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
}

// Valid tags read back unchanged through LoadFromString, with order and repeats.
std::string TOpenTypeFeatureTagRecList::SaveToString() const {
    std::string result;
    for (size_t n = 0; n < fItems.size(); ++n) {
        if (n > 0) result += ',';
        const std::string text = fItems[n].ToString();
        // A padded short tag contains blanks and is therefore quoted. Unquoted, a tag such as "a b
        // " would split in two on loading.
        if (text.find_first_of(" ,\"") == std::string::npos) {
            result += text;
            continue;
        }
        result += '"';
        for (char c : text)
            result += c == '"' ? std::string("\"\"") : std::string(1, c);
        result += '"';
    }
    return result;
}

void TOpenTypeFeatureTagRecList::Assign(const TOpenTypeFeatureTagRecList& aSource) {
    fItems = aSource.fItems;
}

// Missing tags go to the end in the source's order; those present keep their place.
void TOpenTypeFeatureTagRecList::DoInclude(const TOpenTypeFeatureTagRecList& aSource) {
    for (auto tag : aSource.fItems)
        AddTag(tag);
}

// Tags that are not listed are passed over, and case counts: excluding "kern" leaves "Kern".
void TOpenTypeFeatureTagRecList::DoExclude(const TOpenTypeFeatureTagRecList& aSource) {
    for (auto tag : aSource.fItems)
        RemoveFeature(tag);
}

} // namespace fontengine
