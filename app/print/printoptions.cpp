/*
 * Holds the process-wide print settings and moves them between memory and the settings store.
 * LoadPrintOptions fills the four records, supplying a default with each read, and
 * SavePrintOptions writes back the ones kept under the printing section. The records are plain
 * globals without a lock, so loading has to come before a layout is created from them.
 */
#include "app/print/printoptions.h"

#include "app/client/settings.h"

namespace app {

// Until LoadPrintOptions runs, these hold the defaults of their structs: margins of 20 mm, but
// empty header, footer and sample texts.
TPrintOptionsMargins PrintOptionsMargins;
TPrintOptionsHeadersAndFooters PrintOptionsHeadersAndFooters;
TPrintOptionsTexts PrintOptionsTexts;
TPrintOptionsCharacterGrid PrintOptionsCharacterGrid;

namespace printkeys {
// The extern declarations in the header give these constants external linkage; a const pointer
// defined at namespace scope without them would be private to its own source file.
const char* const kDefaultFooterLeft =
    "Printed with Lettrix from Orvendal. Download the latest release from https://www.orvendal.com";
const char* const kDefaultLine1 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char* const kDefaultLine2 =
    "Pack my box with five dozen liquor jugs. How razorback-jumping frogs can level six piqued gymnasts!";
// The line breaks are CR LF pairs; DrawTextEx turns them into single line feeds when it wraps
// text.
const char* const kDefaultParagraph = "The quick brown fox jumps over the lazy dog.\r\n"
                                      "Jackdaws love my big sphinx of quartz.\r\n"
                                      "Cozy lummox gives smart squid who asks for job pen.";
} // namespace printkeys

// Casting the integer directly would let a stored 7 become an enum value no layout handles; here
// it falls to the default and gives font information, as does 0.
TPrintOptions PrintOptionsFromInteger(int aValue) {
    switch (aValue) {
    case poCharacterSet: return poCharacterSet;
    case poFontListing: return poFontListing;
    case poFontListingCompact: return poFontListingCompact;
    default: return poFontInformation;
    }
}

void LoadPrintOptions(TLettrixSettings& aSettings) {
    using namespace printkeys;
    const char* s = kSection;
    PrintOptionsMargins.Top = aSettings.ReadFloat(s, "metrics.top", 20);
    PrintOptionsMargins.Bottom = aSettings.ReadFloat(s, "metrics.bottom", 20);
    PrintOptionsMargins.Left = aSettings.ReadFloat(s, "metrics.left", 20);
    PrintOptionsMargins.Right = aSettings.ReadFloat(s, "metrics.right", 20);
    TPrintOptionsHeadersAndFooters& hf = PrintOptionsHeadersAndFooters;
    // The names in braces are kept as literal text in the records. Nothing is substituted while
    // loading, so saving writes the same placeholders back.
    hf.HeaderLeft = aSettings.ReadString(s, "header.txt.left", "{Title}");
    hf.HeaderRight = aSettings.ReadString(s, "header.txt.right", "{Date_Time}");
    hf.FooterLeft = aSettings.ReadString(s, "footer.txt.left", kDefaultFooterLeft);
    hf.FooterRight = aSettings.ReadString(s, "footer.txt.right", "Page {Page_Number} of {Number_Of_Pages}");
    hf.HeaderLine = aSettings.ReadBool(s, "header.line", true);
    hf.FooterLine = aSettings.ReadBool(s, "footer.line", true);
    // The size is taken as stored, without a range check, so a layout that needs limits has to
    // apply them itself, as ClampListingFontSize does for listings.
    PrintOptionsTexts.FontSize = aSettings.ReadInteger(s, "content.textsize", kDefaultFontSize);
    PrintOptionsTexts.Line1 = aSettings.ReadString(s, "content.line1", kDefaultLine1);
    PrintOptionsTexts.Line2 = aSettings.ReadString(s, "content.line2", kDefaultLine2);
    PrintOptionsTexts.Paragraph = aSettings.ReadString(s, "content.paragraph", kDefaultParagraph);
    // These three switches come from two other sections, so the printing section's name in s must
    // not be used for them.
    PrintOptionsCharacterGrid.ShowCharCodePoint = aSettings.ReadBool("charactergrid", "showcharcodepoint", true);
    PrintOptionsCharacterGrid.ShowAsciiChar = aSettings.ReadBool("charactergrid", "showasciichar", true);
    PrintOptionsCharacterGrid.ValuesInHex = aSettings.ReadBool("appearance", "valuesinhex", true);
}

// Each key has to match the one LoadPrintOptions reads, letter for letter; a key changed on one
// side only would make the setting return to its default at the next load. A new printing field
// needs a line in both functions.
void SavePrintOptions(TLettrixSettings& aSettings) {
    const char* s = printkeys::kSection;
    aSettings.WriteFloat(s, "metrics.top", PrintOptionsMargins.Top);
    aSettings.WriteFloat(s, "metrics.bottom", PrintOptionsMargins.Bottom);
    aSettings.WriteFloat(s, "metrics.left", PrintOptionsMargins.Left);
    aSettings.WriteFloat(s, "metrics.right", PrintOptionsMargins.Right);
    const TPrintOptionsHeadersAndFooters& hf = PrintOptionsHeadersAndFooters;
    aSettings.WriteString(s, "header.txt.left", hf.HeaderLeft);
    aSettings.WriteString(s, "header.txt.right", hf.HeaderRight);
    aSettings.WriteString(s, "footer.txt.left", hf.FooterLeft);
    aSettings.WriteString(s, "footer.txt.right", hf.FooterRight);
    aSettings.WriteBool(s, "header.line", hf.HeaderLine);
    aSettings.WriteBool(s, "footer.line", hf.FooterLine);
    aSettings.WriteInteger(s, "content.textsize", PrintOptionsTexts.FontSize);
    aSettings.WriteString(s, "content.line1", PrintOptionsTexts.Line1);
    aSettings.WriteString(s, "content.line2", PrintOptionsTexts.Line2);
    aSettings.WriteString(s, "content.paragraph", PrintOptionsTexts.Paragraph);
}

} // namespace app
