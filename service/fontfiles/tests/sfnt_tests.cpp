// The sfnt container: directory checks, table loading, checksums and the value types.
#include "sfntbuilder.h"
#include "testutil.h"

#include "service/fontfiles/sfntfont.h"

#include <gtest/gtest.h>

using namespace service;
using namespace testsfnt;

namespace {

// Builds intact and damaged fonts in memory, loads them through the library's own format detection
// and compares the findings with the expected texts. A test fills a Builder, overrides single
// directory fields where it wants damage, and passes the built bytes to Load, which returns the
// font along with any integrity exception it caught. Findings stay in the font's log, so warnings
// can be read whether or not the load threw. The last two tests bypass Load: one drives a
// TTrueTypeFont directly, the other checks the value types alone.
struct TLoaded {
    std::unique_ptr<TFontFormat> font;
    bool raised = false;
    std::string message;
    // The reference cast throws std::bad_cast if detection picked a class outside the sfnt family,
    // so a test stops here rather than reading through a wrong type.
    TSFNTFont& Sfnt() { return dynamic_cast<TSFNTFont&>(*font); }
    const TFontIntegrity& Log() const { return font->Integrity(); }
    bool Has(const std::string& aText) const { return Log().Issues().find(aText) != std::string::npos; }
};

TLoaded Load(const std::string& aBytes, TFontFormatLoadFlags aFlags = lfCharacterCount) {
    TLoaded r;
    foundation::TByteReader stream(aBytes.data(), aBytes.size());
    // Created before the try block, so the font and its log are still there for the test after a
    // load that threw.
    r.font = TFontFormats::FindSuitableFormat(stream)->Create();
    try {
        r.font->LoadFromStream(stream, 0, aFlags);
    } catch (const EFontIntegrityException& e) {
        r.raised = true;
        r.message = e.Message();
    }
    return r;
}

// Tags run tAax, tAbx up to tAzx, then tBax, and stay distinct for up to 26 * 26 tables. The data
// is one word, so every checksum is 0x61626364.
Builder Tables(int aCount) {
    Builder b;
    for (int i = 0; i < aCount; ++i)
        b.Add(std::string("t") + char('A' + i / 26) + char('a' + i % 26) + "x", "abcd");
    return b;
}

} // namespace

TEST(SfntReader, TableCountWarnings) {
    // The counts sit on both sides of each limit: 8 and 30 are still accepted, 7 and 31 give a
    // warning that does not stop the load.
    struct Case {
        int count;
        const char* finding;
    } cases[] = {{7, "numTables suspiciously low (found 7)"},
                 {8, nullptr},
                 {30, nullptr},
                 {31, "numTables suspiciously high (found 31)"}};
    for (const Case& c : cases) {
        TLoaded r = Load(Tables(c.count).Build());
        EXPECT_FALSE(r.raised) << r.message;
        EXPECT_EQ(r.Sfnt().Tables().size(), size_t(c.count));
        if (c.finding)
            EXPECT_TRUE(r.Has(c.finding)) << r.Log().Issues();
        else
            EXPECT_EQ(r.Log().IssueCount(), 0) << r.Log().Issues();
    }
}

TEST(SfntReader, BinarySearchFieldsAreChecked) {
    Builder b = Tables(10);
    EXPECT_EQ(Load(b.Build()).Log().IssueCount(), 0);
    // 160 is 16 * 10, the full directory size. The right value starts from the largest power of
    // two not above 10: 16 * 8 = 128, with selector 3 and shift 16 * (10 - 8) = 32.
    b.searchRange = 160;
    TLoaded r = Load(b.Build());
    EXPECT_EQ(r.Log().Issues(), "[W] offset table searchRange not correct (found 160 but should be 128)");
    TBinarySearchFields f = CalcBinarySearchFields(10, 16);
    EXPECT_EQ(f.SearchRange, 128);
    EXPECT_EQ(f.EntrySelector, 3);
    EXPECT_EQ(f.RangeShift, 32);
}

