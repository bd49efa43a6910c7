/*
 * Checks which layer a glyph's layer list reports as its default, and what overlap removal and
 * boolean operations do to a layer's contours. DefaultMaster() is compared with a plain walk over
 * the list, before and after each step of a long chain of changes. Those steps share one font, two
 * glyphs and an undo buffer, so their order matters: later ones work on what earlier ones left.
 * The geometry tests build their input from squares and judge the result by contour counts and
 * point coordinates, with a fake clock where time counts.
 */
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/variations/fontmasters.h"

#include <gtest/gtest.h>

#include <string>

using namespace fontengine;

namespace {

TEST(GlyphLayers, DefaultMasterSkipsIgnoredLayers) {
    // A master of no list is not the default; a layer without master stands for it.
    TFontMaster other;
    TGlyphLayers layers;
    // The layer with a master goes in first, so taking the first entry of the list would give the
    // wrong answer below. Its reference is used after the second AddMaster, which relies on adding
    // a layer not moving the earlier ones.
    TGlyphLayerMaster& otherLayer = layers.AddMaster(&other);
    TGlyphLayerMaster& mainLayer = layers.AddMaster(nullptr);
    EXPECT_EQ(layers.DefaultMaster(), &mainLayer);
    // Without a usable default layer the first layer not ignored stands in.
    mainLayer.SetIgnore(true);
    EXPECT_EQ(layers.DefaultMaster(), &otherLayer);
    otherLayer.SetIgnore(true);
    EXPECT_EQ(layers.DefaultMaster(), nullptr);
}

// The search the remembered default layer must always agree with.
const TGlyphLayerMaster* SearchedDefault(const TGlyphLayers& aLayers) {
    // Holds the fallback only: with layers A (ordinary) and B (default master) the walk notes A
    // but returns B, and with B ignored it returns A. An empty list, or one with every layer
    // ignored, gives null.
    const TGlyphLayerMaster* first = nullptr;
    for (int i = 0; i < aLayers.Count(); ++i) {
        const TGlyphLayerMaster& layer = aLayers.Get(i);
        if (layer.Ignore()) continue;
        // The null test has to come first, because the right-hand side dereferences the master.
        if (!layer.Master() || layer.Master()->IsDefault()) return &layer;
        if (!first) first = &layer;
    }
    return first;
}

// Each step changes the layer list, a layer's ignore flag or the font's default master after the
// default layer was asked for, in this glyph and in another one of the font.
TEST(GlyphLayers, TheRememberedDefaultMasterFollowsEveryChange) {
    TFontContainer font;
    TVariationAxis& axis = font.AddVariationAxis(-1, false);
    axis.AxisTag = "wght", axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
    font.ForceDefaultInstance();
    TFontMasters& masters = font.FontMasters();
    TFontMaster& light = font.AddFontMaster(-1);
    light.SetCoordinates(TVarCoordinates{100});
    TFontMaster& bold = font.AddFontMaster(-1);
    bold.SetCoordinates(TVarCoordinates{900});
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphContainer& other = font.AddGlyph(TGlyphType::gtSimple);
    for (TGlyphContainer* g : {&glyph, &other})
        for (int i = 0; i < masters.Count(); ++i)
            g->Layers().ForceMaster(&masters.Get(i));
    TGlyphLayers& layers = glyph.Layers();
    // Looks the layer up anew on each call, since the steps delete and recreate layers and a kept
    // pointer could dangle.
    auto find = [&](const TFontMaster* aMaster) { return layers.FindByMaster(aMaster); };
    // Carries the saved bytes from the step that deletes the layers to the one that puts them
    // back.
    std::string undo;
    struct TStep {
        const char* Name;
        std::function<void()> Change;
    };
    // Nothing here runs until the loop below calls Change; the lambdas capture by reference and
    // see the state at that moment.
    const std::vector<TStep> steps{
        {"another master becomes the default", [&] { font.ForceDefault(light); }},
        {"the default layer ignored", [&] { find(&light)->SetIgnore(true); }},
        {"every layer ignored",
         [&] {
             for (int i = 0; i < layers.Count(); ++i)
                 layers.Get(i).SetIgnore(true);
         }},
        {"every layer taken back",
         [&] {
             for (int i = 0; i < layers.Count(); ++i)
                 layers.Get(i).SetIgnore(false);
         }},
        {"the default master's layer recomputed", [&] { layers.Reinterpolate(&light); }},
        {"the default master's layer deleted", [&] { layers.DeleteMaster(&light); }},
        {"a layer without master added", [&] { layers.AddMaster(nullptr); }},
        {"the masterless layer deleted", [&] { layers.DeleteMaster(nullptr); }},
        {"the default master's layer made again", [&] { layers.ForceMaster(&light); }},
        {"the default master's layers saved for undo and deleted",
         [&] {
             // The save call gets only the stream, so the master is marked beforehand. The bytes
             // must be taken before DeleteMaster removes the layer.
             light.MarkForDeletion();
             foundation::TMemoryStream out;
             layers.SaveToUndoStreamMasters(out);
             undo = out.AsBytes();
             layers.DeleteMaster(&light);
         }},
        {"the deleted layers put back by undo",
         [&] {
             foundation::TMemoryStream in(undo);
             layers.LoadFromUndoStreamMasters(in);
         }},
        {"the layers read back from the project form",
         [&] {
             foundation::TMemoryStream out;
             layers.SaveToStreamInk14(out);
             foundation::TMemoryStream in(out.AsBytes());
             layers.LoadGlyphFromStreamInk14(in, cProjectStreamVersion);
         }},
        {"the default master deleted from the font",
         [&] {
             // Compares addresses to find the index that DeleteMaster needs, and returns at once
             // rather than walk on over a changed list. No later step uses light.
             for (int i = 0; i < masters.Count(); ++i)
                 if (&masters.Get(i) == &light) return font.DeleteMaster(i);
         }},
        {"only the default layer kept", [&] { layers.DeleteVarLayers(); }},
        {"the layers copied from another glyph",
         [&] { layers.Assign(other.Layers(), [](TFontMaster* aMaster) { return aMaster; }); }},
        {"the bold master becomes the default", [&] { font.ForceDefault(bold); }},
        {"the layers cleared", [&] { layers.Clear(); }},
    };
    ASSERT_EQ(layers.DefaultMaster(), SearchedDefault(layers));
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        // Asking before the change matters as much as after it: it gives the list an answer to
        // remember, which the change may then make stale.
        ASSERT_EQ(layers.DefaultMaster(), SearchedDefault(layers)) << "before the change";
        // The second glyph is checked too, because a change of the font's default master affects
        // it without any call on its own layers.
        ASSERT_EQ(other.Layers().DefaultMaster(), SearchedDefault(other.Layers()));
        step.Change();
        EXPECT_EQ(layers.DefaultMaster(), SearchedDefault(layers));
        EXPECT_EQ(other.Layers().DefaultMaster(), SearchedDefault(other.Layers()));
    }
}

