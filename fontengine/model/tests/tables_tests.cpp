/*
 * Takes the table classes through a round trip: bytes in, fields checked, bytes out, by way of
 * Load and Saved. A table may come out different from how it went in, because loading or saving
 * brings versions, order and counts into one form, and many cases pin just that. Values that a
 * font file keeps in other tables, such as glyph counts and offset formats, are set by hand before
 * Load, since parsing depends on them. Bad input ends in a FontException, or in a warning or an
 * Unreadable mark with the readable part kept.
 */
#include "testutil.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/generalfontinfo.h"
#include "fontengine/model/tables/tablegasp.h"
#include "fontengine/model/tables/tablehead.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tablemaxp.h"
#include "fontengine/model/tables/tablemeta.h"
#include "fontengine/model/tables/tableos_2.h"
#include "fontengine/model/tables/tableotbase.h"
#include "fontengine/model/tables/tablepost.h"
#include "fontengine/model/tables/tableregistry.h"
#include "fontengine/model/tables/tabletsiv.h"
#include "fontengine/model/tables/tablevmtx.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "fontengine/variations/vardatatypes.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using namespace fontengine;
using testutil::Bytes;
using testutil::Hex;

namespace {

template <class T> std::string Saved(const T& aTable) {
    TMemoryStream s;
    aTable.SaveToStream(s);
    return s.AsBytes();
}

// The stream starts at position 0, so aBytes must be the table alone. Counts the class needs from
// elsewhere have to be set on aTable beforehand.
template <class T> void Load(T& aTable, const std::string& aBytes) {
    TMemoryStream s(aBytes);
    aTable.LoadFromStream(s);
}

// Masking each half lets negative values through in two's complement: -40 becomes FF D8.
std::string BE16(std::initializer_list<int> aValues) {
    std::string out;
    for (int v : aValues)
        out += Bytes({(v >> 8) & 0xFF, v & 0xFF});
    return out;
}

} // namespace

TEST(TableRegistry, KindsByExactTag) {
    // Case and the trailing space of a tag count, so HEAD and a three-letter cvt have no kind, but
    // a fifth character does not keep glyfx from getting one.
    const std::pair<std::string, int> cases[] = {
        {"head", 6}, {"HEAD", 0},  {"cvt", 0},      {"cvt ", 2},
        {"", 0},     {"glyfx", 5}, {"TSI\xA9", 85}, {"MERG", 55},
    };
    for (const auto& [tag, kind] : cases)
        EXPECT_EQ(TableKindOfTag(tag), kind) << tag;
    std::set<int> kinds;
    for (const TKnownTable& row : cKnownTables)
        kinds.insert(row.Kind);
    // The set merges rows that share a kind, so this counts distinct kinds; a table added under a
    // new kind changes the number.
    EXPECT_EQ(kinds.size(), 96u);
    EXPECT_FALSE(kinds.count(16));
}

TEST(TableRegistry, EveryTagGetsATableAndUnknownOnesKeepTheirBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"head", "TTableHead"},    {"OS/2", "TTableOS_2"},   {"fpgm", "TTableHinting"},
        {"GSUB", "TTableGSUB"},    {"CFF2", "TStreamTable"}, {"zzzz", "TTableUnknown"},
        {"DSIG", "TTableUnknown"},
    };
    for (auto [tag, cls] : cases)
        EXPECT_STREQ(CreateFontTableOfTag(tag)->ClassName(), cls) << tag;
    auto unknown = CreateFontTableOfTag("zzzz");
    // A table without a class of its own still has to pass through unchanged, so its bytes are
    // held raw.
    Load(*unknown, "\x01\x02\x03");
    EXPECT_EQ(Saved(*unknown), "\x01\x02\x03");
}

