// Font information of sfnt fonts: name choice, flags, classification, features, instances.
#include "sfntbuilder.h"
#include "testutil.h"

#include "service/fontfiles/sfntinformation.h"

#include "platform/system.h"

#include <gtest/gtest.h>

using namespace service;
using namespace testsfnt;

namespace {

// Takes sfnt fonts, built in memory table by table or read from fixtures, through loading,
// extraction and normalizing, and compares the resulting information field by field. Extract does
// the whole run and returns the bytes, the font, its information and the text of an integrity
// error together. Most tests start from the minimal TrueType font and change one table or name, so
// that a differing field can be traced to that change. The builder's tables and the standard names
// are addressed by position, so their order matters to these tests.
struct TExtracted {
    std::string bytes;
    std::unique_ptr<TFontFormat> font;
    std::unique_ptr<TFontFormatInformation> info;
    // Empty when extraction and normalizing both finished; tests check it first because the fields
    // may be incomplete otherwise.
    std::string message;
    TSFNTFontInformation& Sfnt() { return dynamic_cast<TSFNTFontInformation&>(*info); }
    std::string Issues() const { return font->Integrity().Issues(); }
};

// The system language is fixed to US English (0x0409) before loading, so that the choice among
// names does not depend on the machine. An integrity error in extraction skips Normalize and is
// kept as the message; other exceptions are not caught here and fail the test.
TExtracted Extract(std::string aBytes, TFontFormatLoadFlags aFlags = lfCharacterCount) {
    platform::OverrideSystemDefaultLanguageId(0x0409);
    TExtracted r;
    r.bytes = std::move(aBytes);
    r.font = testutil::LoadFont(r.bytes, aFlags);
    r.info = TFontFormatInformationFactory::CreateInstance(r.font->ClassName());
    try {
        r.info->ExtractFromFont(r.font.get());
        r.info->Normalize();
    } catch (const EFontIntegrityException& e) {
        r.message = e.Message();
    }
    return r;
}

// Additions go to the end, so the standard names keep their positions.
std::vector<Name> With(std::vector<Name> aNames, std::vector<Name> aMore) {
    for (Name& n : aMore)
        aNames.push_back(std::move(n));
    return aNames;
}

} // namespace

TEST(SfntInformation, ReadsAMinimalTrueTypeFont) {
    TExtracted r = Extract(MinimalTrueType().Build());
    ASSERT_EQ(r.message, "") << r.Issues();
    const TFontFormatInformation& i = *r.info;
    EXPECT_EQ(i.fFamily, "Test Sans");
    EXPECT_EQ(i.fSubFamily, "Regular");
    EXPECT_EQ(i.fFamilyPref, "Test Sans");
    EXPECT_EQ(i.fSubFamilyPref, "Regular");
    EXPECT_EQ(i.fFullFontName, "Test Sans Regular");
    EXPECT_EQ(i.fPostScriptName, "TestSans-Regular");
    // Versions are kept in thousandths: 1500 stands for 1.500.
    EXPECT_EQ(i.fVersion, 1500u);
    EXPECT_EQ(i.fFoundry, "TEST");
    EXPECT_EQ(i.fWeight, 400);
    EXPECT_EQ(i.fWidth, 5);
    EXPECT_EQ(i.fGlyphCount, 2u);
    EXPECT_EQ(i.fCharCount, 95u);
    EXPECT_EQ(i.fPlatformId, 3);
    EXPECT_EQ(i.fEncodingId, 1);
    EXPECT_EQ(i.fSymbol, 'N');
    EXPECT_EQ(i.fRegular, 'Y');
    EXPECT_EQ(i.fItalic, 'N');
    // Font dates count seconds from 1904. Taking off the 2082844800 seconds up to 1970 gives Unix
    // time, here 917155200.
    EXPECT_EQ(i.fCreated, 3000000000ull - 2082844800ull);
    EXPECT_EQ(i.fJoinedCopyright, "Copyright test\r\n");
    EXPECT_EQ(i.fKerning, 'N');
    EXPECT_EQ(i.fHasFeatures, 'N');
    EXPECT_EQ(i.fFontType, ftOpenTypeTT); // OS/2 version 4
    EXPECT_EQ(i.fClassification, 2);      // PANOSE 2/11
}

