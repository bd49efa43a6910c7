// The character database loaded from the packed Unicode data files.
#include "fontengine/charmap/unicodedatabase.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// Loads the database into the global pointers once for all tests of the fixture, and releases it
// after the last. Tests that use those globals must be TEST_F of this class; the plain TESTs build
// their own objects and need none of them.
class UnicodeDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeUnicodeDatabase(); }
    static void TearDownTestSuite() { FinalizeUnicodeDatabase(); }
};

TEST_F(UnicodeDatabase, CanonicalDecompositionsAreFullAndOrdered) {
    const TCanonicals& canonicals = UnicodeNames->Canonicals();
    ASSERT_NE(canonicals.ByCodePoint(0xC5), nullptr);
    EXPECT_EQ(canonicals.ByCodePoint(0xC5)->fMappings, (std::vector<int32_t>{0x41, 0x30A}));
    // A one-code-point decomposition contributes only its expansion.
    EXPECT_EQ(canonicals.ByCodePoint(0x212B)->fMappings, (std::vector<int32_t>{0x41, 0x30A}));
    // Longer decompositions are tried first: U+01FA takes all three, a 2-mapping one the start.
    ASSERT_NE(canonicals.Find({0x41, 0x30A, 0x301}), nullptr);
    EXPECT_EQ(canonicals.Find({0x41, 0x30A, 0x301})->fUnicodeValue, 0x1FA);
    // No three-part decomposition fits this sequence, so a two-part one matches its start. The
    // mappings are compared and not the code point, because U+00C5 and U+212B have the same ones.
    const TCanonical* found = canonicals.Find({0x41, 0x30A, 0x316});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->fMappings, (std::vector<int32_t>{0x41, 0x30A}));
    // A single code point is no sequence to compose, so nothing is found.
    EXPECT_EQ(canonicals.Find({0x41}), nullptr);
    // Most mappings first.
    for (size_t i = 1; i < canonicals.Count(); ++i)
        ASSERT_GE(canonicals.Get(i - 1).fMappings.size(), canonicals.Get(i).fMappings.size());
}

TEST_F(UnicodeDatabase, NamesCategoriesAndClasses) {
    EXPECT_EQ(UnicodeNames->GetUnicode(0), "<control> [NULL]");
    EXPECT_EQ(UnicodeNames->GetUnicode(-1), "");
    EXPECT_EQ(UnicodeNames->GetCharacterDescription(0x41, false), "Latin capital letter A");
    EXPECT_EQ(UnicodeNames->GetCharacterGeneralCategory(0x41, false), "an uppercase letter");
    // The same letter gives a text with false and an empty one with true, so the flag decides
    // whether this category is reported.
    EXPECT_EQ(UnicodeNames->GetCharacterGeneralCategory(0x41, true), "");
    EXPECT_EQ(UnicodeNames->GetUnicodeCodePointInfo(0x2067)->BidiClass, foundation::bcRightToLeftIsolate);
    const TUnicodeMapping* fraction = UnicodeNames->GetUnicodeCodePointInfo(0xBD);
    EXPECT_EQ(fraction->DecompositionType, foundation::dtFraction);
    EXPECT_EQ(fraction->DecompositionMapping1, 0); // fraction mappings are not stored
    // A compatibility decomposition of more than four code points keeps the first four (U+FDFA).
    const TUnicodeMapping* salla = UnicodeNames->GetUnicodeCodePointInfo(0xFDFA);
    EXPECT_EQ(salla->DecompositionType, foundation::dtIsolated);
    EXPECT_EQ(salla->DecompositionMapping3, 0x649);
    EXPECT_EQ(salla->DecompositionMapping4, 0x20);
    EXPECT_EQ(UnicodeNames->GetUnicodeCodePointInfo(0x61)->UppercaseMapping, 0x41);
    // A missing case mapping is -1. Zero would not do as the mark, since it is itself a code
    // point.
    EXPECT_EQ(UnicodeNames->GetUnicodeCodePointInfo(0x41)->UppercaseMapping, -1);
    // Lower-case text finds the upper-case name when the flags are false. In the next search the
    // start 0x100 lies above the answer 0x61, so the search also reaches characters below its
    // start, and it does not settle for longer names such as that of U+0101.
    EXPECT_EQ(UnicodeNames->SearchPartOfName("capital letter b", 0, false, false, false), 0x42);
    EXPECT_EQ(UnicodeNames->SearchPartOfName("LATIN SMALL LETTER A", 0x100, true, true, true), 0x61);
}

