// Auto-attached composites in a real font: members placed from the font's own advances, kerning
// and mark anchors, checked against fontTools' reading of the font's attachment and hb-shape.
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/outlines/layermetrics.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace fontengine;
using namespace gpostest;

namespace {

const char* const cDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TRealFont& DejaVu() {
    static TRealFont font;
    static const bool loaded = font.Load(cDejaVu);
    EXPECT_TRUE(loaded) << cDejaVu;
    return font;
}

// A new auto-attached composite of the named members, placed as the font model places it.
TGlyphContainer& Compose(TFontContainer& aFont, const std::string& aName, const std::string& aMembers) {
    aFont.DoAddGlyphByDefinition(aName + "=" + aMembers, aFont.Count(), true);
    TGlyphContainer* glyph = nullptr;
    EXPECT_TRUE(aFont.GlyphByName(aName, glyph)) << aName;
    return *glyph;
}

const TCompositeMember& Member(TGlyphContainer& aGlyph, int aIndex) {
    return aGlyph.Layers().DefaultMaster()->GetOutlineComposite()->Members().Get(aIndex);
}

int Advance(TGlyphContainer& aGlyph) {
    return aGlyph.Layers().DefaultMaster()->Metrics().GetIntValueAW();
}

TGlyphContainer& Named(TFontContainer& aFont, const std::string& aName) {
    TGlyphContainer* glyph = nullptr;
    EXPECT_TRUE(aFont.GlyphByName(aName, glyph)) << aName;
    return *glyph;
}

} // namespace

// Every composite of DejaVu Sans made of one base and one combining mark, rebuilt as an
// auto-attached composite: the mark lands where the font's mark-to-base attachment puts it (base
// anchor minus mark anchor, as fontTools reads GPOS), the base stays at the origin and the advance
// is the base's. Where the font's own composite agrees with its attachment (most of the accented
// capitals), that is also the font's own placement.
TEST(AutoAttach, MarksSitOnTheAnchorsOfTheFontsAttachment) {
    TRealFont& font = DejaVu();
    const std::string lines = testutil::RunShell(
        std::string("/usr/bin/python3 " FONTENGINE_SHAPING_DIR "/tests/autoattach_oracle.py ") + cDejaVu);
    std::istringstream in(lines);
    std::string name, base, mark;
    int dx, dy, fontDx, fontDy, count = 0, sameAsFont = 0;
    while (in >> name >> base >> mark >> dx >> dy >> fontDx >> fontDy) {
        SCOPED_TRACE(name);
        TGlyphContainer& glyph = Compose(font.Font, name + ".auto", base + "+" + mark);
        const TCompositeMember& placed = Member(glyph, 1);
        EXPECT_EQ(Member(glyph, 0).offsetX, 0);
        EXPECT_EQ(Member(glyph, 0).offsetY, 0);
        EXPECT_EQ(placed.offsetX, dx);
        EXPECT_EQ(placed.offsetY, dy);
        EXPECT_EQ(Advance(glyph), Advance(Named(font.Font, base)));
        if (fontDx == dx && fontDy == dy) {
            EXPECT_EQ(placed.offsetX, Member(Named(font.Font, name), 1).offsetX);
            ++sameAsFont;
        }
        ++count;
    }
    // The oracle ran and found the font's composites (108, of which 40 agree with the font's own).
    EXPECT_GE(count, 100) << lines;
    EXPECT_GE(sameAsFont, 30);
}

// The composite takes its base's anchors, moved with it, so that further marks attach to it; an
// attached mark passes on its own mark-to-mark anchor, moved by its offset, for stacking.
TEST(AutoAttach, CompositeInheritsTheAnchorsOfItsMembers) {
    TRealFont& font = DejaVu();
    TGlyphAnchors& anchors = font.FeatureSet->Anchors();
    TGlyphContainer& a = Named(font.Font, "a");
    TGlyphContainer& acute = Named(font.Font, "acutecomb");
    TGlyphContainer& glyph = Compose(font.Font, "aacutecomb.auto", "a+acutecomb");
    TAnchorClass* top = anchors.GetBestMarkAnchorClass(&a, &acute);
    ASSERT_NE(top, nullptr);
    const TOTGPOSAnchor* own = anchors.FindAnchor(&a, top, false, 0);
    const TOTGPOSAnchor* inherited = anchors.FindAnchor(&glyph, top, false, 0);
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(own) && TOTGPOSAnchor::IsValid(inherited));
    EXPECT_TRUE(inherited->AutoAttach());
    EXPECT_FALSE(inherited->Locked());
    // Stacking: the mark's base anchor of its mark-to-mark class, moved by where the mark went.
    const TCompositeMember& placed = Member(glyph, 1);
    int stacked = 0;
    for (int i = 0; i < font.FeatureSet->AnchorClasses().Count(); ++i) {
        TAnchorClass* cls = font.FeatureSet->AnchorClasses().Get(i);
        const TOTGPOSAnchor* markBase = anchors.FindAnchor(&acute, cls, false, 0);
        const TOTGPOSAnchor* result = anchors.FindAnchor(&glyph, cls, false, 0);
        if (!TOTGPOSAnchor::IsValid(markBase) || !anchors.FindAnchor(&acute, top, true, 0)) continue;
        ASSERT_TRUE(TOTGPOSAnchor::IsValid(result));
        EXPECT_EQ(result->XCoord(), markBase->XCoord() + placed.offsetX);
        EXPECT_EQ(result->YCoord(), markBase->YCoord() + placed.offsetY);
        ++stacked;
    }
    EXPECT_GE(stacked, 1);
    EXPECT_TRUE(own->UsedBy());
}