// The two typographic names are not treated alike. Name 17 by itself replaces the subfamily, but
// name 16 by itself is ignored: "Test" without a name 17 leaves the family at "Test Sans". With
// both present, both are used.
TEST(SfntInformation, TypographicNameFallbacks) {
    struct Case {
        std::vector<Name> extra;
        const char* familyPref;
        const char* subFamilyPref;
    } cases[] = {
        {{}, "Test Sans", "Regular"},
        {{{3, 1, 0x409, 17, "Condensed"}}, "Test Sans", "Condensed"},
        {{{3, 1, 0x409, 16, "Test"}}, "Test Sans", "Regular"},
        {{{3, 1, 0x409, 16, "Test"}, {3, 1, 0x409, 17, "Sans Condensed"}}, "Test", "Sans Condensed"},
    };
    for (const Case& c : cases) {
        TExtracted r = Extract(MinimalTrueType(With(StandardNames(), c.extra)).Build());
        ASSERT_EQ(r.message, "");
        EXPECT_EQ(r.info->fFamilyPref, c.familyPref);
        EXPECT_EQ(r.info->fSubFamilyPref, c.subFamilyPref);
    }
}

TEST(SfntInformation, VersionAndPostScriptNameRules) {
    struct Case {
        const char* version;
        uint32_t expected;
    } versions[] = {
        {"Version 2.005; build 7", 2005}, {"version 3.25", 3250}, {"Version 2,005", 1500}, {"v9", 1500}};
    // The fraction is read as decimals, so 3.25 becomes 3250 and not 3025, and the word may be in
    // lower case. A comma or a bare "v9" does not parse, and the result is the 1500 that the
    // unchanged font also gives.
    for (const Case& c : versions) {
        std::vector<Name> names = StandardNames();
        // The standard names lie in order of their ids from 0, so index 5 is the version string
        // and index 6 the PostScript name.
        names[5].text = c.version;
        EXPECT_EQ(Extract(MinimalTrueType(names).Build()).info->fVersion, c.expected) << c.version;
    }
    std::vector<Name> names = StandardNames();
    // Spaces are not kept in a PostScript name; each becomes a hyphen.
    names[6].text = "Three Word Name";
    EXPECT_EQ(Extract(MinimalTrueType(names).Build()).info->fPostScriptName, "Three-Word-Name");
    // Overlong names are cut, here from 200 characters to 129.
    names[6].text = std::string(200, 'p');
    EXPECT_EQ(Extract(MinimalTrueType(names).Build()).info->fPostScriptName, std::string(129, 'p'));
    names.pop_back(); // no name 6: the full name stands in
    EXPECT_EQ(Extract(MinimalTrueType(names).Build()).info->fPostScriptName, "Test-Sans-Regular");
}

