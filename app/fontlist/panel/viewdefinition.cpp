/*
 * Turns the fields of a view into INI text and back, and holds the choice lists that both
 * directions share. Weight and width are kept as positions in these lists while the text carries
 * the numbers beside the labels, so writing looks up by position and reading searches by number.
 * Free text is reduced to a single line before it is written, and fields that set no criterion are
 * left out. Reading changes the caller's fields in place and passes over values it cannot use. The
 * name functions at the end work on plain strings and share no state with the conversion.
 */
#include "app/fontlist/panel/viewdefinition.h"

#include "fontengine/layouttags/opentypetags.h"
#include "foundation/inifiles.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

using foundation::Trim;

std::string Lower(std::string aText) {
    // The cast matters: tolower is undefined for negative values other than EOF, and bytes of
    // UTF-8 text are negative where char is signed.
    for (char& c : aText) c = char(std::tolower(uint8_t(c)));
    return aText;
}

// The position is the operator's ro value and must match ViewRangeOpItems. These are the spellings
// in the text, compared with their letter case.
const char* const kOpTexts[] = {"", "is", "isnot", "above", "below", "between"};

// Gives -1 for a number not in the list, which WriteRange later treats as no value.
int IndexOfNumber(const std::vector<std::pair<std::string, int>>& aItems, int aNumber) {
    for (size_t i = 0; i < aItems.size(); ++i)
        if (aItems[i].second == aNumber) return int(i);
    return -1;
}

void WriteYesNo(foundation::TMemIniFile& aIni, const char* aKey, int aValue) {
    // "Any" writes no key at all, and ReadYesNo turns the missing key back into "any".
    if (aValue == ynYes || aValue == ynNo) aIni.WriteString("fields", aKey, aValue == ynYes ? "1" : "0");
}

void WriteRange(foundation::TMemIniFile& aIni, const std::string& aStem, int aOp, int aLeft, int aRight,
                const std::vector<std::pair<std::string, int>>& aItems) {
    // Also guards the index into kOpTexts below.
    if (aOp <= roNone || aOp > roBetween) return;
    auto valid = [&](int aIndex) { return aIndex >= 0 && aIndex < int(aItems.size()); };
    // An operator without a value (a loaded number outside the list) sets no criterion.
    if (!valid(aLeft) || (aOp == roBetween && !valid(aRight))) return;
    aIni.WriteString("fields", aStem + "op", kOpTexts[aOp]);
    if (aOp == roBetween) aIni.WriteInteger("fields", aStem + "r", aItems[size_t(aRight)].second);
    aIni.WriteInteger("fields", aStem, aItems[size_t(aLeft)].second);
}

int ReadYesNo(const foundation::TMemIniFile& aIni, const char* aKey) {
    if (!aIni.ValueExists("fields", aKey)) return ynAny;
    return aIni.ReadInteger("fields", aKey, 0) != 0 ? ynYes : ynNo;
}

// Without a known operator both positions keep the caller's values, and the right one changes only
// for "between".
void ReadRange(const foundation::TMemIniFile& aIni, const std::string& aStem, int& aOp, int& aLeft, int& aRight,
               const std::vector<std::pair<std::string, int>>& aItems) {
    const std::string op = aIni.ReadString("fields", aStem + "op", "");
    aOp = roNone;
    for (int i = 1; i <= roBetween; ++i)
        if (op == kOpTexts[i]) aOp = i;
    // A missing number reads as 0, which neither list contains, so the position becomes -1.
    if (aOp == roBetween) aRight = IndexOfNumber(aItems, aIni.ReadInteger("fields", aStem + "r", 0));
    if (aOp != roNone) aLeft = IndexOfNumber(aItems, aIni.ReadInteger("fields", aStem, 0));
}

} // namespace

const std::vector<std::pair<std::string, int>>& ViewWeightItems() {
    // The order is the meaning of the stored positions and of the combo boxes. Saved texts carry
    // the numbers, so they do not depend on it.
    static const std::vector<std::pair<std::string, int>> items = {
        {"Thin", 100},     {"Extra-Light", 200}, {"Light", 300},      {"Normal", 400}, {"Medium", 500},
        {"Semi-bold", 600}, {"Bold", 700},       {"Extra-bold", 800}, {"Black", 900}, {"Extra-black", 950}};
    return items;
}

