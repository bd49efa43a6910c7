// Positioning subtables read through the GPOS reader from crafted bytes: counts that do not match
// their coverage drop the subtable with its message, odd anchor formats only warn, and every
// offset stays inside the table.
#include "fontengine/shaping/tests/shapingfixture.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

#include "fontengine/layout/readers/tests/readertestutil.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

using readertest::Be16;

// A GPOS table with no scripts or features and one lookup of aType holding aSubtable.
std::string GposWith(int aType, const std::string& aSubtable) {
    const std::string header = Be16({1, 0, 10, 12, 14}) + Be16({0}) + Be16({0});
    const std::string lookupList = Be16({1, 4});
    const std::string lookup = Be16({aType, 0, 1, 8});
    return header + lookupList + lookup + aSubtable;
}

struct TReadResult {
    int Subtables = -1;
    int Items = 0;
    std::string Warnings;
};

TReadResult Read(int aType, const std::string& aSubtable) {
    RegisterShapingLookupClasses();
    TFontContainer font;
    font.SetGlyphCount(20);
    font.FontMasters().AddDefault();
    TOpenTypeFeatureSet set(&font);
    TGPOSOpenTypeFeatureSetReader reader(&set);
    TReadResult result;
    TWarningCapture warnings;
    reader.LoadFromBytes(GposWith(aType, aSubtable));
    for (const std::string& warning : warnings.Warnings())
        result.Warnings += warning + "\n";
    if (set.Lookups().Count() == 1) {
        result.Subtables = set.Lookups()[0]->SubTables().Count();
        result.Items = set.Lookups()[0]->ItemCount();
    }
    return result;
}

struct TCase {
    const char* Name;
    int Type;
    std::string Subtable;
    int Subtables, Items;
    const char* Warning;
};

TEST(GposReader, BadCountsDropTheSubtableWithTheirMessage) {
    const std::string coverage3 = Be16({1, 3, 4, 5, 6});
    const TCase cases[] = {
        {"single format 1", 1, Be16({1, 8, 4, 7}) + coverage3, 1, 3, ""},
        {"single format 2 with a short value list", 1, Be16({2, 12, 4, 2, 7, 8}) + coverage3, 1, 2,
         "Coverage count does not match valuecount!! Ignoring missing values!"},
        {"single format 3", 1, Be16({3, 8, 4, 7}) + coverage3, 1, 0, ""},
        {"pair format 1 count mismatch", 2, Be16({1, 12, 4, 0, 2, 0}) + coverage3, 0, 0,
         "Expecting coverage table to be the same size as number of kerning pairs"},
        {"pair format 1 offsets beyond the table", 2, Be16({1, 16, 4, 0, 3, 900, 900, 900}) + coverage3, 0, 0,
         "Failed to load subtable!"},
        {"cursive count mismatch", 3, Be16({1, 10, 2, 0, 0}) + coverage3, 0, 0,
         "Expecting coverage table to be the same size as number of EntryExit records"},
        {"cursive format 2", 3, Be16({2, 6, 0}) + coverage3, 1, 0, ""},
        {"mark to base format 2", 4, Be16({2, 12, 12, 1, 12, 12}) + coverage3, 0, 0,
         "Unsupported Mark To Base format 2"},
        {"mark count mismatch", 4, Be16({1, 12, 12, 1, 22, 22}) + coverage3 + Be16({2, 0, 0, 0, 0}), 0, 0,
         "Invalid GPOS table: MarkCount does not match CoverageCount"},
        {"mark class beyond the count", 4,
         Be16({1, 12, 12, 1, 22, 36}) + coverage3 + Be16({3, 0, 0, 0, 0, 1, 0}) + Be16({3, 0, 0, 0}), 0, 0,
         "Mark class index 1 out of bounds"},
        {"base count mismatch", 4,
         Be16({1, 12, 12, 1, 22, 36}) + coverage3 + Be16({3, 0, 0, 0, 0, 0, 0}) + Be16({2, 0, 0}), 0, 0,
         "Invalid GPOS table: BaseCount does not match CoverageCount"},
        {"ligature count mismatch", 5,
         Be16({1, 12, 12, 1, 22, 36}) + coverage3 + Be16({3, 0, 0, 0, 0, 0, 0}) + Be16({1, 0}), 0, 0,
         "Invalid GPOS table: LigatureCount does not match CoverageCount"},
        {"anchor formats 2 and 7 only warn", 4,
         Be16({1, 12, 12, 1, 22, 36}) + coverage3 + Be16({3, 0, 22, 0, 22, 0, 28}) + Be16({3, 0, 0, 0}) +
             Be16({2, 1, 2, 0}) + Be16({7, 3, 4}),
         1, 9, "Known, but only partly supported anchor table"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TReadResult result = Read(c.Type, c.Subtable);
        EXPECT_EQ(result.Subtables, c.Subtables);
        EXPECT_EQ(result.Items, c.Items);
        if (*c.Warning)
            EXPECT_NE(result.Warnings.find(c.Warning), std::string::npos) << result.Warnings;
        else
            EXPECT_EQ(result.Warnings, "");
    }
}

// A class-pair subtable whose counts promise records without value fields reads nothing and
// does not walk the promised records.
TEST(GposReader, ClassRecordsWithoutFieldsMakeNoPairs) {
    const std::string subtable = Be16({2, 16, 0, 0, 0, 0, 0xFFFF, 0xFFFF}) + Be16({1, 1, 4});
    const TReadResult result = Read(2, subtable);
    EXPECT_EQ(result.Items, 0);
}

} // namespace

