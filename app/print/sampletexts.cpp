/*
 * Produces the strings a page prints for a font by passing placeholders and the font's summary to
 * ExpandFontPlaceholders, after checking that the summary exists and holds font information.
 */
#include "app/print/sampletexts.h"

#include "app/client/fontgrabber.h"
#include "app/export/placeholders.h"

namespace app {

TFontTexts FontTextsOf(const TFontGrabInfo& aInfo) {
    TFontTexts texts;
    service::TFontSummary* summary = aInfo.fSummary.get();
    const service::TFontInformation* fi = summary ? summary->FontInfo() : nullptr;
    // Without font information all six texts stay empty, so a caller needs no separate error
    // check.
    if (!fi) return texts;
    texts.Type = ExpandFontPlaceholders("{FONT_TYPE}", *summary, false);
    texts.Version = ExpandFontPlaceholders("{FONT_VERSION}", *summary, false);
    texts.Embedding = ExpandFontPlaceholders("{FONT_EMBEDDING}", *summary, false);
    texts.Copyright = ExpandFontPlaceholders("{FONT_COPYRIGHT}", *summary, false);
    texts.Trademark = ExpandFontPlaceholders("{FONT_TRADEMARK}", *summary, false);
    texts.Foundry = ExpandFontPlaceholders("{FONT_FOUNDRY}", *summary, false);
    return texts;
}

std::string ExpandSampleText(const std::string& aText, const TFontGrabInfo& aInfo) {
    // Here the text comes back unchanged, with its placeholders still in braces.
    if (!aInfo.fSummary || !aInfo.fSummary->FontInfo()) return aText;
    return ExpandFontPlaceholders(aText, *aInfo.fSummary, false);
}

} // namespace app
