// The name table: reading rules, shared string storage on write, best names and name IDs, and
// the name records of the font model.
#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/nameinfolist.h"
#include "fontengine/charmap/tablename.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace charmaptest;
using foundation::TMemoryStream;

namespace {

std::string Save(const TTableName& aTable) {
    TMemoryStream stream;
    aTable.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Reads from position 0 of a stream holding just the table, so offsets inside the table equal
// stream positions.
TTableName Load(const std::string& aBytes) {
    TTableName table;
    TMemoryStream stream(aBytes);
    table.LoadFromStream(stream);
    return table;
}

struct TRecord {
    uint16_t Platform, Encoding, Language, NameID;
    std::string Bytes;
};

// Lays out a table the simplest way: a 6-byte header, 12 bytes a record, then the strings in
// record order with nothing shared. Each record's offset is the storage size before its own string
// is added. With two records the storage starts at 6 + 24 = 30.
std::string Build(uint16_t aFormat, const std::vector<TRecord>& aRecords) {
    std::string head =
        B16(aFormat) + B16(uint32_t(aRecords.size())) + B16(uint32_t(6 + 12 * aRecords.size()));
    std::string storage;
    for (const auto& r : aRecords) {
        head += B16(r.Platform) + B16(r.Encoding) + B16(r.Language) + B16(r.NameID) +
                B16(uint32_t(r.Bytes.size())) + B16(uint32_t(storage.size()));
        storage += r.Bytes;
    }
    return head + storage;
}

// Writes code units, not characters, so a character beyond U+FFFF takes four bytes as its
// surrogate pair.
std::string Utf16Be(const std::u16string& aText) {
    std::string out;
    for (char16_t c : aText)
        out += B16(c);
    return out;
}

// One table carries several rules at once: a nonzero format only warns, a repeated key takes the
// later text, a zero unit ends a string ("Bo" of "Bo\0ld"), and byte 8E of the Macintosh string
// becomes U+00E9. The length 5 given to u16string keeps the units after the zero, which a plain
// literal would lose.
TEST(TableName, ReadingRules) {
    TWarningCapture warnings;
    TTableName table = Load(Build(1, {{3, 1, 1033, 1, Utf16Be(u"First")},
                                      {3, 1, 1033, 1, Utf16Be(u"Second")},
                                      {3, 1, 1033, 2, Utf16Be(std::u16string(u"Bo\0ld", 5))},
                                      {1, 0, 0, 4, "Caf\x8E"},
                                      {5, 11, 0, 21, "x"},
                                      {3, 1, 1033, 3, Utf16Be(u"Never")}}));
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "(Warning level: low) FormatSelector is supposed to be zero but is 1");
    std::string text;
    ASSERT_TRUE(table.GetPlatform(3, 1)->GetNameStringEx(1033, 1, text));
    EXPECT_EQ(text, "Second");
    table.GetPlatform(3, 1)->GetNameStringEx(1033, 2, text);
    EXPECT_EQ(text, "Bo");
    table.GetPlatform(1, 0)->GetNameStringEx(0, 4, text);
    EXPECT_EQ(text, "Caf\xC3\xA9");
    EXPECT_FALSE(table.GetPlatform(3, 1)->ContainsNameId(3)); // after the ending record
    // A string past the end of the table is skipped.
    std::string cut = Build(0, {{3, 1, 1033, 1, Utf16Be(u"Name")}});
    // "Name" takes 8 bytes and its record still says 8, but only 6 remain. The platform is not
    // created for a record that was skipped.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(Load(cut).PlatformCount(), 0);
}

// The limit counts the bytes each record asks for, not the bytes stored: 64 * 65534 = 4194176
// stays within 4194304, a 65th record would pass it, and 200 - 64 = 136 are left unread.
TEST(TableName, RecordsSharingOneLongStringReadABoundedAmount) {
    // Two hundred records over one string of 65534 bytes: the first 64 fit in 4 MB of text.
    const int count = 200;
    std::string bytes = B16(0) + B16(count) + B16(6 + 12 * count);
    // The language is the loop index, so each record has its own key and none replaces another.
    // All of them give length 0xFFFE and offset 0.
    for (int i = 0; i < count; ++i)
        bytes += B16(3) + B16(1) + B16(uint32_t(i)) + B16(1) + B16(0xFFFE) + B16(0);
    bytes += Utf16Be(std::u16string(0x7FFF, u'x'));
    TWarningCapture warnings;
    TTableName table = Load(bytes);
    ASSERT_FALSE(warnings.Warnings().empty());
    EXPECT_EQ(warnings.Warnings().back(),
              "name. The records ask for more than 4194304 bytes of text; 136 records are not read");
    std::string text;
    // Languages 0 to 63 were read, so 63 is the last one present and 64 the first one missing. The
    // 0x7FFF units of ASCII text become as many bytes of UTF-8.
    EXPECT_TRUE(table.GetPlatform(3, 1)->GetNameStringEx(63, 1, text));
    EXPECT_EQ(text.size(), 0x7FFFu);
    EXPECT_FALSE(table.GetPlatform(3, 1)->GetNameStringEx(64, 1, text));
}

// The three kinds of record are interleaved, so each list grows while the others do too. Build
// keeps 16 bits of every offset: the storage starts at 36 * many + 18, here 36018, which limits
// many to 1819.
TEST(TableName, ManyRecordsKeepTheirOrderAndTheLastTextOfARepeatedKey) {
    // Thousands of IDs in one language, of languages and of platforms, as a hostile table lists
    // them; a key repeated later replaces the text in the place the key first took.
    const uint16_t many = 1000;
    const std::string first = Utf16Be(u"first"), last = Utf16Be(u"last");
    std::vector<TRecord> records;
    for (uint16_t i = 0; i < many; ++i) {
        records.push_back({3, 1, 0x409, i, first});
        records.push_back({3, 1, uint16_t(0x1000 + i), 1, first});
        records.push_back({0, uint16_t(100 + i), 0, 1, first});
    }
    records.push_back({3, 1, 0x409, 7, last});
    TTableName table = Load(Build(0, records));
    // Platform 3 encoding 1 is one entry and the encodings 100 to 1099 of platform 0 are the other
    // 1000. The languages add up the same way, 0x409 plus 1000 others.
    ASSERT_EQ(table.PlatformCount(), 1 + many);
    TNamePlatformList* windows = table.GetPlatform(3, 1);
    ASSERT_EQ(windows->Count(), 1 + many);
    // Language 0x409 came with the first record, so it stands first. Its IDs run from 0 without
    // gaps, which makes index and NameID equal.
    const TNameLanguageList& english = windows->Get(0);
    ASSERT_EQ(english.Count(), int(many));
    EXPECT_EQ(english.Get(7).NameID, 7);
    EXPECT_EQ(english.Get(7).NameString, "last");
    EXPECT_EQ(english.Get(8).NameString, "first");
    EXPECT_EQ(windows->Get(many).LanguageID, 0x1000 + many - 1);
    EXPECT_EQ(table.GetPlatforms(many).PlatformSpecificEncodingID, 100 + many - 1);
}

// "Bold" is the beginning of "Bold Italic", so in UTF-16 both short records can point at the start
// of the long string and differ from it in length alone. The Macintosh string has one byte a
// character and cannot share those bytes.
TEST(TableName, WriterSharesStringStorage) {
    TTableName table;
    table.SetNameString(3, 1, 1033, 2, "Bold");
    table.SetNameString(3, 1, 1031, 2, "Bold");
    table.SetNameString(3, 1, 1036, 2, "Bold Italic");
    table.SetNameString(1, 0, 0, 2, "Bold");
    table.SetNameString(3, 1, 1033, 5, "");
    std::string bytes = Save(table);
    ASSERT_EQ(Be(bytes, 2, 2), 5u);
    uint32_t storage = Be(bytes, 4, 2);
    // Records sorted: (1,0,0,2), (3,1,1031,2), (3,1,1033,2), (3,1,1033,5), (3,1,1036,2).
    auto offset = [&](int i) { return Be(bytes, 6 + 12 * size_t(i) + 10, 2); };
    // In a 12-byte record the length is at byte 8 and the offset at byte 10, both after the 6-byte
    // header.
    auto length = [&](int i) { return Be(bytes, 6 + 12 * size_t(i) + 8, 2); };
    EXPECT_EQ(offset(1), offset(4));
    EXPECT_EQ(offset(2), offset(4));
    EXPECT_EQ(length(4), 22u);
    // An empty name keeps its record and adds nothing to the storage, so the total below is 22
    // bytes of "Bold Italic" plus 4 of the Macintosh "Bold".
    EXPECT_EQ(length(3), 0u);
    EXPECT_EQ(bytes.substr(storage + offset(4), 22), Utf16Be(u"Bold Italic"));
    EXPECT_EQ(bytes.substr(storage + offset(0), 4), "Bold"); // the Macintosh string stands alone
    EXPECT_EQ(bytes.size(), storage + 22u + 4u);
    TTableName back = Load(bytes);
    std::string text;
    back.GetPlatform(3, 1)->GetNameStringEx(1031, 2, text);
    EXPECT_EQ(text, "Bold");
}

// Each string takes 2002 or 2004 bytes in UTF-16, about 80000 in all, more than a 16-bit offset
// reaches. The number at the end keeps strings of the same letter, such as those of 0 and 26, from
// sharing storage.
TEST(TableName, WriterRefusesWhatSixteenBitOffsetsCannotHold) {
    TTableName table;
    for (int i = 0; i < 40; ++i)
        table.SetNameString(3, 1, uint16_t(1000 + i), 1,
                            std::string(1000, char('a' + i % 26)) + std::to_string(i));
    TMemoryStream stream;
    // EXPECT_THROW checks the type alone, so the inner handler compares the message and throws the
    // exception on.
    EXPECT_THROW(
        {
            try {
                table.SaveToStream(stream);
            } catch (const foundation::Exception& e) {
                EXPECT_STREQ(e.what(),
                             "One or more naming fields too large. Check fields in Font Properties dialog.");
                throw;
            }
        },
        foundation::Exception);
    // The refusal comes before the first byte is written, so the stream can be used again below.
    EXPECT_EQ(stream.Size(), 0);
    // More records than 16-bit offsets can list are refused before their strings are compared
    // pair by pair.
    TTableName crowded;
    // The records alone need 6 + 12 * 6000 = 72006 bytes, so the strings could not be reached
    // however short they are.
    for (int i = 0; i < 6000; ++i)
        crowded.SetNameString(3, 1, 0x409, uint16_t(i), std::to_string(i * 7919));
    EXPECT_THROW(crowded.SaveToStream(stream), foundation::Exception);
    EXPECT_EQ(stream.Size(), 0);
}

// Family names exist on both platforms, and ID 1 gives the Macintosh one, as the Windows list has
// it in language 1031 but not in 1033. ID 18 exists on Windows alone and is found there.
TEST(TableName, BestNamesAndPlatformChoice) {
    TTableName table;
    table.SetNameString(1, 0, 0, 1, "Mac Family");
    table.SetNameString(1, 0, 0, 3, "Mac Unique");
    table.SetNameString(3, 1, 1031, 1, "Familie");
    table.SetNameString(3, 1, 1033, 18, "Compat");
    EXPECT_EQ(table.GetBestNameString(false, 1), "Mac Family");
    EXPECT_EQ(table.GetBestNameString(false, 18), "Compat");
    EXPECT_EQ(table.ChooseNamePlatform(false), table.GetPlatform(3, 1));
    TSingleNameList names;
    table.FillSingleNameList(names, 1, false);
    EXPECT_EQ(names.NameByLanguage(1031), "Familie");
    EXPECT_EQ(table.FindPreferredPlatform(), table.GetPlatform(3, 1));
    // Language 1033 exists on this platform but holds only ID 18; deleting a name that is not
    // there throws.
    EXPECT_THROW(table.DeleteNameString(3, 1, 1033, 1), FontException);
}

// The strings go to the platform the table already has, here (3, 0). A second call with the same
// names finds the ID given before instead of taking a new one, so the next free ID is still id +
// 1.
TEST(TableName, ForceNameStringReusesMatchingIds) {
    TTableName table;
    table.SetNameString(3, 0, 1033, 1, "Symbol");
    TSingleNameList names;
    names.ForceName("Swash");
    names.ForceName(1031, "Schwung");
    uint16_t id = table.NameList().ForceNameString(names, 1);
    EXPECT_GE(id, 256);
    EXPECT_EQ(table.NameList().ForceNameString(names, 1), id);
    std::string text;
    EXPECT_TRUE(table.GetPlatform(3, 0)->GetNameStringEx(1031, id, text));
    EXPECT_EQ(text, "Schwung");
    EXPECT_EQ(table.NameList().GetNextAvailableFontSpecificNameId(), id + 1);
}

// The table has no ID 4, yet the full name is expected as family and style joined. The name known
// by Windows comes from ID 6 for this CFF font.
TEST(TableName, FontNameInfoFallsBackToEnglish) {
    TTableName table;
    table.SetNameString(3, 1, 1033, 1, "Family");
    table.SetNameString(3, 1, 1033, 2, "Bold");
    table.SetNameString(3, 1, 1033, 6, "Family-Bold");
    TGeneralFontInfoItem item;
    item.FVFontType = fdtOpenTypeCFF;
    table.AddFontNameInfo(item, 3, 1);
    EXPECT_EQ(item.FontFamilyName, "Family");
    EXPECT_EQ(item.FontStyle(), "Bold");
    EXPECT_EQ(item.FullFontName(), "Family Bold");
    EXPECT_EQ(item.FullFontNameKnownByWindows, "Family-Bold");
    // The low ten bits of a language ID are the primary language: 0x0807 has primary language 7,
    // whose default is 0x0407 = 1031.
    EXPECT_EQ(PrimaryLanguageDefaultLcid(0x0807), 1031);
    EXPECT_EQ(PrimaryLanguageDefaultLcid(0x0409), 0x0409);
}

// Names are compared rather than bytes, because the writer may store the strings differently from
// the font.
TEST(TableName, RealFontsRoundTrip) {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
        std::string bytes = TableBytes(ReadFile(path), "name");
        // ReadFile gives an empty string for a font that is not installed and TableBytes then
        // finds no table, so the font is passed over without a failure.
        if (bytes.empty()) continue;
        TTableName table = Load(bytes);
        TTableName back = Load(Save(table));
        ASSERT_EQ(back.PlatformCount(), table.PlatformCount()) << path;
        for (uint16_t id = 0; id < 26; ++id)
            EXPECT_EQ(back.GetBestNameString(false, id), table.GetBestNameString(false, id));
        EXPECT_FALSE(table.GetBestNameString(false, 1).empty());
    }
}

