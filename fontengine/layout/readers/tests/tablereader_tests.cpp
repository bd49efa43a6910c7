// The GSUB/GPOS reader on crafted tables: lookup dispatch through the registry, extension and
// unknown lookups, lookup flags, merging of a second table, feature parameters, feature variations
// and the error paths, crafted counts and nested extensions included.
#include "fontengine/base/warningcollector.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/layout/readers/tests/tableplan.h"
#include "fontengine/variations/fontmasters.h"

#include <chrono>

namespace readertest {
namespace {

// An extension subtable whose wrapped subtable follows it directly.
std::string Extension(int aType, const std::string& aWrapped) {
    // The header is 8 bytes: format 1, the wrapped type and a 32-bit offset written as the halves
    // 0 and 8, which leads to the byte right behind it.
    return Be16({1, uint32_t(aType), 0, 8}) + aWrapped;
}

const std::string cSub = Be16({1, 0});

// A subtable class that reads its format and fails on 0xDEAD.
class TFailingSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TFailingSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override {
        // The exception is thrown before any field is set; the reader turns it into a warning and
        // goes on with the next subtable.
        if (aContext.Reader().U16At(aOffset) == 0xDEAD) throw EOTLFTableReaderException("bad format");
        Format = aContext.Reader().U16At(aOffset);
        // Kept so that a test can check that the context carries the font's glyph count.
        GlyphCount = aContext.GlyphCount();
    }
    int Format = 0;
    int GlyphCount = 0;
    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}

protected:
    // Never counts as empty, although it holds no glyphs.
    bool GetEmpty() const override { return false; }
};

class TFailingLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TFailingLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return 12; }
    // Tells the reader which class to create for the subtables, so registering the lookup class is
    // enough to have both used.
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TFailingSub>();
    }
};

// Each test gets a fresh font and feature set, but the lookup registry is shared by all of them; a
// test that registers a class has to unregister it.
class TableReaderTest : public ::testing::Test {
protected:
    TReaderFont Font{20};
    TOpenTypeFeatureSet& Set() { return *Font.FeatureSet; }
    // Reads into the set as it stands, so a second read in one test merges with the first.
    void ReadGSUB(const TTablePlan& aPlan) { TGSUBOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildTable(aPlan)); }
    void ReadGPOS(const TTablePlan& aPlan) { TGPOSOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildTable(aPlan)); }
    // Drops the glyph lines of the description, so the expected texts hold just lookups, features
    // and languages. Calling rfind with position 0 tests for a prefix.
    std::string Structure() {
        std::string all = Describe(Font), out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("glyphs", 0) != 0) out += line + "\n";
        return out;
    }
};

TEST_F(TableReaderTest, ReadsScriptsFeaturesAndLookupsThroughTheRegistry) {
    TTablePlan plan;
    // In the expected text a lookup line starts with its index, type code and flags and ends with
    // the number of subtables: GSUB type 4 with flags 8 and two subtables gives 0 14 8 and a final
    // 2.
    plan.Lookups = {{4, 0x0008, {cSub, cSub}}, {1, 0, {cSub}}, {5, 0, {cSub}}};
    plan.Features = {{"liga", {0}}, {"ccmp", {1, 2}}};
    // The scripts are listed with latn first, while the description has arab first. NLD has
    // feature 1 in its list and feature 0 as the required one.
    plan.Scripts = {{"latn", {{"", {0, 1}}, {"NLD ", {1}, 0}}}, {"arab", {{"", {1}}}}};
    ReadGSUB(plan);
    EXPECT_EQ(Structure(), "lookup 0 14 8 -1 0 2\n"
                           "lookup 1 11 0 -1 0 1\n"
                           "lookup 2 15 0 -1 0 1\n" // a plain context lookup reads as chained
                           "feature 0 liga 0\n"
                           "feature 1 ccmp 1 2\n"
                           "language arab DFLT 1\n"
                           "language latn DFLT 0 1\n"
                           "language latn NLD  0 1\n"); // the required feature comes first
    auto* raw = dynamic_cast<TRawLookupSub*>(Set().Lookups()[0]->SubTables()[0]);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->Format(), 1);
}

