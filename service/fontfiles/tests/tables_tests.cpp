// The table classes: head, maxp, OS/2, post, loca, cmap, name, fvar, STAT and the feature lists.
#include "sfntbuilder.h"

#include "service/fontfiles/cmap.h"
#include "service/fontfiles/fvar.h"
#include "service/fontfiles/head.h"
#include "service/fontfiles/loca.h"
#include "service/fontfiles/maxp.h"
#include "service/fontfiles/name.h"
#include "service/fontfiles/os2.h"
#include "service/fontfiles/otlfcommon.h"
#include "service/fontfiles/post.h"
#include "service/fontfiles/stat.h"

#include <gtest/gtest.h>

using namespace service;
using namespace testsfnt;

namespace {

// Loads one table from its bytes, as the reader does; the bytes live as long as the table, as a
// font's bytes do.
template <class T> struct TTableRun {
    std::string bytes;
    // Must be declared before the table, which receives its address while the members are being
    // constructed. Destruction runs the other way, so the log also outlives the table.
    TFontIntegrity log;
    T table{&log};
    bool raised = false;
    std::string message;
    bool result = false;

    explicit TTableRun(std::string aBytes, TFontFormatLoadFlags aFlags = lfCharacterCount)
        : bytes(std::move(aBytes)) {
        // Reads from the member, not the parameter, whose content has been moved away by now.
        foundation::TByteReader s(bytes.data(), bytes.size());
        try {
            // Other exception types are not caught and fail the test; after an integrity exception
            // the result stays false.
            result = table.LoadFromStream(s, aFlags);
        } catch (const EFontIntegrityException& e) {
            raised = true;
            message = e.Message();
        }
    }
    std::string Issues() const { return log.Issues(); }
};

} // namespace

TEST(HeadTable, MagicNumberAndShortTable) {
    // The magic number is off by one in its last digit. That is a warning only, so the fields
    // behind it must still be read.
    TTableRun<TSFNTHeadTable> bad(Head(2.5, 3, 0x5F0F3CF4));
    EXPECT_EQ(bad.Issues(),
              "[W] Magic number of head table is invalid 5F0F3CF5 expected but 5F0F3CF4 found.");
    EXPECT_EQ(bad.table.MacStyle(), 3);
    EXPECT_EQ(bad.table.UnitsPerEM(), 1000);
    EXPECT_DOUBLE_EQ(bad.table.Revision().AsDouble(), 2.5);
    // 40 of 54 bytes include the units per em at offset 18, yet it reads as 0: a short table is
    // left unread as a whole rather than filled in part, and without a finding.
    TTableRun<TSFNTHeadTable> shortHead(Head().substr(0, 40));
    EXPECT_EQ(shortHead.log.IssueCount(), 0);
    EXPECT_EQ(shortHead.table.UnitsPerEM(), 0);
    EXPECT_EQ(shortHead.table.MagicNumber(), 0u);
}

TEST(HeadTable, ChecksumLeavesOutTheAdjustment) {
    std::string head = Head();
    std::string adjusted = head;
    // Bytes 8 to 11 are the checksum adjustment. It is computed from the finished file, so the
    // table's own sum must not depend on it.
    adjusted.replace(8, 4, BE32(0xDEADBEEF));
    TFontIntegrity log;
    TSFNTHeadTable a(&log), b(&log);
    a.CalculateChecksum(foundation::TByteReader(head.data(), head.size()));
    b.CalculateChecksum(foundation::TByteReader(adjusted.data(), adjusted.size()));
    EXPECT_EQ(a.Checksum(), b.Checksum());
}

TEST(MaxpTable, VersionsAndLengths) {
    struct Case {
        uint32_t version;
        size_t size;
        const char* issues;
        bool error;
    } cases[] = {
        {0x00005000, 6, "", false},
        {0x00005000, 8, "[W] maxp table is not 6 bytes long 8!", false},
        {0x00010000, 32, "", false},
        {0x00010000, 20, "[E] maxp table is not 32 bytes long 20!", true},
        {0x00020000, 6, "[W] Unknown maxp table version 2.0!", false},
        {0x00005000, 5, "", false},
    };
    for (const Case& c : cases) {
        TTableRun<TSFNTMaxpTable> run(Maxp(c.version, 7, c.size));
        EXPECT_EQ(run.Issues(), c.issues) << c.version << "/" << c.size;
        EXPECT_EQ(run.raised, c.error);
        // The count is expected even in the case that throws, so it has to be read before the
        // length check.
        EXPECT_EQ(run.table.GlyphCount(), c.size >= 6 ? 7 : 0);
    }
}

