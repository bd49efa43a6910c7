/*
 * Checks a list of names by language through adding, forcing, deleting, comparing and streaming,
 * and the sorting of a character selection. Every test builds its own objects, so none depends on
 * another having run. The stream test also writes the older form by hand, since SaveToStream gives
 * the current one.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/characterunit.h"
#include "fontengine/charmap/singlenamelist.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(SingleNameList, DefaultLanguageAndRepeatedLanguages) {
    TSingleNameList names;
    EXPECT_EQ(names.DefaultName(), "");
    names.SetDefaultName("Sans");
    EXPECT_TRUE(names.ContainsDefault());
    names.AddName(1031, "Serifenlos");
    names.AddName(1031, "zweiter");
    EXPECT_EQ(names.Count(), 3);
    // Only the first entry of the language is replaced; "zweiter" stays, so two names besides the
    // default remain. DeleteName below removes both.
    names.ForceName(1031, "erster");
    EXPECT_EQ(names.NameByLanguage(1031), "erster");
    EXPECT_EQ(names.NonDefaultCount(), 2);
    // 1033 is already in the list and 1031 has two entries, yet each appears once afterwards.
    TIntegerList languages{1033};
    names.CollectLanguages(languages);
    EXPECT_EQ(languages, (TIntegerList{1033, 1031}));
    names.DeleteName(1031);
    EXPECT_EQ(names.Count(), 1);
}

TEST(SingleNameList, SameSortsBothByLanguage) {
    TSingleNameList a, b;
    a.AddName(1036, "x");
    a.AddName(1033, "y");
    b.AddName(1033, "y");
    b.AddName(1036, "x");
    // Same sorts the lists themselves, so the order of entries changes: 1036 was added first, but
    // 1033 is at index 0 afterwards.
    EXPECT_TRUE(a.Same(b));
    EXPECT_EQ(a.Get(0).Language, 1033);
    b.ForceName(1036, "X");
    EXPECT_FALSE(a.Same(b));
}

TEST(SingleNameList, StreamFormsCurrentAndOlder) {
    TSingleNameList names;
    names.AddName(1033, "");
    names.AddName(1031, "\xC3\xA4");
    TMemoryStream s;
    names.SaveToStream(s);
    // The count takes 4 bytes, the empty name 8 and the other name 10, its single character adding
    // one two-byte unit.
    EXPECT_EQ(s.Size(), 4 + 8 + 10);
    s.SetPosition(0);
    TSingleNameList back;
    back.LoadFromStream(s, false);
    EXPECT_TRUE(back.Same(names));

    TMemoryStream older;
    WriteInteger(older, 1);
    WriteInteger(older, 1031);
    // The older form has one more integer between language and text, which the reader must pass
    // over to reach the text.
    WriteInteger(older, 12345);
    WriteUnicodeString(older, u"ab");
    older.SetPosition(0);
    back.LoadFromStream(older, true);
    EXPECT_EQ(back.NameByLanguage(1031), "ab");

    TMemoryStream hostile(std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_THROW(back.LoadFromStream(hostile, false), foundation::EReadError);
}

TEST(CharacterSelection, SortsAsSignedValues) {
    TCharacterSelection selection{5, -1, 3};
    selection.SortByValue();
    EXPECT_EQ(selection, (TCharacterSelection{-1, 3, 5}));
}
