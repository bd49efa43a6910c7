// The print settings: the layout chosen, and the four records the page layouts read, filled from
// the "printing" section of the settings store.
#pragma once

#include <string>

namespace app {

class TLettrixSettings;

enum TPrintOptions { poFontInformation = 0, poCharacterSet = 1, poFontListing = 2, poFontListingCompact = 3 };

// Any stored value that is no layout is font information.
TPrintOptions PrintOptionsFromInteger(int aValue);

struct TPrintOptionsMargins {
    double Left = 20, Top = 20, Right = 20, Bottom = 20; // millimetres
};

struct TPrintOptionsHeadersAndFooters {
    std::string HeaderLeft, HeaderRight;
    bool HeaderLine = true;
    std::string FooterLeft, FooterRight;
    bool FooterLine = true;
};

struct TPrintOptionsTexts {
    int FontSize = 18;
    std::string Line1, Line2, Paragraph;
};

struct TPrintOptionsCharacterGrid {
    bool ShowCharCodePoint = true, ShowAsciiChar = true, ValuesInHex = true;
};

// The process-wide records; the main thread writes them, layouts copy what they need on creation.
extern TPrintOptionsMargins PrintOptionsMargins;
extern TPrintOptionsHeadersAndFooters PrintOptionsHeadersAndFooters;
extern TPrintOptionsTexts PrintOptionsTexts;
extern TPrintOptionsCharacterGrid PrintOptionsCharacterGrid;

// Keys and defaults of the "printing" section.
namespace printkeys {
inline constexpr const char* kSection = "printing";
inline constexpr const char* kMaxPages = "maxpages";
inline constexpr const char* kLayout = "layout";
inline constexpr int kDefaultMaxPages = 2;
inline constexpr int kDefaultFontSize = 18;
extern const char* const kDefaultFooterLeft;
extern const char* const kDefaultLine1;
extern const char* const kDefaultLine2;
extern const char* const kDefaultParagraph;
} // namespace printkeys

// Reads margins, headers and footers, texts and the character-grid switches into the records.
void LoadPrintOptions(TLettrixSettings& aSettings);
// Writes the four records' printing keys back (the character-grid switches belong to other dialogs).
void SavePrintOptions(TLettrixSettings& aSettings);

} // namespace app