const std::vector<std::pair<std::string, int>>& ViewWidthItems() {
    static const std::vector<std::pair<std::string, int>> items = {
        {"Ultra-condensed", 1}, {"Extra-condensed", 2}, {"Condensed", 3},      {"Semi-condensed", 4},
        {"Medium (normal)", 5}, {"Semi-Expanded", 6},   {"Expanded", 7},       {"Extra-expanded", 8},
        {"Ultra-expanded", 9}};
    return items;
}

const std::vector<std::string>& ViewClassificationItems() {
    // Unlike weight and width, the position itself goes into the text: Script is written as 4.
    // Reordering this list would change the meaning of saved views.
    static const std::vector<std::string> items = {"", "Serif", "Sans", "Decorative", "Script", "Symbolic"};
    return items;
}

const std::vector<std::string>& ViewRangeOpItems() {
    static const std::vector<std::string> items = {"", "IS", "IS NOT", "ABOVE", "BELOW", "BETWEEN"};
    return items;
}

const std::vector<std::pair<std::string, uint32_t>>& ViewFeatureItems() {
    static const std::vector<std::pair<std::string, uint32_t>> items = [] {
        std::vector<std::pair<std::string, uint32_t>> list;
        for (const fontengine::TOpenTypeFeatureDesc& desc : fontengine::OpenTypeFeatureTable())
            list.emplace_back(fontengine::FeatureTagToDisplayName(desc.Feature), desc.Feature.Signature());
        // A stable sort keeps features with the same display name in the order of the table.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Inserted after sorting so that it stays first. Its 0 means "no feature", which
        // ViewFieldsToIni skips.
        list.insert(list.begin(), {"", 0});
        return list;
    }();
    return items;
}

// Joins the non-empty lines with commas and drops control characters, so the value cannot start a
// new key or section: "Serif\r\nDisplay" becomes "Serif, Display".
std::string ViewDefinitionValue(const std::string& aText) {
    std::string result, line;
    auto flush = [&] {
        const std::string trimmed = Trim(line);
        if (!trimmed.empty()) result += (result.empty() ? "" : ", ") + trimmed;
        line.clear();
    };
    for (char c : aText) {
        if (c == '\r' || c == '\n')
            flush();
        else if (uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F)
            line += c;
    }
    // The last line usually has no line break behind it and would be lost without this.
    flush();
    return result;
}

// The order of the calls sets the order of the keys in the text. With no ident and no criteria the
// result is empty.
std::string ViewFieldsToIni(const TViewFields& f, const std::string& aIdentName) {
    foundation::TMemIniFile ini;
    const std::string ident = ViewDefinitionValue(aIdentName);
    if (!ident.empty()) ini.WriteString("ident", "dispname", ident);
    WriteYesNo(ini, "regular", f.Regular);
    WriteYesNo(ini, "italic", f.Italic);
    WriteRange(ini, "weight", f.WeightOp, f.WeightLeft, f.WeightRight, ViewWeightItems());
    WriteRange(ini, "width", f.WidthOp, f.WidthLeft, f.WidthRight, ViewWidthItems());
    WriteYesNo(ini, "installed", f.Installed);
    WriteYesNo(ini, "loaded", f.Loaded);
    WriteYesNo(ini, "monospaced", f.Mono);
    WriteYesNo(ini, "symbol", f.Symbol);
    WriteYesNo(ini, "available", f.ResAvail);
    WriteYesNo(ini, "variation", f.Variation);
    WriteYesNo(ini, "color", f.Color);
    // Position 0 is the blank choice and sets no criterion.
    if (f.Classification > 0 && f.Classification < int(ViewClassificationItems().size())) {
        ini.WriteString("fields", "classificationop", "is");
        ini.WriteInteger("fields", "classification", f.Classification);
    }
    int counter = 1;
    for (uint32_t feature : f.Features) {
        if (feature == 0) continue;
        ini.WriteString("fields", counter == 1 ? "features" : "features" + std::to_string(counter),
                        std::to_string(feature));
        // Counts the features written, not the slots, so the keys are numbered without gaps.
        ++counter;
    }
    const std::string note = ViewDefinitionValue(f.Note);
    if (!note.empty()) {
        ini.WriteString("fields", "commentop", "like");
        ini.WriteString("fields", "comment", note);
    }
    const std::string tags = ViewDefinitionValue(f.Tags);
    if (!tags.empty()) ini.WriteString("fields", "tags", tags);
    return ini.SaveToString();
}

