// The font's names by naming-table id, their repair after an import and the automatic set of
// family, style, full, PostScript, unique and version names.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/model/fontsubfamilynames.h"

#include "foundation/strings.h"

#include <cctype>

#include <ctime>

namespace fontengine {

namespace {

// A text made up of nothing but blanks gives an empty string, so callers can use one empty() test
// for missing and blank names.
std::string Trimmed(const std::string& aText) {
    const size_t first = aText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = aText.find_last_not_of(" \t\r\n");
    return aText.substr(first, last - first + 1);
}

const char* const cMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// A plain style-link part: the style splits into no rest.
void SplitStyle(const std::string& aStyle, bool aWithBold, std::string& aRest, std::string& aLink) {
    SplitStyleSuffix(aStyle, aWithBold, aRest, aLink);
}

std::string Lower(std::string aText) {
    for (char& c : aText)
        c = char(std::tolower(uint8_t(c)));
    return aText;
}

// Every occurrence of aPlaceholder, in any case.
void ReplaceIgnoringCase(std::string& aText, const std::string& aPlaceholder, const std::string& aValue) {
    const std::string key = Lower(aPlaceholder);
    size_t at = 0;
    while ((at = Lower(aText).find(key, at)) != std::string::npos) {
        aText.replace(at, key.size(), aValue);
        // The search goes on behind the inserted value. A value that contains its own placeholder
        // would otherwise be replaced without end.
        at += aValue.size();
    }
}

} // namespace

// Returns a pointer to the live list inside the global metrics or the default instance, so writing
// through it changes the font, and the caller must not delete it. An id without a list, such as
// 15, gives null.
TSingleNameList* TFontContainer::NameListByID(int aNameID) {
    TGlobalMetrics& g = fGlobalMetrics;
    TVarInstance& inst = GetDefaultVarInstance();
    switch (aNameID) {
    case 0:
        return &g.fNameCopyright;
    case 1:
        return &inst.fNameFontFamily;
    case 2:
        return &inst.fNameFontSubfamily;
    case 3:
        return &inst.fNameUniqueFontID;
    case 4:
        return &inst.fNameFullFontName;
    case 5:
        return &inst.fNameVersion;
    case 6:
        return &inst.fNamePostScript;
    case 7:
        return &g.fNameTrademark;
    case 8:
        return &g.fNameVendor;
    case 9:
        return &g.fNameDesigner;
    case 10:
        return &g.fNameDescription;
    case 11:
        return &g.fNameVendorURL;
    case 12:
        return &g.fNameDesignerURL;
    case 13:
        return &g.fNameLicense;
    case 14:
        return &g.fNameLicenseURL;
    // Ids 16 and 17 lead to the font's main family and style names, not to the
    // fNameTypographicFamily and fNameTypographicSubfamily lists that AutoCalcNaming maintains.
    case 16:
        return &g.fFontName;
    case 17:
        return &inst.fStyleName;
    case 18:
        return &inst.fNameCompatibleFull;
    case 19:
        return &g.fNameSample;
    case 20:
        return &inst.fNamePostScriptCIDFindfontName;
    case 21:
        return &inst.fNameWWSFamily;
    case 22:
        return &inst.fNameWWSSubfamily;
    case 23:
        return &g.fNamePaletteBackgroundLight;
    case 24:
        return &g.fNamePaletteBackgroundDark;
    case 25:
        return &g.fNameVarPostScriptPrefix;
    default:
        return nullptr;
    }
}

// An id that NameListByID doesn't know is ignored without an error.
void TFontContainer::ForceNamingRecord(int32_t aLanguageID, int aNameID, const std::string& aContent) {
    if (TSingleNameList* list = NameListByID(aNameID)) list->ForceName(aLanguageID, aContent);
}

// For an unknown id the target list keeps its content; it is not cleared.
void TFontContainer::AssignNameValuesByID(TSingleNameList& aSingleNameList, int aNameID) {
    if (TSingleNameList* list = NameListByID(aNameID)) aSingleNameList.Assign(*list);
}

// True when the style is to be left out of composed names. A static "Foo" in "Regular" is named
// "Foo", in "Bold" it is "Foo Bold", and a variable font is "Foo" in either case. The comparison
// is exact, so "regular" is not left out.
bool TFontContainer::ExcludeSubfamily(const std::string& aSubfamily, bool aAsVariable) {
    return aSubfamily.empty() || aAsVariable || aSubfamily == "Regular";
}

void TFontContainer::FixFontNames() {
    TVarInstance& inst = GetDefaultVarInstance();
    TSingleNameList& family = fGlobalMetrics.fFontName;
    // The order of copying and clearing matters. A font that arrives with just the legacy family
    // "Foo" first gets it as its main family; the legacy list then equals it and is cleared.
    // Clearing first would lose the name. The style goes through the same steps, and the default
    // master is named last, from the settled style.
    if (family.DefaultName().empty()) family.Assign(inst.fNameFontFamily);
    if (family.Same(inst.fNameFontFamily)) inst.fNameFontFamily.Clear();
    if (inst.fStyleName.DefaultName().empty()) inst.fStyleName.Assign(inst.fNameFontSubfamily);
    if (inst.fStyleName.Same(inst.fNameFontSubfamily)) inst.fNameFontSubfamily.Clear();
    if (TFontMaster* master = fFontMasters.DefaultMaster()) master->SetName(inst.fStyleName.DefaultName());
}

void TFontContainer::AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames) {
    TVarInstance& inst = GetDefaultVarInstance();
    TSingleNameList& fontName = fGlobalMetrics.fFontName;
    // Blank default names are filled before anything is derived from them, so the composed names
    // below have a family and a style to start from.
    if (Trimmed(fontName.DefaultName()).empty()) fontName.SetDefaultName("Font");
    if (Trimmed(inst.fStyleName.DefaultName()).empty()) inst.fStyleName.SetDefaultName("Regular");
    if (aFamilyNames) {
        inst.fNameTypographicFamily.Clear();
        inst.fNameTypographicSubfamily.Clear();
        inst.fNameFontFamily.Clear();
        inst.fNameFontSubfamily.Clear();
    } else if (!aAsVariable) {
        // When the family names are not being rebuilt, typographic names already present win over
        // the main names in a static font. They are copied before family and style are read below,
        // so the full and PostScript names follow them.
        if (inst.fNameTypographicFamily.ContainsDefault()) fontName.Assign(inst.fNameTypographicFamily);
        if (inst.fNameTypographicSubfamily.ContainsDefault())
            inst.fStyleName.Assign(inst.fNameTypographicSubfamily);
    }
    if (!inst.fNameTypographicFamily.ContainsDefault() && !inst.fNameFontFamily.ContainsDefault())
        inst.fNameTypographicFamily.Assign(fontName);
    if (!inst.fNameTypographicSubfamily.ContainsDefault() && !inst.fNameFontSubfamily.ContainsDefault())
        inst.fNameTypographicSubfamily.Assign(inst.fStyleName);

    const std::string rev = fGlobalMetrics.fFontRevision.ToFontVersionString();
    const double modified = UTCToLocal(LongDateTimeToDateTime(fGlobalMetrics.fModified));
    // Days since 1899-12-30 into a calendar date.
    const time_t seconds = time_t(std::llround((modified - 25569.0) * 86400.0));
    std::tm date{};
    gmtime_r(&seconds, &date);
    std::string version = foundation::Format(
        "Version %s;%s %d, %d", {rev, cMonthNames[date.tm_mon], date.tm_mday, date.tm_year + 1900});
#ifdef CORVANE_PRODUCT_NAME
    version += std::string(";") + CORVANE_PRODUCT_NAME + " " + CORVANE_FILE_VERSION + " 64-bit";
#endif

    std::string family = Trimmed(fontName.DefaultName());
    std::string style = Trimmed(inst.fStyleName.DefaultName());
    // The PostScript name is built once from the default names and written unchanged for every
    // language handled below, whereas the full name is composed per language.
    const std::string ps = ExcludeSubfamily(style, aAsVariable) ? BuildPostScriptName(family, "")
                                                                : BuildPostScriptName(family, style);
    if (aExtendedNames) {
        // These lists are emptied so that languages the font no longer uses don't survive; the
        // loop below refills them. In the other branch existing names stay, and full name and
        // unique id are added where the default is missing.
        inst.fNamePostScript.Clear();
        inst.fNameFullFontName.Clear();
        inst.fNameUniqueFontID.Clear();
        inst.fNameVersion.Clear();
    } else {
        const std::string full = ExcludeSubfamily(style, aAsVariable) ? family : family + " " + style;
        if (!inst.fNameFullFontName.ContainsDefault()) inst.fNameFullFontName.SetDefaultName(full);
        if (!inst.fNameUniqueFontID.ContainsDefault())
            inst.fNameUniqueFontID.SetDefaultName(full + ":Version " + rev);
    }

    // The languages are collected into a list of their own because the loop adds and deletes names
    // in the same lists. This comes after the clearing above, so a language found just in a
    // cleared list is not brought back.
    TIntegerList languages;
    for (TSingleNameList* list :
         {&fontName, &inst.fStyleName, &inst.fNameTypographicFamily, &inst.fNameTypographicSubfamily,
          &inst.fNameFontFamily, &inst.fNameFontSubfamily})
        list->CollectLanguages(languages);

    const bool withBold = inst.fWeightClass == 700;
    bool linked;
    {
        const std::string f = Trimmed(fontName.NameByLanguage(cDefaultLanguage));
        const std::string s = Trimmed(inst.fStyleName.NameByLanguage(cDefaultLanguage));
        std::string rest, link;
        SplitStyle(s, withBold, rest, link);
        // The family counts as linked when the split leaves nothing to add to the family name and
        // the link part is the whole style. If "Bold" splits into an empty rest and "Bold", "Foo"
        // is linked; if "Light Italic" splits into "Light" and "Italic", it is not. The default
        // language decides for all languages, so their records stay alike.
        linked = Trimmed(f + " " + rest) == f && s == link;
    }
    // Kept aside because the loop reuses style for the current language; a language with a family
    // but no style name falls back to it.
    const std::string defaultStyle = style;
    for (int32_t language : languages) {
        family = Trimmed(fontName.NameByLanguage(language));
        style = Trimmed(inst.fStyleName.NameByLanguage(language));
        if (aFamilyNames) {
            std::string rest, link;
            SplitStyle(style, withBold, rest, link);
            // The part of the style that can't be linked moves into the legacy family: "Foo" with
            // rest "Light" gives "Foo Light". The typographic names are then needed to keep the
            // real family and style, and they are dropped when linked makes them redundant.
            const std::string legacy = Trimmed(family + " " + rest);
            if (linked) {
                inst.fNameTypographicFamily.DeleteName(language);
                inst.fNameTypographicSubfamily.DeleteName(language);
            } else {
                inst.fNameTypographicFamily.ForceName(language, family);
                inst.fNameTypographicSubfamily.ForceName(language, style);
            }
            inst.fNameFontFamily.ForceName(language, legacy);
            inst.fNameFontSubfamily.ForceName(language, link);
        }
        if (family.empty() || !aExtendedNames) continue;
        if (style.empty()) style = defaultStyle;
        const std::string full = ExcludeSubfamily(style, aAsVariable) ? family : family + " " + style;
        inst.fNamePostScript.ForceName(language, ps);
        inst.fNameFullFontName.ForceName(language, full);
        inst.fNameUniqueFontID.ForceName(language, full + ":Version " + rev);
        if (language == cDefaultLanguage) inst.fNameVersion.ForceName(language, version);
    }
}

