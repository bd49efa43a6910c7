// The layer set's own answers: default master, compatibility caches, tags, the missing-glyph
// frame, and masters made by interpolation, those of Inter beside fontTools' instancer.
#include "fontengine/base/tagsettings.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/importfile.h"
#include "foundation/stream.h"
#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace fontengine;

namespace {

// Builds a closed-shape list of four on-curve points, up the left side first, which runs clockwise
// with y pointing up. Square(0, 0, 100) gives (0,0), (0,100), (100,100), (100,0). Any two squares
// have the same point count and flags, so layers holding one square each can be interpolated
// whatever their sizes.
std::unique_ptr<TContour> Square(double x, double y, double size) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(x, y, true);
    c->AddNewPointDouble(x, y + size, true);
    c->AddNewPointDouble(x + size, y + size, true);
    c->AddNewPointDouble(x + size, y, true);
    return c;
}

TEST(GlyphLayerSet, AnswersWithoutAUsableDefaultMaster) {
    TFontMaster bold;
    TGlyphLayers layers;
    TGlyphLayerMaster& main = layers.AddMaster(nullptr);
    main.CreateOutlineSimple().AddContour(Square(0, 0, 100));
    EXPECT_FALSE(layers.AllowMakeCompatible()) << "a single layer";
    TGlyphLayerMaster& other = layers.AddMaster(&bold);
    other.CreateOutlineSimple().AddContour(Square(0, 0, 120));
    // Sizes 100 and 120 differ only in coordinates, not in structure, and the layer without a
    // master still serves as the default to compare with.
    EXPECT_TRUE(layers.GetCompatibleLayers());
    EXPECT_TRUE(layers.GetInterpolationIssues().Empty());
    // Every layer ignored: no default, so nothing is compatible.
    main.SetIgnore(true);
    other.SetIgnore(true);
    // The compatible answer was already read above, so it is dropped explicitly before the
    // questions are asked again with both layers ignored.
    layers.InvalidateCompatibility();
    EXPECT_EQ(layers.DefaultMaster(), nullptr);
    EXPECT_FALSE(layers.GetCompatibleLayers());
    EXPECT_EQ(main.CompatibilityIssues(), TInterpolationIssues{lciOutlines});
    EXPECT_EQ(other.CompatibilityIssues(), TInterpolationIssues{lciOutlines});
    EXPECT_FALSE(layers.AllowMakeCompatible());
}

// Unlike the test above, this one never calls InvalidateCompatibility: the edit of an outline has
// to reach the set by itself.
TEST(GlyphLayerSet, OutlineChangesReachTheCachesAndStates) {
    TFontMaster bold;
    TGlyphLayers layers;
    TGlyphLayerMaster& main = layers.AddMaster(nullptr);
    main.CreateOutlineSimple().AddContour(Square(0, 0, 100));
    TGlyphLayerMaster& other = layers.AddMaster(&bold);
    other.CreateOutlineSimple().AddContour(Square(0, 0, 120));
    EXPECT_TRUE(layers.GetCompatibleLayers());
    // Creating the outlines has left state bits behind. Clearing them first means the bit tested
    // further down can only come from the added contour.
    layers.ResetStates();
    EXPECT_EQ(layers.CalcCombinedStates(), 0);
    // A contour more in one layer: the cached answer follows at the next read.
    other.GetOutlineSimple()->AddContour(Square(500, 0, 10));
    // The combined states are gathered from the layers, so an edit made directly on one layer's
    // outline must show here.
    EXPECT_TRUE(layers.CalcCombinedStates() & LayerStateBit(lsOutlineChanged));
    EXPECT_FALSE(layers.GetCompatibleLayers());
    // The issue is reported on the layer that departs from the default: it now has two contours
    // against one.
    EXPECT_EQ(other.CompatibilityIssues(), TInterpolationIssues{lciOutlines});
    layers.ResetStates();
    EXPECT_EQ(layers.CalcCombinedStates(), 0);
}