TEST(TableClasses, RefuseAForeignTag) {
    try {
        TTableHead head("hhea");
        FAIL();
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "Creating Fonttable TTableHead with tag hhea");
    }
    EXPECT_THROW(TTablePost("Post"), FontException);
    // Constructors are stricter than the kind lookup above: here the fifth character is refused.
    EXPECT_THROW(TTableKern("kern "), FontException);
}

TEST(TableHead, WritesTheFixedFieldsAndItsDefaults) {
    TTableHead head("head");
    std::string bytes = Saved(head);
    ASSERT_EQ(bytes.size(), 54u);
    // Version and font revision are both 1.0. The next check covers the magic number, the flags
    // and 0x0800 = 2048 units per em. Bytes 20 to 45, which begin with the creation date, are not
    // compared.
    EXPECT_EQ(Hex(bytes.substr(0, 8)), "00 01 00 00 00 01 00 00");
    EXPECT_EQ(Hex(bytes.substr(12, 8)), "5F 0F 3C F5 00 03 08 00");
    EXPECT_EQ(Hex(bytes.substr(46, 8)), "00 09 00 02 00 00 00 00");
    TTableHead back("head");
    Load(back, bytes);
    EXPECT_EQ(back.fUnitsPerEm, 2048);
    EXPECT_EQ(back.Created, head.Created);
}

TEST(TableMaxp, ReadsAnyVersionAsOneAndRefusesToWriteUnknownOnes) {
    TTableMaxp maxp("maxp");
    // This is version 0.5 with seven glyphs, six bytes long. Loading raises it to 1.0, which is
    // why the next save gives the full 32 bytes; the braces in the comparison hold minor first,
    // then major.
    Load(maxp, Bytes({0, 0, 0x50, 0, 0, 7}));
    EXPECT_EQ(maxp.fNumGlyphs, 7);
    EXPECT_EQ(maxp.fVersion, (TFixedRec{0, 1}));
    EXPECT_EQ(Saved(maxp).size(), 32u);
    TCalculatedProperties none;
    maxp.ExportData(TGlobalMetrics(), none, 7, true, false);
    EXPECT_EQ(Hex(Saved(maxp)), "00 00 50 00 00 07");
    TTableMaxp unknown("maxp");
    Load(unknown, Bytes({0, 2, 0, 0, 0, 1}));
    EXPECT_EQ(unknown.maxPoints, 0);
    // Loading has already replaced the version, so the unknown one must be put back by hand to
    // reach the refusal when writing.
    unknown.fVersion = {0, 2};
    EXPECT_THROW(Saved(unknown), FontException);
}

TEST(TableHmtx, ReadsShortMetricsAndStoresTheLeastLongOnes) {
    TTableHmtx hmtx("hmtx");
    hmtx.InitializeNumGlyphs(3);
    hmtx.SetNumberOfHMetrics(1);
    // One long entry covers glyph 0 and the two loose numbers are side bearings, so glyphs 1 and 2
    // repeat the advance of 500.
    Load(hmtx, BE16({500, 10, 20, 30}));
    ASSERT_EQ(hmtx.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hmtx.GetHorizontalMetricsWidth(i), 500);
        EXPECT_EQ(hmtx.GetHorizontalMetricsLeftSide(i), 10 * (i + 1));
    }
    EXPECT_EQ(Saved(hmtx), BE16({500, 10, 500, 20, 30}));
    // Saving recounted the long entries, replacing the 1 set above; a reader of these bytes needs
    // the new count.
    EXPECT_EQ(hmtx.numberOfHMetrics(), 2);

    // A closing run of equal advances needs one long entry, for its first glyph: 500, 600, 600,
    // 600 keeps 2. Two equal advances also keep 2, so the count does not fall below two once there
    // are two glyphs.
    const std::pair<std::vector<int>, int> counts[] = {
        {{500, 600, 600, 600}, 2}, {{500, 500}, 2}, {{500}, 1}, {{}, 0}, {{1, 2, 3}, 3}};
    for (const auto& [advances, expected] : counts) {
        TTableHmtx t("hmtx");
        for (int a : advances)
            t.AddHorizontalMetrics(0, uint16_t(a));
        t.UpdateNumberOfHMetrics();
        EXPECT_EQ(t.numberOfHMetrics(), expected);
    }
}

