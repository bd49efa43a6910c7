// Single, pair, mark and cursive positioning over the fontTools fixture of tests/data, against
// hb-shape where the engines agree.
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/marktoligature.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/single.h"

#include <gtest/gtest-spi.h>

#include <set>

using namespace fontengine;
using namespace gpostest;

namespace {

const std::string cFixture = FONTENGINE_SHAPING_DIR "/tests/data/gpos-fixture.ttf";

class GposFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.Load(cFixture)); }
    TGlyphContainer* Glyph(const char* aName) {
        const std::string ids[] = {".notdef", "space", "period", "A", "T", "V", "f", "i", "o",
                                   "x", "f_i", "gravecomb", "acutecomb", "dotbelowcomb", "kaf", "meem", "heh"};
        for (int i = 0; i < int(std::size(ids)); ++i)
            if (ids[i] == aName) return &font.Font.Glyph(i);
        return nullptr;
    }
    TRealFont font;
};

struct TFeatureCase {
    std::u16string Text;
    std::string Utf8;
    std::vector<const char*> Features;
    std::string HbFeatures;
};

// The comparison with hb-shape sees every field it prints: a glyph in the wrong cluster fails it,
// as does an answer the helper cannot read whole.
TEST(HbShapeComparison, AWrongClusterOrAnUnreadItemFails) {
    static const std::vector<TShapedGlyph> hb = ParseHbShape("[36=0+1270|57=1@-20,5+1270|12=3@0,-40+0]\n");
    ASSERT_EQ(hb,
              (std::vector<TShapedGlyph>{{36, 1270, 0, 0, 0}, {57, 1270, -20, 5, 1}, {12, 0, 0, -40, 3}}));
    static std::vector<TShapedGlyph> ours;
    ours = hb;
    EXPECT_EQ(ours, hb);
    ours[2].Cluster = 1;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ours, hb), "12=1+0@0,-40");
    EXPECT_NONFATAL_FAILURE(ParseHbShape("[36=0+1270|57=1@-20+1270]"), "does not read: 57=1@-20+1270");
    EXPECT_NONFATAL_FAILURE(ParseHbShape("[36=0+1270x]"), "does not read: 36=0+1270x");
}

TEST_F(GposFixture, PositionsMatchHbShape) {
    const TFeatureCase cases[] = {
        {u"A.V.", "A.V.", {"cpsp"}, "cpsp"},
        {u"AVTo", "AVTo", {"kern"}, "kern"},
        {u"V.Tx Vi TA", "V.Tx Vi TA", {"kern"}, "kern"},
        {u"AV.", "AV.", {"cpsp", "kern"}, "cpsp,kern"},
        {u"x\u0301\u0300", "x\u0301\u0300", {"mark", "mkmk"}, "mark,mkmk"},
        {u"o\u0323\u0301", "o\u0323\u0301", {"mark", "mkmk"}, "mark,mkmk"},
        {u"i\u0301A\u0323", "i\u0301A\u0323", {"mark"}, "mark"},
        // The mark does not stop the kerning of A V: the kern lookups skip nothing, so there is none.
        {u"A\u0301V", "A\u0301V", {"kern", "mark"}, "kern,mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utf8);
        const auto expected = HbShape(cFixture, c.Utf8, c.HbFeatures);
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        std::vector<TShapedGlyph> ours;
        {
            TOpenTypeFeatureTagRecList tags;
            for (const char* tag : c.Features)
                tags.AddFeature(tag);
            TShapingText text(c.Text);
            TShapeRequest request;
            request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) { text.AddTo(aRun); };
            request.FeatureSet = font.FeatureSet;
            request.Features = &tags;
            TGlyphRun run(&font.Font);
            EXPECT_TRUE(ShapeText(run, request).Shaped());
            ASSERT_EQ(run.Count(), 1);
            TRealFont::Append(*run[0], ours, &text);
        }
        EXPECT_EQ(ours, expected);
    }
}

