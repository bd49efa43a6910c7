// A variable font's GPOS: VariationIndex device tables of value records and anchors give one layer
// per master, shaping at a master uses that master's values, and a written value record stores a
// VariationIndex only for a field whose deltas are not all 0.
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/tests/fakeoptimizer.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/variations/variationstore.h"

using namespace fontengine;
using namespace gpostest;

namespace {

// Loads a variable font with two masters and follows its per-master positioning values from the
// reader through the shaper to the value record writer. The reader's layers are looked up
// directly, then shaping at the default and at the bold master is compared with hb-shape, and at
// the end a kerning record is written back through the font's variation store. Two tests write to
// or alter the loaded model; they do not disturb the others, since gtest builds a new fixture for
// each test and SetUp loads the font again.
const std::string cVariable = FONTENGINE_SHAPING_DIR "/tests/data/gpos-variable.ttf";

class GposVariable : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use the feature set
    // and the masters without checking the load again.
    void SetUp() override {
        ASSERT_TRUE(font.Load(cVariable));
        ASSERT_TRUE(font.Font.IsVariable());
    }
    // The pair subtable that kerns A (3) and V (5).
    TGPOSPair* PairAV() {
        // The classes are matched by their primary glyph, not by their whole content, and the
        // first match in lookup order wins. The pair returned is the model's own, so a value set
        // through it is what a later write sees.
        for (auto* lookup : font.FeatureSet->Lookups())
            for (auto* sub : lookup->SubTables())
                if (auto* pairs = dynamic_cast<TGPOSPairLookupSub*>(sub))
                    for (TGPOSPair* pair : pairs->Items())
                        if (pair->ClassFirst()->PrimaryGlyphIndex() == 3 &&
                            pair->ClassSecond()->PrimaryGlyphIndex() == 5)
                            return pair;
        return nullptr;
    }
    // The address itself is the key by which layers are found, so this returns a pointer into the
    // font's master list, or null when there is no master besides the default.
    const TFontMaster* Bold() {
        auto& masters = font.Font.FontMasters();
        for (int i = 0; i < masters.Count(); ++i)
            if (!masters.Get(i).IsDefault()) return &masters.Get(i);
        return nullptr;
    }
    std::vector<TShapedGlyph> ShapeAt(const std::u16string& aText, const TBaseLayer* aLayer,
                                      std::initializer_list<const char*> aFeatures) {
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aFeatures)
            tags.AddFeature(tag);
        TShapingText text(aText);
        TShapeRequest request;
        // The callback passes on the layer it is called with and holds the text by reference, so
        // the text has to outlive the shaping and the Append below, which uses it as well.
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer* aAt) { text.AddTo(aRun, aAt); };
        request.FeatureSet = font.FeatureSet;
        request.Features = &tags;
        request.Layer = aLayer;
        TGlyphRun run(&font.Font);
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        EXPECT_EQ(run.Count(), 1);
        std::vector<TShapedGlyph> out;
        TRealFont::Append(*run[0], out, &text);
        return out;
    }
    TRealFont font;
};

TEST_F(GposVariable, DeviceTablesGiveOneLayerPerMaster) {
    TGPOSPair* pair = PairAV();
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(Bold(), nullptr);
    ASSERT_EQ(pair->LayersFirst().Count(), 2);
    EXPECT_EQ(pair->LayersFirst().DefaultMaster()->Value().XAdvance(), -80);
    // A layer holds the master's full value, not its delta: -80 in the default master and a delta
    // of -60 make -140.
    EXPECT_EQ(pair->LayersFirst().FindByLayer(Bold())->Value().XAdvance(), -140);
    // The accent's anchor moves up by 40 in the bold master.
    TAnchorClass* top = nullptr;
    TGlyphContainer* acute = &font.Font.Glyph(12);
    auto& classes = font.FeatureSet->AnchorClasses();
    // The class is found by its content: the first one in which the accent has an anchor on the
    // mark side, which the argument true selects.
    for (int i = 0; i < classes.Count() && !top; ++i)
        if (font.FeatureSet->Anchors().FindAnchor(acute, classes.Get(i), true, 0)) top = classes.Get(i);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(font.FeatureSet->Anchors().FindAnchor(acute, top, true, 0)->YCoord(), 520);
    // Without a layer argument the lookup gives the default master's 520; with the bold master it
    // gives 520 + 40 = 560.
    EXPECT_EQ(font.FeatureSet->Anchors().FindAnchor(acute, top, true, 0, Bold())->YCoord(), 560);
}

