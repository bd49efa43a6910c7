/*
 * Parses bracket markup into a rich document, checks its plain text, styles and links, and then
 * shows such markup in a dialog. The parser reports links and asks for controls through callbacks,
 * which have to be set before Parse; the dialog uses the same link ids to tell commands from
 * addresses. Small helpers for durations and shortened text are tested in between.
 */
#include "app/ui/richview.h"
#include "app/ui/richviewubb.h"
#include "app/ui/texthelpers.h"
#include "app/ui/weblinks.h"

#include "widgettestapp.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace app {
namespace {

struct TParsed {
    TRichDocument Document;
    std::vector<std::pair<int, std::string>> Links;
};

// The parser points to the local document and its callback captures the local result, so both are
// used only while this function runs.
TParsed ParseMarkup(const std::string& aMarkup) {
    TParsed parsed;
    TRichUBBParser parser(&parsed.Document);
    parser.OnRegisterURL = [&](int aId, const std::string& aURL) { parsed.Links.emplace_back(aId, aURL); };
    parser.LoadFromString(aMarkup);
    parser.Parse();
    return parsed;
}

// Peek leaves the text in place: after the one Pop below, "a" is still there. An empty stack gives
// "" and does not throw.
TEST(StringStackTest, PopAndPeekOfAnEmptyStackGiveEmptyText) {
    TStringStack stack;
    EXPECT_EQ(stack.Pop(), "");
    EXPECT_EQ(stack.Peek(), "");
    stack.Push("a");
    stack.Push("b");
    EXPECT_EQ(stack.Peek(), "b");
    EXPECT_EQ(stack.Pop(), "b");
    EXPECT_FALSE(stack.Empty());
}

TEST(RichUBBParserTest, LinksAndCommandsRegisterInDocumentOrder) {
    auto parsed = ParseMarkup("See [a=https://example.org/x]the site[/a] or [J=help]help[/j].");
    ASSERT_EQ(parsed.Links.size(), 2u);
    EXPECT_EQ(parsed.Links[0], std::make_pair(0, std::string("https://example.org/x")));
    // A command is stored with a "$" in front, which tells it from an address in the same list.
    // The opening [J] and closing [/j] show that case does not matter.
    EXPECT_EQ(parsed.Links[1], std::make_pair(1, std::string("$help")));
    EXPECT_EQ(parsed.Document.PlainText(), "See the site or help.");
    const auto& items = parsed.Document.Lines[0].Items;
    // "See ", "the site", " or ", "help" and "." make five items, with the links at 1 and 3.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].Style, kStyleLink);
    EXPECT_EQ(items[1].Link, 0);
    EXPECT_EQ(items[3].Link, 1);
    EXPECT_EQ(parsed.Document.LinkCounter, 2);
}

TEST(RichUBBParserTest, LinesBreaksHeadingsAndRules) {
    // An empty line holds a single blank, a heading takes its own line without adding empty ones,
    // and bold text is left out of the plain text. A break followed only by blanks at the end is
    // dropped, as is an unknown tag.
    struct {
        const char* Markup;
        const char* Text;
    } cases[] = {
        {"first\r\nsecond", "first\nsecond"},
        {"para[br][br]next", "para\n \nnext"},
        {"para[br]next", "para\nnext"},
        {"intro[br][h2]Heading[/h2][br]body", "intro\nHeading\nbody"},
        {"before [b]hidden[/b]after", "before after"},
        {"text[hr]more", "text\n---\nmore"},
        {"[li]one[li]two", "\u2022 one\n\u2022 two"},
        {"tail[br]   ", "tail"},
        {"tail [x]", "tail "},
        {"a[]b", "ab"},
        // A "]" without its "[" takes what came before it as a tag, without its first character.
        {"a]b[c", "b[c"},
        {"x]y", "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMarkup(c.Markup).Document.PlainText(), c.Text) << c.Markup;
    auto heading = ParseMarkup("intro[br][h1]Title[/h1]");
    ASSERT_EQ(heading.Document.Lines.size(), 2u);
    EXPECT_EQ(heading.Document.Lines[1].Items[0].Style, kStyleHeading1);
}

TEST(RichUBBParserTest, ControlsComeFromTheHost) {
    TRichDocument document;
    TRichUBBParser parser(&document);
    std::vector<std::string> asked;
    // A null answer is allowed: the tag then leaves no trace in the text.
    parser.OnNeedControl = [&](const std::string& aName) -> QWidget* {
        asked.push_back(aName);
        return nullptr;
    };
    parser.LoadFromString("a[CONTROL=box]b");
    parser.Parse();
    EXPECT_EQ(asked, std::vector<std::string>{"box"});
    EXPECT_EQ(document.PlainText(), "ab");
}

TEST(TextHelpersTest, DurationsInWords) {
    // Only two neighbouring units are named and the rest is cut off: 90061 seconds are 1 day, 1
    // hour, 1 minute and 1 second, but the text stops at the hour. Zero and negative values give
    // no text.
    struct {
        int64_t Seconds;
        const char* Text;
    } cases[] = {{1, "1 second"},          {59, "59 seconds"},           {60, "1 minute and 0 seconds"},
                 {3600, "1 hour and 0 minutes"}, {90061, "1 day and 1 hour"}, {0, ""},
                 {-5, ""},                {2 * 86400 + 7200, "2 days and 2 hours"}};
    for (const auto& c : cases) EXPECT_EQ(SecondsToDurationText(c.Seconds), c.Text) << c.Seconds;
}

TEST(TextHelpersTest, EllipsisDropsTheBlankBeforeIt) {
    // The dots take 3 of the 9 characters; the 6 left are "Hello " and lose their blank, so the
    // result has only 8.
    EXPECT_EQ(TruncateWithEllipsis("Hello world", 9), "Hello...");
    EXPECT_EQ(TruncateWithEllipsis("Hello world", 11), "Hello world");
    EXPECT_EQ(TruncateWithEllipsis("Hello world", 40), "Hello world");
    // Characters count as UTF-16 units, so a multi-byte letter is not cut in half.
    EXPECT_EQ(TruncateWithEllipsis("\u00e9\u00e9\u00e9\u00e9\u00e9", 4), "\u00e9...");
}

class TTestRichDialog : public TRichViewDialog {
public:
    using TRichViewDialog::TRichViewDialog;
    std::string Content;
    std::vector<std::string> Commands;
    QLabel* Box = nullptr;

protected:
    std::string GetContent() override { return Content; }
    void DialogCommand(const std::string& aCommand) override { Commands.push_back(aCommand); }
    QWidget* NeedControl(const std::string& aName) override {
        if (aName != "box") return nullptr;
        // Created without a parent; the dialog places it in the viewport, and Qt then deletes it
        // together with that parent.
        Box = new QLabel("embedded");
        return Box;
    }
};

TEST(RichViewDialogTest, RendersLinksThatRunCommandsOrOpenAddresses) {
    WidgetTestApp();
    TTestRichDialog dialog(nullptr);
    dialog.Content = "[h1]Welcome[/h1][br]Read [a=https://example.org/]this[/a], or [j=help]get help[/j].[br][control=box]";
    // Content must be set by now, because this call reads and renders it.
    dialog.FormCreate();
    EXPECT_EQ(dialog.URLs(), (std::vector<std::string>{"https://example.org/", "$help"}));
    EXPECT_NE(dialog.rvContent->toPlainText().indexOf("Welcome"), -1);
    std::vector<std::string> opened;
    // Replaces the program-wide opener, so that the jumps below record addresses instead of
    // opening them.
    SetDocumentOpener([&](const std::string& aAddress) {
        opened.push_back(aAddress);
        return true;
    });
    dialog.ContentJump(0);
    dialog.ContentJump(1);
    // Only ids 0 and 1 exist; an unknown id does nothing.
    dialog.ContentJump(7);
    // The opener captures the local vector by reference, so it must be removed before the test
    // ends.
    SetDocumentOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
    // The command arrives without the "$" it has in the link list, and the opener never sees it.
    EXPECT_EQ(dialog.Commands, std::vector<std::string>{"help"});
    ASSERT_NE(dialog.Box, nullptr);
    EXPECT_EQ(dialog.Box->parentWidget(), dialog.rvContent->viewport());
    // A short text lets the dialog shrink to its least height plus the final 20 pixels.
    EXPECT_LE(dialog.height(), 320 + 10);
}

} // namespace
} // namespace app