// A mark after a ligature follows the component it came after; hb-shape forms the ligature with
// liga, here the run holds it with its component numbers already set.
TEST_F(GposFixture, MarkToLigatureAttachesToItsComponent) {
    const auto expected = HbShape(cFixture, "fi\u0301", "liga,mark");
    for (int component : {1, 0}) {
        SCOPED_TRACE(component);
        TGlyphRun run(&font.Font);
        run.ClearAndInit(false);
        run.AddGlyph(Glyph("f_i"));
        run.AddGlyph(Glyph("acutecomb"));
        run.Prepare(0);
        TScriptSegment& segment = *run[0];
        segment[0]->LigatureIndex = segment[1]->LigatureIndex = 1;
        segment[1]->ComponentIndex = component;
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature("mark");
        ApplyToRun(*font.FeatureSet, segment, tags, 0, false);
        std::vector<TShapedGlyph> ours;
        TRealFont::Append(segment, ours);
        // The run holds glyphs, not text: the clusters are those of the text "fi\u0301".
        ours[0].Cluster = 0;
        ours[1].Cluster = 2;
        if (component == 1) {
            ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
            EXPECT_EQ(ours, expected);
        } else {
            // Component 0's anchor (150, 760) against the mark's (-250, 520), from the pen after f_i.
            EXPECT_EQ(ours[1], (TShapedGlyph{12, 0, 150 + 250 - 560, 760 - 520, 2}));
        }
    }
    // The LigatureAttach gave f_i two components.
    EXPECT_EQ(Glyph("f_i")->LigaCompCount(), 2);
}

// A NULL anchor on a component: the mark stays where it is, and the lookup's later subtables may
// still attach it.
TEST_F(GposFixture, NullLigatureAnchorLeavesTheMark) {
    TGlyphRun run(&font.Font);
    run.ClearAndInit(false);
    run.AddGlyph(Glyph("f_i"));
    run.AddGlyph(Glyph("dotbelowcomb"));
    run.Prepare(0);
    TScriptSegment& segment = *run[0];
    segment[0]->LigatureIndex = segment[1]->LigatureIndex = 1;
    segment[1]->ComponentIndex = 1;
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature("mark");
    ApplyToRun(*font.FeatureSet, segment, tags, 0, false);
    EXPECT_EQ(segment[1]->PlacementGlyphMarkPos, nullptr);
}

// Right to left, each glyph's entry hangs on the exit of the one before; afterwards the chain is
// moved so that its last adjusted glyph sits on the baseline.
TEST_F(GposFixture, RightToLeftCursiveChainEndsOnTheBaseline) {
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature("curs");
    TShapeRequest request;
    request.Text = u"\u0643\u0645\u0647\u0301";
    request.FeatureSet = font.FeatureSet;
    request.Features = &tags;
    TGlyphRun run(&font.Font);
    ASSERT_TRUE(ShapeText(run, request).Shaped());
    ASSERT_EQ(run.Count(), 1);
    TScriptSegment& segment = *run[0];
    ASSERT_FALSE(segment.LTR());
    // kaf exit (0, 300) on meem entry (400, 220): -80 down; meem exit (0, -60) on heh entry (450, 0): +60.
    ASSERT_EQ(segment[1]->ConnectGlyphCursPrev, segment[0]);
    ASSERT_EQ(segment[2]->ConnectGlyphCursPrev, segment[1]);
    EXPECT_EQ(segment[1]->YPlacement, 80);
    EXPECT_EQ(segment[2]->YPlacement, -60);
    EXPECT_EQ(segment[0]->YPlacement, -20);
    std::vector<TShapedGlyph> ours;
    TRealFont::Append(segment, ours);
    // Drawn in visual order: the mark, heh, meem, kaf.
    EXPECT_EQ(ours[3].YOffset, -20);
    EXPECT_EQ(ours[2].YOffset, 60);
    EXPECT_EQ(ours[1].YOffset, 0) << "the last glyph of the chain is on the baseline";
}

// Without the RightToLeft flag nothing moves the start of the chain.
TEST_F(GposFixture, CursiveWithoutRightToLeftFlagIsNotAligned) {
    for (auto* lookup : font.FeatureSet->Lookups())
        if (lookup->GetLookupType() == 7) lookup->SetFlags(lookup->Flags() & ~RightToLeft);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature("curs");
    TShapeRequest request;
    request.Text = u"\u0643\u0645\u0647";
    request.FeatureSet = font.FeatureSet;
    request.Features = &tags;
    TGlyphRun run(&font.Font);
    ASSERT_TRUE(ShapeText(run, request).Shaped());
    ASSERT_EQ(run.Count(), 1);
    EXPECT_EQ((*run[0])[0]->YPlacement, 0);
}