// Canonical order sorts marks by combining class, so U+0316 (220) goes before U+0301 (230) while
// the base letter stays first. The Arabic order departs from it: shadda (33) goes before kasra
// (32), and hamza above (230) before fatha (30). A letter without marks stays as it is.
TEST_F(UnicodeDatabase, ReordersMarks) {
    std::vector<int32_t> marks{0x61, 0x301, 0x316};
    CanonicalReorder(marks);
    EXPECT_EQ(marks, (std::vector<int32_t>{0x61, 0x316, 0x301}));
    std::vector<int32_t> shadda{0x628, 0x650, 0x651};
    ArabicReorderMarks(shadda);
    EXPECT_EQ(shadda, (std::vector<int32_t>{0x628, 0x651, 0x650}));
    std::vector<int32_t> hamza{0x628, 0x64E, 0x654};
    ArabicReorderMarks(hamza);
    EXPECT_EQ(hamza, (std::vector<int32_t>{0x628, 0x654, 0x64E}));
    std::vector<int32_t> alone{0x628};
    ArabicReorderMarks(alone);
    EXPECT_EQ(alone, (std::vector<int32_t>{0x628}));
}

TEST_F(UnicodeDatabase, BlocksScriptsMirrorsAndJoiningTypes) {
    TUnicodeBlock* latin = UnicodeBlocks->GetUnicodeBlock(0x41);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->BlockName, "Basic Latin");
    // The block U+0080 to U+00FF has 128 places, and its 32 control characters are not counted:
    // 128 - 32 = 96.
    EXPECT_EQ(UnicodeBlocks->GetUnicodeBlock(0xA0)->CharCount, 96);
    EXPECT_TRUE(UnicodeBlocks->GetUnicodeBlock(0xA0)->HasKnownUnicodeNames);
    // CJK ideographs are listed by their first and last character only.
    TUnicodeBlock* cjk = UnicodeBlocks->GetUnicodeBlock(0x4E00);
    EXPECT_FALSE(cjk->HasKnownUnicodeNames);
    // With just the two ends listed, the count has to come from the range, as counting the entries
    // would give 2.
    EXPECT_EQ(cjk->CharCount, cjk->LastChar - 0x4E00 + 1);
    EXPECT_TRUE(UnicodeBlocks->IsControlOrUnassigned(0x7F, UnicodeNames));
    EXPECT_FALSE(UnicodeBlocks->IsControlOrUnassigned(0x41, UnicodeNames));
    // U+F041 is a private-use character; with the last argument true its block is reported as the
    // symbol one, and no name database is needed for that.
    EXPECT_EQ(UnicodeBlocks->GetUnicodeBlockByValue(0xF041, nullptr, true)->BlockName, "Symbol");

    // Tags are signatures, the first character in the lowest byte; common characters get pseudo tag 1.
    EXPECT_EQ(UnicodeScripts->GetScript(0x41), 0x6E74616Cu); // 'latn'
    // Read from the lowest byte up, 64 65 76 32 spells "dev2".
    EXPECT_EQ(UnicodeScripts->GetScript(0x915), 0x32766564u); // 'dev2'
    EXPECT_EQ(UnicodeScripts->GetScript(0x20), 1u);
    // A code point without a script gives 0, which stays distinct from the pseudo tag 1 of the
    // space above.
    EXPECT_EQ(UnicodeScripts->GetScript(0x10FFFF), 0u);
    EXPECT_EQ(UnicodeScripts->GetScriptBlock(0xA840)->Name, "Phags-Pa");
    uint32_t mirror = 0;
    ASSERT_TRUE(UnicodeOMPL->Exists(0x28, mirror));
    EXPECT_EQ(mirror, 0x29u);
    EXPECT_FALSE(UnicodeOMPL->Exists(0x41, mirror));
    EXPECT_EQ(UnicodeArabicShaping->GetArabicShapingEntry(0x628), OTJTDualJoining);
    EXPECT_EQ(UnicodeArabicShaping->GetArabicShapingEntry(0x41), OTJTUndefined);
}

// The two blocks leave 0000 to 000F and 0020 to 002F open, so the extended list is Reserved,
// First, Reserved, Second. Nothing is added after the last block. The comment line is skipped and
// the space before a name is dropped.
TEST(UnicodeBlocks, ExtendFillsGapsWithReservedBlocks) {
    TUnicodeBlocks blocks;
    blocks.LoadFromStream("# comment\n0010..001F; First\n0030..003F; Second\n");
    TUnicodeBlocks extended;
    extended.Extend(blocks);
    ASSERT_EQ(extended.Count(), 4u);
    EXPECT_EQ(extended.Get(0).BlockName, "Reserved");
    EXPECT_EQ(extended.Get(0).Size, 16);
    EXPECT_EQ(extended.Get(2).StartCode, 0x20);
    EXPECT_EQ(extended.Get(3).BlockName, "Second");
}