TEST(TableHmtx, SettersAveragesAndErrors) {
    TTableHmtx hmtx("hmtx");
    for (int a : {0, 500, 700})
        hmtx.AddHorizontalMetrics(0, uint16_t(a));
    // The version 3 average leaves out zero widths, 1200 / 2 = 600; the older one divides by the
    // full count, 1200 / 3 = 400.
    EXPECT_EQ(hmtx.CalculatedAvgCharWidthVersion3(), 600);
    EXPECT_EQ(hmtx.CalculatedAvgCharWidthVersion012(), 400);
    // A negative width is clamped to 0 and does not wrap round to 65531.
    hmtx.SetHorizontalMetricsWidth(0, -5);
    EXPECT_EQ(hmtx.GetHorizontalMetricsWidth(0), 0);
    try {
        hmtx.GetHorizontalMetricsWidth(3);
        FAIL();
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "GetHorizontalMetricsWidth");
    }
    TTableHmtx zero("hmtx");
    zero.InitializeNumGlyphs(2);
    // The number of long metrics was never set here. With glyphs present and no long entry there
    // is no advance to repeat, so loading throws.
    EXPECT_THROW(Load(zero, BE16({1, 2})), FontException);
    TTableVmtx vzero("vmtx");
    vzero.InitializeNumGlyphs(2);
    try {
        Load(vzero, BE16({1, 2}));
        FAIL();
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!");
    }
}

TEST(TableHmtx, AShortTableIsUnreadableAndReadsNoFurther) {
    // The capture has to exist before Load to collect its warnings. The missing 65534 entries
    // together give one warning, not one each.
    TWarningCapture warnings;
    TTableHmtx hmtx("hmtx");
    hmtx.InitializeNumGlyphs(65535);
    hmtx.SetNumberOfHMetrics(65535);
    Load(hmtx, BE16({500, 10}));
    EXPECT_TRUE(hmtx.Unreadable());
    EXPECT_EQ(hmtx.Count(), 65535) << "one entry per glyph, the missing ones zero";
    EXPECT_EQ(hmtx.GetHorizontalMetricsWidth(1), 0);
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

TEST(TableLoca, ShortAndLongForms) {
    TTableLoca loca("loca");
    loca.NumGlyphs = 2;
    // The short form stores half of each offset, so 0x0A is 20 and 0x14 is 40. Two glyphs need
    // three entries, the last marking the end of the data.
    Load(loca, Bytes({0, 0, 0, 0x0A, 0, 0x14}));
    ASSERT_EQ(loca.Count(), 3);
    EXPECT_EQ(loca.Get(1).Offset, 20u);
    EXPECT_EQ(loca.Get(2).Offset, 40u);
    EXPECT_EQ(Hex(Saved(loca)), "00 00 00 0A 00 14");

    // The short form reaches 65535 * 2 = 131070 and holds even offsets only. So 131072 forces the
    // long form because of its size, and 3 because it is odd.
    const std::pair<std::vector<uint32_t>, int> formats[] = {
        {{0, 131070, 131072}, 1}, {{0, 2, 131070}, 0}, {{0, 3, 4}, 1}, {{}, 0}};
    for (const auto& [offsets, format] : formats) {
        TTableLoca t("loca");
        for (uint32_t o : offsets)
            t.AddOffset(o);
        t.UpdateIndexToLocFormat();
        EXPECT_EQ(t.indexToLocFormat, format);
    }
    TTableLoca wrong("loca");
    wrong.NumGlyphs = 1;
    wrong.indexToLocFormat = 2;
    try {
        Load(wrong, Bytes({0, 0, 0, 0}));
        FAIL();
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "Wrong indexToLocFormat value 2");
    }
    TTableLoca empty("loca");
    EXPECT_THROW(Saved(empty), FontException);
    TTableLoca odd("loca");
    odd.NumGlyphs = 1;
    odd.indexToLocFormat = 1;
    // Long offsets are taken as they stand, without doubling or alignment: 6 stays 6.
    Load(odd, Bytes({0, 0, 0, 6, 0, 0, 0, 8}));
    EXPECT_EQ(odd.Get(0).Offset, 6u);
}

