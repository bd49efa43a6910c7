// Placeholder texts for one font: every placeholder in any case, escaping in HTML mode, cut texts,
// links that only lead to web and mail addresses, and tag names resolved once.
#include "app/export/placeholders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace app;

namespace {

// The values include & and < so that plain and HTML results differ. Each call builds a new
// summary, since expanding tags writes into it.
std::unique_ptr<service::TFontSummary> SampleSummary() {
    auto summary = std::make_unique<service::TFontSummary>();
    auto info = std::make_unique<service::TFontInformation>();
    info->fFamilyPref = "A&B Sans";
    info->fSubFamilyPref = "Bold";
    info->fFullFontName = "A&B Sans Bold Stored";
    // Versions are kept in thousandths, so 1500 is shown as 1.500.
    info->fVersion = 1500;
    info->fFontType = service::ftOpenTypeCFF;
    info->fVariation = 'Y';
    info->fGlyphCount = 812;
    info->fCharCount = 640;
    info->fFoundryStr = "Foundry";
    // Bit 0x0004 gives print and preview, and bit 0x0100 adds the ban on subsetting.
    info->fEmbedding = 0x0104;
    info->fClassification = 2;
    info->fSampleText = "Sample";
    info->fPanose = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
    info->fWeight = 420;
    info->fWidth = 5;
    info->fExtendedNaming = std::make_unique<service::TFontExtendedNaming>();
    // At 120 characters the text is too long for the limit of 100 and fits the one of 150, so one
    // value covers both cases.
    info->fExtendedNaming->Copyright = std::string(120, 'c');
    info->fExtendedNaming->Trademark = "TM";
    info->fExtendedNaming->Manufacturer = "Vendor <Co>";
    info->fExtendedNaming->URLVendor = "www.vendor.example";
    info->fExtendedNaming->Designer = "Ann";
    summary->SetFontInfo(std::move(info));
    summary->FontStatus.FileSize = 1048576;
    return summary;
}

struct TCase {
    std::string Text;
    bool HTML;
    std::string Expected;
};

// Names match in any case, and an unknown one such as {FONT_COPYRIGHT_80} stays in the text as it
// is. A cut text counts its dots: 97 characters and three dots make the 100. Panose digits are
// written in hexadecimal, so 11 becomes b, and a weight that is not exactly its named step carries
// its number, as in Normal (420).
TEST(ExpandFontPlaceholders, GivesEachPlaceholdersValueInPlainAndHTMLMode) {
    const std::vector<TCase> cases = {
        {"{font_name}|{Font_Name}|{FONT_NAME}", false, "A&B Sans Bold|A&B Sans Bold|A&B Sans Bold"},
        {"{FONT_FAMILY}", false, "A&B Sans"},
        {"{FONT_FAMILY}", true, "A&amp;B Sans"},
        {"{FULL_FONT_NAME}/{FONT_STYLE}", false, "A&B Sans Bold Stored/Bold"},
        {"{FONT_VERSION} {FONT_TYPE}", false, "1.500 OpenType CFF (VAR)"},
        {"{FONT_GLYPHS}/{FONT_CHARS}/{FONT_FOUNDRY}", false, "812/640/Foundry"},
        {"{FONT_EMBEDDING}", false, "Print and preview, No subsetting"},
        {"{FONT_CLASSIFICATION} {FONT_WIDTH}", false, "Sans Medium"},
        {"{FONT_PANOSE}", false, "2-b-6-4-2-2-2-2-2-4"},
        {"{FONT_WEIGHT}", false, "Normal (420)"},
        {"{FONT_FILE_SIZE} = {FONT_FILE_SIZE_BYTES}", false, "1.00 MB = 1048576"},
        {"{FONT_COPYRIGHT_100}", false, std::string(97, 'c') + "..."},
        {"{FONT_COPYRIGHT_150}", false, std::string(120, 'c')},
        {"{FONT_COPYRIGHT_80} {FONT_UNKNOWN}", false, "{FONT_COPYRIGHT_80} {FONT_UNKNOWN}"},
        {"{FONT_GROUPS}|{FONT_GROUPS_FULL}", false, "<None>|<None>"},
        {"{FONT_GROUPS}", true, "&lt;None&gt;"},
        {"{FONT_VENDOR}", false, "Vendor <Co>"},
        {"{FONT_VENDOR}", true,
         "<a href=\"http://www.vendor.example\" title=\"Vendor &lt;Co&gt;\">Vendor &lt;Co&gt;</a>"},
        {"{FONT_DESIGNER}", true, "Ann"},
    };
    // A new summary for each case keeps what one expansion stores from reaching the next.
    for (const TCase& c : cases) {
        auto summary = SampleSummary();
        EXPECT_EQ(ExpandFontPlaceholders(c.Text, *summary, c.HTML), c.Expected) << c.Text << " html=" << c.HTML;
    }
}

// The family is inserted first and its value is then searched again for tags, so {FONT_FAMILY}
// becomes Fam {font_tags} and then Fam 7. Without a resolver the tag string is used as it stands.
TEST(ExpandFontPlaceholders, SearchesInsertedValuesForLaterPlaceholders) {
    auto summary = SampleSummary();
    summary->FontInfo()->fFamilyPref = "Fam {font_tags}";
    summary->TagString = "7";
    EXPECT_EQ(ExpandFontPlaceholders("{FONT_FAMILY}", *summary, false), "Fam 7");
}

// The first expansion hands the ids to the resolver, which replaces them by names, and the second
// finds the names in the summary. They are stored unescaped, so the same summary can serve HTML
// first and plain text afterwards.
TEST(ExpandFontPlaceholders, ResolvesTagNamesOnceAndKeepsThemInTheSummary) {
    auto summary = SampleSummary();
    summary->TagString = "3,9";
    int calls = 0;
    // The ids must be read from aTags before the names overwrite it, because both travel through
    // that one string.
    TIdsToStrings resolve = [&calls](std::string& aTags, foundation::TCardinalList& aIds) {
        ++calls;
        aIds.FromCommaSeparated(aTags);
        aTags = "Display, <Old>";
        return true; // one id unknown
    };
    EXPECT_EQ(ExpandFontPlaceholders("{FONT_TAGS}", *summary, true, resolve), "Display, &lt;Old&gt;");
    EXPECT_EQ(ExpandFontPlaceholders("{FONT_TAGS}", *summary, false, resolve), "Display, <Old>");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(summary->HasTags);
    EXPECT_TRUE(summary->TagsDirty);
    EXPECT_EQ(summary->TagIds.size(), 2u);
}

TEST(ExpandFontPlaceholders, WeightEmbeddingSizeAndTypeFollowTheirRanges) {
    struct TValueCase {
        std::function<void(service::TFontSummary&)> Set;
        std::string Text, Expected;
    };
    // The return type is spelled out to give a reference into the summary, so that the setters
    // change the very record that is expanded.
    auto info = [](service::TFontSummary& aSummary) -> service::TFontInformation& { return *aSummary.FontInfo(); };
    const std::vector<TValueCase> cases = {
        {[&](auto& s) { info(s).fWeight = 400; }, "{FONT_WEIGHT}", "Normal"},
        {[&](auto& s) { info(s).fWeight = 0; }, "{FONT_WEIGHT}", "--"},
        {[&](auto& s) { info(s).fWeight = 680; }, "{FONT_WEIGHT}", "Bold (680)"},
        {[&](auto& s) { info(s).fEmbedding = 0; }, "{FONT_EMBEDDING}", "Installable"},
        {[&](auto& s) { info(s).fEmbedding = 0x0300; }, "{FONT_EMBEDDING}", "Installable, No subsetting, Bitmap only"},
        {[&](auto& s) { info(s).fEmbedding = -1; }, "{FONT_EMBEDDING}", "--"},
        {[&](auto& s) { s.FontStatus.FileSize = 1023; }, "{FONT_FILE_SIZE}", "1023 B"},
        {[&](auto& s) { s.FontStatus.FileSize = 1536; }, "{FONT_FILE_SIZE}", "1.50 KB"},
        {[&](auto& s) { info(s).fFontType = service::ftTrueType_Obsolete; info(s).fVariation = 'N'; }, "{FONT_TYPE}", "TrueType"},
        {[&](auto& s) { info(s).fVersion = uint32_t(-1); }, "{FONT_VERSION}", "--"},
        {[&](auto& s) { info(s).fWidth = 0; }, "{FONT_WIDTH}", "--"},
    };
    for (const TValueCase& c : cases) {
        auto summary = SampleSummary();
        // The setter runs on a complete sample, so a case differs from it just in the values it
        // names.
        c.Set(*summary);
        EXPECT_EQ(ExpandFontPlaceholders(c.Text, *summary, false), c.Expected) << c.Text;
    }
}

// The apostrophe stays as it is and the tilde is the last character that is not numbered. Numbers
// are UTF-16 code units, so U+1F600 becomes the pair D83D and DE00, in decimal 55357 and 56832.
TEST(HTMLEscape, NamesFourCharactersAndNumbersEveryCodeUnitOutsidePrintableASCII) {
    EXPECT_EQ(HTMLEscape("a\"&<>'z"), "a&quot;&amp;&lt;&gt;'z");
    EXPECT_EQ(HTMLEscape("\xC3\xA9\t~"), "&#233;&#9;~");
    EXPECT_EQ(HTMLEscape("\xF0\x9F\x98\x80"), "&#55357;&#56832;"); // one character, two surrogates
}

TEST(HTMLLink, LinksOnlyWebAndMailAddresses) {
    struct TLinkCase {
        std::string Text, Address, Title, Expected;
    };
    const std::vector<TLinkCase> cases = {
        {" Name ", " www.x.org ", " T ", "<a href=\"http://www.x.org\" title=\"T\">Name</a>"},
        {"", "www.x.org", "", "<a href=\"http://www.x.org\" title=\"\">www.x.org</a>"},
        {"N", "/fonts/a.html", "", "<a href=\"/fonts/a.html\" title=\"\">N</a>"},
        {"N", "./a.html", "", "<a href=\"./a.html\" title=\"\">N</a>"},
        {"N", "HTTPS://x.org/?a=1&b=2", "", "<a href=\"HTTPS://x.org/?a=1&amp;b=2\" title=\"\">N</a>"},
        {"N", "mailto:a@x.org", "", "<a href=\"mailto:a@x.org\" title=\"\">N</a>"},
        {"N", "ftp://x.org", "", "<a href=\"ftp://x.org\" title=\"\">N</a>"},
        {"A&B", "", "T", "A&amp;B"},
        // Scripts and data never become links, however they are disguised.
        {"A&B", "javascript:alert(1)", "", "A&amp;B"},
        {"N", " JavaScript:alert(1)", "", "N"},
        {"N", "java\tscript:alert(1)", "", "N"},
        {"N", "data:text/html,<b>", "", "N"},
        {"N", "vbscript:x", "", "N"},
        {"N", "file:///etc/passwd", "", "N"},
        {"N", "/x:javascript", "", "N"},
    };
    for (const TLinkCase& c : cases) EXPECT_EQ(HTMLLink(c.Text, c.Address, c.Title), c.Expected) << c.Address;
}

} // namespace