TEST(SfntReader, LaterDuplicateIsReadAndTheOtherReported) {
    Builder b = Tables(8);
    b.Add("name", NameTable({{3, 1, 0x409, 1, "First"}}))
        .Add("name", NameTable({{3, 1, 0x409, 1, "Second"}}));
    TLoaded r = Load(b.Build());
    ASSERT_FALSE(r.raised) << r.message;
    EXPECT_TRUE(r.Has("[W] Duplicate table found (name)"));
    auto* name = r.Sfnt().Tables().GetTable(MakeSfntTag("name"));
    ASSERT_TRUE(name);
    // The offset tells the two tables apart: 12 + 160 bytes of header and directory, 32 bytes of
    // filler and the 28 bytes of the first name table put the second at 232. Those 28 bytes need
    // no padding; a text of another length might.
    EXPECT_EQ(name->Offset(), uint32_t(12 + 16 * 10 + 8 * 4 + NameTable({{3, 1, 0x409, 1, "First"}}).size()));
    // Tables are listed in reverse directory order.
    EXPECT_EQ(r.Sfnt().Tables().front(), name);
}

TEST(SfntReader, DirectoryRangeErrors) {
    {
        Builder b = Tables(8);
        b.tables.push_back({"DSIG", ""});
        std::string bytes = b.Build();
        // Offset 12 + 16 * 9 + 8 * 4 = 188 is exactly the end of the file, which an empty table
        // may point at.
        b.offsetOf[8] = uint32_t(bytes.size());
        TLoaded r = Load(b.Build());
        EXPECT_FALSE(r.raised) << r.message;
        EXPECT_TRUE(r.Has("[W] Table 0x44534947 has a size of 0 bytes")) << r.Log().Issues();
        EXPECT_EQ(r.Sfnt().Tables().GetTable(MakeSfntTag("DSIG"))->Size(), 0u);
    }
    {
        Builder b = Tables(8);
        // The sum 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a check that added the two
        // without widening would accept this entry.
        b.offsetOf[2] = 0xFFFFFFF0;
        b.lengthOf[2] = 0x20;
        TLoaded r = Load(b.Build());
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.message, "Table offset (4294967280) is out of range. Table tag: tAcx");
        EXPECT_EQ(r.Log().ErrorCode(), recIntegrityError);
    }
    {
        Builder b = Tables(8);
        b.Add("glyf", "abcdefgh");
        b.lengthOf[8] = 1000;
        TLoaded r = Load(b.Build());
        EXPECT_EQ(r.message, "Table length is out of range: glyf");
    }
    {
        // The header still announces eight tables, whose records need 128 bytes, but only 50
        // follow it.
        std::string bytes = Tables(8).Build().substr(0, 12);
        bytes.resize(62, '\0'); // three empty records and a part of the fourth
        EXPECT_EQ(Load(bytes).message, "Failed to read table records: Stream too short");
    }
}

TEST(SfntReader, ChecksumsAreVerifiedButTheTableStays) {
    Builder b = Tables(8);
    b.checksumOf[0] = 0x12345678;
    TLoaded r = Load(b.Build());
    EXPECT_TRUE(r.Has("[W] Table checksum for tAax failed. 0x12345678 expected but 0x61626364 found"))
        << r.Log().Issues();
    EXPECT_EQ(r.Sfnt().Tables().size(), 8u);

    // A last table whose word is partial is summed as if padded with zeros.
    Builder p = Tables(8);
    p.Add("last", "xyzzy!");
    // The file now ends after "y!", which has to count as the word 0x79210000 to give the sum
    // 0xF19A7A7A.
    p.padLast = false;
    TLoaded q = Load(p.Build());
    EXPECT_EQ(q.Log().IssueCount(), 0) << q.Log().Issues();
    EXPECT_EQ(q.Sfnt().Tables().GetTable(MakeSfntTag("last"))->Checksum(), Checksum("xyzzy!"));

    // OpenType files name the failing checksum in their own words.
    Builder o = Tables(8);
    // The version tag alone makes detection choose the OpenType reader; the tables are the same as
    // before.
    o.version = TagOf("OTTO");
    o.checksumOf[1] = 1;
    EXPECT_TRUE(
        Load(o.Build()).Has("TOpenTypeFontReader.DoTableChecksumFailed - Table checksum for tAbx failed. 0x1 "
                            "expected but 0x61626364 found"));
}