TEST_F(TableReaderTest, RegisteredClassReadsItsSubtablesWithTheContext) {
    // Has to come before the read, because the reader asks the registry for the class while it
    // loads the table.
    TLookupRegistry::Register(ltGSUB, 2, LookupClassOf<TFailingLookup>());
    TTablePlan plan;
    plan.Lookups = {{2, 0, {Be16({7}), Be16({0xDEAD}), Be16({9})}}};
    plan.Features = {{"ccmp", {0}}};
    TWarningCapture warnings;
    ReadGSUB(plan);
    // Comes before the assertions: a failing ASSERT leaves the test at once and would leave the
    // class registered for the tests after it.
    TLookupRegistry::Unregister(ltGSUB, 2);
    auto& subs = Set().Lookups()[0]->SubTables();
    ASSERT_EQ(subs.Count(), 2); // the failing subtable is dropped, the others stay
    EXPECT_EQ(dynamic_cast<TFailingSub*>(subs[0])->Format, 7);
    EXPECT_EQ(dynamic_cast<TFailingSub*>(subs[1])->Format, 9);
    EXPECT_EQ(dynamic_cast<TFailingSub*>(subs[0])->GlyphCount, 20);
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "Failed to load subtable! \"bad format\"");
}

TEST_F(TableReaderTest, UnknownTypesLeaveAGapThatFeaturesSkip) {
    TTablePlan plan;
    // Type 0 and type 12 are no GSUB types; the feature's third index is the third entry.
    plan.Lookups = {{1, 0, {cSub}}, {0, 0, {cSub}}, {4, 0, {cSub}}, {12, 0, {cSub}}};
    // Entries 1 and 3 of the list give no lookup. Of the indices 2, 1, 3 just the first is left,
    // and it becomes 1, since type 4 is the second lookup that was made.
    plan.Features = {{"liga", {2, 1, 3}}};
    ReadGSUB(plan);
    EXPECT_EQ(Structure(), "lookup 0 11 0 -1 0 1\n"
                           "lookup 1 14 0 -1 0 1\n"
                           "feature 0 liga 1\n");
}

TEST_F(TableReaderTest, LookupListedTwiceGivesTwoLookups) {
    TTablePlan plan;
    // The last value is ExtraEntries, so the list has two entries with the same offset.
    plan.Lookups = {{4, 0, {cSub}, 0, 1}};
    plan.Features = {{"liga", {0, 1}}};
    ReadGSUB(plan);
    ASSERT_EQ(Set().Lookups().Count(), 2);
    // The entries share bytes but not an object, so a change to one lookup cannot show up in the
    // other.
    EXPECT_NE(Set().Lookups()[0], Set().Lookups()[1]);
    EXPECT_EQ(Structure(), "lookup 0 14 0 -1 0 1\nlookup 1 14 0 -1 0 1\nfeature 0 liga 0 1\n");
}

TEST_F(TableReaderTest, FeatureBeyondTheLookupListEndsTheTable) {
    TTablePlan plan;
    plan.Lookups = {{1, 0, {cSub}}};
    // Index 1 is one past a list of one entry. This ends the read, unlike an index within the list
    // whose entry gave no lookup, which is skipped.
    plan.Features = {{"liga", {1}}};
    EXPECT_EQ(ExceptionText([&] { ReadGSUB(plan); }), "Feature is referencing a lookuptable that is out of bounds");
}

TEST_F(TableReaderTest, ExtensionsTakeTheWrappedLookupsPlace) {
    TTablePlan plan;
    // Type 7 is the GSUB extension. The lookup flags come from the outer table (0x0009), the type
    // from the wrapped subtables: 4 comes first, so the subtable marked 1 is also loaded into the
    // type 4 lookup.
    plan.Lookups = {
        {7, 0x0009, {Extension(4, cSub), Extension(1, cSub)}}, // the first subtable decides the type
        {7, 0, {Extension(9, cSub)}},                          // no GSUB type 9: unknown, kept empty
        {7, 0, {}},                                            // no subtables: no lookup
    };
    // Index 2 names the lookup without subtables. It lies within the list, so it is left out
    // without an error.
    plan.Features = {{"liga", {0, 1, 2}}};
    ReadGSUB(plan);
    EXPECT_EQ(Structure(), "lookup 0 14 9 -1 0 2\n"
                           "lookup 1 0 0 -1 0 0\n"
                           "feature 0 liga 0 1\n");
}