// Collects the glyphs a dispatch reports changed.
struct TChangedListener : IFontContainerEventListener {
    // Glyph indexes in the order reported. Nothing here empties the list, so a test that makes
    // several edits clears it between them.
    std::vector<int> Changed;
    void NotifyBeginDispatch(TFontContainerEventManager&) override {}
    void NotifyEndDispatch(TFontContainerEventManager&) override {}
    void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx&) override {}
    // Appends without looking for duplicates, so a glyph reported twice, or in a second dispatch,
    // makes a comparison with the expected list fail.
    void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx& aGlyphs) override {
        for (int i = 0; i < aGlyphs.Count(); ++i)
            Changed.push_back(aGlyphs.Items(i)->GlyphIndex());
    }
    void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx&) override {}
    void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
    void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
    void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates) override {}
    void NotifyGlyphSyncSelection(TFontContainerEventManager&) override {}
};

// 0 a square; 1 places 0; 2 places 1; 3 a square of its own; 4 and 5 place each other.
struct TDependentFont {
    TFontContainer Font;
    // Glyph indexes follow from the order of the AddGlyph calls, and the tests name glyphs by
    // these numbers. Inserting a glyph anywhere but at the end shifts their meaning.
    TDependentFont() {
        // The default master comes before the glyphs, because each glyph's default layer is
        // dereferenced below without a check.
        Font.FontMasters().AddDefault();
        Font.AddGlyph(TGlyphType::gtSimple)
            .Layers()
            .DefaultMaster()
            ->GetOutlineSimple()
            ->AddContour(Square(0, 0, 100));
        // Each pass adds the composite one index above its member: glyph 1 places 0, then glyph 2
        // places 1.
        for (int member : {0, 1})
            Place(Font.AddGlyph(TGlyphType::gtComposite), member);
        Font.AddGlyph(TGlyphType::gtSimple)
            .Layers()
            .DefaultMaster()
            ->GetOutlineSimple()
            ->AddContour(Square(0, 0, 50));
        // Both glyphs of the cycle must exist before either is filled, since each needs the index
        // of the other. The reference to the first is held across the second AddGlyph.
        TGlyphContainer& a = Font.AddGlyph(TGlyphType::gtComposite);
        TGlyphContainer& b = Font.AddGlyph(TGlyphType::gtComposite);
        Place(a, b.GlyphIndex());
        Place(b, a.GlyphIndex());
        // Drops the changes that building the font recorded, so that a test sees only the effects
        // of its own edits.
        Font.ResetGlyphStates();
    }
    // Adds one member to the default layer, creating the composite outline only if the layer has
    // none. Repeated calls therefore add members instead of replacing them.
    static void Place(TGlyphContainer& aGlyph, int aMember) {
        TGlyphLayerMaster& layer = *aGlyph.Layers().DefaultMaster();
        TOutlineComposite* composite = layer.GetOutlineComposite();
        if (!composite) composite = &layer.CreateOutlineComposite();
        composite->Members().Add().GlyphIndexOrg = aMember;
    }
    TGlyphLayers& Layers(int aIndex) { return Font.Glyph(aIndex).Layers(); }
};

// Changes travel from a member up to the composites that place it, never down. Editing 1 reports 1
// and 2 but not 0; editing 0 reports 0, 1 and 2. In the cycle, editing 4 reaches 5, which leads
// back to 4, and each must be listed once.
TEST(GlyphLayerSet, AMembersEditReachesTheCompositesThatPlaceIt) {
    TDependentFont f;
    auto listener = std::make_shared<TChangedListener>();
    f.Font.AddListener(listener);
    struct TCase {
        int Edited;
        std::vector<int> Changed;
    };
    // Nested composites follow their member; a cycle ends.
    for (const TCase& c : {TCase{0, {0, 1, 2}}, TCase{3, {3}}, TCase{1, {1, 2}}, TCase{4, {4, 5}}}) {
        SCOPED_TRACE(c.Edited);
        listener->Changed.clear();
        f.Font.BeginUpdate();
        f.Layers(c.Edited).DefaultMaster()->Outline()->MoveOutline(10, 0);
        // The listener's list is compared only after the update has ended, when the changes have
        // been dispatched.
        f.Font.EndUpdate();
        EXPECT_EQ(listener->Changed, c.Changed);
    }
    f.Font.RemoveListener(listener);
}

