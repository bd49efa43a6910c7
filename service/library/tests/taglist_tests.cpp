/*
 * Checks how TTagStringList turns comma-separated text, single names and tag ids into an ordered
 * list, reading the result back through its text, its indexes and the ids attached to its entries.
 */
#include "service/library/taglist.h"

#include <gtest/gtest.h>

using namespace service;

TEST(TagStringList, TextBecomesSortedDistinctTrimmedNames) {
    struct Case {
        std::string text;
        std::string tags;
    } cases[] = {
        {"Serif, serif ,SANS", "SANS, Serif"}, {" , ,\t,\r\n, ", ""},    {"", ""}, {"b,a,", "a, b"},
        {"say \"hi\", x", "say \"hi\", x"},    {"ärger,ÄRGER", "ärger"},
    };
    for (const Case& c : cases) {
        TTagStringList list;
        list.SetTagString(c.text);
        EXPECT_EQ(list.GetTagString(), c.tags) << c.text;
    }
}

TEST(TagStringList, LongNameIsCutTo128CharactersThenTrimmed) {
    TTagStringList list;
    // Of these 204 characters the cut keeps 127 x and one blank, and trimming then removes that
    // blank.
    list.Add(std::string(127, 'x') + std::string(73, ' ') + "tail");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), std::string(127, 'x')); // the blank the cut leaves at the end goes
    list.Clear();
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "é";
    list.Add(wide);
    std::string expected;
    for (int i = 0; i < 128; ++i)
        expected += "é";
    EXPECT_EQ(list.Strings(0), expected); // characters, not bytes
}

TEST(TagStringList, AddingAnEqualNameKeepsTheFirstAndReturnsItsIndex) {
    TTagStringList list;
    EXPECT_EQ(list.Add("beta"), 0);
    EXPECT_EQ(list.Add("Alpha"), 0);
    // Alpha was sorted in front of beta, so the existing entry is now found at index 1, not the 0
    // it got when it was added.
    EXPECT_EQ(list.Add("BETA"), 1);
    EXPECT_EQ(list.Add("  "), -1);
    EXPECT_EQ(list.GetTagString(), "Alpha, beta");
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
}

TEST(TagStringList, TagIdsBecomePlaceholdersCarryingTheIds) {
    TTagStringList list;
    list.SetTagString("old");
    // The entry made from text is replaced, and the ids keep the order given.
    list.FromTagIds({7, 3});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "Tag0");
    EXPECT_EQ(list.Objects(0), 7u);
    EXPECT_EQ(list.Strings(1), "Tag1");
    EXPECT_EQ(list.Objects(1), 3u);
}