TEST_F(TableReaderTest, ExtensionInsideAnExtensionDoesNotRecurse) {
    TTablePlan plan;
    // The first names the extension type again; the second points at itself (offset 0).
    plan.Lookups = {{7, 0, {Extension(7, Extension(4, cSub))}}, {7, 0, {Be16({1, 7, 0, 0})}}};
    plan.Features = {{"liga", {0, 1}}};
    ReadGSUB(plan);
    EXPECT_EQ(Structure(), "lookup 0 0 0 -1 0 0\nlookup 1 0 0 -1 0 0\nfeature 0 liga 0 1\n");
}

TEST_F(TableReaderTest, ExtensionSizeAndFailingWrappedSubtables) {
    TLookupRegistry::Register(ltGPOS, 2, LookupClassOf<TFailingLookup>());
    TTablePlan plan;
    // Type 9 is the GPOS extension. The three wrapped subtables differ in size and the middle one
    // fails, so the third is reached only if its own offset is used and the failure stays with the
    // second. No feature names the lookup, yet it is kept.
    plan.Lookups = {{9, 0, {Extension(2, Be16({5, 1, 2})), Extension(2, Be16({0xDEAD})), Extension(2, Be16({6}))}}};
    TWarningCapture warnings;
    TGPOSOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildTable(plan));
    TLookupRegistry::Unregister(ltGPOS, 2);
    ASSERT_EQ(Set().Lookups().Count(), 1);
    EXPECT_EQ(Set().Lookups()[0]->SubTables().Count(), 2);
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

TEST_F(TableReaderTest, MarkFilteringSetAndAttachTypeFollowGDEF) {
    auto* set0 = new TGlyphClass(&Set(), gcsGDEF);
    Set().GlyphClasses().Add(set0);
    // The position in this list is the set number that a lookup's MarkFilteringSet names, here 0.
    Set().FilterClasses().Add(set0);
    auto* attach1 = new TGlyphClass(&Set(), gcsFont);
    Set().GlyphClasses().Add(attach1);
    // Class 0 has to go in first, so that attach1 lands at index 1, the attachment type the first
    // lookup asks for.
    Set().AttachClasses().Add(Set().GlyphClasses().Class0());
    Set().AttachClasses().Add(attach1);
    TTablePlan plan;
    // The high byte of the flags is the mark attachment type, and bit 0x10 says that a filtering
    // set follows: 0x0110 is type 1 with set 0, 0x0210 is type 2 with set 1.
    plan.Lookups = {{1, 0x0110, {cSub}, 0}, {1, 0x0210, {cSub}, 1}};
    ReadGSUB(plan);
    auto* first = Set().Lookups()[0];
    EXPECT_EQ(first->FilterClass(), set0);
    EXPECT_EQ(first->AttachClass(), attach1);
    auto* second = Set().Lookups()[1];
    // Set 1 does not exist: the bit goes; type 2 does not exist: no class, the byte stays.
    EXPECT_EQ(second->FilterClass(), nullptr);
    // 0x0210 without bit 0x10.
    EXPECT_EQ(second->Flags(), 0x0200);
    EXPECT_EQ(second->AttachClass(), nullptr);
}

TEST_F(TableReaderTest, SecondTableMergesScriptsAndShiftsFeatureIndices) {
    TTablePlan gsub;
    gsub.Lookups = {{1, 0, {cSub}}};
    gsub.Features = {{"ccmp", {0}}, {"liga", {0}}};
    gsub.Scripts = {{"latn", {{"", {0, 1}}}}, {"cyrl", {{"", {0}}, {"SRB ", {1}}}}};
    // GSUB has to be read first: it leaves two features and one lookup, so kern and mark move from
    // 0 and 1 to 2 and 3, and their lookup index from 0 to 1.
    ReadGSUB(gsub);
    TTablePlan gpos;
    gpos.Lookups = {{2, 0, {cSub}}};
    gpos.Features = {{"kern", {0}}, {"mark", {0}}};
    // latn: only a default before and two languages now (the new ones also take the GSUB
    // default's features); cyrl: languages before, only a default now (every language takes it).
    gpos.Scripts = {{"latn", {{"", {0}}, {"TRK ", {1}}, {"NLD ", {0}}}}, {"cyrl", {{"", {1}}}}};
    ReadGPOS(gpos);
    // In latn, TRK has its own feature 3 first and then 0 1 from the GSUB default. In cyrl, SRB
    // keeps its 1 and takes the whole merged default behind it, the 0 from GSUB as well as the 3
    // for mark.
    EXPECT_EQ(Structure(), "lookup 0 11 0 -1 0 1\n"
                           "lookup 1 2 0 -1 0 1\n"
                           "feature 0 ccmp 0\n"
                           "feature 1 liga 0\n"
                           "feature 2 kern 1\n"
                           "feature 3 mark 1\n"
                           "language cyrl DFLT 0 3\n"
                           "language cyrl SRB  1 0 3\n"
                           "language latn DFLT 0 1 2\n"
                           "language latn NLD  2 0 1\n"
                           "language latn TRK  3 0 1\n");
}