// A glyph with both anchors is read into both lists.
TEST_F(GposFixture, CursiveGlyphWithBothAnchorsIsInBothLists) {
    TGPOSCursiveLookupSub* sub = nullptr;
    for (auto* lookup : font.FeatureSet->Lookups())
        if (lookup->GetLookupType() == 7) sub = dynamic_cast<TGPOSCursiveLookupSub*>(lookup->SubTables()[0]);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->Bases().ContainsGlyph(Glyph("meem")));
    EXPECT_TRUE(sub->Marks().ContainsGlyph(Glyph("meem")));
    EXPECT_FALSE(sub->Bases().ContainsGlyph(Glyph("heh"))) << "heh has a NULL exit anchor";
    EXPECT_EQ(sub->CoveredGlyphs().size(), 3u);
}

} // namespace

namespace {

// The GPOS seeds of the fuzz corpus keep reaching every positioning kind.
TEST(GposFuzzSeeds, TablesReadIntoEveryPositioningKind) {
    RegisterShapingLookupClasses();
    std::ifstream in(FONTENGINE_SHAPING_DIR "/fuzz/shapingcorpus/gpos-latin.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 1;
    while (at + 1 < bytes.size() && (bytes[at] || bytes[at + 1]))
        at += 2;
    ASSERT_LT(at + 2, bytes.size());
    TFontContainer font;
    font.SetGlyphCount(45);
    font.FontMasters().AddDefault();
    TOpenTypeFeatureSet set(&font);
    TGPOSOpenTypeFeatureSetReader(&set).LoadFromBytes(bytes.substr(at + 2));
    std::set<int> kinds;
    for (auto* lookup : set.Lookups())
        if (lookup->SubTables().Count() && !dynamic_cast<TRawLookupSub*>(lookup->SubTables()[0]))
            kinds.insert(lookup->GetLookupType());
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 6, 7}));
}

} // namespace

namespace {

// The fixture's mark-to-base subtable: six bases in one class, two mark classes with anchor
// classes of their own; "i" has no anchor of the bottom class.
TEST_F(GposFixture, MarkToBaseReadsClassesAndAnchorClasses) {
    TGPOSMarkToXXXLookupSub* sub = nullptr;
    for (auto* lookup : font.FeatureSet->Lookups())
        if (lookup->GetLookupType() == 3) sub = dynamic_cast<TGPOSMarkToXXXLookupSub*>(lookup->SubTables()[0]);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->Bases().Count(), 1);
    EXPECT_EQ(sub->Bases()[0]->Count(), 6);
    EXPECT_FALSE(sub->Bases()[0]->IsSingleClass());
    ASSERT_EQ(sub->Pairs().Count(), 2);
    TAnchorClass* top = sub->Pairs()[0]->AnchorClass();
    TAnchorClass* bottom = sub->Pairs()[1]->AnchorClass();
    EXPECT_NE(top->Name(), bottom->Name());
    EXPECT_EQ(sub->Pairs()[0]->MarkClass()->Count(), 2) << "acute and grave";
    EXPECT_TRUE(sub->Pairs()[1]->MarkClass()->IsSingleClass()) << "dot below alone";
    auto& anchors = font.FeatureSet->Anchors();
    EXPECT_NE(anchors.FindAnchor(Glyph("i"), top, false, 0), nullptr);
    EXPECT_EQ(anchors.FindAnchor(Glyph("i"), bottom, false, 0), nullptr);
}

TEST_F(GposFixture, CursiveSubtableWithoutExitsIsEmpty) {
    TGPOSCursiveLookup lookup(font.FeatureSet);
    auto* sub = static_cast<TGPOSCursiveLookupSub*>(lookup.AddSubTable());
    sub->Marks().Add(font.FeatureSet->GlyphClasses().ForceByGlyph(Glyph("heh")));
    EXPECT_TRUE(sub->Empty());
    sub->Bases().Add(font.FeatureSet->GlyphClasses().ForceByGlyph(Glyph("kaf")));
    EXPECT_FALSE(sub->Empty());
}

} // namespace
