/*
 * Keeps, for each language, its words for the four basic font styles and translates a style name
 * from English to that language or back. The words come from a text data file looked for near the
 * program, parsed as records of five lines: a language id, then the regular, italic, bold and bold
 * italic names. FontSubfamilyNames gives the shared list and loads it on first use. Without a data
 * file the list stays empty and translations return empty strings.
 */
#include "fontengine/model/fontsubfamilynames.h"

#include "fontengine/charmap/textlines.h"
#include "fontengine/model/systemhelpers.h"

#include <filesystem>

namespace fontengine {

namespace {

const char* const kFileName = "subfamily2.dat";

// The data file in the folder of an absolute executable path, or in the program's installed data
// folder beside its bin folder; empty when there is none.
std::string BesideExecutable(const std::string& aExecutable) {
    // A relative path is refused, since its folder would depend on the current directory.
    if (aExecutable.empty() || aExecutable[0] != '/') return {};
    const std::filesystem::path folder = std::filesystem::path(aExecutable).parent_path();
    for (const std::filesystem::path& path : {folder / kFileName, folder / "../share/lettrix" / kFileName}) {
        // With an error code, a path that cannot be examined counts as not found instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
    return {};
}

} // namespace

void TFontSubfamilyNames::Initialize() {
    fItems.clear();
    std::string file = BesideExecutable(GetProgramPath());
    if (file.empty()) file = BesideExecutable(FindInkvesselExecutable());
    if (!file.empty()) LoadFromFile(file);
}

void TFontSubfamilyNames::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, false));
}

void TFontSubfamilyNames::LoadFromStream(std::string_view aBytes) {
    fItems.clear();
    std::vector<std::string> lines = TextLines(aBytes);
    TFontSubfamily record;
    auto line = [&](size_t i, std::string& aField) {
        if (i < lines.size()) aField = lines[i];
    };
    for (size_t i = 0; i == 0 || i + 1 < lines.size();) {
        if (lines.empty()) break;
        std::string rest = lines[i];
        std::string language = ExtractField(rest, ";");
        if (language.empty()) {
            // Moves by one line, so empty lines between records are skipped; inside a record an
            // empty line is an empty name.
            ++i;
            continue;
        }
        // A record cut short keeps the names of the record before it.
        record.LanguageID = uint16_t(HexValue(language, 0));
        line(i + 1, record.SubfamilyNameRegular);
        line(i + 2, record.SubfamilyNameItalic);
        line(i + 3, record.SubfamilyNameBold);
        line(i + 4, record.SubfamilyNameBoldItalic);
        AddFontSubfamily(record.LanguageID, record.SubfamilyNameRegular, record.SubfamilyNameItalic,
                         record.SubfamilyNameBold, record.SubfamilyNameBoldItalic);
        i += 5;
    }
}

bool TFontSubfamilyNames::AddFontSubfamily(uint16_t aLanguageID, const std::string& aRegular,
                                           const std::string& aItalic, const std::string& aBold,
                                           const std::string& aBoldItalic) {
    // The first record for a language wins; a later one is ignored and reported by false.
    if (Exists(aLanguageID)) return false;
    fItems.push_back({aLanguageID, aRegular, aItalic, aBold, aBoldItalic});
    return true;
}

// The result points into fItems, so it must not be kept across a load, which clears the list.
const TFontSubfamily* TFontSubfamilyNames::FontSubfamilyByLanguage(uint16_t aLanguageID) const {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if (it->LanguageID == aLanguageID) return &*it;
    return nullptr;
}

std::string TFontSubfamilyNames::TranslateNamingFromEnglish(const std::string& aStyle,
                                                            uint16_t aLanguageID) const {
    const TFontSubfamily* s = FontSubfamilyByLanguage(aLanguageID);
    if (!s) return {};
    // The match is exact, including case and the single space in "Bold Italic".
    if (aStyle == "Regular") return s->SubfamilyNameRegular;
    if (aStyle == "Italic") return s->SubfamilyNameItalic;
    if (aStyle == "Bold") return s->SubfamilyNameBold;
    if (aStyle == "Bold Italic") return s->SubfamilyNameBoldItalic;
    return {};
}

std::string TFontSubfamilyNames::TranslateNamingToEnglish(const std::string& aStyle,
                                                          uint16_t aLanguageID) const {
    const TFontSubfamily* s = FontSubfamilyByLanguage(aLanguageID);
    std::string result;
    if (!s) return result;
    // The tests are not exclusive, so the last match wins: a language using one word for regular
    // and italic gives "Italic".
    if (aStyle == s->SubfamilyNameRegular) result = "Regular";
    if (aStyle == s->SubfamilyNameItalic) result = "Italic";
    if (aStyle == s->SubfamilyNameBold) result = "Bold";
    if (aStyle == s->SubfamilyNameBoldItalic) result = "Bold Italic";
    return result;
}

void TFontSubfamilyNames::AddKnownToNameInfoList(const std::string&, TNameInfoList& aList) const {
    // Adds only a placeholder, and not for the default language or a language that already has
    // this name.
    for (const auto& s : fItems)
        if (s.LanguageID != cDefaultLanguage && !aList.Exists(s.LanguageID, 2))
            aList.AddName(s.LanguageID, 2, "<Localized>");
}

TFontSubfamilyNames& FontSubfamilyNames() {
    // Built once, on the first call, and not deleted, so the reference stays good during program
    // exit.
    static TFontSubfamilyNames* names = [] {
        auto* n = new TFontSubfamilyNames;
        n->Initialize();
        return n;
    }();
    return *names;
}

} // namespace fontengine
