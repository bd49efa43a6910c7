#include "fontengine/outlines/smarttext.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// The elements as "c:x" (character), "g:name", "n" (newline), "p" (placeholder), "e" (emptied),
// space separated.
std::string Elements(const TSmartText& aText) {
    std::string out;
    for (int i = 0; i < aText.Count(); ++i) {
        const TSmartChar* c = aText.Get(i);
        if (!out.empty()) out += ' ';
        switch (c->CharType()) {
        case ctChar:
            out += "c:";
            if (c->CodePoint() < 128)
                out += char(c->CodePoint());
            else
                out += "U+" + std::to_string(c->CodePoint());
            break;
        case ctGlyph:
            out += "g:" + c->GlyphName();
            break;
        case ctNewline:
            out += "n";
            break;
        case ctPlaceholder:
            out += "p";
            break;
        case ctEmpty:
            out += "e";
            break;
        }
    }
    return out;
}

TSmartText Parsed(std::string_view aText) {
    TSmartText text;
    text.AddText(aText);
    return text;
}

// Each element's InSelection flag as 0/1.
std::string Flags(const TSmartText& aText) {
    std::string out;
    for (int i = 0; i < aText.Count(); ++i)
        out += aText.Get(i)->InSelection() ? '1' : '0';
    return out;
}

TEST(SmartText, ReadsTheSlashSyntax) {
    struct Case {
        const char* text;
        const char* elements;
    } cases[] = {
        {"a/b c", "c:a g:b c:c"},
        {"a//b", "c:a c:/ c:b"},
        {"/A/B ", "g:A g:B"},
        {"/?", "p"},
        {"/x? ", "g:x?"},
        {"/A\n", "g:A n"},
        {"/\n", "c:/ n"},
        {"/A\\b", "g:A c:b"},
        {"/ a", "c:/ c:a"},
        {"/A//", "g:A c:/"},
        {"x\r\ny\tz", "c:x n c:y c:z"},
        {"/A\xC3\xA9", "g:A U+233"},      // a character above 126 ends the name and is read again
        {"\xF0\x9F\x98\x80", "U+128512"}, // one element, not two halves of a pair
        {"a/B", "c:a g:B"},               // a name ending with the text is still a glyph
        {"a/", "c:a c:/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TSmartText text = Parsed(c.text);
        std::string got = Elements(text);
        // U+ forms above are written without the "c:" for brevity in the table.
        std::string want = c.elements;
        for (size_t at = 0; (at = want.find("U+", at)) != std::string::npos; at += 4)
            if (at == 0 || want[at - 1] == ' ') want.insert(at, "c:");
        EXPECT_EQ(got, want) << c.text;
        EXPECT_EQ(text.Current(), text.Count()) << c.text;
    }
}

TEST(SmartText, WritesTheSlashSyntaxWithCRLF) {
    TSmartText text;
    text.AddGlyph("A", true);
    text.AddChar('b', true);
    text.AddChar(' ', true);
    text.AddChar('/', true);
    text.AddNewline();
    text.AddPlaceholder();
    text.AddChar(0x1F600, true);
    text.AddChar('x', true)->Clear();
    // A space ends the glyph name where the next character would continue it.
    EXPECT_EQ(text.Text(), "/A b //\r\n/?\xF0\x9F\x98\x80");
    // Read back: the same elements (the CR is dropped, one newline stays), the emptied slot aside.
    EXPECT_EQ(Elements(Parsed(text.Text())), "g:A c:b c:  c:/ n p c:U+128512");
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"/A /B", "/A/B"}, {"/A  ", "/A  "},  {"/A \\", "/A \\"}, {"/A\xC3\xA9", "/A\xC3\xA9"},
        {"/A//", "/A//"},  {"/A /?", "/A/?"}, {"/A\n", "/A\r\n"}, {"a/A", "a/A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parsed(c.text).Text(), c.written) << c.text;
        EXPECT_EQ(Elements(Parsed(Parsed(c.text).Text())), Elements(Parsed(c.text))) << c.text;
    }
    EXPECT_EQ(Parsed("a\r\nb").Text(), "a\r\nb");
    EXPECT_EQ(text.TextOf(3, 1), "b ");
    EXPECT_EQ(text.TextOf(2, 2), "");
}