TEST(GlyphLayerSet, DependencyQuestionsAskTheMemberGlyphs) {
    TDependentFont f;
    TOutlineBase& outer = *f.Layers(2).DefaultMaster()->Outline();
    // The result is not needed: the call fills the cached box, so that it counts as up to date
    // until something outdates it.
    outer.BoundingBoxInk();
    // Being changed: nested members are asked, unrelated and cyclic glyphs answer no.
    f.Font.Glyph(0).MarkChanging();
    EXPECT_TRUE(f.Layers(2).HasChangingDependancy());
    EXPECT_TRUE(f.Layers(1).HasChangingDependancy());
    EXPECT_FALSE(f.Layers(3).HasChangingDependancy());
    EXPECT_FALSE(f.Layers(4).HasChangingDependancy());
    // Changed: the answer outdates the composites' boxes and is kept in the glyphs' states.
    f.Font.Glyph(0).MarkChanged();
    // Order matters here. Marking the member leaves the composite's box alone; it is the question
    // on the next line that outdates it, so this must be checked before asking.
    EXPECT_FALSE(outer.BoundingBoxesOutdated());
    EXPECT_TRUE(f.Layers(2).HasChangedDependancy());
    EXPECT_TRUE(outer.BoundingBoxesOutdated());
    // Glyph 2 reaches glyph 0 through glyph 1, and the glyph in between is marked along the way.
    EXPECT_TRUE(f.Font.Glyph(1).States().Contains(gsChanged));
    EXPECT_FALSE(f.Layers(4).HasChangedDependancy());
    // A member waiting for deletion asks for simplification, with its glyph's masters.
    TFontMasterReferenceList masters;
    // The null entry is there to show that the list is output only: a negative answer leaves it
    // empty, whatever it held.
    masters.push_back(nullptr);
    EXPECT_FALSE(f.Layers(1).NeedsSimplification(masters, false));
    EXPECT_TRUE(masters.empty());
    // With true as second argument the answer is yes although no member is marked for deletion
    // yet.
    EXPECT_TRUE(f.Layers(1).NeedsSimplification(masters, true));
    EXPECT_EQ(masters, (std::vector<TFontMaster*>{f.Font.FontMasters().DefaultMaster()}));
    f.Font.Glyph(0).MarkForDeletion();
    EXPECT_TRUE(f.Layers(1).NeedsSimplification(masters, false));
    // Only direct members count. Glyph 2 places glyph 1, which is not marked itself, so the
    // deletion of glyph 0 does not carry through as a change does.
    EXPECT_FALSE(f.Layers(2).NeedsSimplification(masters, false));
}

TEST(GlyphLayerSet, AllLayerPasses) {
    TFontContainer font;
    TFontMaster& main = font.FontMasters().AddDefault();
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TFontMaster bold;
    glyph.Layers().AddMaster(&bold).CreateOutlineSimple().AddContour(Square(0, 0, 10));
    TGlyphLayers& layers = glyph.Layers();
    ASSERT_EQ(layers.DefaultMaster()->Master(), &main);
    // An expression that names no glyph falls back to the plain value in every layer.
    for (int i = 0; i < layers.Count(); ++i) {
        layers.Get(i).Metrics().SetTarget(0, etLayer);
        layers.Get(i).Metrics().SetExpression(0, "=nosuchglyph");
    }
    // Only the target goes back to the plain value; the text of the expression is kept, as the
    // loop below checks.
    layers.ClearInvalidExpressions();
    for (int i = 0; i < layers.Count(); ++i) {
        EXPECT_EQ(layers.Get(i).Metrics().Target(0), etValue);
        EXPECT_EQ(layers.Get(i).Metrics().Expression(0), "=nosuchglyph");
    }
    // A new colour-layer selection is every layer's selection change.
    layers.ResetStates();
    layers.ColorSelectionChanged();
    for (int i = 0; i < layers.Count(); ++i)
        EXPECT_TRUE(layers.Get(i).States() & LayerStateBit(lsSelectionChanged));
}