std::string TFontContainer::GetSingleNameOutput(TVarInstance& aVarInstance, const TSingleName& aSingleName,
                                                uint16_t aNameID) {
    // Works on a copy, so the stored name keeps its placeholders and follows later changes of the
    // names it refers to.
    std::string text = aSingleName.Value;
    const TGlobalMetrics& g = fGlobalMetrics;
    // <Year> is the current local year at the time of the call, so the same font can give a
    // different text next year.
    const time_t now = time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const int32_t language = aSingleName.Language;
    const std::pair<const char*, std::string> replacements[] = {
        {"<Year>", std::to_string(today.tm_year + 1900)},
        {"<Family>", g.fFontName.DefaultName()},
        {"<Font Subfamily>", aVarInstance.fStyleName.DefaultName()},
        {"<Subfamily>", aVarInstance.fStyleName.DefaultName()},
        {"<Style>", aVarInstance.fStyleName.DefaultName()},
        {"<Typographic Family>", aVarInstance.fNameTypographicFamily.DefaultName()},
        {"<Typographic Subfamily>", aVarInstance.fNameTypographicSubfamily.DefaultName()},
        {"<Style Map Family>", aVarInstance.fNameFontFamily.DefaultName()},
        {"<Style Map Subfamily>", aVarInstance.fNameFontSubfamily.DefaultName()},
        {"<Unique Font ID>", aVarInstance.fNameUniqueFontID.DefaultName()},
        {"<Full Font>", aVarInstance.fNameFullFontName.DefaultName()},
        {"<PostScript>", aVarInstance.fNamePostScript.DefaultName()},
        {"<Vendor>", g.fNameVendor.DefaultName()},
        {"<Vendor URL>", g.fNameVendorURL.DefaultName()},
        {"<Designer>", g.fNameDesigner.DefaultName()},
        {"<Designer URL>", g.fNameDesignerURL.DefaultName()},
    };
    // The entries run in turn over the same text, so a value inserted by one is searched for the
    // placeholders of later ones. The closing bracket is part of the key, which keeps <Family>
    // from matching inside <Family Localized>.
    for (const auto& [placeholder, value] : replacements)
        ReplaceIgnoringCase(text, placeholder, value);
    // <Localized> is resolved for the subfamily record, id 2; in other records it stays in the
    // text as written.
    if (aNameID == 2)
        ReplaceIgnoringCase(text, "<Localized>",
                            FontSubfamilyNames().TranslateNamingFromEnglish(
                                aVarInstance.fNameFontSubfamily.DefaultName(), uint16_t(language)));
    const std::pair<const char*, std::string> localized[] = {
        {"<Family Localized>", g.fFontName.NameByLanguage(language)},
        {"<Subfamily Localized>", aVarInstance.fStyleName.NameByLanguage(language)},
        {"<Style Localized>", aVarInstance.fStyleName.NameByLanguage(language)},
        {"<Font Family Localized>", aVarInstance.fNameFontFamily.NameByLanguage(language)},
        {"<Font Subfamily Localized>", aVarInstance.fNameFontSubfamily.NameByLanguage(language)},
        {"<Full Font Localized>", aVarInstance.fNameFullFontName.NameByLanguage(language)},
    };
    for (const auto& [placeholder, value] : localized)
        ReplaceIgnoringCase(text, placeholder, value);
    return text;
}

} // namespace fontengine
