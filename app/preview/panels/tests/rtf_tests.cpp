/*
 * Checks the RTF writer from the inside out: the escape of one UTF-16 code unit, whole documents
 * compared byte for byte, the font table and text blocks they are built from, and the clipboard
 * copy that carries a document beside the plain text. Input text and font names are UTF-8, while
 * the documents hold ASCII, so most cases turn on how characters are escaped. One test hands a
 * document to the external unrtf program as an independent reader and is skipped where that is not
 * installed.
 */
#include "app/preview/panels/rtf.h"
#include "app/preview/panels/tests/paneltestapp.h"

#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace app {
namespace {

// Ends inside the open font table group, so each expected document goes on with its font entries,
// or none, and then the closing brace.
const std::string kHead = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";

TEST(Rtf, EachCodeUnitIsEscapedByItsRange) {
    const std::pair<char16_t, const char*> cases[] = {
        {u'A', "A"},
        {u' ', " "},
        {u'~', "~"},
        {u'\\', "\\\\"},
        {u'{', "\\{"},
        {u'}', "\\}"},
        {u'\t', "\\'09"},
        {0, "\\'00"},
        {127, "\\'7f"},
        {0xE9, "\\'e9"},
        {0xFF, "\\'ff"},
        {0x100, "\\u256\\'3f"},
        {0x20AC, "\\u8364\\'3f"},
        {0x7FFF, "\\u32767\\'3f"},
        {0x8000, "\\u-32768\\'3f"},
        {0xFFFD, "\\u-3\\'3f"},
    };
    for (const auto& [c, escaped] : cases)
        EXPECT_EQ(RtfEscapeChar(c), escaped) << int(c);
}

TEST(Rtf, DocumentsComeOutExactly) {
    // RTF counts font sizes in half points, so 12 becomes \fs24. A character beyond 0xFFFF is
    // written as its two surrogates: U+1F600 is 0xD83D 0xDE00, hence -10179 and -8704. Each run
    // repeats the style, font and size, while \pard stands once at the start.
    const struct {
        const char* Text;
        const char* Font;
        TFontStyles Style;
        int Size;
        bool Symbol, ParagraphAfterLast;
        std::string Expected;
    } cases[] = {
        {"A", "Arial", fsBold, 12, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\b\\f0\\fs24 A}"},
        {"A", "Arial", fsBold | fsItalic, 10, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\b\\i\\f0\\fs20 A}"},
        {"\xC3\xA9\xE2\x82\xAC", "Arial", 0, 12, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\f0\\fs24 \\'e9\\u8364\\'3f}"},
        {"\xF0\x9F\x98\x80", "Noto", 0, 12, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Noto;}}\r\n\\pard\\f0\\fs24 \\u-10179\\'3f\\u-8704\\'3f}"},
        {"{a}\\\tb", "Arial", 0, 8, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\f0\\fs16 \\{a\\}\\\\\\'09b}"},
        // Two lines: one paragraph between the runs and none at the end; CR LF is one break.
        {"ab\r\ncd", "Arial", 0, 12, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\f0\\fs24 ab\\par\r\n\\f0\\fs24 cd}"},
        {"ab\rcd\n", "Arial", 0, 12, false, false,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\f0\\fs24 ab\\par\r\n\\f0\\fs24 cd\\par\r\n}"},
        {"ab", "Arial", 0, 12, false, true,
         kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\f0\\fs24 ab\\par\r\n}"},
        // The font entry comes with the first character, so an empty text has none.
        {"", "Arial", fsBold, 12, false, false, kHead + "}\r\n\\pard}"},
        {"\n\n", "Arial", 0, 12, false, false, kHead + "}\r\n\\pard\\par\r\n\\par\r\n}"},
        // A symbol font always has its entry, with character set 2.
        {"", "Symbol", 0, 12, true, false, kHead + "{\\f0\\fnil\\fcharset2 Symbol;}}\r\n\\pard}"},
        {"a\nb", "Symbol", fsItalic, 12, true, false,
         kHead + "{\\f0\\fnil\\fcharset2 Symbol;}}\r\n\\pard\\i\\f0\\fs24 a\\par\r\n\\i\\f0\\fs24 b}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildRtfText(c.Text, c.Font, c.Style, c.Size, c.Symbol, c.ParagraphAfterLast), c.Expected)
            << c.Text;
}

TEST(Rtf, AFontNameCannotChangeTheDocument) {
    // The name comes from a font file: braces, backslashes, the entry's end and controls could
    // otherwise add control words or fields.
    const std::string rtf =
        BuildRtfText("x", "Evil;}}{\\field{\\*\\fldinst HYPERLINK x}}\r\n\xC3\xA9", 0, 12, false, false);
    // Semicolon, CR and LF are dropped from the name, braces and backslashes are escaped, and the
    // accented letter is kept as \'e9. The one bare semicolon left is the writer's own end of the
    // entry.
    EXPECT_EQ(rtf, kHead +
                       "{\\f0\\fnil\\fcharset0 Evil\\}\\}\\{\\\\field\\{\\\\*\\\\fldinst HYPERLINK x\\}\\}"
                       "\\'e9;}}\r\n\\pard\\f0\\fs24 x}");
    // Every byte of the document is ASCII.
    for (unsigned char c : BuildRtfText("\xE4\xB8\xAD", "\xE5\xAE\x8B\xE4\xBD\x93", 0, 12, false, false))
        EXPECT_LT(c, 128);
}

TEST(Rtf, TheFontTableReusesTheLastEntryOfACharacterSet) {
    TRtfFontInfoList fonts;
    // ForceFont looks for an entry with the character set and adds one if there is none. Ids
    // follow the order of adding, so 0, 2, 0 gives ids 0, 1, 0 and two entries. The font name
    // comes in with ToRtfCode and is the same for both.
    EXPECT_EQ(fonts.ForceFont(0).fFontInfoId, 0);
    EXPECT_EQ(fonts.ForceFont(2).fFontInfoId, 1);
    EXPECT_EQ(fonts.ForceFont(0).fFontInfoId, 0);
    EXPECT_EQ(fonts.Count(), 2u);
    EXPECT_EQ(fonts.ToRtfCode("F"), "{\\f0\\fnil\\fcharset0 F;}{\\f1\\fnil\\fcharset2 F;}");
    TRtfTextBlocks blocks;
    blocks.Add().fText = "no font";
    blocks.Add();
    // A block without a font writes no \f, and the empty second block leaves no trace.
    EXPECT_EQ(blocks.ToRtfCode(fsBold, 7), "\\b\\fs14 no font");
}

TEST(Rtf, UnrtfReadsTheDocumentBack) {
    if (!std::filesystem::exists("/usr/bin/unrtf")) GTEST_SKIP() << "unrtf is not installed";
    // The process id keeps test processes running at the same time from sharing a file.
    const auto file =
        std::filesystem::temp_directory_path() / ("rtf_tests_" + std::to_string(getpid()) + ".rtf");
    {
        // The stream must be closed before unrtf reads the file, which the end of this block does.
        std::ofstream out(file, std::ios::binary);
        out << BuildRtfText("Hello {W}\\orld\r\nZwei \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "Evil;}{Name", fsBold,
                            12, false, false);
    }
    const std::string command = "/usr/bin/unrtf --html " + file.string() + " 2>&1";
    std::string output;
    // If the program cannot be started the output stays empty, and the searches below fail.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    std::filesystem::remove(file);
    // One font whose name stayed inside the font table, bold text, both lines, the accents and
    // the euro sign.
    EXPECT_NE(output.find("font table contains 1 fonts total"), std::string::npos) << output;
    // The name went in as "Evil;}{Name": the semicolon was dropped by the writer, and unrtf shows
    // the name without the escaped braces.
    EXPECT_NE(output.find("<b><font face=\"EvilName\">"), std::string::npos) << output;
    EXPECT_NE(output.find("Hello {W}\\orld<br>"), std::string::npos) << output;
    EXPECT_NE(output.find("Zwei &eacute;t&eacute; &euro;"), std::string::npos) << output;
}

TEST(Rtf, TheClipboardGetsTheTextAndOptionallyTheDocument) {
    testing::EnsurePanelApplication();
    QClipboard* clipboard = QApplication::clipboard();
    // The symbol flag comes before the size here, but after it in BuildRtfText. Since bool and int
    // convert silently, swapped arguments would still compile.
    CopyTextToClipboard("A", true, "Arial", fsBold, false, 12);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "A");
    EXPECT_EQ(data->data(kRtfMimeType).toStdString(),
              kHead + "{\\f0\\fnil\\fcharset0 Arial;}}\r\n\\pard\\b\\f0\\fs24 A}");
    // Without the document the old one goes too: the copy replaces the whole content.
    CopyTextToClipboard("\xE2\x82\xAC", false, "Arial", 0, false, 12);
    // The data is fetched again because the clipboard owns the earlier object and may delete it
    // when its content is replaced.
    data = clipboard->mimeData();
    EXPECT_EQ(data->text(), QString::fromUtf8("\xE2\x82\xAC"));
    EXPECT_FALSE(data->hasFormat(kRtfMimeType));
}

} // namespace
} // namespace app