// Bases follow one another at the first one's advance plus the font's kerning of the pair (one
// pair kerns, the others do not): the second member's offset and the composite's advance equal
// hb-shape's pen positions of the same two characters with kerning only.
TEST(AutoAttach, BasesFollowAtTheAdvanceAndKerningOfTheFont) {
    TRealFont& font = DejaVu();
    struct TCase {
        const char* Text;
        const char* Members;
    } cases[] = {{"AV", "A+V"}, {"HH", "H+H"}, {"To", "T+o"}, {"xy", "x+y"}};
    bool kerned = false;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto expected = HbShape(cDejaVu, c.Text, "kern");
        ASSERT_EQ(expected.size(), 2u);
        TGlyphContainer& glyph = Compose(font.Font, std::string(c.Text) + ".pair", c.Members);
        EXPECT_EQ(Member(glyph, 0).offsetX, 0);
        EXPECT_EQ(Member(glyph, 1).offsetX, expected[0].XAdvance);
        EXPECT_EQ(Member(glyph, 1).offsetY, 0);
        EXPECT_EQ(Advance(glyph), expected[0].XAdvance + expected[1].XAdvance);
        const std::string first(1, c.Text[0]);
        kerned = kerned || expected[0].XAdvance != Advance(Named(font.Font, first));
    }
    EXPECT_TRUE(kerned) << "no pair of the table kerns";
}

// Right to left (Hebrew alef, bet with advances a and b): the first member ends at b, the second
// at 0, the advance is a + b, as hb-shape lays the two letters out.
TEST(AutoAttach, RightToLeftSetsEndAtTheOrigin) {
    TRealFont& font = DejaVu();
    const auto expected = HbShape(cDejaVu, "\u05D0\u05D1", "kern");
    ASSERT_EQ(expected.size(), 2u);
    TGlyphContainer& glyph = Compose(font.Font, "alefbet.auto", "uni05D0+uni05D1");
    const int a = Advance(Named(font.Font, "uni05D0")), b = Advance(Named(font.Font, "uni05D1"));
    EXPECT_EQ(Member(glyph, 0).offsetX, b);
    EXPECT_EQ(Member(glyph, 1).offsetX, 0);
    EXPECT_EQ(Advance(glyph), a + b);
    // hb-shape gives the visual order: bet at 0, then alef at its advance.
    EXPECT_EQ(expected[0].XAdvance, b);
    EXPECT_EQ(expected[0].XAdvance + expected[1].XAdvance, a + b);
}

// A mark as the first member is a base: the next base follows at its advance.
TEST(AutoAttach, FirstMemberIsABaseEvenWhenItIsAMark) {
    TRealFont& font = DejaVu();
    TGlyphContainer& glyph = Compose(font.Font, "dotbelowa.auto", "dotbelowcomb+a+dotbelowcomb");
    const int dotAdvance = Advance(Named(font.Font, "dotbelowcomb"));
    EXPECT_EQ(Member(glyph, 1).offsetX, dotAdvance);
    EXPECT_EQ(Advance(glyph), dotAdvance + Advance(Named(font.Font, "a")));
    // The last dot is a mark again and sits on the a.
    TGlyphContainer& single = Compose(font.Font, "adotbelow.auto", "a+dotbelowcomb");
    EXPECT_EQ(Member(glyph, 2).offsetX, Member(single, 1).offsetX + dotAdvance);
    EXPECT_EQ(Member(glyph, 2).offsetY, Member(single, 1).offsetY);
}