TEST_F(GposVariable, ShapingAtAMasterUsesItsValues) {
    struct TCase {
        std::u16string Text;
        std::string Utf8, Feature;
    };
    const TCase cases[] = {{u"AVTo", "AVTo", "kern"}, {u"x\u0301", "x\u0301", "mark"}};
    const TFontMaster* masters[] = {font.Font.FontMasters().DefaultMaster(), Bold()};
    for (const TFontMaster* master : masters) {
        // hb-shape is given an axis value where ShapeAt is given a master, so the number has to be
        // the master's own place on the axis, or hb-shape would interpolate between the two.
        const std::string weight = master->IsDefault() ? "400" : "700";
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Utf8 + " at " + weight);
            const auto expected = HbShape(cVariable, c.Utf8, c.Feature, "--variations=wght=" + weight);
            ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
            EXPECT_EQ(ShapeAt(c.Text, master, {c.Feature.c_str()}), expected);
        }
    }
}

TEST_F(GposVariable, ZeroDeltaDeviceFieldWritesOffsetZero) {
    TGPOSPair* pair = PairAV();
    ASSERT_NE(pair, nullptr);
    TGPOSPairLookupSub sub(font.FeatureSet, nullptr);
    foundation::TMemoryStream stream;
    TFakeOptimizer optimizer(&stream, 0, font.FeatureSet);
    // Counted before the write, so that the last check can tell a reused region from one added by
    // the writer.
    const size_t regionsBefore = font.Font.ItemVariationStore().VariationRegionList().size();
    // X advance varies, X placement does not: only the X advance device gets a VariationIndex.
    sub.WriteValueRecord(
        stream, ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXPlaDevice) | ValueFormatBit(vfXAdvDevice),
        pair->LayersFirst(), optimizer);
    const std::string bytes = stream.AsBytes();
    // Three format bits make three 16-bit fields in ascending bit order: the X advance at 0, the X
    // placement device at 2 and the X advance device at 4.
    ASSERT_EQ(bytes.size(), 6u);
    // 0xFFB0 is 65456, which as a signed 16-bit number is 65456 - 65536 = -80, the default
    // master's value.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xB0", 2)) << "-80";
    EXPECT_EQ(bytes.substr(2, 2), std::string(2, '\0')) << "X placement device";
    EXPECT_NE(bytes.substr(4, 2), std::string(2, '\0')) << "X advance device";
    EXPECT_EQ(optimizer.VariationIndexCount, 1);
    EXPECT_EQ(font.Font.ItemVariationStore().VariationRegionList().size(), regionsBefore)
        << "the bold master's region is the store's own";
}

// A store that can take no other row nor data subtable raises; the variation is never dropped as a
// device offset of 0.
TEST_F(GposVariable, AFullVariationStoreRaisesInsteadOfDroppingTheValuesVariation) {
    TGPOSPair* pair = PairAV();
    // Against the default of -80 this is a delta of -253, which the filler rows below, starting at
    // 1000000, cannot match by chance.
    ASSERT_NE(pair, nullptr);
    // A delta the store holds no row for.
    pair->LayersFirst().FindByLayer(Bold())->Value().SetXAdvance(-333);
    TItemVariationStore& store = font.Font.ItemVariationStore();
    // Rows and data subtables are both counted in 16 bits, so 0xFFFF of each leaves no number for
    // another. The rows are filled first, while the list holds just the font's own subtables.
    for (auto& subtable : store.ItemVariationDataSubtables())
        for (int i = int(subtable->DeltaSets.size()); i < 0xFFFF; ++i)
            subtable->AddDeltaSet().Add(1000000 + i);
    while (store.ItemVariationDataSubtables().size() < 0xFFFF)
        store.AddSubtable();
    TGPOSPairLookupSub sub(font.FeatureSet, nullptr);
    foundation::TMemoryStream stream;
    TFakeOptimizer optimizer(&stream, 0, font.FeatureSet);
    EXPECT_THROW(sub.WriteValueRecord(stream, ValueFormatBit(vfXAdvance) | ValueFormatBit(vfXAdvDevice),
                                      pair->LayersFirst(), optimizer),
                 FontException);
    // The exception has to come before an index is handed to the optimizer, so none is counted.
    EXPECT_EQ(optimizer.VariationIndexCount, 0);
}

} // namespace