TEST(OS2Table, SizesAndWinMetrics) {
    OS2Fields zero;
    zero.version = 3;
    // Both values at zero make the load throw, whereas a wrong order of the two further down is
    // just a warning.
    zero.winAscent = zero.winDescent = 0;
    TTableRun<TSFNTOS2Table> bothZero(OS2(zero));
    EXPECT_EQ(bothZero.message, "OS/2 (3) usWinAscent and usWinDescent both 0!");

    // The metrics are still zero, but the size check comes first: version 3 should have 96 bytes,
    // so the load ends with a warning and the zero metrics are not reached.
    zero.size = 100;
    TTableRun<TSFNTOS2Table> mismatch(OS2(zero));
    EXPECT_FALSE(mismatch.raised);
    EXPECT_EQ(mismatch.Issues(), "[W] OS/2 version (3) size mismatch; expected 96 read 100 table size: 100");
    EXPECT_FALSE(mismatch.table.Valid());

    OS2Fields negative;
    // Read as a signed 16-bit number, 0x9000 is 36864 - 65536 = -28672, which is the value in the
    // message.
    negative.winAscent = 0x9000;
    negative.winDescent = 200;
    TTableRun<TSFNTOS2Table> run(OS2(negative));
    EXPECT_EQ(run.Issues(), "[W] OS/2 (4) usWinAscent (-28672) is not more than usWinDescent (200)");

    // Two bytes hold the version and nothing else, so the getters give their defaults, such as
    // weight 400. Valid() stays true here, unlike after the size mismatch above.
    TTableRun<TSFNTOS2Table> tiny(std::string("\0\4", 2));
    EXPECT_EQ(tiny.Issues(), "[W] OS/2 table invalid; table size: 2");
    EXPECT_EQ(tiny.table.WeightClass(), 400);
    EXPECT_TRUE(tiny.table.Valid());

    OS2Fields fields;
    fields.weight = 700;
    fields.vendor = "ab";
    TTableRun<TSFNTOS2Table> read(OS2(fields));
    EXPECT_EQ(read.log.IssueCount(), 0);
    EXPECT_EQ(read.table.WeightClass(), 700);
    // The zero bytes are part of the result, so the expected string needs its explicit length.
    EXPECT_EQ(read.table.VendorID(), std::string("ab\0\0", 4));
    // The x-height is the first field added by version 2, so this also shows that the longer
    // layout was read up to there.
    EXPECT_EQ(read.table.xHeight(), 500);
}

TEST(PostAndLocaTables, ReadTheirFields) {
    TTableRun<TSFNTPostTable> post(Post(-12.5, 1));
    EXPECT_DOUBLE_EQ(post.table.ItalicAngle().AsDouble(), -12.5);
    EXPECT_EQ(post.table.IsFixedPitch(), 1u);

    // The offsets number one more than the glyphs: 102 / 2 - 1 = 50 in format 0 and 102 / 4 - 1 =
    // 24 in format 1. A remainder gives a warning and is dropped, and an unknown format gives 0
    // glyphs.
    struct Case {
        int16_t format;
        size_t size;
        uint16_t glyphs;
        const char* issues;
    } cases[] = {{0, 102, 50, ""},
                 {1, 102, 24, "[W] IndexToLocFormat 1 incompatible with Loca table size 102"},
                 {0, 101, 49, "[W] IndexToLocFormat 0 incompatible with Loca table size 101"},
                 {2, 100, 0, "[W] IndexToLocFormat 2 invalid"}};
    for (const Case& c : cases) {
        TTableRun<TSFNTLocaTable> loca(std::string(c.size, '\0'));
        // The format is stored in head, not in loca, so it is supplied after loading and before
        // the glyph count is asked for.
        loca.table.SetIndexToLocFormat(c.format);
        EXPECT_EQ(loca.table.GlyphCount(), c.glyphs) << c.format << "/" << c.size;
        EXPECT_EQ(loca.Issues(), c.issues);
    }
}