TEST(SfntReader, InvalidTagIsReportedAndKept) {
    Builder b = Tables(8);
    // The literal is split because c is a hex digit and would otherwise be taken into the \x7f
    // escape.
    b.Add(std::string("ab\x7f"
                      "c",
                      4),
          "data");
    TLoaded r = Load(b.Build());
    EXPECT_TRUE(r.Has("[W] Invalid table tag. Table tag: ab\x7f"
                      "c"));
    EXPECT_TRUE(r.Sfnt().Tables().GetTable(TagOf(std::string("ab\x7f"
                                                             "c",
                                                             4))));
}

TEST(SfntReader, RegisteredClassesReadTablesOfTheirTagInAnyCase) {
    Builder b = Tables(8);
    b.Add("HEAD", Head(2.0));
    TLoaded r = Load(b.Build());
    EXPECT_FALSE(r.raised) << r.message;
    EXPECT_TRUE(r.Sfnt().Tables().GetTable(MakeSfntTag("head")));
}

TEST(SfntReader, EmptyAndShortStreams) {
    TTrueTypeFont font;
    EXPECT_THROW(font.LoadFromMemory("", 0, 0, 0), EFontIntegrityException);
    EXPECT_EQ(font.Integrity().ErrorCode(), recZeroByteFile);
    EXPECT_EQ(font.Integrity().Issues(), "[E] Filesize is 0 bytes");
    TTrueTypeFont shortFont;
    // The length is passed separately because the literal contains zero bytes. Four bytes hold the
    // version but not the rest of the 12-byte offset table.
    EXPECT_THROW(shortFont.LoadFromMemory("\0\1\0\0", 4, 0, 0), EFontIntegrityException);
    EXPECT_EQ(shortFont.Integrity().LastIssue(), "[E] Failed to read offset table: Stream too short");
}

TEST(SfntTypes, FixedAndDates) {
    // The whole part is rounded down and the fraction is never negative: -1.5 is -2 + 32768 /
    // 65536.
    service::Fixed f = service::Fixed::ToFixed(-1.5);
    EXPECT_EQ(f.Whole(), -2);
    EXPECT_EQ(f.Fraction(), 32768);
    EXPECT_EQ(service::Fixed::ToFixed(2.25).Whole(), 2);
    EXPECT_EQ(service::Fixed::ToFixed(2.25).Fraction(), 16384);
    EXPECT_EQ(service::Fixed::ToFixed(-3.0).Whole(), -3);
    EXPECT_TRUE(service::Fixed::Make(-32768, 0).IsMin());
    EXPECT_TRUE(service::Fixed::Make(32767, 65535).IsMax());

    EXPECT_EQ(LONGDATETIME{2082844800}.AsUnixTime(), 0u);
    EXPECT_EQ(LONGDATETIME{2082844801}.AsUnixTime(), 1u);
    // A Unix time of 0xFFFFFFFF is reported as 0, the same result as the epoch itself gives.
    EXPECT_EQ(LONGDATETIME{2082844800ull + 0xFFFFFFFFull}.AsUnixTime(), 0u);
    // 2041-01-01 lies beyond 32 bits of seconds since 1904: the date must not wrap.
    const uint64_t y2041 = 2082844800ull + 2240524800ull;
    // 25569 is the day number of 1970-01-01 in this date type, and 2240524800 / 86400 adds 25932
    // whole days.
    EXPECT_DOUBLE_EQ(LONGDATETIME{y2041}.AsDateTime(), 25569.0 + 2240524800.0 / 86400.0);
    EXPECT_THROW(LONGDATETIME::AsLongDateTime(1.0), foundation::Exception);
    EXPECT_EQ(SfntTagToString(0x68656164), "head");
    EXPECT_EQ(FeatureTagToString(MakeFeatureTag("kern")), "kern");
    EXPECT_FALSE(IsValidTag(0x6865617F));
}