// Composites that name themselves, each other, or a chain far deeper than any font needs, are
// placed in one pass without hanging or exhausting the stack.
TEST(AutoAttach, CyclesAndDeepChainsEnd) {
    TRealFont font;
    ASSERT_TRUE(font.Load(cDejaVu));
    TFontContainer& f = font.Font;
    const int a = Named(f, "a").GlyphIndex();
    auto composite = [&](int aMember0, int aMember1) -> TGlyphContainer& {
        TGlyphContainer& glyph = f.AddGlyph(TGlyphType::gtComposite);
        TOutlineComposite& outline = glyph.Layers().DefaultMaster()->CreateOutlineComposite();
        outline.Members().Add().GlyphIndexOrg = aMember0;
        outline.Members().Add().GlyphIndexOrg = aMember1;
        glyph.SetAutoAttach(true);
        return glyph;
    };
    TGlyphContainer& self = composite(f.Count(), a); // names itself
    TGlyphContainer& p = composite(f.Count() + 1, a);
    TGlyphContainer& q = composite(p.GlyphIndex(), a); // p and q name each other
    TGlyphContainer& outside = composite(a, 1 << 20);  // a member outside the font
    std::vector<TGlyphContainer*> chain;
    for (int i = 0; i < 5000; ++i)
        chain.push_back(&composite(chain.empty() ? a : chain.back()->GlyphIndex(), a));
    for (TGlyphContainer* glyph : {&self, &p, &q, &outside, chain.back()})
        glyph->DoPositionGlyphMembers();
    for (TGlyphContainer* glyph : {&self, &p, &q, &outside, chain.back()})
        EXPECT_TRUE(glyph->States().Contains(gsAutoAttachProcessed));
    // The second a follows the first member's advance; the member outside the font stays put.
    EXPECT_EQ(Member(outside, 0).offsetX, 0);
    EXPECT_EQ(Member(outside, 1).offsetX, 0);
    EXPECT_EQ(Advance(outside), Advance(Named(f, "a")));
}

// In a variable font every master the members have gets its own layer, placed with that
// master's advances and anchors: as hb-shape places the same glyphs at that weight.
TEST(AutoAttach, EveryMasterOfTheMembersIsPlacedWithItsOwnValues) {
    const std::string path = FONTENGINE_SHAPING_DIR "/tests/data/instances.ttf";
    TRealFont font;
    ASSERT_TRUE(font.Load(path));
    TGlyphContainer& pair = Compose(font.Font, "AA.auto", "A+A");
    TGlyphContainer& accented = Compose(font.Font, "Aacute.auto", "A+acutecomb");
    ASSERT_EQ(pair.Layers().Count(), Named(font.Font, "A").Layers().Count());
    ASSERT_GE(pair.Layers().Count(), 2);
    for (int i = 0; i < pair.Layers().Count(); ++i) {
        TGlyphLayerMaster& layer = pair.Layers().Get(i);
        ASSERT_NE(layer.Master(), nullptr);
        // The weight axis runs 400..700 without avar: the user value from the normalised one.
        const double weight = 400 + 300 * layer.Master()->Tuple()[0];
        SCOPED_TRACE(weight);
        const std::string options = "--variations=wght=" + std::to_string(int(weight));
        const auto spaced = HbShape(path, "AA", "kern", options);
        ASSERT_EQ(spaced.size(), 2u);
        EXPECT_EQ(layer.GetOutlineComposite()->Members().Get(1).offsetX, spaced[0].XAdvance);
        EXPECT_EQ(layer.Metrics().GetIntValueAW(), spaced[0].XAdvance + spaced[1].XAdvance);

        const auto marked = HbShape(path, "A\u0301", "mark", options);
        ASSERT_EQ(marked.size(), 2u);
        TGlyphLayerMaster* accentLayer = accented.Layers().FindByMaster(layer.Master());
        ASSERT_NE(accentLayer, nullptr);
        const TCompositeMember& mark = accentLayer->GetOutlineComposite()->Members().Get(1);
        // hb-shape's offset of the mark is from the pen after A, whose advance it keeps.
        EXPECT_EQ(mark.offsetX, marked[1].XOffset + marked[0].XAdvance);
        EXPECT_EQ(mark.offsetY, marked[1].YOffset);
    }
}

// Bases joined by cursive anchors: the second's entry lands on the first's exit. Left to right
// the set then ends at the second's advance; the composite takes the first's entry and the last
// one's exit, moved with them.
TEST(AutoAttach, CursiveAnchorsJoinBases) {
    TRealFont font;
    ASSERT_TRUE(font.Load(cDejaVu));
    TGlyphAnchors& anchors = font.FeatureSet->Anchors();
    TGlyphContainer& n = Named(font.Font, "n");
    TGlyphContainer& m = Named(font.Font, "m");
    const TAnchorClass* cursive = font.FeatureSet->AnchorClasses().EntryExitClass();
    anchors.ForceAnchor(&n, cursive, true, 0)->SetCoords(30, 0);
    anchors.ForceAnchor(&n, cursive, false, 0)->SetCoords(1100, 100);
    anchors.ForceAnchor(&m, cursive, true, 0)->SetCoords(50, 0);
    anchors.ForceAnchor(&m, cursive, false, 0)->SetCoords(1700, 20);
    TGlyphContainer& glyph = Compose(font.Font, "nm.auto", "n+m");
    EXPECT_EQ(Member(glyph, 1).offsetX, 1100 - 50);
    EXPECT_EQ(Member(glyph, 1).offsetY, 100);
    EXPECT_EQ(Advance(glyph), 1100 - 50 + Advance(m));
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(anchors.FindEntry(&glyph)));
    EXPECT_EQ(anchors.FindEntry(&glyph)->XCoord(), 30);
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(anchors.FindExit(&glyph)));
    EXPECT_EQ(anchors.FindExit(&glyph)->XCoord(), 1700 + 1050);
    EXPECT_EQ(anchors.FindExit(&glyph)->YCoord(), 20 + 100);
}