TEST(SfntInformation, Os2DerivedFields) {
    struct Case {
        std::string vendor;
        uint16_t familyClass;
        uint8_t family, serif;
        uint16_t fsType;
        uint16_t weight;
        const char* foundry;
        int classification;
        int embedding;
        int normalisedWeight;
    } cases[] = {
        {"ab", 0x0805, 2, 3, 0x000C, 400, "AB  ", 2, 0x0008, 400},
        {std::string("\0abc", 4), 0, 2, 11, 0x0006, 1200, "    ", 2, 0x0004, -1},
        {"wxyz", 0, 2, 3, 0x0302, 700, "WXYZ", 1, 0x0302, 700},
        {"ABCD", 0x0A00, 3, 0, 0, 400, "ABCD", 4, 0, 400},
        {"ABCD", 0x0600, 3, 0, 0, 400, "ABCD", 0, 0, 400},
    };
    // Vendor tags are put in upper case and padded to four characters, and one that starts with a
    // zero byte becomes four blanks. Of several low fsType bits the highest stays: 0x000C gives 8
    // and 0x0006 gives 4, while the 0x0300 bits pass through. The weight 1200 is out of range and
    // turns into -1.
    for (const Case& c : cases) {
        OS2Fields f;
        f.vendor = c.vendor;
        f.familyClass = c.familyClass;
        // PANOSE decides the classification when the family class is 0: 2/3 gives 1 and 2/11 gives
        // 2. A family class takes precedence, so the first row gets 2 from 0x0805 although its
        // PANOSE is also 2/3.
        f.panose[0] = c.family;
        f.panose[1] = c.serif;
        f.fsType = c.fsType;
        f.weight = c.weight;
        Builder b = MinimalTrueType();
        // The OS/2 table is the first one in the minimal font.
        b.tables[0].data = OS2(f);
        TExtracted r = Extract(b.Build());
        ASSERT_EQ(r.message, "");
        EXPECT_EQ(r.info->fFoundry, c.foundry);
        EXPECT_EQ(r.info->fClassification, c.classification) << c.familyClass;
        EXPECT_EQ(r.info->fEmbedding, c.embedding) << c.fsType;
        EXPECT_EQ(r.info->fWeight, c.normalisedWeight);
    }
}

TEST(SfntInformation, KerningAndFeatures) {
    // A bare layout table: version, then three offsets for scripts, features and lookups. These
    // take 4 + 2 + 2 + 2 = 10 bytes, hence the feature offset 10. One feature record follows.
    const std::string gposKern = BE32(0x00010000) + BE16(0) + BE16(10) + BE16(0) + BE16(1) + "kern" + BE16(0);
    // "kern" is listed here again, after "liga", to show that a tag already taken from GPOS is not
    // added twice.
    const std::string gsubLiga =
        BE32(0x00010000) + BE16(0) + BE16(10) + BE16(0) + BE16(2) + "liga" + BE16(0) + "kern" + BE16(0);
    struct Case {
        bool kernTable, kernFeature;
        char expected;
    } cases[] = {{true, false, 'L'}, {true, true, 'H'}, {false, true, 'Y'}, {false, false, 'N'}};
    for (const Case& c : cases) {
        Builder b = MinimalTrueType();
        // A kern table with no subtables is enough: its presence is what turns 'N' into 'L', and
        // 'Y' into 'H' when the feature is there too.
        if (c.kernTable) b.Add("kern", BE16(0) + BE16(0));
        if (c.kernFeature) b.Add("GPOS", gposKern).Add("GSUB", gsubLiga);
        TExtracted r = Extract(b.Build());
        ASSERT_EQ(r.message, "");
        EXPECT_EQ(r.info->fKerning, c.expected);
        if (c.kernFeature) {
            // GPOS first, then GSUB, each tag once.
            EXPECT_EQ(r.info->fFeatures,
                      (std::vector<uint32_t>{MakeFeatureTag("kern"), MakeFeatureTag("liga")}));
            EXPECT_EQ(r.info->fHasFeatures, 'Y');
        }
    }
    Builder colour = MinimalTrueType();
    // The contents are arbitrary bytes, so the tables count by being present. Each contributes its
    // own bit, and the three together make 11.
    colour.Add("COLR", "abcd").Add("sbix", "abcd").Add("SVG ", "abcd");
    EXPECT_EQ(Extract(colour.Build()).info->fColor, 1 + 8 + 2);
}