TEST(CmapTable, CountsCharactersPerFormat) {
    const std::string f4 = Format4({{0x20, 0x7E}, {0xA0, 0xFF}});
    const std::string f12 = Format12({{0x20, 0x7E}, {0x1F600, 0x1F64F}});
    // A format 0 subtable is always 262 bytes: 6 of header and one glyph byte for each of 256
    // codes.
    const std::string f0 = BE16(0) + BE16(262) + BE16(0) + std::string(256, '\1');
    // Ends after its entry count of 0, so a subtable without characters is valid and counts none.
    const std::string f6 = BE16(6) + BE16(10) + BE16(0) + BE16(0x20) + BE16(0);
    TTableRun<TSFNTCmapTable> run(Cmap({{3, 1, f4}, {3, 10, f12}, {1, 0, f0}, {0, 3, f6}}));
    ASSERT_FALSE(run.raised) << run.message;
    EXPECT_EQ(run.log.IssueCount(), 0) << run.Issues();
    // 95 codes from 0x20 to 0x7E and 96 from 0xA0 to 0xFF. The closing 0xFFFF segment would make
    // it 192 and must not be counted.
    EXPECT_EQ(run.table.GetSubTable(3, 1)->CharCount(), 191u);
    // The second group adds 0x50 = 80 emoji codes to the 95, which shows that codes above 0xFFFF
    // are counted too.
    EXPECT_EQ(run.table.GetSubTable(3, 10)->CharCount(), 175u);
    EXPECT_EQ(run.table.GetSubTable(1, 0)->CharCount(), 256u);
    EXPECT_EQ(run.table.GetSubTable(0, 3)->CharCount(), 0u);
    EXPECT_EQ(run.table.GetSubTable(0, 3)->Format(), 6);
    EXPECT_TRUE(run.table.GetSubTable(3, 1)->TableData().empty());

    // The two flags are independent: without lfCharacterCount the counts stay 0, and
    // lfCharacterInformation is what keeps the subtable's bytes.
    TTableRun<TSFNTCmapTable> noFlags(Cmap({{3, 1, f4}, {1, 0, f0}}), lfCharacterInformation);
    EXPECT_EQ(noFlags.table.GetSubTable(3, 1)->CharCount(), 0u);
    EXPECT_EQ(noFlags.table.GetSubTable(1, 0)->CharCount(), 0u);
    EXPECT_EQ(noFlags.table.GetSubTable(3, 1)->TableData(), f4);
}