// The page index answers what a binary search over the sorted items answers, for every code
// point: the first of equal items, none between items, and beyond U+10FFFF the search itself. The
// compact categories answer each found item's category.
TEST_F(UnicodeDatabase, CodePointLookupsFindWhatTheSortedItemsHold) {
    // Finds the first item not below the code point, which for repeated values is the first of
    // them. It serves as the plain reference for the faster lookup.
    const auto searched = [](const TUnicodeNames& aNames, int32_t aCodePoint) -> const TUnicodeMapping* {
        size_t lo = 0, hi = aNames.Count();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (aNames.Get(mid).UnicodeValue < aCodePoint)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The bounds check has to come first, because lo equals Count() when every item is
        // smaller.
        return lo < aNames.Count() && aNames.Get(lo).UnicodeValue == aCodePoint ? &aNames.Get(lo) : nullptr;
    };
    int found = 0;
    // The range starts below zero and ends past U+10FFFF to cover both sides of the index.
    // Pointers are compared, so the lookup must give the very same item, not one with equal
    // contents.
    for (int32_t c = -2; c <= 0x110001; ++c) {
        const TUnicodeMapping* expected = searched(*UnicodeNames, c);
        found += expected != nullptr;
        ASSERT_EQ(UnicodeNames->GetUnicodeCodePointInfo(c), expected) << std::hex << c;
        TGeneralCategory category{};
        ASSERT_EQ(UnicodeNames->GeneralCategoryOf(c, category), expected != nullptr) << std::hex << c;
        if (expected) ASSERT_EQ(category, expected->GeneralCategory) << std::hex << c;
    }
    // With an empty database both lookups would agree on null everywhere, so a minimum of found
    // items is required.
    EXPECT_GT(found, 30000);

    TUnicodeNames names;
    // U+0300 is listed before U+0041, so the binary search works only if loading sorts the items.
    // The two entries for U+0041 must keep their order, as FIRST A is expected below.
    names.LoadFromStream("0300;COMBINING GRAVE ACCENT;Mn;230;NSM;;;;;N;;;;;\n"
                         "0041;FIRST A;Lu;0;L;;;;;N;;;;0061;\n"
                         "0041;SECOND A;Lu;0;L;;;;;N;;;;0061;\n"
                         "03FF;LAST OF A PAGE;Lu;0;L;;;;;N;;;;;\n"
                         "10FFFF;LAST OF THE INDEX;Co;0;L;;;;;N;;;;;\n"
                         "110000;PAST THE INDEX;Co;0;L;;;;;N;;;;;\n");
    ASSERT_EQ(names.Count(), 6u);
    // The values lie on and beside the items, including both sides of U+0300, U+03FF and U+10FFFF,
    // where an index by pages is most likely to be off by one.
    for (int32_t c : {0x40, 0x41, 0x42, 0x2FF, 0x300, 0x301, 0x3FF, 0x400, 0x10FFFF, 0x110000, 0x110001})
        EXPECT_EQ(names.GetUnicodeCodePointInfo(c), searched(names, c)) << std::hex << c;
    TGeneralCategory category{};
    ASSERT_TRUE(names.GeneralCategoryOf(0x300, category));
    EXPECT_EQ(category, foundation::gcNonspacingMark);
    ASSERT_TRUE(names.GeneralCategoryOf(0x110000, category));
    EXPECT_EQ(category, foundation::gcPrivateUse);
    EXPECT_FALSE(names.GeneralCategoryOf(0x301, category));
    EXPECT_EQ(names.GetUnicode(0x41), "FIRST A");
    EXPECT_EQ(names.GetUnicode(0x110000), "PAST THE INDEX");
    // Loaded again, the index is the new items'.
    names.LoadFromStream("0042;B;Lu;0;L;;;;;N;;;;;\n");
    // Entries of the first load must not remain: U+0041 and U+0300 are no longer in the items, so
    // a leftover index would point at the wrong ones.
    EXPECT_EQ(names.GetUnicodeCodePointInfo(0x41), nullptr);
    EXPECT_FALSE(names.GeneralCategoryOf(0x300, category));
    EXPECT_EQ(names.GetUnicode(0x42), "B");
}

// The byte order mark has to go before the first field is read, or "0041" would not parse as
// hexadecimal. The "zz" line and the one starting with # add nothing, which leaves one item.
TEST(UnicodeNames, SkipsLinesThatDoNotParseAndDecodesByteOrderMarks) {
    TUnicodeNames names;
    names.LoadFromStream("\xEF\xBB\xBF"
                         "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
                         "zz;BROKEN;Lu;0;L;;;;;N;;;;;\n#0042;COMMENT\n");
    EXPECT_EQ(names.Count(), 1u);
    EXPECT_EQ(names.GetUnicodeCodePointInfo(0x41)->LowercaseMapping, 0x61);
}

} // namespace
