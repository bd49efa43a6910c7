/*
 * Exercises the kerning converter in both directions between a kern table and GPOS pair lookups.
 * The fixture gives each test a small font and an empty kern table. One test fills the table and
 * reads back the lookup that the converter adds to the feature set. The other builds a lookup by
 * hand, registers it under a feature and reads the entries that arrive in the table.
 */
#include "fontengine/shaping/tests/shapingfixture.h"

#include "fontengine/model/tables/tablekern.h"
#include "fontengine/shaping/kerningconverter.h"
#include "fontengine/shaping/pair.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace shapingtest;

namespace {

class KerningConverter : public ::testing::Test {
protected:
    KerningConverter() {
        font.Font.FontMasters().AddDefault();
        for (const char* name : {"A", "V", "T", "o", "x"})
            font.AddGlyph(name, name[0]);
        // The code -1 leaves this glyph without a character, so a class can hold a member that
        // must yield no kern entry.
        font.AddGlyph("unencoded", -1);
        font.FeatureSet->AddScript("latn")->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    }
    int Id(const char* aName) { return font.Glyph(aName)->GlyphIndex(); }
    TShapingFont font;
    TTableKern kern{TTag("kern")};
};

TEST_F(KerningConverter, KernPairsBecomeOneLookupInTableOrder) {
    kern.AddKerningPairNew(Id("T"), Id("o"), -70);
    // The same pair follows again with -80. Neither the zero value nor the repeat may be dropped
    // or merged, hence three pairs below.
    kern.AddKerningPairNew(Id("A"), Id("V"), 0);
    kern.AddKerningPairNew(Id("A"), Id("V"), -80);
    TKerningConverter().KernToGPOS(*font.FeatureSet, kern);
    ASSERT_EQ(font.FeatureSet->Lookups().Count(), 1);
    auto* lookup = font.FeatureSet->Lookups()[0];
    EXPECT_EQ(lookup->Name, "KerningFromKernTable");
    ASSERT_EQ(lookup->SubTables().Count(), 1);
    auto& pairs = static_cast<TGPOSPairLookupSub*>(lookup->SubTables()[0])->Items();
    ASSERT_EQ(pairs.Count(), 3);
    // A was added to the font before T, so a result sorted by glyph would start with A; T first
    // shows that table order is kept.
    EXPECT_EQ(pairs[0]->ClassFirst()->PrimaryGlyph(), font.Glyph("T"));
    EXPECT_EQ(pairs[0]->ValueFirstObsolete().XAdvance(), -70);
    EXPECT_EQ(pairs[1]->ValueFirstObsolete().XAdvance(), 0);
    EXPECT_EQ(pairs[2]->ValueFirstObsolete().XAdvance(), -80);
    EXPECT_EQ(pairs[2]->LayersSecond().Count(), 1);
}

TEST_F(KerningConverter, PlainAdvancePairsBecomeEncodedGlyphPairs) {
    auto* lookup = font.FeatureSet->AddLookup(LookupClassOf<TGPOSPairLookup>());
    font.FeatureSet->AddLookupToFeature("latn", "kern", lookup);
    auto* plain = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    auto cls = [&](std::initializer_list<const char*> aNames) {
        auto* c = new TGlyphClass(font.FeatureSet.get(), gcsUser);
        for (const char* name : aNames)
            c->Glyphs().push_back(font.Glyph(name));
        font.FeatureSet->GlyphClasses().Add(c);
        return c;
    };
    // Two first glyphs by three second glyphs make six combinations. Those of the unencoded glyph
    // fall away, which leaves A with V, o and x, at -40 each.
    TGPOSPair* pair = plain->AddPair(cls({"A", "unencoded"}), cls({"V", "o", "x"}));
    pair->LayersFirst().SetEmpty();
    pair->LayersFirst().Get(0).Value().SetXAdvance(-40);
    pair->LayersSecond().SetEmpty();
    auto* placed = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    TGPOSPair* other = placed->AddPair(cls({"T"}), cls({"o"}));
    other->LayersFirst().SetEmpty();
    // This value has a placement of -5 beside its advance of -5, and a kern entry has room for one
    // number only.
    other->LayersFirst().Get(0).Value().SetValues(-5, 0, -5, 0);
    other->LayersSecond().SetEmpty();
    TKerningConverter().GPOSToKern(*font.FeatureSet, kern);
    ASSERT_EQ(kern.Count(), 3) << "the unencoded glyph and the placement subtable give none";
    for (int i = 0; i < kern.Count(); ++i) {
        EXPECT_EQ(kern.Get(i).Left, Id("A"));
        EXPECT_EQ(kern.Get(i).Value, -40);
    }
}

} // namespace