// The first point is the corner (x, y), which later checks use to recognise a contour. Square(50,
// 50, 100) spans 50 to 150 on both axes.
std::unique_ptr<TContour> Square(double x, double y, double size, bool clockwise = true) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(x, y, true);
    c->AddNewPointDouble(x, y + size, true);
    c->AddNewPointDouble(x + size, y + size, true);
    c->AddNewPointDouble(x + size, y, true);
    if (!clockwise) c->ChangeDirection();
    return c;
}

TEST(GlyphLayers, RemoveOverlapUnitesTheContoursOfEveryLayer) {
    TGlyphLayers layers;
    TGlyphLayerMaster& layer = layers.AddMaster(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    simple.AddContour(Square(300, 0, 10));
    // The first two squares share the area from 50 to 100 and merge into one contour; the third,
    // at 300, stays apart, which makes 2.
    layers.RemoveOverlap();
    ASSERT_TRUE(layer.OutlineIsSimple());
    EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 2);
}

TEST(GlyphLayers, RemoveOverlapKeepsTheOutlineWhenTheEngineTimesOut) {
    TGlyphLayerMaster layer(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    simple.AddContour(Square(75, 75, 100));
    // Three contours give the engine 1300 ms; the clock jumps past them at the first look.
    uint64_t now = 0;
    // Each reading moves the time on by 1301 ms, so even two successive readings lie further apart
    // than the limit.
    TMSIClock clock([&] { return now += 1301; });
    layer.RemoveOverlap(&clock);
    ASSERT_EQ(simple.ContourCount(), 3);
    EXPECT_EQ(simple.Contour(1).Get(0).Coordinate.X, 50);
    uint64_t slow = 0;
    // At 1 ms a reading the same layer gets its time, and the three chained squares become one
    // contour.
    TMSIClock justInTime([&] { return slow += 1; });
    layer.RemoveOverlap(&justInTime);
    EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 1);
}

TEST(GlyphLayers, ContoursOperationSortsTheSelectionAndSelectsTheResult) {
    TGlyphLayerMaster layer(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(500, 0, 10));
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    TContourSelection selection;
    // Selected in descending order on purpose, so the operation can't rely on the selection
    // arriving sorted.
    selection.AddSelection(2);
    selection.AddSelection(1);
    layer.ContoursOperation(selection, opIntersection, 0);
    // The two selected squares give way to their intersection, so 3 - 2 + 1 = 2. The unselected
    // square keeps index 0 and the result, now the only selected contour, has index 1.
    ASSERT_EQ(simple.ContourCount(), 2);
    EXPECT_EQ(simple.Contour(0).Get(0).Coordinate.X, 500);
    ASSERT_EQ(selection.Count(), 1);
    EXPECT_EQ(selection[0].ContourIndex, 1);
    // Equal contours of opposite direction cancel: nothing is left, and the outline is empty.
    TGlyphLayerMaster cancel(nullptr);
    TOutlineSimple& both = cancel.CreateOutlineSimple();
    both.AddContour(Square(0, 0, 100));
    both.AddContour(Square(0, 0, 100, false));
    cancel.RemoveOverlap();
    EXPECT_TRUE(cancel.OutlineIsEmpty());
}

} // namespace
