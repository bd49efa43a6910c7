#include "app/client/samples.h"
#include "app/client/themes.h"

#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

std::string Stored(int32_t aVersion, bool aCutShort = false) {
    foundation::TBinarySerializer writer;
    writer.Write(aVersion);
    writer.Write(int32_t(0));
    writer.Write(int32_t(1));
    writer.WriteString("One");
    if (aCutShort) return writer.AsRawByteString();
    writer.WriteString("first");
    writer.Write(int32_t(0));
    writer.WriteString("first");
    writer.WriteString("One");
    return writer.AsRawByteString();
}

} // namespace

TEST(SampleList, EmptyDataGiveTheProgramDefaultsWithPangramsCurrent) {
    TSampleList list(atBrushmoor);
    list.DeSerialize("");
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(list.CurrentTitle(), "Pangrams");
    EXPECT_EQ(list.CurrentText(), list.TextSample(0).Text());
    const char* titles[] = {"Pangrams",         "ASCII Character Set", "Latin Extended A", "Greek",
                            "Geometric Shapes", "From Any to Zanily",  "Lorem Ipsum"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.TextSample(i).Title(), titles[i]);
    EXPECT_EQ(foundation::Utf16Length(list.TextSample(3).Text()), 1u + 0x3CF - 0x384 - 3);
    EXPECT_EQ(foundation::Utf16Length(list.TextSample(5).Text()), 245u);
    EXPECT_EQ(foundation::Utf16Length(list.TextSample(6).Text()), 446u);
    TSampleList other(atBrushmoor);
    other.RestoreDefaults();
    ASSERT_EQ(other.Count(), 4);
    EXPECT_EQ(foundation::Utf16Length(other.TextSample(2).Text()), 261u);
}

TEST(SampleList, WritingAndReadingBackKeepsEverything) {
    TSampleList list;
    list.RestoreDefaults();
    list.SetItemIndex(2);
    list.SetCurrentText("edited \u00e9");
    TSampleList back;
    back.DeSerialize2(list.Serialize2());
    ASSERT_EQ(back.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(back.TextSample(i).Title(), list.TextSample(i).Title());
        EXPECT_EQ(back.TextSample(i).Text(), list.TextSample(i).Text());
    }
    EXPECT_EQ(back.ItemIndex(), 2);
    EXPECT_EQ(back.CurrentText(), "edited \u00e9");
    EXPECT_EQ(back.CurrentTitle(), "Latin Extended A");
}

TEST(SampleList, OtherVersionsGiveAnEmptyListAndDamagedDataTheDefaults) {
    for (int32_t version : {1, 3}) {
        TSampleList list;
        list.DeSerialize(Stored(version));
        EXPECT_EQ(list.Count(), 0) << version;
        EXPECT_EQ(list.ItemIndex(), -1);
    }
    TSampleList good;
    good.DeSerialize(Stored(2));
    EXPECT_EQ(good.Count(), 1);
    TSampleList cut(atBrushmoor);
    cut.DeSerialize(Stored(2, true));
    EXPECT_EQ(cut.Count(), 4); // the list's own target's defaults
    // A huge count with nothing behind it allocates nothing and falls back as well.
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(2));
    writer.Write(int32_t(0));
    writer.Write(int32_t(0x7FFFFFFF));
    TSampleList huge;
    huge.DeSerialize(writer.AsRawByteString());
    EXPECT_EQ(huge.Count(), 7);
}

TEST(SampleList, SelectionAndTextLimits) {
    TSampleList list;
    for (const char* t : {"a", "b", "c"})
        list.Add(std::make_unique<TTextSample>(t, t));
    list.SetItemIndex(1);
    list.SetItemIndex(5);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.CurrentTitle(), "b");
    list.SetItemIndex(-1);
    EXPECT_EQ(list.CurrentText(), "b");
    list.Add(std::make_unique<TTextSample>("d", std::string(3000, 'x')));
    EXPECT_EQ(list.TextSample(3).Text().size(), 2048u);
    list.SetItemIndex(0);
    list.MoveEx(0, 3);
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(list.TextSample(3).Title(), "a");
    list.MoveEx(0, 3); // another sample moved past it: the index stays on the position
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(list.TextSample(3).Title(), "b");
}

TEST(FontTreeViewTheme, ShadingAndDefaults) {
    struct TCase {
        TColor Color;
        uint8_t Step;
        TColor Expected;
    };
    const TCase cases[] = {{0xFFFFFF, 15, 0xF0F0F0}, {0x000000, 15, 0x0F0F0F}, {0x0F0F0F, 15, 0x1E1E1E},
                           {0x101010, 15, 0x010101}, {0x00FF10, 20, 0x00EB00}, {0xAB101010, 15, 0xAB010101}};
    for (const TCase& c : cases)
        EXPECT_EQ(DarkenOrLightenColor(c.Color, c.Step), c.Expected) << std::hex << c.Color;
    TFontTreeViewTheme theme;
    SetDefaultFontTreeViewTheme(theme);
    const TColor font[8] = {0xFFFFFF, 0xFFFFFF, 0xF0F0F0, 0xF0F0F0, 0xFFFFFF, 0xFDF5F5, 0xF0F0F0, 0xEEE6E6};
    const TColor family[8] = {0, 0xD8FFFF, 0, 0xC9F0F0, 0, 0xC0E7E7, 0, 0xB1D8D8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(theme.FontRow(i & 4, i & 2, i & 1), font[i]) << i;
        EXPECT_EQ(theme.FamilyRow(i & 4, i & 2, i & 1), family[i]) << i;
        EXPECT_EQ(theme.CategoryRow(i & 4, i & 2, i & 1), 0u);
    }
    EXPECT_EQ(theme.CategoryRowFontColor[false], 0xFF9933u);
    EXPECT_EQ(theme.MissingInRedFontColor, 0x0000FFu);
}
