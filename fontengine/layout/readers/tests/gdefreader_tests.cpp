// The GDEF reader on crafted tables: glyph types, carets (variable ones per master), mark
// attachment classes after the placeholder, mark glyph sets, and the count contradiction.
#include "fontengine/layout/readers/tests/tableplan.h"
#include "fontengine/variations/fontmasters.h"

namespace readertest {
namespace {

// The parts of a GDEF table as ready-made bytes. A part left empty keeps a null offset in the
// header.
struct TGdefPlan {
    int Minor = 0;
    std::string GlyphClassDef, LigCaretList, MarkAttachClassDef, MarkGlyphSetsDef, VarStore;
};

std::string BuildGdef(const TGdefPlan& aPlan) {
    TTableBuilder b;
    b.U16(1).U16(uint32_t(aPlan.Minor));
    const size_t classDef = b.Slot16(), attachList = b.Slot16(), ligCarets = b.Slot16(), markAttach = b.Slot16();
    (void)attachList;
    // 0 means the header has no such field; it can't be a real slot position because the version
    // is stored there. A part given for a field that the minor version lacks is left out.
    size_t sets = 0, store = 0;
    if (aPlan.Minor >= 2) sets = b.Slot16();
    if (aPlan.Minor >= 3) store = b.Slot32();
    auto put = [&](size_t aSlot, const std::string& aBytes, bool aWide = false) {
        if (aBytes.empty()) return;
        // The slot must be patched before the bytes are appended, since Here16 and Here32 measure
        // to the current end.
        aWide ? b.Here32(aSlot, 0) : b.Here16(aSlot, 0);
        b.Raw(aBytes);
    };
    put(classDef, aPlan.GlyphClassDef);
    put(ligCarets, aPlan.LigCaretList);
    put(markAttach, aPlan.MarkAttachClassDef);
    if (sets) put(sets, aPlan.MarkGlyphSetsDef);
    if (store) put(store, aPlan.VarStore, true);
    return b.Bytes();
}

// A LigCaretList for one ligature glyph with CaretValues of the given (format, value) pairs;
// format 3 carets point at a VariationIndex table (outer 0, inner 0).
std::string LigCarets(int aGlyph, std::vector<std::pair<int, int>> aCarets, int aCoverageCount = 1) {
    TTableBuilder b;
    const size_t coverage = b.Slot16();
    // The ligature count is fixed at 1 whatever the coverage holds, so an aCoverageCount of 2
    // produces a table that contradicts itself.
    b.U16(1);
    const size_t ligGlyph = b.Slot16();
    b.Here16(coverage, 0);
    b.U16(1).U16(uint32_t(aCoverageCount));
    for (int i = 0; i < aCoverageCount; ++i)
        b.U16(uint32_t(aGlyph + i));
    b.Here16(ligGlyph, 0);
    // Caret offsets count from the ligature's own table, not from the start of the list. With one
    // covered glyph the coverage is at 6 and this table at 12.
    const size_t lig = b.Size();
    b.U16(uint32_t(aCarets.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < aCarets.size(); ++i)
        slots.push_back(b.Slot16());
    for (size_t i = 0; i < aCarets.size(); ++i) {
        b.Here16(slots[i], lig);
        const size_t caret = b.Size();
        b.U16(uint32_t(aCarets[i].first)).U16(uint32_t(aCarets[i].second));
        if (aCarets[i].first == 3) {
            const size_t device = b.Slot16();
            // The device offset counts from the caret value: three 16-bit words precede the device
            // table, so it becomes 6.
            b.Here16(device, caret);
            // The words are outer index, inner index and the format 0x8000 that marks a
            // VariationIndex table.
            b.U16(0).U16(0).U16(0x8000);
        }
    }
    return b.Bytes();
}

class GdefReaderTest : public ::testing::Test {
protected:
    TReaderFont Font{12};
    TOpenTypeFeatureSet& Set() { return *Font.FeatureSet; }
    void Read(const TGdefPlan& aPlan) { TGDEFOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildGdef(aPlan)); }
    // Returns the lines of the model description that start with aPrefix, each ended by a newline,
    // or an empty string when none does.
    std::string Line(const std::string& aPrefix) {
        std::istringstream in(Describe(Font));
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(aPrefix, 0) == 0) out += line + "\n";
        return out;
    }
};

TEST_F(GdefReaderTest, Version10TypesCaretsAndAttachClasses) {
    TGdefPlan plan;
    // Glyphs 1..6 of types 1, 2, 3, 4, 5 (not a type: left unassigned) and 1.
    plan.GlyphClassDef = Be16({1, 1, 6, 1, 2, 3, 4, 5, 1});
    plan.LigCaretList = LigCarets(2, {{1, 100}, {2, 7}, {1, 300}});
    // Classes 1 and 3, none of value 2.
    plan.MarkAttachClassDef = Be16({2, 2, 3, 3, 1, 4, 5, 3});
    Read(plan);
    EXPECT_EQ(Line("glyphtype"), "glyphtype 1 1\nglyphtype 2 2\nglyphtype 3 3\nglyphtype 4 4\nglyphtype 6 1\n");
    // The format 2 caret names a contour point and has no coordinate. It still occupies index 1,
    // so 300 stays at index 2.
    EXPECT_EQ(Line("caret"), "caret 2 0:100 2:300\n");
    // Class 2 is present but empty, which keeps a class's index in the list equal to its value in
    // the table.
    EXPECT_EQ(Line("attachclass"), "attachclass 1 3\nattachclass 2\nattachclass 3 4 5\n");
    EXPECT_EQ(Set().AttachClasses()[0], Set().GlyphClasses().Class0());
    EXPECT_EQ(Set().FilterClasses().Count(), 0);
}

TEST_F(GdefReaderTest, MarkGlyphSetsInOrder) {
    TGdefPlan plan;
    plan.Minor = 2;
    TTableBuilder sets;
    sets.U16(1).U16(2);
    const size_t first = sets.Slot32(), second = sets.Slot32();
    sets.Here32(first, 0);
    sets.Raw(Be16({1, 2, 7, 8}));
    sets.Here32(second, 0);
    // A format 2 coverage: one range from glyph 3 to 5, starting at coverage index 0.
    sets.Raw(Be16({2, 1, 3, 5, 0}));
    plan.MarkGlyphSetsDef = sets.Bytes();
    Read(plan);
    EXPECT_EQ(Line("markset"), "markset 0 7 8\nmarkset 1 3 4 5\n");
    EXPECT_EQ(Set().FilterClasses()[1]->Source(), gcsGDEF);
}

TEST_F(GdefReaderTest, CoverageOfHugeRangesFailsFast) {
    TGdefPlan plan;
    plan.Minor = 2;
    // One mark set whose coverage repeats the whole glyph range: far more ids than a font has.
    plan.MarkGlyphSetsDef = Be16({1, 1, 0, 8, 2, 3, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0});
    // Three ranges of 65536 glyphs add up to 196608 ids for a font of 12 glyphs.
    EXPECT_THROW(Read(plan), EOTLFTableReaderException);
    EXPECT_EQ(Set().FilterClasses().Count(), 0);
}

TEST_F(GdefReaderTest, CaretCountContradictionRaisesAfterTheGlyphTypes) {
    TGdefPlan plan;
    plan.GlyphClassDef = Be16({1, 3, 1, 3});
    plan.LigCaretList = LigCarets(2, {{1, 100}}, 2);
    EXPECT_EQ(ExceptionText([&] { Read(plan); }), "Coverage table count (2) does not match LigGlyphCount (1)");
    // What was read before the exception stays in the model; there is no rollback.
    EXPECT_EQ(Line("glyphtype"), "glyphtype 3 3\n");
}

TEST_F(GdefReaderTest, VariableCaretsGiveAnAnchorPerMaster) {
    auto& axis = Font.Font.VariationAxes().AddVariationAxis();
    axis.AxisTag = "wght";
    axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
    TGdefPlan plan;
    plan.Minor = 3;
    plan.LigCaretList = LigCarets(5, {{3, 200}});
    // One region (0 .. 1 .. 1) and one delta of 50 for item (0, 0).
    TTableBuilder store;
    store.U16(1);
    const size_t regions = store.Slot32();
    store.U16(1);
    const size_t data = store.Slot32();
    store.Here32(regions, 0);
    // One axis and one region, with start 0, peak 1.0 and end 1.0 in 2.14 fixed point.
    store.U16(1).U16(1).U16(0).U16(0x4000).U16(0x4000);
    store.Here32(data, 0);
    // One item, one 16-bit delta column, one region index (0), then the delta of 50.
    store.U16(1).U16(1).U16(1).U16(0).U16(50);
    plan.VarStore = store.Bytes();
    Read(plan);
    auto* caret = Set().AnchorClasses().FindByName("caret");
    ASSERT_NE(caret, nullptr);
    // Without a master the lookup gives the default position, which is the caret's own coordinate.
    EXPECT_EQ(Set().Anchors().FindAnchor(&Font.Font.Glyph(5), caret, false, 0)->XCoord(), 200);
    TVarTuple peak;
    peak.push_back(1.0);
    auto& master = Font.Font.FontMasters().ForceMaster(peak);
    auto* atPeak = Set().Anchors().FindAnchor(&Font.Font.Glyph(5), caret, false, 0, &master);
    ASSERT_NE(atPeak, nullptr);
    // At the peak the region applies in full: 200 + 1.0 * 50 = 250.
    EXPECT_EQ(atPeak->XCoord(), 250);
}

TEST_F(GdefReaderTest, OtherVersionsAreIgnoredAndLookupsLoseMissingFilterSets) {
    TTableBuilder future;
    future.U16(2).U16(0).U16(10).U16(0).U16(0).U16(0).Raw(Be16({1, 1, 1, 3}));
    TGDEFOpenTypeFeatureSetReader(&Set()).LoadFromBytes(future.Bytes());
    EXPECT_EQ(Line("glyphtype"), "");

    TTablePlan gsub;
    gsub.Lookups = {{1, 0x0018, {Be16({1, 0})}, 0}};
    TGSUBOpenTypeFeatureSetReader(&Set()).LoadFromBytes(BuildTable(gsub));
    // Flag 0x0010 asks for a mark filtering set, but the model has none, so that bit is dropped
    // and 0x0008, ignore marks, remains.
    EXPECT_EQ(Set().Lookups()[0]->Flags(), 0x0008);
}

} // namespace
} // namespace readertest