TEST(GlyphLayerSet, TagsOfAllLayers) {
    TFontMaster bold;
    TGlyphLayers layers;
    TAlphaColor color = 0;
    EXPECT_FALSE(layers.SameTagColor(color)) << "no layers";
    TGlyphLayerMaster& main = layers.AddMaster(nullptr);
    TGlyphLayerMaster& other = layers.AddMaster(&bold);
    EXPECT_FALSE(layers.HasTags());
    main.TagObject().SetTagColor(0xFF00FF00);
    EXPECT_TRUE(layers.HasTags());
    // One layer without a tag: not the same colour, whatever the tagged ones share.
    EXPECT_FALSE(layers.SameTagColor(color));
    other.TagObject().SetTagColor(0xFF00FF00);
    // The colour is passed back through the argument, and is read here only after a positive
    // answer.
    EXPECT_TRUE(layers.SameTagColor(color));
    EXPECT_EQ(color, 0xFF00FF00u);
    other.TagObject().SetTagColor(0xFFFF0000);
    EXPECT_FALSE(layers.SameTagColor(color));
    layers.ClearTags();
    EXPECT_FALSE(layers.HasTags());
}

TEST(GlyphLayerSet, ForceMasterAndTheMissingGlyphFrame) {
    TFontMaster bold, light;
    TGlyphLayers layers;
    // Nothing to interpolate from: the new layer is empty.
    TGlyphLayerMaster& first = layers.ForceMaster(&bold, true);
    EXPECT_TRUE(first.OutlineIsEmpty());
    // Asking again for a master that has a layer returns that same layer, not a second one.
    EXPECT_EQ(&layers.ForceMaster(&bold, true), &first);
    EXPECT_TRUE(layers.States() & LayerStateBit(lsOutlineChanged));

    TGlyphLayers frame;
    TGlyphLayerMaster& main = frame.AddMaster(nullptr);
    main.CreateOutlineEmpty();
    // The frame is 1024 wide and 1280 high with 180 on both sides, so it spans x from 180 to 1204
    // and the advance is 180 + 1024 + 180 = 1388.
    frame.AddMissingGlyphOutlines(1024, 1280, 32, 180);
    ASSERT_TRUE(main.OutlineIsSimple());
    const TOutlineSimple& simple = *main.GetOutlineSimple();
    ASSERT_EQ(simple.ContourCount(), 2);
    // The two contours run in opposite directions, so that under the nonzero winding rule the
    // inner one cuts a hole and a frame remains.
    EXPECT_EQ(simple.Contour(0).ContourDirection(), TContourDirection::cdClockwise);
    EXPECT_EQ(simple.Contour(1).ContourDirection(), TContourDirection::cdCounterClockwise);
    EXPECT_EQ(main.IntValueHmtxLSB(), 180);
    EXPECT_EQ(main.Metrics().GetIntValueAW(), 180 + 1024 + 180);
    EXPECT_DOUBLE_EQ(simple.BoundingBox().Left, 180);
    EXPECT_DOUBLE_EQ(simple.BoundingBox().Bottom, 1280);
    // Without a location to interpolate at, a new layer copies the default master.
    TGlyphLayerMaster& copied = frame.ForceMaster(&light, true);
    ASSERT_TRUE(copied.OutlineIsSimple());
    EXPECT_EQ(copied.GetOutlineSimple()->ContourCount(), 2);
    EXPECT_FALSE(copied.Ignore());
}

// ---- Inter beside fontTools' instancer -----------------------------------------------------------

