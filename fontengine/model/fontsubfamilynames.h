// The localized names of the four basic styles (Regular, Italic, Bold, Bold Italic) read from
// "subfamily2.dat", to translate a style name between English and a language.
#pragma once

#include "fontengine/charmap/nameinfolist.h"

#include <string>
#include <vector>

namespace fontengine {

struct TFontSubfamily {
    uint16_t LanguageID = 0;
    std::string SubfamilyNameRegular, SubfamilyNameItalic, SubfamilyNameBold, SubfamilyNameBoldItalic;
};

class TFontSubfamilyNames {
public:
    // Looks for "subfamily2.dat" in the running program's folder, then in the font editor's
    // install folder; a missing file leaves the list empty.
    void Initialize();
    void LoadFromFile(const std::string& aFileName);
    void LoadFromStream(std::string_view aBytes);
    bool AddFontSubfamily(uint16_t aLanguageID, const std::string& aRegular, const std::string& aItalic,
                          const std::string& aBold, const std::string& aBoldItalic);
    bool Exists(uint16_t aLanguageID) const { return FontSubfamilyByLanguage(aLanguageID) != nullptr; }
    const TFontSubfamily* FontSubfamilyByLanguage(uint16_t aLanguageID) const;
    std::string TranslateNamingFromEnglish(const std::string& aStyle, uint16_t aLanguageID) const;
    std::string TranslateNamingToEnglish(const std::string& aStyle, uint16_t aLanguageID) const;
    void AddKnownToNameInfoList(const std::string& aStyle, TNameInfoList& aList) const;
    int Count() const { return int(fItems.size()); }
    const TFontSubfamily& GetFontSubfamily(int aIndex) const { return fItems.at(size_t(aIndex)); }
    void Clear() { fItems.clear(); }

private:
    std::vector<TFontSubfamily> fItems;
};

// The global instance, filled by Initialize on first use.
TFontSubfamilyNames& FontSubfamilyNames();

} // namespace fontengine