TEST_F(TableReaderTest, TagsFromBlanksAndCase) {
    TTablePlan plan;
    plan.Lookups = {{1, 0, {cSub}}};
    // The three features without lookups are there to give the blank tag index 3, from which its
    // replacement is made.
    plan.Features = {{"liga", {}}, {"kern", {}}, {"ccmp", {}}, {"    ", {0}}};
    plan.Scripts = {{"    ", {{"", {3}}, {"trk ", {3}}}}};
    ReadGSUB(plan);
    EXPECT_EQ(Set().Features()[3]->Tag.ToString(), "___3");
    auto* script = Set().Scripts()[0];
    EXPECT_EQ(script->Tag.ToString(), "DFLT");
    EXPECT_EQ(script->Languages()[0]->Tag.ToString(), "TRK ");
    EXPECT_EQ(TOpenTypeFeatureSetReader::MakeTagFromIndex(42).ToString(), "__42");
    // Short numbers are filled up with underscores on the left; a number of more than four digits
    // keeps its first four.
    EXPECT_EQ(TOpenTypeFeatureSetReader::MakeTagFromIndex(12345).ToString(), "1234");
}

TEST_F(TableReaderTest, HeaderVersions) {
    TTablePlan future;
    future.Major = 2;
    future.Features = {{"liga", {}}};
    TWarningCapture warnings;
    ReadGSUB(future);
    // A major version the reader does not know is a warning and not an exception, and nothing of
    // the table is read.
    EXPECT_EQ(Set().Features().Count(), 0);
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "Unsupported OpenType Header Version 2.0");

    // Version 1.0 with bytes after the header that would make a FeatureVariations offset.
    TTablePlan old;
    // These four bytes lie at offset 10, where version 1.1 has its FeatureVariations offset, and
    // would read as 10. With minor version 0 they must not be looked at.
    old.Trailer = Be16({0, 10});
    old.Features = {{"liga", {}}};
    ReadGSUB(old);
    EXPECT_EQ(Set().Features().Count(), 1);
    EXPECT_EQ(Set().FeatureVariations().Count(), 0);
}