class InterInstances : public ::testing::Test {
protected:
    // Runs once, before the suite's first test makes its font container.
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

// For each weight a separate process instantiates the same font file, and its points are compared
// one by one with those of a layer computed here. The font must be installed at the given path;
// otherwise the import assertion fails.
TEST_F(InterInstances, ReinterpolatedMastersHaveTheInstancersPoints) {
    const std::string path = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    TFontContainer font;
    {
        ASSERT_TRUE(importfile::ImportFontFile(font, path));
    }
    // The location built below sets a value for one axis only.
    ASSERT_EQ(font.VariationAxes().Count(), 1);
    std::vector<int> glyphs;
    std::string indexes;
    for (char32_t c : std::u32string(U"AagRS&o08@Qe")) {
        TGlyphContainer* glyph = nullptr;
        ASSERT_TRUE(font.GlyphByCodepoint(int32_t(c), glyph));
        glyphs.push_back(glyph->GlyphIndex());
    }
    int compared = 0, exact = 0, apart = 0;
    // The weights must be whole numbers: the peer gets them cut to int, while the location takes
    // the double.
    for (double weight : {250.0, 600.0, 780.0}) {
        std::vector<std::string> args{PYTHON3, FONTENGINE_OUTLINES_DIR "/tests/instancer_peer.py", path,
                                      "wght=" + std::to_string(int(weight))};
        for (int g : glyphs)
            args.push_back(std::to_string(g));
        int exitCode = -1;
        std::istringstream peer(testutil::Run(args, exitCode));
        ASSERT_EQ(exitCode, 0) << "the instancer peer failed";
        std::map<int, std::string> want;
        std::string line;
        // A line holds a word, a glyph index and then that glyph's points. The rest of the line is
        // stored unparsed under its index.
        while (std::getline(peer, line)) {
            std::istringstream in(line);
            std::string word;
            int index = -1;
            in >> word >> index;
            std::getline(in, want[index]);
        }
        // Catches glyphs the peer left out. It also needs the twelve characters to map to twelve
        // different glyphs, as the map keeps one entry per index.
        ASSERT_EQ(want.size(), glyphs.size());

        TDSLocation location;
        location.AddAxisValue(font.VariationAxes().Get(0).AxisTag, weight);
        TFontMaster& master = font.FontMasters().ForceByLocation(location, false);
        for (int g : glyphs) {
            TGlyphLayers& layers = font.Glyph(g).Layers();
            // The weight must not be one where the font already has a master with a layer, so that
            // Reinterpolate has to create the layer.
            ASSERT_EQ(layers.FindByMaster(&master), nullptr);
            TGlyphLayerMaster& layer = layers.Reinterpolate(&master);
            EXPECT_EQ(layers.FindByMaster(&master), &layer);
            EXPECT_FALSE(layer.Ignore());
            ASSERT_TRUE(layer.OutlineIsSimple()) << g;
            // The peer's points, then ours in the same order.
            std::istringstream peerPoints(want[g]);
            std::vector<std::array<double, 3>> theirs;
            // Each word is x, y and an on-curve flag joined by commas, so splitting at white space
            // yields one point at a time.
            for (std::string word; peerPoints >> word;) {
                std::array<double, 3> p{};
                std::sscanf(word.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
                theirs.push_back(p);
            }
            const TOutlineSimple& simple = *layer.GetOutlineSimple();
            // Must stop the test on a mismatch, because the peer's list is indexed below without a
            // bounds check.
            ASSERT_EQ(simple.NumberOfPoints(), int(theirs.size())) << "glyph " << g;
            // Counts points across all contours, while the inner index starts again at each
            // contour; the peer's list is flat.
            size_t k = 0;
            for (int c = 0; c < simple.ContourCount(); ++c)
                for (int i = 0; i < simple.Contour(c).Count(); ++i, ++k) {
                    const TTrueTypePoint& p = simple.Contour(c).Get(i);
                    // Rounds halves upwards, as fontTools does: 10.5 becomes 11 and -10.5 becomes
                    // -10, where std::round would give -11. Our coordinates keep their fractions
                    // until this point.
                    const double dx = std::fabs(std::floor(p.Coordinate.X + 0.5) - theirs[k][0]);
                    const double dy = std::fabs(std::floor(p.Coordinate.Y + 0.5) - theirs[k][1]);
                    EXPECT_EQ(p.OnCurve, theirs[k][2] != 0) << "glyph " << g << " point " << k;
                    EXPECT_EQ(std::max(dx, dy), 0)
                        << "glyph " << g << " point " << k << " at wght " << weight;
                    // The conditional picks the counter to increment, so each point is counted
                    // exactly once.
                    ++(dx == 0 && dy == 0 ? exact : apart);
                }
            // A master with a layer is computed again from the others; the result stands.
            EXPECT_EQ(&layers.Reinterpolate(&master), &layer);
            EXPECT_FALSE(layer.Ignore());
            ++compared;
        }
    }
    // Twelve characters at three weights.
    EXPECT_EQ(compared, 36);
    std::cout << "Inter at wght 250, 600, 780: " << compared << " glyphs, " << exact
              << " points equal to the instancer's, " << apart << " apart\n";
}

} // namespace