TEST(TableOS2, AVersion0TableBecomesVersion4) {
    TTableOS_2 fresh("OS/2");
    std::string bytes = Saved(fresh);
    ASSERT_EQ(bytes.size(), 96u);
    // A version 0 table ends after 78 bytes, so the code page ranges, x-height and later fields
    // are absent and must get defaults.
    bytes = bytes.substr(0, 78);
    bytes[0] = bytes[1] = 0;
    bytes[4] = bytes[5] = 0; // weight 0
    bytes[76] = 0, bytes[77] = 250;
    TTableOS_2 os2("OS/2");
    Load(os2, bytes);
    EXPECT_EQ(os2.Version, 4);
    EXPECT_EQ(os2.usWeightClass, 400);
    EXPECT_EQ(os2.ulCodePageRange1, 0u);
    EXPECT_EQ(os2.sxHeight, 0);
    EXPECT_EQ(os2.usUpperPointSize, 65535);
    // The descent is held as a negative number in memory but stored as a positive one; the last
    // check confirms that saving turns it back into 250.
    EXPECT_EQ(os2.usWinDescent, -250);
    std::string saved = Saved(os2);
    EXPECT_EQ(saved.size(), 96u);
    EXPECT_EQ(Hex(saved.substr(76, 2)), "00 FA");
}

TEST(TableOS2, GeneralFontInfoAndSymbolExport) {
    TTableOS_2 os2("OS/2");
    os2.fsSelection = 1;
    TGeneralFontInfoItem item;
    os2.AddGeneralFontInfo(item);
    EXPECT_EQ(item.Italic, 1);
    EXPECT_FALSE(item.IsSymbol);
    // Bit 31 of the first code page range marks a symbol font, just as bit 0 of fsSelection marked
    // italic above.
    os2.ulCodePageRange1 = 1u << 31;
    os2.AddGeneralFontInfo(item);
    EXPECT_TRUE(item.IsSymbol);
    os2.ExportData(TGlobalMetrics(), TVariationMetrics(), TVarInstance(), TCalculatedProperties(), true);
    EXPECT_EQ(Saved(os2).size(), 86u) << "version 1 has no x-height or cap height";
}

TEST(TableGasp, RangesStaySortedAndTheVersionFollowsTheFlags) {
    TTableGasp gasp("gasp");
    // Size 20 is added twice, with 4 coming after 1, to show that equal sizes keep the order in
    // which they were added.
    for (auto [size, behaviour] : {std::pair{20, 1}, {8, 2}, {65535, 3}, {20, 4}})
        gasp.AddRange(size, behaviour);
    std::vector<std::pair<int, int>> held;
    for (int i = 0; i < gasp.Count(); ++i)
        held.emplace_back(gasp.Get(i).RangeMaxPPEM, gasp.Get(i).RangeGaspBehavior);
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{8, 2}, {20, 1}, {20, 4}, {65535, 3}}));
    // This replaces the ranges held so far with one that reaches to FFFF. Its behaviour 0x0A uses
    // a flag above the lowest two, which calls for version 1; behaviours 2 and 3 below stay at
    // version 0.
    gasp.SetSingleGrayRange();
    EXPECT_EQ(Hex(Saved(gasp)), "00 01 00 01 FF FF 00 0A");
    TTableGasp plain("gasp");
    plain.AddRange(8, 2);
    plain.AddRange(65535, 3);
    EXPECT_EQ(Hex(Saved(plain).substr(0, 2)), "00 00");

    TTableGasp twelve("gasp");
    for (int i = 1; i <= 12; ++i)
        twelve.AddRange(i, 0);
    TVariationMetrics metrics;
    twelve.VariationMetricsImport(metrics);
    // The import takes ten ranges. Index 9 gives the size of the tenth, and the eleventh and
    // twelfth are left out.
    EXPECT_EQ(metrics.Gasp(9), 10);
    EXPECT_EQ(metrics.Gasp(10), 0);
}