std::string ViewFieldsFromIni(const std::string& aIniData, TViewFields& f) {
    foundation::TMemIniFile ini;
    ini.LoadFromString(aIniData);
    const std::string name = ini.ReadString("ident", "dispname", "New View");
    f.Regular = ReadYesNo(ini, "regular");
    f.Italic = ReadYesNo(ini, "italic");
    ReadRange(ini, "weight", f.WeightOp, f.WeightLeft, f.WeightRight, ViewWeightItems());
    ReadRange(ini, "width", f.WidthOp, f.WidthLeft, f.WidthRight, ViewWidthItems());
    f.Installed = ReadYesNo(ini, "installed");
    f.Loaded = ReadYesNo(ini, "loaded");
    f.Mono = ReadYesNo(ini, "monospaced");
    f.Symbol = ReadYesNo(ini, "symbol");
    f.ResAvail = ReadYesNo(ini, "available");
    f.Variation = ReadYesNo(ini, "variation");
    f.Color = ReadYesNo(ini, "color");
    // A missing or unusable classification keeps the caller's choice, whereas yes/no fields fall
    // back to "any". A stored 0 is valid and clears the choice.
    if (ini.ValueExists("fields", "classification")) {
        const int value = ini.ReadInteger("fields", "classification", 0);
        if (value >= 0 && value < int(ViewClassificationItems().size())) f.Classification = value;
    }
    const char* const featureKeys[] = {"features", "features2", "features3"};
    for (size_t i = 0; i < 3; ++i) {
        if (!ini.ValueExists("fields", featureKeys[i])) continue;
        // Read as 64 bits because an unsigned tag can be above 2147483647, the limit of a 32-bit
        // int.
        const auto value = uint32_t(ini.ReadInt64("fields", featureKeys[i], 0));
        const auto& items = ViewFeatureItems();
        // The search starts behind the blank item, so a stored 0 counts as unknown and the slot
        // keeps its value.
        if (std::any_of(items.begin() + 1, items.end(), [&](const auto& item) { return item.second == value; }))
            f.Features[i] = value;
    }
    f.Note = ini.ReadString("fields", "comment", "");
    f.Tags = ini.ReadString("fields", "tags", "");
    return name;
}

bool ViewNameExists(const std::vector<std::string>& aNames, const std::string& aName) {
    const std::string wanted = Lower(Trim(aName));
    return std::any_of(aNames.begin(), aNames.end(), [&](const std::string& n) { return Lower(Trim(n)) == wanted; });
}

// Works from the count alone, so three views give "View 4"; whether that name is free is not
// checked here.
std::string ProposedViewName(size_t aViewCount) { return "View " + std::to_string(aViewCount + 1); }

// False for an empty name or one of blanks only, as with quick search views that carry no display
// name.
bool ListedViewName(const std::string& aDisplayName) {
    return aDisplayName.find_first_not_of(" \t\r\n") != std::string::npos;
}

std::string ViewIconName(bool aPredefined, const std::string& aViewName) {
    if (!aPredefined) return "Edit";
    static const std::pair<const char*, const char*> icons[] = {
        {"%active%", "Pin"},          {"%library%", "Library-Folder"}, {"%toprated%", "Star-Full"},
        {"%unrated%", "Star-Empty"},  {"%untagged%", "Tag-None"},      {"%usedtoday%", "Sort-Descending"}};
    // Names are compared exactly, with letter case and percent signs; a predefined view not in the
    // table gets the general list icon.
    for (const auto& [name, icon] : icons)
        if (aViewName == name) return icon;
    return "List";
}

} // namespace app