namespace {

// One class-pair subtable of 20 x 20 kerning records over glyphs 0 to 19, every record moving
// the first glyph.
std::string ClassPairSubtable(uint16_t aValueFormat1) {
    std::string records;
    for (int r = 0; r < 400; ++r)
        records += Be16({uint16_t(aValueFormat1 == 4 ? 10 : 0)});
    std::string classDef = Be16({2, 19});
    for (uint16_t g = 1; g < 20; ++g)
        classDef += Be16({g, g, g});
    const uint16_t coverageAt = uint16_t(16 + records.size()), classDefAt = uint16_t(coverageAt + 10);
    return Be16({2, coverageAt, aValueFormat1, 0, classDefAt, classDefAt, 20, 20}) + records +
           Be16({2, 1, 0, 19, 0}) + classDef;
}

} // namespace

// Counts that promise records of fields the format does not define are read as nothing, and a
// subtable shared by thousands of lookups cannot make the reading grow beyond the table's size:
// the table is refused as a damaged one.
TEST(GposReader, ClassPairWorkStaysWithinTheTablesSize) {
    EXPECT_EQ(Read(2, Be16({2, 16, 0xFF00, 0xFF00, 0, 0, 0xFFFF, 0xFFFF}) + Be16({1, 1, 4})).Items, 0);
    // Class 0 of the first classes is glyph 0, the covered glyph no class lists; class 0 of the
    // second is empty and makes no pair.
    EXPECT_EQ(Read(2, ClassPairSubtable(4)).Items, 20 * 19);

    RegisterShapingLookupClasses();
    TFontContainer font;
    font.SetGlyphCount(20);
    font.FontMasters().AddDefault();
    TOpenTypeFeatureSet set(&font);
    const int lookups = 4000;
    std::string lookupList = Be16({uint16_t(lookups)});
    for (int i = 0; i < lookups; ++i)
        lookupList += Be16({uint16_t(2 + 2 * lookups)});
    const std::string table = Be16({1, 0, 10, 12, 14}) + Be16({0}) + Be16({0}) + lookupList + Be16({2, 0, 1, 8}) +
                              ClassPairSubtable(4);
    try {
        TGPOSOpenTypeFeatureSetReader(&set).LoadFromBytes(table);
        ADD_FAILURE() << "read " << set.Lookups().Count() << " lookups";
    } catch (const EOTLFTableReaderException& e) {
        EXPECT_STREQ(e.what(), "The table asks for more work than its size allows");
    }
}