TEST(CmapTable, Findings) {
    const std::string f4 = Format4({{0x20, 0x7E}});
    EXPECT_EQ(TTableRun<TSFNTCmapTable>(Cmap({{3, 1, f4}}, 1)).message, "Unknown cmap table version 1!");
    EXPECT_EQ(TTableRun<TSFNTCmapTable>(Cmap({{3, 1, f4}, {3, 0, f4}})).Issues(),
              "[W] Cmap table contains both Microsoft Symbol and Unicode subtables");

    // Two (3,1) records at different offsets: one object, the counts added.
    TTableRun<TSFNTCmapTable> dup(Cmap({{3, 1, f4}, {3, 1, Format4({{0x41, 0x42}})}}));
    EXPECT_EQ(dup.Issues(), "[W] Duplicate cmap subtable 3 1!");
    EXPECT_EQ(dup.table.Platforms().Items(0)->Count(), 1);
    // 0x41 and 0x42 already lie in the first subtable's range but are added again: overlaps are
    // removed within a subtable, not between two of them.
    EXPECT_EQ(dup.table.GetSubTable(3, 1)->CharCount(), 95u + 2u);

    // End codes out of order: the subtable is dropped.
    std::string unsorted = Format4({{0x20, 0x7E}, {0x30, 0x50}});
    TTableRun<TSFNTCmapTable> bad(Cmap({{3, 1, unsorted}}));
    EXPECT_EQ(bad.Issues(), "[W] The endCode array is not in ascending order PlatID = 3, EncID = 1, Fmt = 4");
    EXPECT_EQ(bad.table.GetSubTable(3, 1), nullptr);

    // Groups beyond Unicode, reversed and overlapping: each code counted once, none past U+10FFFF.
    TTableRun<TSFNTCmapTable> hostile(Cmap({{3, 10,
                                             Format12({{0x20, 0x2F},
                                                       {0x41, 0x5A},
                                                       {0x50, 0x60},
                                                       {0x30, 0x20},
                                                       {0x10FF00, 0xFFFFFFFF},
                                                       {0x110000, 0xFFFFFFFF}})}}));
    // 0x20 to 0x2F gives 16, the overlapping pair merges into 0x41 to 0x60 with 32, and the group
    // from 0x10FF00 is cut at 0x10FFFF, leaving 256. The reversed group and the one starting at
    // 0x110000 add nothing.
    EXPECT_EQ(hostile.table.GetSubTable(3, 10)->CharCount(), 16u + 32u + 256u);
    EXPECT_EQ(hostile.Issues(), "[W] 2 cmap groups reach beyond U+10FFFF; they are cut or dropped\r\n"
                                "[W] 1 cmap groups end before they start; they are dropped\r\n"
                                "[W] cmap groups overlap; each code is counted once");
    // The length of such a group is 2^32, which wraps to 0 in 32 bits, so the end has to be cut
    // before the length is calculated.
    TTableRun<TSFNTCmapTable> everything(Cmap({{3, 10, Format12({{0, 0xFFFFFFFF}, {0, 0xFFFFFFFF}})}}));
    EXPECT_EQ(everything.table.GetSubTable(3, 10)->CharCount(), 0x110000u);
    // The end codes ascend although the segments overlap, so the subtable is kept; the union 0x20
    // to 0x7F has 96 codes, not 95 + 63.
    TTableRun<TSFNTCmapTable> segments(Cmap({{3, 1, Format4({{0x20, 0x7E}, {0x41, 0x7F}})}}));
    EXPECT_EQ(segments.table.GetSubTable(3, 1)->CharCount(), 96u);

    // A format 12 length that disagrees with its groups.
    TTableRun<TSFNTCmapTable> len(Cmap({{3, 10, Format12({{0x20, 0x7E}, {0x100, 0x1FF}}, 52)}}));
    EXPECT_EQ(len.Issues(), "[W] cmap subtable length 52 is invalid, expecting 40!");

    // A length that runs past the table: read within the cut window, unless the bytes are kept.
    std::string longer = f4;
    // Bytes 2 and 3 are the subtable's length, raised here from 32 to 42 with no bytes to match.
    longer.replace(2, 2, BE16(uint16_t(f4.size() + 10)));
    TTableRun<TSFNTCmapTable> cut(Cmap({{3, 1, longer}}));
    EXPECT_FALSE(cut.raised);
    EXPECT_EQ(cut.table.GetSubTable(3, 1)->CharCount(), 95u);
    // Keeping the bytes requires all of the stated length to exist, so the same table that could
    // be counted above is now an error.
    EXPECT_EQ(TTableRun<TSFNTCmapTable>(Cmap({{3, 1, longer}}), lfCharacterInformation).message,
              "cmap subtable length is not within the table");

    std::string outside = Cmap({{3, 1, f4}});
    // Byte 8 is where the first record's offset starts, after the 4-byte header, the platform and
    // the encoding.
    outside.replace(8, 4, BE32(5000));
    EXPECT_EQ(TTableRun<TSFNTCmapTable>(outside).message, "Subtable 3 1 offset 5000 out of range");
    // Two bytes are half of the cmap header.
    EXPECT_EQ(TTableRun<TSFNTCmapTable>(BE16(0)).message, "Unable to read cmaptable header!");
}

TEST(CmapTable, Format2CountsSubHeaders) {
    // Keys: every high byte uses sub-header 0 except 0x81, which uses sub-header 1.
    std::string keys;
    // A key is the sub-header's index times 8, the size of one sub-header, so 8 selects the second
    // one.
    for (int i = 0; i < 256; ++i)
        keys += BE16(i == 0x81 ? 8 : 0);
    // The four values are first code, entry count, delta and range offset.
    std::string subHeaders =
        BE16(0x20) + BE16(95) + BE16(0) + BE16(0) + BE16(0x40) + BE16(63) + BE16(0) + BE16(0);
    std::string body = keys + subHeaders;
    std::string f2 = BE16(2) + BE16(uint16_t(6 + body.size())) + BE16(0) + body;
    TTableRun<TSFNTCmapTable> run(Cmap({{3, 1, f2}}));
    ASSERT_FALSE(run.raised) << run.message;
    // The first sub-header is counted once although 255 keys refer to it, and the counts come from
    // the entry counts, as no glyph array follows.
    EXPECT_EQ(run.table.GetSubTable(3, 1)->CharCount(), 95u + 63u);
}