TEST(SmartText, HoldsAtMost1024Elements) {
    TSmartText text;
    text.AddText(std::string(1100, 'a'));
    EXPECT_EQ(text.Count(), 1024);
    EXPECT_EQ(text.AddChar('b', true), nullptr);
    EXPECT_EQ(text.Current(), 1024);

    // A selection of 3 in a full text is deleted, then the new element goes in.
    text.SetCurrent(10);
    text.SetSelCount(3);
    TSmartChar* added = text.AddChar('b', true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(text.Count(), 1022);
    EXPECT_EQ(text.Get(10), added);
    EXPECT_EQ(text.Current(), 11);

    // Parsing stops silently at the limit, also in the middle of a reference.
    TSmartText glyphs;
    std::string many;
    for (int i = 0; i < 1030; ++i)
        many += "/g" + std::to_string(i);
    glyphs.AddText(many);
    EXPECT_EQ(glyphs.Count(), 1024);
    EXPECT_EQ(glyphs.Get(1023)->GlyphName(), "g1023");
}

TEST(SmartText, SelectionSettersClampAndFlag) {
    TSmartText text = Parsed("abcde");
    text.SetSelStart(7);
    EXPECT_EQ(text.SelStart(), 5);
    EXPECT_EQ(text.SelEnd(), 5);
    text.SetCurrent(1);
    text.SetSelCount(2);
    EXPECT_EQ(Flags(text), "01100");
    text.SetSelCount(10);
    EXPECT_EQ(text.SelEnd(), 5);
    text.SetSelEnd(-3);
    EXPECT_EQ(text.SelCount(), 1);
    EXPECT_EQ(Flags(text), "10000");
    text.SetCurrentChar(text.Get(3));
    EXPECT_EQ(text.Current(), 3);
    TSmartChar stranger(ctChar, 'z', "");
    text.SetCurrentChar(&stranger);
    EXPECT_EQ(text.Current(), 0);
}

TEST(SmartText, CursorActions) {
    // Text "ab\n" newline "cd" with an emptied slot and a placeholder: a b n p e c d
    //                                                                   0 1 2 3 4 5 6
    struct Case {
        TCursorAction action;
        int from;
        bool extend;
        bool changed;
        int selStart, selEnd;
    } cases[] = {
        {caSelectAll, 2, false, true, 0, 7},
        {caSelectNone, 2, false, true, 0, 0},
        {caSelectNone, 0, false, false, 0, 0},
        {caLeftChar, 5, false, true, 1, 1},  // skips e, p, n
        {caLeftChar, 0, false, false, 0, 0}, // none to the left: stays
        {caLeftChar, 7, false, true, 0, 0},  // no element at the cursor: to 0
        {caRightChar, 1, false, true, 5, 5},
        {caRightChar, 6, false, false, 6, 6}, // the last element: stays
        {caRightChar, 7, false, true, 0, 0},  // at the end: to 0
        {caUp, 4, false, true, 0, 0},
        {caDown, 4, true, true, 4, 7},
        {caLeft, 0, false, false, 0, 0},
        {caLeft, 3, true, true, 3, 2},
        {caRight, 7, false, false, 7, 7},
        {caRight, 3, false, true, 4, 4},
        {caBOL, 5, false, true, 3, 3},
        {caBOL, 1, false, true, 0, 0},
        {caEOL, 0, false, true, 2, 2},
        {caEOL, 3, true, true, 3, 7},
        {caHome, 6, true, true, 6, 0},
        {caEnd, 7, false, false, 7, 7},
    };
    for (const Case& c : cases) {
        TSmartText text = Parsed("ab\n/?xcd");
        text.Get(4)->Clear();
        text.SetCurrent(c.from);
        EXPECT_EQ(text.ChangeCurrent(c.action, c.extend), c.changed) << int(c.action) << " from " << c.from;
        EXPECT_EQ(text.SelStart(), c.selStart) << int(c.action) << " from " << c.from;
        EXPECT_EQ(text.SelEnd(), c.selEnd) << int(c.action) << " from " << c.from;
        const int lo = std::min(c.selStart, c.selEnd), hi = std::max(c.selStart, c.selEnd);
        for (int i = 0; i < text.Count(); ++i)
            EXPECT_EQ(text.Get(i)->InSelection(), i >= lo && i < hi) << int(c.action) << " element " << i;
    }
}

TEST(SmartText, BackAndDelete) {
    TSmartText text = Parsed("abc");
    text.SetCurrent(0);
    EXPECT_FALSE(text.ChangeCurrent(caBack, false));
    text.SetCurrent(3);
    EXPECT_FALSE(text.ChangeCurrent(caDelete, false));
    EXPECT_TRUE(text.ChangeCurrent(caBack, false));
    EXPECT_EQ(Elements(text), "c:a c:b");
    EXPECT_EQ(text.Current(), 2);
    text.SetCurrent(0);
    EXPECT_TRUE(text.ChangeCurrent(caDelete, false));
    EXPECT_EQ(Elements(text), "c:b");
    EXPECT_EQ(text.Current(), 0);

    TSmartText selected = Parsed("abcd");
    selected.SetCurrent(3);
    selected.SetSelEnd(1);
    EXPECT_TRUE(selected.ChangeCurrent(caBack, false));
    EXPECT_EQ(Elements(selected), "c:a c:d");
    EXPECT_EQ(selected.Current(), 1);
    selected.SetCurrent(0);
    selected.SetSelEnd(2);
    EXPECT_TRUE(selected.ChangeCurrent(caDelete, false));
    EXPECT_EQ(selected.Count(), 0);
}

class MemoryClipboard : public TSmartTextClipboard {
public:
    std::optional<std::string> GetText() override { return text; }
    void SetText(const std::string& aText) override { text = aText; }
    std::optional<std::string> text;
};

TEST(SmartText, CutCopyPaste) {
    MemoryClipboard clipboard;
    TSmartText text = Parsed("a/B c//d\n");
    text.SetClipboard(&clipboard);
    EXPECT_FALSE(text.ChangeCurrent(caCopy, false));
    EXPECT_FALSE(text.ChangeCurrent(caCut, false));
    EXPECT_FALSE(clipboard.text);
    EXPECT_FALSE(text.ChangeCurrent(caPaste, false)); // nothing on the clipboard
    clipboard.text = "";
    EXPECT_FALSE(text.ChangeCurrent(caPaste, false));

    text.SetCurrent(6);
    text.SetSelEnd(1);
    EXPECT_TRUE(text.ChangeCurrent(caCopy, false));
    EXPECT_EQ(*clipboard.text, "/B c//d\r\n");
    EXPECT_EQ(text.Count(), 6);
    EXPECT_TRUE(text.ChangeCurrent(caCut, false));
    EXPECT_EQ(Elements(text), "c:a");
    EXPECT_EQ(text.Current(), 1);

    // Paste replaces the selection and reads the clipboard's syntax back.
    text.SetCurrent(0);
    text.SetSelEnd(1);
    EXPECT_TRUE(text.ChangeCurrent(caPaste, false));
    EXPECT_EQ(Elements(text), "g:B c:c c:/ c:d n");
    EXPECT_EQ(text.Current(), 5);
    EXPECT_FALSE(text.HasSelection());
}

TEST(SmartText, DefaultClipboardIsShared) {
    TSmartText from = Parsed("xy"), to;
    from.ChangeCurrent(caSelectAll, false);
    ASSERT_TRUE(from.ChangeCurrent(caCopy, false));
    EXPECT_TRUE(to.ChangeCurrent(caPaste, false));
    EXPECT_EQ(Elements(to), "c:x c:y");
}

TEST(SmartText, SetCurrentCharExAndAddCharacter) {
    TSmartText text;
    text.SetCurrentCharEx('a', "a"); // at the end: added, cursor stays
    EXPECT_EQ(Elements(text), "c:a");
    EXPECT_EQ(text.Current(), 0);
    text.SetCurrentCharEx(-1, "A.sc"); // on an element: updated in place
    EXPECT_EQ(Elements(text), "g:A.sc");
    text.SetCurrent(1);
    text.SetCurrentCharEx(-1, "B");
    EXPECT_EQ(Elements(text), "g:A.sc g:B");
    text.SetCurrent(0);
    text.ClearCurrentChar();
    EXPECT_EQ(Elements(text), "e g:B");
    text.SetCurrent(2);
    text.AddCharacter(0, "zero", true);
    text.AddCharacter(0x41, "A", true);
    EXPECT_EQ(Elements(text), "e g:B g:zero c:A");
}

TEST(SmartText, ForceCharacterReplacesTheShapedElement) {
    foundation::TObjectEx ligature, first;
    TSmartText text = Parsed("x/f_i/j y");
    TSmartChar* source = text.Get(1);
    source->SetDestination(&ligature);
    text.Get(2)->SetDestination(&ligature); // the ligature also stands for the j
    text.SetCurrent(4);
    // Shaping made two glyphs of the element: a mapped f, then the ligature.
    text.ForceCharacter(source, &ligature, {{&first, 'f', "f"}, {&ligature, -1, "f_j"}});
    EXPECT_EQ(Elements(text), "c:x c:f g:f_j c:y");
    EXPECT_EQ(text.Current(), 2); // on the element made for the given glyph
    EXPECT_EQ(text.Get(2)->Destination(), nullptr);

    // A glyph whose element has gone changes nothing.
    TSmartChar gone(ctChar, 'q', "");
    text.ForceCharacter(&gone, &first, {{&first, 'q', "q"}});
    EXPECT_EQ(Elements(text), "c:x c:f g:f_j c:y");
}

} // namespace