TEST(SfntInformation, PlatformChoiceAndMissingPieces) {
    // Symbol fonts name and map on (3,0).
    std::vector<Name> symbolNames;
    for (Name n : StandardNames()) {
        // The loop variable is a copy, so the change reaches the new list and not the standard
        // names.
        n.encoding = 0;
        symbolNames.push_back(n);
    }
    Builder symbol = MinimalTrueType(symbolNames);
    // Index 1 is the cmap. Its encoding 0 has to match that of the names above, and the codes lie
    // in the private range from 0xF000 that symbol fonts use.
    symbol.tables[1].data = Cmap({{3, 0, Format4({{0xF020, 0xF07E}})}});
    TExtracted s = Extract(symbol.Build());
    ASSERT_EQ(s.message, "");
    EXPECT_EQ(s.info->fSymbol, 'Y');
    EXPECT_EQ(s.info->fEncodingId, 0);

    // Macintosh names only, with a Macintosh cmap.
    std::vector<Name> macNames;
    for (Name n : StandardNames()) {
        n.platform = 1;
        n.encoding = 0;
        n.language = 0;
        macNames.push_back(n);
    }
    Builder mac = MinimalTrueType(macNames);
    // A format 0 subtable has three 16-bit fields and 256 one-byte glyph numbers, 6 + 256 = 262
    // bytes. Every code maps to glyph 1, so all 256 count as characters.
    mac.tables[1].data = Cmap({{1, 0, BE16(0) + BE16(262) + BE16(0) + std::string(256, '\1')}});
    TExtracted m = Extract(mac.Build());
    ASSERT_EQ(m.message, "") << m.Issues();
    EXPECT_EQ(m.info->fPlatformId, 1);
    EXPECT_EQ(m.info->fFamily, "Test Sans");
    EXPECT_EQ(m.info->fCharCount, 256u);

    // Unicode names over a full-repertoire map alone, as colour emoji fonts ship them.
    Builder fullOnly = MinimalTrueType();
    // The names stay on encoding 1 while the map is on 10; they must still be found, and the
    // reported encoding is that of the map. The ranges hold 0x7E - 0x20 + 1 = 95 and 0x4F + 1 = 80
    // characters.
    fullOnly.tables[1].data = Cmap({{3, 10, Format12({{0x20, 0x7E}, {0x1F600, 0x1F64F}})}});
    TExtracted f = Extract(fullOnly.Build());
    ASSERT_EQ(f.message, "") << f.Issues();
    EXPECT_EQ(f.info->fFamily, "Test Sans");
    EXPECT_EQ(f.info->fPlatformId, 3);
    EXPECT_EQ(f.info->fEncodingId, 10);
    EXPECT_EQ(f.info->fSymbol, 'N');
    EXPECT_EQ(f.info->fCharCount, 95u + 80u);

    // Colour bitmap fonts have no outlines; any other font without them is refused below.
    for (std::vector<const char*> bitmaps : {std::vector<const char*>{"CBDT", "CBLC"}, {"sbix"}}) {
        Builder b = MinimalTrueType();
        std::erase_if(b.tables,
                      [](const auto& aTable) { return aTable.tag == "glyf" || aTable.tag == "loca"; });
        for (const char* tag : bitmaps)
            b.Add(tag, std::string(8, '\0'));
        // Clears the explicit table count, as the list has just changed.
        b.numTables.reset();
        TExtracted c = Extract(b.Build());
        EXPECT_EQ(c.message, "") << bitmaps[0] << " " << c.Issues();
        EXPECT_EQ(c.info->fGlyphCount, 2u);
    }

    // Falling back to Macintosh names is tied to a Macintosh cmap; with a Windows map the same
    // names are refused.
    Builder winCmapMacNames = MinimalTrueType(macNames);
    EXPECT_EQ(Extract(winCmapMacNames.Build()).message, "M$ platform for cmap but not for name");

    struct Missing {
        const char* tag;
        const char* message;
    } missing[] = {{"maxp", "No maxp table found"}, {"head", "No HEAD table found"},
                   {"name", "No NAME table found"}, {"cmap", "No CMAP table found"},
                   {"loca", "No loca table found"}, {"glyf", "No glyf table found"}};
    for (const Missing& c : missing) {
        Builder b = MinimalTrueType();
        for (auto it = b.tables.begin(); it != b.tables.end(); ++it)
            if (it->tag == c.tag) {
                // Erasing invalidates the iterator, so the loop has to end right here.
                b.tables.erase(it);
                break;
            }
        b.numTables.reset();
        EXPECT_EQ(Extract(b.Build()).message, c.message);
    }
    // Unlike the tables above, OS/2 may be absent: extraction finishes with a warning, and the
    // version -1 tells that there was no table.
    Builder noOs2 = MinimalTrueType();
    noOs2.tables.erase(noOs2.tables.begin());
    TExtracted n = Extract(noOs2.Build());
    EXPECT_EQ(n.message, "");
    EXPECT_NE(n.Issues().find("[W] No OS/2 table found"), std::string::npos);
    EXPECT_EQ(n.info->fOS2Version, -1);
    std::vector<Name> noFull = StandardNames();
    // Position 4 is the full name. Nothing replaces it, whereas a missing PostScript name is made
    // from it.
    noFull.erase(noFull.begin() + 4);
    EXPECT_EQ(Extract(MinimalTrueType(noFull).Build()).message, "Font name inFullFontName missing. Info 3 1");
}

