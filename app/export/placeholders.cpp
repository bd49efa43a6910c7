/*
 * Fills a text's font placeholders with the values of one font summary. A table built for each
 * call pairs a placeholder name with a small function; a loop tests the text for each name in turn
 * and only on a hit runs the function, escapes the value in HTML mode and puts it in. Vendor and
 * designer go through the link builder, which escapes its own parts, so the loop leaves those two
 * alone. The overload that takes a tag manager wraps it in a callback and hands over to the other
 * one.
 */
#include "app/export/placeholders.h"

#include "app/client/conversions.h"
#include "app/client/tagmanager.h"
#include "app/fontlist/columns.h"
#include "app/fontlist/fonttexts.h"
#include "app/ui/texthelpers.h"
#include "foundation/bytes.h"
#include "foundation/strings.h"

#include <functional>
#include <vector>

namespace app {

using foundation::SafeFormat;

std::string HTMLEscape(const std::string& aText) {
    std::string result;
    // A lower bound only: an entity is longer than the character it replaces, so the string may
    // still grow.
    result.reserve(aText.size());
    for (char16_t unit : foundation::Utf8ToUtf16(aText)) {
        switch (unit) {
        case u'"': result += "&quot;"; break;
        case u'&': result += "&amp;"; break;
        case u'<': result += "&lt;"; break;
        case u'>': result += "&gt;"; break;
        default:
            // Tab becomes "&#9;" and "é" becomes "&#233;", so the result is pure ASCII and reads
            // the same whatever encoding the page has. The apostrophe passes unchanged, which is
            // why attributes filled from here stand in double quotes.
            if (unit < 32 || unit > 126)
                result += "&#" + std::to_string(int(unit)) + ";";
            else
                result += char(unit);
        }
    }
    return result;
}

namespace {

// Browsers drop blanks and control characters inside an address before they read its scheme
// ("java\tscript:"), so the check and the link both use the address without them.
std::string CleanAddress(const std::string& aAddress) {
    std::string result;
    // Without the cast, bytes of UTF-8 sequences are negative where char is signed and would be
    // dropped as if they were control characters.
    for (char c : aAddress)
        if (static_cast<unsigned char>(c) > ' ' && c != 0x7F) result += c;
    return result;
}

bool IsLinkableAddress(const std::string& aAddress) {
    const size_t colon = aAddress.find(':');
    if (colon == std::string::npos) return true; // relative or given "http://" below
    const std::string scheme = foundation::LowerCase(aAddress.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

} // namespace

std::string HTMLLink(const std::string& aDisplayText, const std::string& aAddress, const std::string& aTitle) {
    std::string text = foundation::Trim(aDisplayText);
    std::string address = CleanAddress(foundation::Trim(aAddress));
    const std::string title = foundation::Trim(aTitle);
    // This comes before the text gets its default, so a refused address is not shown in place of
    // an empty text; the result is then empty.
    if (address.empty() || !IsLinkableAddress(address)) return HTMLEscape(text);
    if (text.empty()) text = address;
    // Reading address[0] needs the check for an empty address above.
    if (address.find(':') == std::string::npos && address[0] != '.' && address[0] != '/' && address[0] != '\\')
        address = "http://" + address;
    // Escaping comes last, on the finished parts, so a quotation mark in a title cannot end the
    // attribute.
    return SafeFormat("<a href=\"%s\" title=\"%s\">%s</a>", {HTMLEscape(address), HTMLEscape(title), HTMLEscape(text)});
}

namespace {

// Binary units with short prefixes and two decimals: 512 B, 1.50 KB.
std::string FileSizeWithUnit(int64_t aBytes) {
    // The cast below would turn -1 into 2^64 - 1, an enormous size.
    if (aBytes < 0) return "--";
    return foundation::FormatWithUnitPrefix("%.*f %sB", uint64_t(aBytes), 2, foundation::busBinaryShort);
}

std::string JoinGroups(const service::TFontSummaryGroups& aGroups, bool aFullPath) {
    // Plain text, not markup: in HTML mode the caller's escaping makes it "&lt;None&gt;".
    if (aGroups.empty()) return "<None>";
    std::string result;
    for (const auto& group : aGroups) {
        if (!result.empty()) result += " - ";
        result += aFullPath ? group->Path : group->Name;
    }
    return result;
}

std::string TagText(service::TFontSummary& aSummary, const TIdsToStrings& aIdsToStrings) {
    // Has to run before TagString is read. It writes to the summary, which is why the summary is
    // not const all the way up to the callers.
    ResolveTagFields(aSummary, aIdsToStrings);
    return aSummary.TagString;
}

bool ContainsIgnoreCase(const std::string& aText, std::string_view aWord) {
    // Folds ASCII letters only, independent of the locale: 'A' (65) becomes 'a' (97). That is
    // enough for the placeholder names and leaves UTF-8 bytes alone.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    // The sum is compared because the sizes are unsigned: for a text of 3 bytes and a word of 11,
    // 3 - 11 would wrap to a huge limit and read past the end.
    for (size_t i = 0; i + aWord.size() <= aText.size(); ++i) {
        size_t j = 0;
        while (j < aWord.size() && lower(aText[i + j]) == lower(aWord[j])) ++j;
        if (j == aWord.size()) return true;
    }
    return false;
}

TPanose PanoseBytes(const service::TPanose& aPanose) {
    // The values are placed by position, in the order of the ten PANOSE digits; two swapped
    // entries would still compile.
    return {aPanose.FamilyType, aPanose.SerifStyle, aPanose.Weight,    aPanose.Proportion, aPanose.Contrast,
            aPanose.StrokeVariation, aPanose.ArmStyle, aPanose.Letterform, aPanose.Midline, aPanose.XHeight};
}

} // namespace

std::string ExpandFontPlaceholders(const std::string& aText, service::TFontSummary& aSummary, bool aHTML,
                                   const TIdsToStrings& aIdsToStrings) {
    static const service::TFontInformation kNoInformation;
    static const service::TFontExtendedNaming kNoNaming;
    const service::TFontInformation& info = aSummary.FontInfo() ? *aSummary.FontInfo() : kNoInformation;
    const service::TFontExtendedNaming& naming = info.fExtendedNaming ? *info.fExtendedNaming : kNoNaming;

    // Values are computed only for placeholders the text holds; the tag names in particular are
    // resolved only when asked for.
    struct TPlaceholder {
        const char* Name;
        std::function<std::string()> Value;
        bool Linked = false; // the link builder has escaped the HTML value already
    };
    auto vendorOrDesigner = [aHTML](const std::string& aName, const std::string& aAddress) {
        // Only the visible text is cut; the link's title keeps the full name. Without a usable
        // address HTMLLink still returns escaped text, so the Linked mark in the table holds in
        // both cases.
        const std::string cut = TruncateWithEllipsis(aName, 42);
        return aHTML ? HTMLLink(cut, aAddress, aName) : cut;
    };
    // Must not become static: the functions refer to this call's summary and locals. The closing
    // brace is part of each name, so "{FONT_COPYRIGHT}" does not match inside
    // "{FONT_COPYRIGHT_100}" and the two may stand in either order.
    const std::vector<TPlaceholder> placeholders = {
        {"{FONT_NAME}", [&] { return info.FullFontNameGenerated(); }},
        {"{FULL_FONT_NAME}", [&] { return info.fFullFontName; }},
        {"{FONT_FAMILY}", [&] { return info.fFamilyPref; }},
        {"{FONT_STYLE}", [&] { return info.fSubFamilyPref; }},
        {"{FONT_VERSION}",
         [&] {
             return VersionText(int32_t(info.fVersion));
         }},
        {"{FONT_TYPE}", [&] { return FontTypeText(int32_t(info.fFontType), info.fVariation == 'Y'); }},
        {"{FONT_GLYPHS}", [&] { return std::to_string(info.fGlyphCount); }},
        {"{FONT_CHARS}", [&] { return std::to_string(info.fCharCount); }},
        {"{FONT_FOUNDRY}", [&] { return info.fFoundryStr; }},
        {"{FONT_EMBEDDING}", [&] { return EmbeddingText(info.fEmbedding); }},
        {"{FONT_CLASSIFICATION}", [&] { return ClassificationToText(info.fClassification); }},
        {"{SAMPLE_TEXT}", [&] { return info.fSampleText; }},
        {"{FONT_PANOSE}", [&] { return PanoseToHexString(PanoseBytes(info.fPanose)); }},
        {"{FONT_PANOSE_TEXT}", [&] { return PanoseToText(PanoseBytes(info.fPanose)); }},
        {"{FONT_WEIGHT}", [&] { return WeightText(info.fWeight); }},
        {"{FONT_WIDTH}", [&] { return WidthText(info.fWidth); }},
        {"{FONT_OS2_VERSION}", [&] { return std::to_string(info.fOS2Version); }},
        {"{FONT_TYPO_ASCENDER}", [&] { return std::to_string(info.fTypoAscender); }},
        {"{FONT_TYPO_DESCENDER}", [&] { return std::to_string(info.fTypoDescender); }},
        {"{FONT_TYPO_LINEGAP}", [&] { return std::to_string(info.fTypoLineGap); }},
        {"{FONT_CAP_HEIGHT}", [&] { return std::to_string(info.fCapHeight); }},
        {"{FONT_X_HEIGHT}", [&] { return std::to_string(info.fxheight); }},
        {"{FONT_FILE_SIZE_BYTES}", [&] { return std::to_string(aSummary.FontStatus.FileSize); }},
        {"{FONT_FILE_SIZE}", [&] { return FileSizeWithUnit(aSummary.FontStatus.FileSize); }},
        {"{FONT_GROUPS_FULL}", [&] { return JoinGroups(aSummary.Groups, true); }},
        {"{FONT_GROUPS}", [&] { return JoinGroups(aSummary.Groups, false); }},
        {"{FONT_TAGS}", [&] { return TagText(aSummary, aIdsToStrings); }},
        {"{FONT_COPYRIGHT_100}", [&] { return TruncateWithEllipsis(naming.Copyright, 100); }},
        {"{FONT_COPYRIGHT_150}", [&] { return TruncateWithEllipsis(naming.Copyright, 150); }},
        {"{FONT_COPYRIGHT}", [&] { return naming.Copyright; }},
        {"{FONT_TRADEMARK_100}", [&] { return TruncateWithEllipsis(naming.Trademark, 100); }},
        {"{FONT_TRADEMARK_150}", [&] { return TruncateWithEllipsis(naming.Trademark, 150); }},
        {"{FONT_TRADEMARK}", [&] { return naming.Trademark; }},
        {"{FONT_VENDOR}", [&] { return vendorOrDesigner(naming.Manufacturer, naming.URLVendor); }, true},
        {"{FONT_DESIGNER}", [&] { return vendorOrDesigner(naming.Designer, naming.URLDesigner); }, true},
    };

    std::string result = aText;
    for (const TPlaceholder& placeholder : placeholders) {
        // Ignores case as the replacement below does; with a stricter test here "{Font_Name}"
        // would stay in the text.
        if (!ContainsIgnoreCase(result, placeholder.Name)) continue;
        std::string value = placeholder.Value();
        // Escapes the value and not the result, since the text around it is markup:
        // "<b>{FONT_NAME}</b>" with the name "A&B" becomes "<b>A&amp;B</b>".
        if (aHTML && !placeholder.Linked) value = HTMLEscape(value);
        result = foundation::Replace(result, placeholder.Name, value, foundation::rfReplaceAll | foundation::rfIgnoreCase);
    }
    return result;
}

std::string ExpandFontPlaceholders(const std::string& aText, service::TFontSummary& aSummary, bool aHTML,
                                   TLettrixTagManager& aTagManager) {
    return ExpandFontPlaceholders(aText, aSummary, aHTML, [&aTagManager](std::string& aTags, foundation::TCardinalList& aIds) {
        return aTagManager.IdsToStrings(aTags, aIds);
    });
}

} // namespace app