TEST(NameTable, KeepsEveryRecordAndDecodesOnDemand) {
    // The raw records test where decoding ends: at a zero character, so "A" remains of the
    // second-to-last Windows entry, and before a single odd byte, so seven bytes give "ABC".
    std::vector<Name> names{{3, 1, 0x409, 1, "First"},
                            {3, 1, 0x409, 1, "Second"},
                            {3, 1, 0x409, 2, "", std::string("\0A\0\0\0B", 6)},
                            {3, 1, 0x409, 3, "", std::string("\0A\0B\0C\0", 7)},
                            {1, 0, 0, 1,
                             "\x8A"
                             "bc"},
                            {2, 0, 0, 1, "iso"},
                            {7, 0, 0, 1, "odd"}};
    TTableRun<TSFNTNameTable> run(NameTable(names, 2));
    ASSERT_FALSE(run.raised) << run.message;
    // Unknown formats and platforms are warnings; the records are still stored, as the last check
    // shows for platform 7.
    EXPECT_EQ(run.Issues(), "[W] Unknown name table format 2!\r\n[W] Unknown platform \"7\" in name table!");
    TLanguage* en = run.table.GetEncoding(3, 1)->GetLanguage(0x409);
    ASSERT_TRUE(en);
    // Both records with id 1 are counted, but a lookup by id returns the first of them.
    EXPECT_EQ(en->Count(), 4);
    EXPECT_EQ(en->GetNameIdString(1)->Value(), "First");
    EXPECT_EQ(en->GetNameIdString(2)->Value(), "A");
    EXPECT_EQ(en->GetNameIdString(3)->Value(), "ABC");
    // 0x8A is a-umlaut in Mac Roman, two bytes in UTF-8. The literals are split because b and c
    // are hex digits.
    EXPECT_EQ(run.table.GetEncoding(1, 0)->GetLanguage(0)->GetNameIdString(1)->Value(), "\xC3\xA4"
                                                                                        "bc");
    // Platform 2 is known and gives no warning, but its text is not decoded and reads as empty.
    EXPECT_EQ(run.table.GetEncoding(2, 0)->GetLanguage(0)->GetNameIdString(1)->Value(), "");
    EXPECT_TRUE(run.table.GetEncoding(7, 0));
}