// AddName differs between the two lists: the single list keeps both texts of language 1031, while
// the info list replaces the text when language and ID repeat.
TEST(NameRecords, SingleAndInfoLists) {
    TSingleNameList names;
    EXPECT_EQ(names.DefaultName(), "");
    names.AddName(1031, "a");
    names.AddName(1031, "b");
    names.SetDefaultName("d");
    EXPECT_EQ(names.Count(), 3);
    names.ForceName(1031, "c");
    EXPECT_EQ(names.Get(0).Value, "c");
    TNameInfoList infos;
    infos.AddName(1033, 2, "Bold");
    infos.AddName(1033, 2, "Heavy");
    EXPECT_EQ(infos.Count(), 1);
    EXPECT_EQ(infos.DefaultName(2), "Heavy");
    // Both entries of language 1031 get ID 3 and so end as one, and the default is left out: the
    // count rises from 1 to 2.
    infos.AddNonDefault(names, 3);
    EXPECT_EQ(infos.Count(), 2);
    infos.AddName(1031, 4, "<Font Family Not Localized> <Font Family> <font subfamily>");
    // The new text of one tag is the old text of another. <Font Family Not Localized> becomes
    // <Font Family>, which must not be changed again to <Font Family Localized>.
    infos.UpdateTagsToV5();
    EXPECT_EQ(infos.FindByLangName(1031, 4)->NameString, "<Font Family> <Font Family Localized> <Localized>");
    TMemoryStream stream;
    infos.SaveToStream(stream);
    stream.SetPosition(0);
    TNameInfoList back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Count(), infos.Count());
    EXPECT_EQ(back.Get(2).NameString, infos.Get(2).NameString);
    // A count the stream cannot hold is refused before anything is allocated.
    TMemoryStream hostile(std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_THROW(back.LoadFromStream(hostile), foundation::EReadError);
}

} // namespace
