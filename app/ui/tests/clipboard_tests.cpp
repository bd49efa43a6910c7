// The group-font clipboard: the exact bytes it puts under its own format, what a paste gives back,
// and that unreadable or foreign clipboard contents give nothing to paste.
#include "app/ui/clipboard.h"
#include "widgettestapp.h"

#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace app;

namespace {

// Gives an empty string both when the format is missing and when its payload has no bytes, so
// callers compare with exact bytes or a size above zero.
std::string OnClipboard() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(kGroupFontsMimeType)) return {};
    const QByteArray bytes = data->data(kGroupFontsMimeType);
    // The length is passed because the payload holds zero bytes; built from the pointer alone, the
    // string would end at the first of them.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Builds one stored value: the letter c, four bytes with the lowest first, and a bar, six bytes in
// all. For example 70000 is 0x11170 and becomes 70 11 01 00 between the c and the bar.
std::string Value(uint32_t aValue) {
    std::string bytes = "c";
    for (int i = 0; i < 4; ++i) bytes += char((aValue >> (8 * i)) & 0xFF);
    return bytes + "|";
}

// The clipboard takes ownership of the QMimeData, so it is not deleted here.
void PutBytes(const std::string& aBytes) {
    auto* data = new QMimeData;
    data->setData(kGroupFontsMimeType, QByteArray(aBytes.data(), qsizetype(aBytes.size())));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace

TEST(GroupFontClipboard, CopyPutsTheIdsThenOneAndZeroIn45BytesAndPasteGivesThemBack) {
    WidgetTestApp();
    TLX4ClipBoard clipboard;
    foundation::TCardinalList ids{11, 70000, 33};
    clipboard.CopyGroupFonts(ids);
    EXPECT_EQ(ids, (foundation::TCardinalList{11, 70000, 33, 1, 0})) << "the caller's list is extended";
    // The length 15 is given because the literal contains zeros. The count in it is 5, three ids
    // plus the two values that follow them, and 15 + 5 * 6 gives the 45 bytes checked below.
    const std::string expected = std::string("S\x01|i\x05\x00\x00\x00|U\x00\x00\x00\x00|", 15) + Value(11) +
                                 Value(70000) + Value(33) + Value(1) + Value(0);
    ASSERT_EQ(expected.size(), 45u);
    EXPECT_EQ(OnClipboard(), expected);
    EXPECT_TRUE(clipboard.HasGroupFonts());

    // The starting values differ from the expected ones: the 99 must disappear, so a paste
    // replaces the list rather than adding to it, and both other outputs must really be written.
    foundation::TCardinalList pasted{99};
    int32_t action = -1;
    uint32_t source = 99;
    clipboard.PasteGetGroupFonts(pasted, action, source);
    EXPECT_EQ(pasted, (foundation::TCardinalList{11, 70000, 33}));
    EXPECT_EQ(action, gfaCopy);
    EXPECT_EQ(source, 0u);
}

TEST(GroupFontClipboard, CutNamesItsGroupAndStaysForAnotherPaste) {
    WidgetTestApp();
    TLX4ClipBoard clipboard;
    foundation::TCardinalList ids{5, 6};
    clipboard.CutGroupFonts(ids, 17);
    const std::string bytes = OnClipboard();
    ASSERT_EQ(bytes.size(), 15u + 6 * 4);
    // The last twelve bytes are the two closing values. A cut writes 2 and the group it takes
    // from, here 17, where a copy writes 1 and 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), Value(2) + Value(17));
    // The second round proves that pasting a cut does not use up the clipboard contents.
    for (int paste = 0; paste < 2; ++paste) {
        foundation::TCardinalList pasted;
        int32_t action = -1;
        uint32_t source = 0;
        clipboard.PasteGetGroupFonts(pasted, action, source);
        EXPECT_EQ(pasted, (foundation::TCardinalList{5, 6}));
        EXPECT_EQ(action, gfaCut);
        EXPECT_EQ(source, 17u);
    }

    // An empty selection still travels as the two values, and pastes no fonts.
    foundation::TCardinalList none;
    clipboard.CopyGroupFonts(none);
    // 15 bytes of header plus two values of six bytes each.
    EXPECT_EQ(OnClipboard().size(), 27u);
    foundation::TCardinalList pasted{1};
    int32_t action = -1;
    uint32_t source = 5;
    clipboard.PasteGetGroupFonts(pasted, action, source);
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(action, gfaCopy);
}

TEST(GroupFontClipboard, UnreadablePayloadsAndForeignTextGiveNothing) {
    WidgetTestApp();
    TLX4ClipBoard clipboard;
    const std::string header = std::string("S\x01|i\x03\x00\x00\x00|U\x00\x00\x00\x00|", 15);
    // One id and the two closing values match the header's count of 3. This readable payload is
    // the base for the cut-short cases, and it goes on the clipboard itself at the end.
    const std::string whole = header + Value(4) + Value(1) + Value(0);
    // The cases break one rule at a time: the column count, the promised number of values, or the
    // need for at least two values, since the last two are the action and the source group. The
    // count 0x7FFFFFFF must be refused because one value follows it.
    const struct {
        const char* Why;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"two columns", std::string("S\x02|i\x03\x00\x00\x00|U\x00\x00\x00\x00|", 15) + Value(4) + Value(1) + Value(0)},
        {"cut short in the last value", whole.substr(0, whole.size() - 3)},
        {"cut short after the header", header},
        {"a single value", std::string("S\x01|i\x01\x00\x00\x00|U\x00\x00\x00\x00|", 15) + Value(1)},
        {"no values", std::string("S\x01|i\x00\x00\x00\x00|U\x00\x00\x00\x00|", 15)},
        {"a count beyond the bytes", std::string("S\x01|i\xFF\xFF\xFF\x7F|U\x00\x00\x00\x00|", 15) + Value(1)},
        {"text", "1,2,3"},
    };
    // The outputs start with the marks 42, -1 and 99. A refused payload must leave all three as
    // they were, so a caller sees no half-read paste.
    for (const auto& c : cases) {
        PutBytes(c.Bytes);
        foundation::TCardinalList pasted{42};
        int32_t action = -1;
        uint32_t source = 99;
        clipboard.PasteGetGroupFonts(pasted, action, source);
        EXPECT_EQ(pasted, foundation::TCardinalList{42}) << c.Why;
        EXPECT_EQ(action, -1) << c.Why;
        EXPECT_EQ(source, 99u) << c.Why;
    }
    // A readable payload goes in first, so that the later loss of the format can come from the
    // plain text alone.
    PutBytes(whole);
    ASSERT_TRUE(clipboard.HasGroupFonts());
    // Text copied by another program takes the format away.
    QApplication::clipboard()->setText("Hello");
    EXPECT_FALSE(clipboard.HasGroupFonts());
    foundation::TCardinalList pasted{42};
    int32_t action = -1;
    uint32_t source = 99;
    clipboard.PasteGetGroupFonts(pasted, action, source);
    EXPECT_EQ(action, -1);
    EXPECT_EQ(pasted, foundation::TCardinalList{42});
}