TEST(TableGasp, ReadRangesAreSortedAsIfAddedInTurn) {
    // The largest count a file can give, listed backwards, with each size twice.
    std::string bytes = std::string("\x00\x01\xFF\xFF", 4);
    for (int i = 0; i < 0xFFFF; ++i) {
        // Sizes fall by one after each pair, and within a pair behaviour 0 comes before 1. A sort
        // that does not preserve the order of equal sizes therefore fails the check below.
        const int size = 0x7FFF - i / 2;
        bytes += {char(size >> 8), char(size & 0xFF), 0, char(i & 1)};
    }
    TTableGasp gasp("gasp");
    TMemoryStream stream(bytes);
    gasp.LoadFromStream(stream);
    ASSERT_EQ(gasp.Count(), 0xFFFF);
    for (int i = 1; i < gasp.Count(); ++i) {
        const TGaspRange &a = gasp.Get(i - 1), &b = gasp.Get(i);
        ASSERT_TRUE(a.RangeMaxPPEM < b.RangeMaxPPEM ||
                    (a.RangeMaxPPEM == b.RangeMaxPPEM && a.RangeGaspBehavior < b.RangeGaspBehavior))
            << i;
    }
}

TEST(TableMeta, WritesItsMapsAndSkipsOversizedOnes) {
    TTableMeta meta("meta");
    EXPECT_TRUE(meta.IsEmpty());
    EXPECT_EQ(Saved(meta).size(), 16u);
    meta.fDataSlng = "Latn";
    std::string bytes = Saved(meta);
    // The 16-byte header and one 12-byte map put the data at 28 = 0x1C, and four bytes of text end
    // the table at 32. The empty dlng text gets no map.
    EXPECT_EQ(Hex(bytes.substr(16, 12)), "73 6C 6E 67 00 00 00 1C 00 00 00 04");
    EXPECT_EQ(bytes.size(), 32u);
    TTableMeta back("meta");
    Load(back, bytes);
    EXPECT_EQ(back.fDataSlng, "Latn");
    EXPECT_TRUE(back.fDataDlng.empty());

    // A text of 10000 bytes is the longest that is read; one byte more and the map is skipped,
    // leaving the field empty.
    for (auto [length, read] : {std::pair{10000, true}, {10001, false}}) {
        TTableMeta big("meta");
        big.fDataDlng = std::string(size_t(length), 'a');
        TTableMeta loaded("meta");
        Load(loaded, Saved(big));
        EXPECT_EQ(loaded.fDataDlng.size(), read ? size_t(length) : 0u);
    }
    TTableMeta hostile("meta");
    // The map claims 0x2710 = 10000 bytes, which the size limit permits, but the table is only 28
    // bytes long. Nothing is taken over, and the table is marked.
    Load(hostile, Bytes({0, 0, 0,   1,   0,   0,   0, 0, 0, 0, 0, 0, 0,    0,
                         0, 1, 'd', 'l', 'n', 'g', 0, 0, 0, 0, 0, 0, 0x27, 0x10}));
    EXPECT_TRUE(hostile.fDataDlng.empty());
    EXPECT_TRUE(hostile.Unreadable());
}