TEST(NameTable, OutOfBoundsRecordsAndCodePages) {
    std::string table = NameTable({{3, 1, 0x409, 1, "Family"}});
    std::string damaged = table;
    // The length field lies 8 bytes into the record, which follows the 6-byte header.
    damaged.replace(6 + 8, 2, BE16(13)); // length 13 from offset 0: one byte past the 12 present
    TTableRun<TSFNTNameTable> run(damaged);
    EXPECT_EQ(run.Issues(), "[W] Name table (length 30, StringOffset 18) out of bounds! 3 1 1033 1 0 13");
    // The record stays in place with an empty value, so a damaged name does not remove the
    // language around it.
    EXPECT_EQ(run.table.GetEncoding(3, 1)->GetLanguage(0x409)->GetNameIdString(1)->Value(), "");

    // Windows PRC records carry GBK bytes in their 16-bit units.
    std::string gbk = BE16(0xC4E3) + BE16(0xBAC3); // 你好
    std::string bad = BE16(0xFFFF);
    // Encoding 3 of the Windows platform is the Chinese code page. The second record's FFFF is no
    // valid GBK character, and failed decoding gives an empty string, not an exception.
    TTableRun<TSFNTNameTable> prc(NameTable({{3, 3, 0x804, 1, "", gbk}, {3, 3, 0x804, 2, "", bad}}));
    TLanguage* zh = prc.table.GetEncoding(3, 3)->GetLanguage(0x804);
    EXPECT_EQ(zh->GetNameIdString(1)->Value(), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(zh->GetNameIdString(2)->Value(), "");
    // The header promises three records and the table ends right after it.
    EXPECT_EQ(TTableRun<TSFNTNameTable>(BE16(0) + BE16(3) + BE16(42)).message,
              "Unable to read name table records!");
}

TEST(FvarTable, WeightRangeAndInstances) {
    // Builds a 16-byte header, two 20-byte axes and three instances. An instance takes 4 bytes
    // plus 4 per axis, so 12; size 14 adds a PostScript name id.
    auto fvar = [](double aMin, double aMax, uint16_t aInstanceSize, uint16_t aMajor = 1) {
        std::string s =
            BE16(aMajor) + BE16(0) + BE16(16) + BE16(2) + BE16(2) + BE16(20) + BE16(3) + BE16(aInstanceSize);
        s +=
            BE32(TagOf("wght")) + FixedBytes(aMin) + FixedBytes(400) + FixedBytes(aMax) + BE16(0) + BE16(256);
        s += BE32(TagOf("wdth")) + FixedBytes(75) + FixedBytes(100) + FixedBytes(100) + BE16(0) + BE16(257);
        for (int i = 0; i < 3; ++i) {
            s += BE16(uint16_t(258 + i)) + BE16(0) + FixedBytes(300 + 100 * i) + FixedBytes(100);
            if (aInstanceSize == 14) s += BE16(uint16_t(300 + i));
        }
        return s;
    };
    struct Case {
        double min, max;
        // Both ends of the weight range are inclusive: 1 and 1000 pass, 0 and 1001 do not.
        bool valid;
    } ranges[] = {{100, 900, true}, {0, 900, false}, {1, 1000, true}, {1, 1001, false}};
    for (const Case& c : ranges)
        EXPECT_EQ(TTableRun<TSFNTFvarTable>(fvar(c.min, c.max, 12)).table.Valid, c.valid);

    TTableRun<TSFNTFvarTable> plain(fvar(100, 900, 12));
    ASSERT_EQ(plain.table.vInstanceRecords.size(), 3u);
    EXPECT_EQ(plain.table.vInstanceRecords[2].coordinates.size(), 2u);
    // The third instance has weight 300 + 100 * 2, and its coordinates follow the order of the
    // axes.
    EXPECT_DOUBLE_EQ(plain.table.vInstanceRecords[2].coordinates[0].AsDouble(), 500.0);
    // With 12-byte instances the field is absent and must read as 0 instead of taking bytes from
    // the next instance.
    EXPECT_EQ(plain.table.vInstanceRecords[2].postScriptNameID, 0);
    TTableRun<TSFNTFvarTable> withPs(fvar(100, 900, 14));
    EXPECT_EQ(withPs.table.vInstanceRecords[1].postScriptNameID, 301);
    TTableRun<TSFNTFvarTable> v2(fvar(100, 900, 12, 2));
    EXPECT_EQ(v2.Issues(), "[W] Unsupported fvar table version 2!");
    // An unsupported major version is reported, yet the instances are read as usual.
    EXPECT_EQ(v2.table.vInstanceRecords.size(), 3u);
}

TEST(StatTable, AxesAndAxisValues) {
    // The header takes 20 bytes and each axis 8, so with three axes the value offsets start at 20
    // + 24 = 44, the number the calls below pass in.
    auto stat = [](uint32_t aOffsetToValues, std::vector<std::string> aValues, uint16_t aAxes = 3) {
        std::string s = BE16(1) + BE16(1) + BE16(8) + BE16(aAxes) + BE32(20) +
                        BE16(uint16_t(aValues.size())) + BE32(aOffsetToValues) + BE16(2);
        for (int i = 0; i < aAxes; ++i)
            s += BE32(TagOf("wght")) + BE16(uint16_t(256 + i)) + BE16(uint16_t(i));
        std::string offsets, tables;
        for (const std::string& v : aValues) {
            // Offsets count from the start of the offset array, not of the table. Two values need
            // 4 bytes of offsets, so the first lies at 4 and the second, after 12 bytes of format
            // 1, at 16.
            offsets += BE16(uint16_t(2 * aValues.size() + tables.size()));
            tables += v;
        }
        return s + offsets + tables;
    };
    const std::string format1 = BE16(1) + BE16(0) + BE16(2) + BE16(300) + FixedBytes(400);
    const std::string format2 =
        BE16(2) + BE16(1) + BE16(0) + BE16(301) + FixedBytes(100) + FixedBytes(75) + FixedBytes(100);
    const std::string format4 = BE16(4) + BE16(1) + BE16(0) + BE16(302) + BE16(0) + FixedBytes(1);
    TTableRun<TSFNTStatTable> run(stat(44, {format1, format2}));
    ASSERT_FALSE(run.raised) << run.message;
    EXPECT_EQ(run.table.fAxisRecords.size(), 3u);
    ASSERT_EQ(run.table.fAxisValueTables.size(), 2u);
    EXPECT_EQ(run.table.fAxisValueTables[0]->Flags, 2);
    // Format 2 stores the nominal value first, then minimum and maximum; 75 shows that the second
    // of the three was taken.
    EXPECT_DOUBLE_EQ(run.table.fAxisValueTables[1]->RangeMinValue.AsDouble(), 75.0);
    // 48 still lies inside the table but is 4 bytes past the end of the axes, so the offset must
    // match exactly, not just be in range.
    EXPECT_EQ(TTableRun<TSFNTStatTable>(stat(48, {format1})).message,
              "Incorrect offsetToAxisValueOffsets offset 48!");
    TTableRun<TSFNTStatTable> only4(stat(44, {format4}));
    // The count is the one from the header, while the list leaves out format 4 values, so the two
    // may differ and the count must not be used as an index limit.
    EXPECT_EQ(only4.table.fAxisValueCount, 1);
    EXPECT_TRUE(only4.table.fAxisValueTables.empty());
    // Without values the offset has no meaning and is not checked, so even 999 loads.
    TTableRun<TSFNTStatTable> none(stat(999, {}));
    EXPECT_FALSE(none.raised);
    EXPECT_EQ(none.table.fAxisRecords.size(), 3u);
}

TEST(LayoutFeatureLists, KeepRecordOrderAndDuplicates) {
    // The header is 10 bytes long, so a feature list offset of 10 points right behind it. A
    // feature record is a 4-byte tag and a 2-byte offset.
    auto gsub = [](uint32_t aVersion, uint16_t aFeatureListOffset, std::vector<std::string> aTags,
                   uint16_t aCount) {
        std::string s = BE32(aVersion) + BE16(0) + BE16(aFeatureListOffset) + BE16(0);
        if (aFeatureListOffset >= 10) {
            s += BE16(aCount);
            for (const std::string& t : aTags)
                s += t + BE16(0);
        }
        return s;
    };
    TTableRun<TSFNTGsubTable> run(gsub(0x00010000, 10, {"kern", "liga", "liga"}, 3));
    ASSERT_EQ(run.table.Features().size(), 3u);
    EXPECT_EQ(run.table.Features()[0], MakeFeatureTag("kern"));
    // The same tag may occur for several scripts or languages, so repeated entries are not merged.
    EXPECT_EQ(run.table.Features()[1], run.table.Features()[2]);
    EXPECT_EQ(run.log.IssueCount(), 0);
    // An offset of 0 means there is no feature list, which is neither an error nor worth a
    // finding.
    TTableRun<TSFNTGposTable> empty(gsub(0x00010000, 0, {}, 0));
    EXPECT_TRUE(empty.table.Features().empty());
    EXPECT_EQ(empty.log.IssueCount(), 0);
    EXPECT_EQ(TTableRun<TSFNTGsubTable>(gsub(0x00010002, 10, {"liga"}, 1)).Issues(),
              "[W] Unsupported opentype layout feature table version 2!");
    EXPECT_EQ(TTableRun<TSFNTGsubTable>(gsub(0x00020000, 10, {"liga"}, 1)).log.IssueCount(), 0);
    // Five records need 30 bytes and four give 24, so the load throws instead of returning the
    // four it could read.
    EXPECT_EQ(TTableRun<TSFNTGsubTable>(gsub(0x00010000, 10, {"a123", "b123", "c123", "d123"}, 5)).message,
              "Unable to read feature table records!");
}

TEST(NameTable, RecordsSharingTheirBytesAllDecode) {
    // 300 languages whose records point at one 2000-byte string: decoding each of them must not
    // spend more than the table holds.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += BE16(uint16_t('a' + i % 26));
    std::string records;
    // Each record has its own language and the same string offset 0. The table is 6 + 3600 + 2000
    // = 5606 bytes long, while the decoded strings together cover 600000, so a limit on total
    // decoded bytes tied to the table size would fail here.
    for (uint16_t lang = 0; lang < 300; ++lang)
        records += BE16(3) + BE16(1) + BE16(lang) + BE16(0) + BE16(uint16_t(text.size())) + BE16(0);
    TTableRun<TSFNTNameTable> run(BE16(0) + BE16(300) + BE16(uint16_t(6 + records.size())) + records + text);
    ASSERT_FALSE(run.raised) << run.message;
    TEncoding* enc = run.table.GetEncoding(3, 1);
    // The letters are ASCII and take one byte each in UTF-8, so 1000 bytes mean the whole string
    // was decoded. The loop reaches the last language, where a limit used up along the way would
    // show.
    for (int l = 0; l < enc->Count(); ++l)
        ASSERT_EQ(enc->Items(l)->GetNameIdString(0)->Value().size(), 1000u) << l;
}
