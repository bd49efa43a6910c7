// The layer selection: modes and what they clear, select-all and invert per kind, the shared
// selections of a glyph's layers, the lazy boxes with their pivot, and the selection carried
// through decomposition and into the change dispatch.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/testcontours.h"

#include <gtest/gtest.h>

using namespace fontengine;
using fontengine::testcontours::Rect;

namespace {

TGlyphLayerMaster& Layer(TGlyphContainer& aGlyph) {
    return *aGlyph.Layers().DefaultMaster();
}

// Glyph 0 and 1 simple, glyph 2 a composite of 0, 1 and 0 moved right by 1000.
class LayerSelection : public ::testing::Test {
protected:
    void SetUp() override {
        TOutlineSimple& a = Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple();
        a.AddContour(Rect(0, 0, 100, 100));
        a.AddContour(Rect(200, 50, 300, 400));
        TOutlineSimple& b = Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple();
        b.AddContour(Rect(10, 500, 20, 600));
        TOutlineComposite& c = Layer(font.AddGlyph(TGlyphType::gtComposite)).CreateOutlineComposite();
        for (int index : {0, 1, 0}) {
            TCompositeMember& member = c.Members().Add();
            member.GlyphIndexOrg = index;
        }
        c.Members().Get(2).offsetX = 1000;
    }
    TGlyphLayerMaster& Simple() { return Layer(font.Glyph(0)); }
    TGlyphLayerMaster& Composite() { return Layer(font.Glyph(2)); }
    TFontContainer font;
};

TEST_F(LayerSelection, ModeIsDecidedFromTheDrawingModeAndClearsWhatItCannotShow) {
    EXPECT_EQ(Simple().Selection().SelectionMode(), TElementSelectionMode::smContour);
    // A glyph with colour layers starts in the colour mode, one with an SVG document in the SVG mode.
    font.Glyph(1).ColorGlyphs().Add(&font.Glyph(0), 0);
    EXPECT_EQ(Layer(font.Glyph(1)).Selection().SelectionMode(), TElementSelectionMode::smColorCOLR);
    font.Glyph(2).ColorSVGDocument.WriteBytes(std::string("<svg/>"));
    EXPECT_EQ(Composite().Selection().SelectionMode(), TElementSelectionMode::smColorSVG);

    TGlyphLayerSelection& s = Simple().Selection();
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    s.AddContourSelection(1);
    s.AddPointSelection(0, 2);
    s.AddColorGlyphSelection(0);
    s.SetContourSelectionMode(TContourSelectionMode::csmRotateAndSkew);
    s.SetPointSelectionMode(TPointSelectionMode::psmResize);
    EXPECT_EQ(s.UserSelector(), TUserSelector::usRotateAndSkew);
    changes = 0;
    s.SetSelectionMode(TElementSelectionMode::smPoint);
    EXPECT_EQ(s.ContourSelection().Count(), 0);
    EXPECT_EQ(s.PointSelection().Count(), 1);
    EXPECT_EQ(s.ColorGlyphSelection()->Count(), 0);
    EXPECT_EQ(s.ContourSelectionMode(), TContourSelectionMode::csmResize);
    EXPECT_EQ(s.PointSelectionMode(), TPointSelectionMode::psmMove);
    EXPECT_EQ(s.UserSelector(), TUserSelector::usMove);
    // One removed contour, two mode changes, the mode itself.
    EXPECT_EQ(changes, 4);
    changes = 0;
    s.SetSelectionMode(TElementSelectionMode::smPoint);
    EXPECT_EQ(changes, 0);

    // The colour mode keeps the colour layers, the SVG mode clears them too.
    s.AddColorGlyphSelection(0);
    s.SetSelectionMode(TElementSelectionMode::smColorCOLR);
    EXPECT_EQ(s.PointSelection().Count(), 0);
    EXPECT_EQ(s.ColorGlyphSelection()->Count(), 1);
    EXPECT_EQ(s.UserSelector(), TUserSelector::usNone);
    s.SetSelectionMode(TElementSelectionMode::smColorSVG);
    EXPECT_EQ(s.ColorGlyphSelection()->Count(), 0);
}

TEST_F(LayerSelection, SelectAllAndInvertWorkOnTheKindTheOutlineHas) {
    TGlyphLayerSelection& s = Simple().Selection();
    s.SelectAllGlyphs();
    EXPECT_EQ(s.GlyphSelection().Count(), 0);
    s.AddContourSelection(0);
    s.InvertAllContours();
    ASSERT_EQ(s.ContourSelection().Count(), 1);
    EXPECT_EQ(s.ContourSelection()[0].ContourIndex, 1);
    s.SelectAllPoints();
    EXPECT_EQ(s.PointSelection().Count(), 8);
    s.RemovePointSelection(1, 3);
    s.InvertAllPoints();
    ASSERT_EQ(s.PointSelection().Count(), 1);
    EXPECT_TRUE(s.PointSelectionExists(1, 3));

    // Inverting the members clears everything else first and ends with every member selected.
    TGlyphLayerSelection& c = Composite().Selection();
    c.AddGlyphSelection(1);
    c.AddContourSelection(5);
    font.Glyph(2).AnchorSelection().AddSelection(0, true, 0);
    c.SetPointSelectionMode(TPointSelectionMode::psmResize);
    c.InvertAllGlyphs();
    EXPECT_EQ(c.GlyphSelection().Items(), (std::vector<TGlyphSelectionItem>{{0}, {1}, {2}}));
    EXPECT_EQ(c.ContourSelection().Count(), 0);
    EXPECT_EQ(font.Glyph(2).AnchorSelection().Count(), 0);
    EXPECT_EQ(c.PointSelectionMode(), TPointSelectionMode::psmMove);
    c.SelectAllContours();
    EXPECT_EQ(c.ContourSelection().Count(), 0);

    font.Glyph(2).ColorGlyphs().Add(&font.Glyph(0), 0);
    font.Glyph(2).ColorGlyphs().Add(&font.Glyph(1), 0);
    c.AddColorGlyphSelection(1);
    c.InvertAllColorGlyphs();
    EXPECT_TRUE(c.ColorGlyphSelectionExists(0));
    EXPECT_FALSE(c.ColorGlyphSelectionExists(1));
    c.SelectAllColorGlyphs();
    EXPECT_EQ(c.ColorGlyphSelection()->Count(), 2);
}

TEST_F(LayerSelection, BoxesAreCalculatedOnReadAndSkipStaleIndices) {
    TGlyphLayerMaster& layer = Simple();
    TGlyphLayerSelection& s = layer.Selection();
    TSelectionBoundingBoxes& boxes = layer.SelectionBoundingBoxes();
    s.AddContourSelection(1);
    s.AddContourSelection(7);
    s.AddPointSelection(0, 2);
    s.AddPointSelection(1, 0);
    s.AddPointSelection(1, 9);
    EXPECT_FALSE(boxes.Calculated());
    EXPECT_EQ(boxes.Contour(), (TDoubleRect{200, 50, 300, 400}));
    EXPECT_EQ(boxes.Point(), (TDoubleRect{100, 50, 200, 100}));
    EXPECT_EQ(boxes.Glyph(), TDoubleRect{});
    // Editing the outline outdates the boxes.
    layer.GetOutlineSimple()->Contours().Move(10, 0);
    layer.GetOutlineSimple()->Changed();
    EXPECT_FALSE(boxes.Calculated());
    EXPECT_EQ(boxes.Contour(), (TDoubleRect{210, 50, 310, 400}));
    // The top is the visual one: the larger y.
    EXPECT_EQ(boxes.ContourCorner(TCornerKind::ckLeftTop), (TCoordinatePoint{210, 400}));

    // Members: the box of the third member (glyph 0, now 10 units right) placed 1000 units right;
    // member 9 does not exist.
    TGlyphLayerSelection& c = Composite().Selection();
    c.AddGlyphSelection(2);
    c.AddGlyphSelection(9);
    EXPECT_EQ(Composite().SelectionBoundingBoxes().Glyph(), (TDoubleRect{1010, 0, 1310, 400}));

    // Colour layers: the union of the selected layers' ink boxes; a stale index is skipped.
    TColorGlyphs& colors = font.Glyph(2).ColorGlyphs();
    colors.Add(&font.Glyph(0), 0);
    colors.Add(&font.Glyph(1), 0);
    c.AddColorGlyphSelection(1);
    c.AddColorGlyphSelection(4);
    EXPECT_EQ(Composite().SelectionBoundingBoxes().ColorGlyph(), (TDoubleRect{10, 500, 20, 600}));
    c.AddColorGlyphSelection(0);
    EXPECT_EQ(Composite().SelectionBoundingBoxes().ColorGlyph(), (TDoubleRect{10, 0, 310, 600}));
}

TEST_F(LayerSelection, RotatingMovesThePivotToTheMiddleOfTheBox) {
    TGlyphLayerMaster& layer = Simple();
    TGlyphLayerSelection& s = layer.Selection();
    s.SetSelectionMode(TElementSelectionMode::smPoint);
    s.AddPointSelection(0, 0);
    s.AddPointSelection(1, 2);
    int boxChanges = 0;
    TSelectionBoundingBoxes& boxes = layer.SelectionBoundingBoxes();
    // The pivot is set before anything read the boxes: it must still land in the middle.
    s.SetPointSelectionMode(TPointSelectionMode::psmRotateAndSkew);
    EXPECT_EQ(boxes.ControlPoint(), (TCoordinatePoint{150, 200}));
    EXPECT_EQ(s.UserSelector(), TUserSelector::usRotateAndSkew);
    s.SetSelectionMode(TElementSelectionMode::smContour);
    s.AddContourSelection(0);
    boxes.OnChange = [&] { ++boxChanges; };
    s.SetContourSelectionMode(TContourSelectionMode::csmRotateAndSkew);
    EXPECT_EQ(boxes.ControlPoint(), (TCoordinatePoint{50, 50}));
    EXPECT_EQ(boxChanges, 1);
    boxes.SetControlPoint({50, 50});
    EXPECT_EQ(boxChanges, 1);
}

TEST_F(LayerSelection, MastersOfTheDefaultsStructureShareItsSelection) {
    TGlyphContainer& glyph = font.Glyph(0);
    TFontMaster bold;
    TGlyphLayerMaster& second = glyph.Layers().AddMaster(&bold);
    TOutlineSimple& outline = second.CreateOutlineSimple();
    outline.AddContour(Rect(0, 0, 150, 150));
    outline.AddContour(Rect(250, 50, 350, 450));
    Layer(glyph).Selection().AddContourSelection(1);
    EXPECT_EQ(&second.Selection(), &Layer(glyph).Selection());
    EXPECT_EQ(glyph.MainSelection(), &Layer(glyph).Selection());
    // The shared selection's boxes are each layer's own outline; a change outdates all of them.
    EXPECT_EQ(second.SelectionBoundingBoxes().Contour(), (TDoubleRect{250, 50, 350, 450}));
    Layer(glyph).Selection().AddContourSelection(0);
    EXPECT_FALSE(second.SelectionBoundingBoxes().Calculated());
    EXPECT_EQ(second.SelectionBoundingBoxes().Contour(), (TDoubleRect{0, 0, 350, 450}));

    // Another structure has a selection of its own.
    outline.AddContour(Rect(0, 0, 1, 1));
    EXPECT_NE(&second.Selection(), &Layer(glyph).Selection());
    EXPECT_EQ(second.Selection().ContourSelection().Count(), 0);
}

TEST_F(LayerSelection, DecomposingCarriesSelectedMembersOverToTheirContours) {
    TGlyphLayerMaster& layer = Composite();
    TGlyphLayerSelection& s = layer.Selection();
    s.AddGlyphSelection(2);
    s.AddGlyphSelection(1);
    layer.Decompose(&s.GlyphSelection(), &s.ContourSelection());
    ASSERT_TRUE(layer.OutlineIsSimple());
    ASSERT_EQ(layer.GetOutlineSimple()->ContourCount(), 5);
    // Member 1 gave contour 2, member 2 contours 3 and 4.
    std::vector<TContourSelectionItem> expected{{2}, {3}, {4}};
    EXPECT_EQ(s.ContourSelection().Items(), expected);
    EXPECT_EQ(s.GlyphSelection().Count(), 0);
    EXPECT_EQ(layer.SelectionBoundingBoxes().Contour(), (TDoubleRect{10, 0, 1300, 600}));

    // Without selections nothing is selected, and the member selection still goes.
    TGlyphContainer& other = font.AddGlyph(TGlyphType::gtComposite);
    Layer(other).CreateOutlineComposite().Members().Add().GlyphIndexOrg = 0;
    Layer(other).Selection().AddGlyphSelection(0);
    Layer(other).Decompose();
    EXPECT_EQ(Layer(other).Selection().ContourSelection().Count(), 0);
    EXPECT_EQ(Layer(other).Selection().GlyphSelection().Count(), 0);
}

TEST_F(LayerSelection, SelectionChangesReachTheDispatch) {
    std::vector<int> selected;
    struct TListener : IFontContainerEventListener {
        std::vector<int>* Out;
        void NotifyBeginDispatch(TFontContainerEventManager&) override {}
        void NotifyEndDispatch(TFontContainerEventManager&) override {}
        void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
            for (int i = 0; i < g.Count(); ++i)
                Out->push_back(g.Items(i)->GlyphIndex());
        }
        void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates) override {}
        void NotifyGlyphSyncSelection(TFontContainerEventManager&) override {}
    };
    auto listener = std::make_shared<TListener>();
    listener->Out = &selected;
    font.AddListener(listener);
    font.BeginUpdate();
    font.EndUpdate();
    selected.clear();
    // A contour of glyph 0, a colour layer of glyph 1, an anchor of glyph 2.
    font.BeginUpdate();
    Simple().Selection().AddContourSelection(0);
    font.Glyph(1).ColorGlyphs().Add(&font.Glyph(0), 0);
    Layer(font.Glyph(1)).Selection().AddColorGlyphSelection(0);
    font.Glyph(2).AnchorSelection().AddSelection(-1, false, 0);
    font.EndUpdate();
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
    // The states are reset with the update: the next one reports nothing.
    selected.clear();
    font.BeginUpdate();
    font.EndUpdate();
    EXPECT_TRUE(selected.empty());
    font.BeginUpdate();
    font.ClearAnchorSelections();
    font.EndUpdate();
    EXPECT_EQ(selected, (std::vector<int>{2}));
    font.RemoveListener(listener);
}

TEST_F(LayerSelection, OutOfBoundsSelectionsAreDropped) {
    TGlyphLayerSelection& s = Simple().Selection();
    s.AddGlyphSelection(0);
    s.AddContourSelection(1);
    s.AddPointSelection(1, 3);
    Simple().PreventSelectionOutOfBounds();
    EXPECT_EQ(s.GlyphSelection().Count(), 0);
    EXPECT_EQ(s.ContourSelection().Count(), 1);
    EXPECT_EQ(s.PointSelection().Count(), 1);
    s.AddPointSelection(1, 4);
    s.AddContourSelection(2);
    Simple().PreventSelectionOutOfBounds();
    EXPECT_EQ(s.ContourSelection().Count(), 0);
    EXPECT_EQ(s.PointSelection().Count(), 0);
}

} // namespace