TEST_F(TableReaderTest, CraftedCountsFailFast) {
    // A LookupList that claims 65535 lookups in a table of a few bytes.
    TTableBuilder b;
    // The LookupList is at offset 10, and its 65535 offsets would take 131070 bytes where the
    // whole table has 14. The count has to be checked before any work is done for it.
    b.U16(1).U16(0).U16(0).U16(0).U16(10).U16(0xFFFF).U16(12);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(TGSUBOpenTypeFeatureSetReader(&Set()).LoadFromBytes(b.Bytes()), EOTLFTableReaderException);
    // A Lookup table whose subtable count runs past the end is dropped with a warning.
    TTablePlan plan;
    plan.Lookups = {{1, 0, {}}};
    std::string bytes = BuildTable(plan);
    TTableBuilder patched;
    patched.Raw(bytes);
    // The header takes 10 bytes, the list's count and single offset 4, so the Lookup table starts
    // at 14 and its count follows type and flags at 18.
    patched.Put16(18, 0xFFFF); // subTableCount of the only lookup
    TWarningCapture warnings;
    TGSUBOpenTypeFeatureSetReader(&Set()).LoadFromBytes(patched.Bytes());
    EXPECT_EQ(Set().Lookups().Count(), 0);
    EXPECT_EQ(warnings.Warnings().size(), 1u);
    // Many LookupList entries naming one Lookup table of many subtables run out of budget.
    TTablePlan wide;
    // 3001 entries times 2000 subtables ask for about six million subtables from a table of some
    // 10 KB. The counts all fit the data, so a bounds check does not help; a limit on the total
    // work does.
    wide.Lookups = {{1, 0, std::vector<std::string>(2000, std::string())}};
    wide.Lookups[0].ExtraEntries = 3000;
    EXPECT_THROW(TGSUBOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildTable(wide)), EOTLFTableReaderException);
    // The clock was started before the first read, so the limit covers all three tables.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(TableReaderTest, WarningHandlerMayStopTheTable) {
    TTablePlan plan;
    plan.Lookups = {{1, 0, {}}, {1, 0, {cSub}}};
    std::string bytes = BuildTable(plan);
    TTableBuilder patched;
    patched.Raw(bytes);
    // Two list entries instead of one put the first Lookup table at 16 and its count at 20.
    patched.Put16(20, 0xFFFF); // subTableCount of the first lookup
    TGSUBOpenTypeFeatureSetReader reader(&Set());
    std::vector<std::string> seen;
    reader.OnWarning = [&](const std::string& aMessage, bool& aContinue) {
        seen.push_back(aMessage);
        // Turns the warning into an exception. The second lookup is sound but is no longer
        // reached, hence no lookups and a single message.
        aContinue = false;
    };
    EXPECT_THROW(reader.LoadFromBytes(patched.Bytes()), EOTLFTableReaderException);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Set().Lookups().Count(), 0);
}

TEST_F(TableReaderTest, FeatureParameters) {
    TTablePlan plan;
    plan.Lookups = {{1, 0, {cSub}}};
    // Format 0, the name ids for label, tooltip and sample, two named parameters from id 259 on,
    // and two characters of 24 bits each: 0x000041 and 0x01F600. The length is given because these
    // bytes contain zeros.
    const std::string cv = Be16({0, 256, 257, 258, 2, 259, 2}) + std::string("\x00\x00\x41\x01\xF6\x00", 6);
    plan.Features = {
        {"cv05", {0}, cv},
        {"cv05", {0}, Be16({0, 300, 0, 0, 0, 0, 0})}, // the first table of a tag wins
        {"ss03", {0}, Be16({0, 270})},
        {"ss03", {0}, Be16({0, 271})},
        {"size", {0}, Be16({100, 1, 280, 80, 120})},
        {"cv00", {0}, Be16({0, 999})},
    };
    ReadGSUB(plan);
    auto& params = Set().FeatureParams();
    // Numbers in tags start at 1 and the items at 0, so cv05 is item 4 and ss03 is id 2. By the
    // same rule cv00 would be -1; the read has to get past it.
    auto& variant = params.CharacterVariants().Items(4);
    EXPECT_TRUE(variant.IsAvailable);
    EXPECT_EQ(variant.FeatUiLabelNameId, 256);
    EXPECT_EQ(variant.FirstParamUiLabelNamedId, 259);
    EXPECT_EQ(std::vector<int32_t>(variant.Characters().begin(), variant.Characters().end()),
              (std::vector<int32_t>{0x41, 0x1F600}));
    EXPECT_EQ(params.StylisticSets().Ids()[2], 270);
    EXPECT_EQ(params.OpticalSize().DesignSize, 100);
    EXPECT_EQ(params.OpticalSize().UISubfamilyNameID, 280);
    EXPECT_EQ(params.OpticalSize().RangeEndAt, 120);

    // The naming pass takes over the texts of those ids.
    EXPECT_TRUE(params.ProcessNaming(1033, 256, "Alternate a"));
    // The table names just the first parameter's id, 259; with two parameters 260 belongs to the
    // second, whose text is then found under 101.
    EXPECT_TRUE(params.ProcessNaming(1033, 260, "Second parameter"));
    EXPECT_TRUE(params.ProcessNaming(1033, 270, "Set three"));
    EXPECT_TRUE(params.ProcessNaming(1033, 280, "Caption"));
    EXPECT_FALSE(params.ProcessNaming(1033, 0, "none"));
    EXPECT_EQ(variant.Names().FindByLangName(1033, 101)->NameString, "Second parameter");
    EXPECT_TRUE(params.StylisticSets().IncludesStylisticSet(3));
}

} // namespace
} // namespace readertest