TEST(TableOTBase, RawLayoutAndTSIVTables) {
    TTableGSUB gsub("GSUB");
    EXPECT_TRUE(gsub.IsEmpty());
    Load(gsub, "abc");
    EXPECT_FALSE(gsub.IsEmpty());
    EXPECT_EQ(Saved(gsub), "abc");
    TMemoryStream source("0123456789");
    source.SetPosition(2);
    TTableGPOS gpos("GPOS");
    // The copy starts at the source's current position, hence 234 and not 012. A count beyond the
    // remaining bytes throws instead of copying less.
    gpos.CopyFrom(source, 3);
    EXPECT_EQ(Saved(gpos), "234");
    EXPECT_THROW(gpos.CopyFrom(source, 100), FontException);
    TTableTSIV tsiv("TSIV");
    // Both line endings are accepted, and byte 80 is decoded as the euro sign. Such a table is
    // read for its text but saves nothing.
    Load(tsiv, "line 1\r\nline \x80\n");
    EXPECT_EQ(tsiv.Data(), (std::vector<std::string>{"line 1", "line \u20AC"}));
    EXPECT_EQ(Saved(tsiv), "");
}

TEST(TablePost, Format1And3) {
    TTablePost post("post");
    // The 9 fills the first memory field, at byte 16, so that the check further down can tell a
    // cleared field from one that was zero anyway.
    std::string header =
        Bytes({0, 1, 0, 0}) + std::string(12, '\0') + Bytes({0, 0, 0, 9}) + std::string(12, '\x01');
    Load(post, header);
    ASSERT_EQ(post.GetNumberOfEntries(), 258);
    EXPECT_EQ(post.GetPostScriptName(3), "space");
    std::string saved = Saved(post);
    EXPECT_EQ(Hex(saved.substr(0, 4)), "00 02 00 00");
    // Format 1 is saved as format 2: 32 bytes of header, a two-byte count and one index for each
    // of the 258 glyphs.
    EXPECT_EQ(saved.size(), 34u + 2 * 258) << "standard names need no strings";
    EXPECT_EQ(Hex(saved.substr(16, 4)), "00 00 00 00") << "memory fields are written as 0";
    TTablePost three("post");
    header[1] = 3;
    Load(three, header);
    EXPECT_EQ(three.GetNumberOfEntries(), 0);
    EXPECT_EQ(Saved(three).size(), 32u);
}

TEST(TablePost, Format2NamesAreReadAsFarAsUsedAndWrittenUnshared) {
    // Indexes from 258 point into the strings that follow: 258 is the first, used twice, and 259
    // the second. Nothing stands behind 40000, so that glyph gets an empty name.
    std::string body = Bytes({0, 2, 0, 0}) + std::string(28, '\0') + BE16({4, 258, 258, 259, 40000}) +
                       Bytes({3, 'a', ' ', 'b', 3, 'x', '-', 'y'});
    TTablePost post("post");
    Load(post, body);
    ASSERT_EQ(post.GetNumberOfEntries(), 4);
    EXPECT_EQ(post.GetPostScriptName(0), "a_b");
    EXPECT_EQ(post.GetPostScriptName(1), "a_b");
    EXPECT_EQ(post.GetPostScriptName(2), "xy");
    EXPECT_EQ(post.GetPostScriptName(3), "");
    EXPECT_EQ(post.GetPostScriptName(4), "");
    // Setting a name past the end throws, although reading one there just gives an empty string.
    EXPECT_THROW(post.SetPostScriptName(4, "z"), FontException);
    std::string saved = Saved(post);
    // Each glyph now has its own string, numbered from 258 = 0x0102 on, even where two names are
    // equal.
    EXPECT_EQ(Hex(saved.substr(32, 10)), "00 04 01 02 01 03 01 04 01 05");
    // The view the importer names glyphs from reads the same, a code-page name converted.
    post.SetPostScriptName(3, "caf\u00E9");
    post.SetPostScriptName(2, "ab\u00E9cdefghij");
    std::string converted;
    EXPECT_EQ(post.PostScriptNameView(3, converted), "caf\u00E9");
    EXPECT_EQ(post.PostScriptNameView(2, converted), "ab\u00E9cdefghij");
    // The range takes in one index before the first name and one after the last, where both calls
    // must agree as well.
    for (int i = -1; i <= 4; ++i)
        EXPECT_EQ(post.PostScriptNameView(i, converted), post.GetPostScriptName(i)) << i;
}

