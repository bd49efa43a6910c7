// The view definition text as the editor writes and reads it, and the name checks of the views
// panel and the save dialog.
#include "app/fontlist/panel/viewdefinition.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

TEST(ViewDefinition, WritesTheKeysInTheirOrderWithCrLfLines) {
    // The fields hold positions in the choice lists and the text holds the numbers beside them:
    // position 2 of the weights is 300 and position 6 is 700. WriteRange writes the right bound
    // first, so weightr stands before weight.
    TViewFields italicWeight;
    italicWeight.Italic = ynNo;
    italicWeight.WeightOp = roBetween;
    italicWeight.WeightLeft = 2;  // Light
    italicWeight.WeightRight = 6; // Bold
    EXPECT_EQ(ViewFieldsToIni(italicWeight), "[fields]\r\nitalic=0\r\nweightop=between\r\nweightr=700\r\nweight=300\r\n\r\n");

    TViewFields regular;
    regular.Regular = ynYes;
    EXPECT_EQ(ViewFieldsToIni(regular, "Serif Bold"), "[ident]\r\ndispname=Serif Bold\r\n\r\n[fields]\r\nregular=1\r\n\r\n");

    // The catalogue keeps width classes 1 to 9: Condensed is 3, Expanded 7.
    TViewFields width;
    width.WidthOp = roBetween;
    width.WidthLeft = 2;
    width.WidthRight = 6;
    EXPECT_EQ(ViewFieldsToIni(width), "[fields]\r\nwidthop=between\r\nwidthr=7\r\nwidth=3\r\n\r\n");

    TViewFields features;
    // The empty first slot does not use up a key number, so the second slot is written as features
    // and the third as features2. Read back, they land in the first two slots.
    features.Features = {0, 1634167148u, 1852990827u}; // only the second and third combo
    features.Note = "   ";
    EXPECT_EQ(ViewFieldsToIni(features), "[fields]\r\nfeatures=1634167148\r\nfeatures2=1852990827\r\n\r\n");

    EXPECT_EQ(ViewFieldsToIni(TViewFields{}), "") << "no criteria, no ident: an empty text";

    TViewFields all;
    all.Installed = ynYes;
    // 2 is the position of "no" in the yes/no choices and is written as 0; the stored choice and
    // the number in the text are different things.
    all.ResAvail = 2;
    all.Classification = 1;
    all.Note = " draft ";
    all.Tags = "Serif";
    all.Color = ynNo;
    EXPECT_EQ(ViewFieldsToIni(all), "[fields]\r\ninstalled=1\r\navailable=0\r\ncolor=0\r\nclassificationop=is\r\n"
                                    "classification=1\r\ncommentop=like\r\ncomment=draft\r\ntags=Serif\r\n\r\n");
}

TEST(ViewDefinition, UserTextCannotAddLinesOrSections) {
    TViewFields fields;
    // Each line break ends a piece, and empty pieces are dropped, so the pair \r\n yields one
    // comma and not two.
    fields.Tags = "Serif\r\nDisplay\n[ident]\ndispname=Evil";
    // Control characters inside a line vanish without leaving a blank, hence "ab".
    fields.Note = "a\x01\tb\r\n";
    const std::string text = ViewFieldsToIni(fields, "Name\r\n[fields]\r\nregular=1");
    EXPECT_EQ(text, "[ident]\r\ndispname=Name, [fields], regular=1\r\n\r\n[fields]\r\ncommentop=like\r\ncomment=ab\r\n"
                    "tags=Serif, Display, [ident], dispname=Evil\r\n\r\n");
    TViewFields read;
    EXPECT_EQ(ViewFieldsFromIni(text, read), "Name, [fields], regular=1");
    // The name contained regular=1. Reading "any" here shows that it stayed part of the name's
    // value and did not become a key.
    EXPECT_EQ(read.Regular, ynAny);
    EXPECT_EQ(read.Tags, "Serif, Display, [ident], dispname=Evil");
}

TEST(ViewDefinition, ReadsWhatItWritesAndIgnoresWhatItCannotUse) {
    TViewFields written;
    written.Regular = ynNo;
    written.WeightOp = roAbove;
    written.WeightLeft = 5;
    written.WidthOp = roBetween;
    written.WidthLeft = 1;
    written.WidthRight = 8;
    written.Mono = ynYes;
    written.Variation = ynNo;
    written.Classification = 4;
    // The round trip gives equal fields only with the features packed from the first slot on and
    // with texts that have no outer blanks or line breaks, because writing normalises both.
    written.Features = {1634167148u, 0, 0};
    written.Note = "n";
    written.Tags = "A, B";
    TViewFields read;
    EXPECT_EQ(ViewFieldsFromIni(ViewFieldsToIni(written, "Mine"), read), "Mine");
    EXPECT_EQ(read, written);

    // Letter case of keys does not matter, of operators it does; unknown numbers choose nothing.
    TViewFields loose;
    // These choices are set beforehand so that a field left alone can be told from one that was
    // reset.
    loose.Classification = 3;
    loose.Features = {0, 1852990827u, 0};
    EXPECT_EQ(ViewFieldsFromIni("; comment\r\n[Fields]\r\nRegular=7\r\nweightop=ABOVE\r\nwidthop=is\r\nwidth=42\r\n"
                                "classification=9\r\nfeatures2=12345\r\n",
                                loose),
              "New View");
    // Any number other than 0 reads as yes, so 7 does too.
    EXPECT_EQ(loose.Regular, ynYes);
    EXPECT_EQ(loose.WeightOp, roNone);
    EXPECT_EQ(loose.WidthOp, roIs);
    // 42 is no width class, so the operator is kept but the position becomes -1.
    EXPECT_EQ(loose.WidthLeft, -1);
    EXPECT_EQ(loose.Classification, 3) << "an index outside the list keeps the choice";
    EXPECT_EQ(loose.Features[1], 1852990827u) << "an unknown feature keeps the choice";
    // An operator whose value has no choice writes no criterion.
    EXPECT_EQ(ViewFieldsToIni(loose).find("width"), std::string::npos);
}

TEST(ViewDefinition, FeatureItemsCarryLittleEndianTagsSortedByName) {
    const auto& items = ViewFeatureItems();
    ASSERT_GT(items.size(), 200u);
    EXPECT_EQ(items[0].first, "");
    // The blank choice is put in front after sorting, so the order is checked from the second item
    // on.
    EXPECT_TRUE(std::is_sorted(items.begin() + 1, items.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return i.second == 1634167148u; }));
}

TEST(ViewNames, ChecksIgnoreCaseAndBlanksAndProposeTheNextNumber) {
    const std::vector<std::string> names = {"Serif", "Bold serif", "Display"};
    EXPECT_TRUE(ViewNameExists(names, "  bold SERIF "));
    // Whole names are compared; being part of "Bold serif" does not count.
    EXPECT_FALSE(ViewNameExists(names, "Bold"));
    EXPECT_EQ(ProposedViewName(names.size()), "View 4");
    EXPECT_TRUE(ListedViewName("Serif"));
    EXPECT_FALSE(ListedViewName(""));
    EXPECT_FALSE(ListedViewName("  "));
    EXPECT_EQ(ViewIconName(true, "%toprated%"), "Star-Full");
    EXPECT_EQ(ViewIconName(true, "%unknown%"), "List");
    EXPECT_EQ(ViewIconName(false, "%toprated%"), "Edit");
}

} // namespace