TEST(SfntInformation, VariableFontInstancesAreNamedFromStat) {
    TExtracted r = Extract(testutil::ReadFile(CORVANE_TEST_DATA "/variable.ttf"));
    ASSERT_EQ(r.message, "") << r.Issues();
    const TFontVariations& v = *r.info->fVariations;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(r.info->fVariation, 'Y');
    struct Expected {
        const char* gen;
        const char* part;
        const char* inst;
        int weight, width;
    } expected[] = {{"Regular", "Regular", "Regular", 400, 5},
                    {"Bold", "Regular", "Bold", 700, 5},
                    {"Light Condensed", "Light Condensed", "Light Condensed", 300, 3}};
    // The indexer's names follow from these parts. For Bold, the family ends in fNamePart ("Varia
    // Sans Regular"), the subfamily is fNameInst ("Bold"), and the full name ends in fNameGen
    // ("Varia Sans Bold").
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i]->fNameGen, expected[i].gen);
        EXPECT_EQ(v[i]->fNamePart, expected[i].part);
        EXPECT_EQ(v[i]->fNameInst, expected[i].inst);
        EXPECT_EQ(v[i]->fWeight, expected[i].weight);
        EXPECT_EQ(v[i]->fWidth, expected[i].width);
    }

    TExtracted plain = Extract(testutil::ReadFile(CORVANE_TEST_DATA "/variable-nostat.ttf"));
    ASSERT_EQ(plain.message, "");
    // One entry is still made, so the list is not empty, but the font does not count as variable
    // at this stage.
    ASSERT_EQ(plain.info->fVariations->size(), 1u);
    EXPECT_EQ((*plain.info->fVariations)[0]->fNameGen, "Regular");
    EXPECT_EQ(plain.info->fVariation, 'N');
}

TEST(FontInformation, AssignLeavesTheVariationOutAndNormalizeFillsDefaults) {
    TFontFormatInformation info;
    info.fFamily = "Sans Light";
    info.fVariation = 'Y';
    TFontFormatInformation copy;
    info.fFeatures = {1, 2};
    copy.Assign(info);
    EXPECT_EQ(copy.fFamily, "Sans Light");
    EXPECT_EQ(copy.fFeatures.size(), 2u);
    // The source has 'Y', so 'N' shows that the copy kept its own value while the family and
    // features came across.
    EXPECT_EQ(copy.fVariation, 'N');
    TFontFormatInformation blank;
    // Normalize replaces a weight out of range with -1 and fills in the style flags of an object
    // that no font was read into.
    blank.fWeight = 1200;
    blank.Normalize();
    EXPECT_EQ(blank.fWeight, -1);
    EXPECT_EQ(blank.fRegular, 'Y');
    EXPECT_EQ(blank.fItalic, 'N');
}