TEST(TablePost, Format2NamesAreCleanedAsGlyphNamesAre) {
    const std::string names[] = {"A.ss01",
                                 ".notdef",
                                 ".alt",
                                 "1st",
                                 "nonmarkingreturn",
                                 "a b",
                                 "x-y",
                                 std::string(63, 'n'),
                                 std::string(64, 'n'),
                                 std::string(70, 'n') + "!",
                                 ""};
    std::string indexes = BE16({int(std::size(names))}), strings;
    for (size_t i = 0; i < std::size(names); ++i) {
        indexes += BE16({258 + int(i)});
        strings += char(names[i].size()) + names[i];
    }
    TTablePost post("post");
    Load(post, Bytes({0, 2, 0, 0}) + std::string(28, '\0') + indexes + strings);
    ASSERT_EQ(post.GetNumberOfEntries(), int(std::size(names)));
    // The expected value comes from the shared cleaning function, so a change to its rules must
    // reach the table reader too.
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(post.GetPostScriptName(i), MakeValidGlyphName(names[i])) << names[i];
}

TEST(TablePost, UnsupportedVersionsWarn) {
    // Versions are reported as major and minor in decimal, so 0x5000 appears as 20480. The last
    // case shows that format 1 counts as known only with a minor part of 0.
    const std::pair<std::string, std::string> cases[] = {
        {Bytes({0, 2, 0x50, 0}), "Unsupported Post Space Saving Table FormatType 2.20480"},
        {Bytes({0, 4, 0, 0}), "[Apple for use with QuickDraw GX] Unsupported Post FormatType 4.0"},
        {Bytes({0, 7, 0, 0}), "Unknown Post FormatType 7.0"},
        {Bytes({0, 1, 0, 1}), "Unknown Post FormatType 1.1"},
    };
    for (const auto& [version, warning] : cases) {
        TWarningCapture warnings;
        TTablePost post("post");
        Load(post, version + std::string(28, '\0'));
        EXPECT_EQ(warnings.Warnings(), std::vector<std::string>{warning});
        EXPECT_EQ(post.GetNumberOfEntries(), 0);
        // Without usable names the table is written as format 3, which carries none.
        EXPECT_EQ(Hex(Saved(post).substr(0, 4)), "00 03 00 00");
    }
}

TEST(TableKern, ReadsTheFirstFormat0SubtableWithoutDuplicates) {
    auto subtable = [](int aFormat, std::vector<std::array<int, 3>> aPairs) {
        // The search values 12, 1 and 6 fit three pairs but are used for one pair as well.
        std::string data = BE16({int(aPairs.size()), 12, 1, 6});
        for (auto [l, r, v] : aPairs)
            data += BE16({l, r, v & 0xFFFF});
        return BE16({0, int(data.size()) + 6, aFormat << 8 | 1}) + data;
    };
    TWarningCapture warnings;
    TTableKern kern("kern");
    Load(kern, BE16({0, 3}) + subtable(2, {{1, 1, 1}}) + subtable(0, {{5, 7, -40}, {3, 9, 10}, {5, 7, -30}}) +
                   subtable(0, {{8, 8, 8}}));
    // Format 2 is passed over with a warning, the repeated (5, 7) is dropped, and the third
    // subtable is not read, which leaves two pairs, sorted by left glyph.
    ASSERT_EQ(kern.Count(), 2);
    EXPECT_EQ(kern.Get(0).Left, 3);
    EXPECT_EQ(kern.Get(1).Left, 5);
    EXPECT_EQ(warnings.Warnings(), (std::vector<std::string>{
                                       "Unsupported Kern FormatType 2 Version 0.",
                                       "kern table has same kerning pair twice (5, 7) (or more).",
                                   }));
    EXPECT_EQ(kern.KerningPairIndex(9, 9), -1);
}

TEST(TableKern, WritesOneSortedSubtable) {
    TTableKern empty("kern");
    Load(empty, BE16({0, 0}));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(Hex(Saved(empty)), "00 00 00 00");
    TTableKern kern("kern");
    // The pairs are added from the highest left glyph down, so the ascending output proves the
    // sort.
    for (int i = 12; i > 0; --i)
        kern.AddKerningPairNew(i, 1, -i);
    std::string bytes = Saved(kern);
    // The length is 14 + 12 * 6 = 86 = 0x56. The search range is 8 * 6 = 48 = 0x30, the selector 3
    // and the shift 72 - 48 = 24 = 0x18.
    EXPECT_EQ(Hex(bytes.substr(4, 14)), "00 00 00 56 00 01 00 0C 00 30 00 03 00 18");
    EXPECT_EQ(Hex(bytes.substr(18, 6)), "00 01 00 01 FF FF");
    EXPECT_TRUE(kern.PairsAreSorted());
}

// The kerning of a glyph selection: the pairs that touch a selected glyph, last pair first, and
// read back as appended pairs.
TEST(TableKern, TheSelectionsPairsAreWrittenAndReadBack) {
    TTableKern kern("kern");
    for (auto [left, right, value] : std::vector<std::array<int, 3>>{{1, 2, -10}, {3, 4, -20}, {4, 1, -30}})
        kern.AddKerningPairNew(uint32_t(left), uint32_t(right), value);
    TSelectedGlyphList selection;
    selection.SetSelected(1, true);
    foundation::TMemoryStream stream;
    // The two leading bytes show that the pairs are written at the current position and leave
    // earlier content alone.
    stream.WriteBytes("xy");
    kern.SaveKerningPairsToStream(stream, selection);
    // A count of 2 comes first, then (4, 1) with -30 = FFE2 and (1, 2) with -10 = FFF6. The pair
    // (3, 4) does not touch glyph 1 and is left out.
    EXPECT_EQ(Hex(stream.AsBytes().substr(2)), "00 02 00 04 00 01 FF E2 00 01 00 02 FF F6");
    EXPECT_EQ(stream.Position(), stream.Size()) << "after the pairs";
    TTableKern copy("kern");
    stream.SetPosition(2);
    copy.LoadKerningPairsFromStream(stream);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Get(0).Left, 4);
    EXPECT_EQ(copy.Get(1).Value, -10);
}

TEST(TableKern, WritesNoMoreThanTheSubtableLengthHolds) {
    TWarningCapture warnings;
    TTableKern kern("kern");
    for (int i = 0; i < 12000; ++i)
        kern.AddKerningPairNew(uint32_t(i / 100), uint32_t(i % 100), 1);
    std::string bytes = Saved(kern);
    // The subtable length is a 16-bit field: 14 + 6 * 10920 = 65534 still fits and one more pair
    // would not. The other 1080 pairs are left out with a single warning.
    EXPECT_EQ(bytes.size(), 4u + 14 + 6 * 10920);
    EXPECT_EQ(Hex(bytes.substr(6, 2)), Hex(BE16({6 * 10920 + 14})));
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

TEST(TableKern, HostileCountsReadOnlyWhatIsThere) {
    TWarningCapture warnings;
    TTableKern kern("kern");
    // The subtable count, length and pair count all claim 65535, yet after the headers there are
    // just six bytes, enough for one pair.
    Load(kern, BE16({0, 65535, 0, 0xFFFF, 0x0001, 0xFFFF, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(kern.Count(), 1) << "the one pair the bytes hold";
    EXPECT_TRUE(kern.Unreadable());
}
