// The whole-glyph passes of the glyph and the font: curve conversion of a real CFF font against
// fontTools' cu2qu, the kept left side bearing applied against the ink box of real glyphs,
// variable composites, component and contour actions, strokes, and the colour layers' box.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/testcontours.h"
#include "foundation/stream.h"
#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace fontengine;
using fontengine::testcontours::Rect;

namespace {

// A closed cubic contour: a square with one bulging side of the given depth.
// A bulge over a square; the nearer its controls stand to its ends (aInset), the more pieces it takes.
std::unique_ptr<TContour> Bulge(double aDepth, double aInset = 100) {
    auto c = std::make_unique<TContour>(bcCubicCFF);
    c->AddNewPointDouble(0, 0, true);
    c->AddNewPointDouble(0, 500, true);
    c->AddNewPointDouble(aInset, 500 + aDepth, false);
    c->AddNewPointDouble(500 - aInset, 500 + aDepth, false);
    c->AddNewPointDouble(500, 500, true);
    c->AddNewPointDouble(500, 0, true);
    return c;
}

TGlyphLayerMaster& Layer(TGlyphContainer& aGlyph) {
    return *aGlyph.Layers().DefaultMaster();
}

// aLayout: the layout tables too, as the desktop program reads them.
void Import(TFontContainer& aFont, const std::string& aPath, bool aLayout = false) {
    PrepareLayoutImport();
    TOpenTypeImporter importer(aFont);
    importer.IsReadOnly = !aLayout;
    importer.FixGlyphNames = fgnNever;
    std::ifstream file(aPath, std::ios::binary);
    ASSERT_TRUE(file) << aPath;
    foundation::TMemoryStream stream(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    aFont.BeginUpdate();
    importer.ImportFromStream(stream, false);
    aFont.EndUpdate();
}

TEST(GlyphPasses, QuadraticCurvesOfACFFFontStayWithinTheToleranceOfTheCubics) {
    const std::string path = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";
    TFontContainer font;
    Import(font, path);
    ASSERT_GT(font.Count(), 1000);
    font.ForceQuadraticBezierCurves();

    const std::string dump = ::testing::TempDir() + "quadratic_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(dump);
        out.precision(10);
        // Every glyph converts; every fourteenth is measured, which keeps the peer's sampling short.
        for (int i = 0; i < font.Count(); ++i) {
            const TOutlineSimple* simple = Layer(font.Glyph(i)).GetOutlineSimple();
            for (int c = 0; simple && c < simple->ContourCount(); ++c)
                ASSERT_EQ(simple->Contour(c).BezierCurve(), bcQuadraticTTF) << "glyph " << i;
            if (!simple || i % 14 != 0) continue;
            out << "g " << i << ' ' << simple->ContourCount() << '\n';
            for (int c = 0; c < simple->ContourCount(); ++c) {
                const TContour& contour = simple->Contour(c);
                out << "c " << contour.Count();
                for (int p = 0; p < contour.Count(); ++p)
                    out << ' ' << contour[p].Coordinate.X << ' ' << contour[p].Coordinate.Y << ' '
                        << (contour[p].OnCurve ? 1 : 0);
                out << '\n';
            }
        }
    }
    // Every piece lies within the tolerance of its cubic, as every piece of cu2qu's does: the
    // conversion measures the pieces as the contour stores them (joined halfway between their
    // controls) by the largest distance at one parameter, which is cu2qu's measure.
    int exitCode = -1;
    const std::string result = testutil::Run(
        {PYTHON3, FONTENGINE_OUTLINES_DIR "/tests/quadratic_peer.py", path, dump, "1.0", "1.0"}, exitCode);
    std::remove(dump.c_str());
    ASSERT_EQ(exitCode, 0) << "the peer script failed:\n" << result;
    std::istringstream in(result);
    std::string word;
    int glyphs = 0, segments = 0, pieces = 0, cu2qu = 0, over = -1, bad = -1, cu2quOver = -1;
    double maxError = -1, cu2quMaxError = -1;
    in >> word >> glyphs >> word >> segments >> word >> pieces >> word >> cu2qu >> word >> maxError >> word >>
        over >> word >> bad >> word >> cu2quMaxError >> word >> cu2quOver;
    std::cout << result;
    ASSERT_GT(segments, 10000) << result;
    EXPECT_EQ(bad, 0) << result;
    EXPECT_EQ(over, 0) << result;
    EXPECT_LE(maxError, 1.0) << result;
    // The peer's own measure holds cu2qu to the same tolerance.
    EXPECT_EQ(cu2quOver, 0) << result;
    EXPECT_GT(cu2quMaxError, 0.9) << result;
    // About as economical as cu2qu at the same tolerance.
    EXPECT_LE(pieces, cu2qu * 3 / 2) << result;
}

TEST(GlyphPasses, MastersOfOneStructureGetTheSamePiecesOthersConvertAlone) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    Layer(glyph).CreateOutlineSimple().AddContour(Bulge(10));
    TFontMaster bold, odd;
    // The bold master's deep, square bulge needs more pieces than the default's shallow one.
    glyph.Layers().AddMaster(&bold).CreateOutlineSimple().AddContour(Bulge(400, 20));
    TOutlineSimple& other = glyph.Layers().AddMaster(&odd).CreateOutlineSimple();
    other.AddContour(Bulge(400, 20));
    other.AddContour(Rect(0, 0, 10, 10));
    glyph.ForceQuadraticBezierCurves();
    const TContour& regular = Layer(glyph).GetOutlineSimple()->Contour(0);
    const TContour& heavy = glyph.Layers().Get(1).GetOutlineSimple()->Contour(0);
    const TContour& alone = glyph.Layers().Get(2).GetOutlineSimple()->Contour(0);
    for (const TContour* c : {&regular, &heavy, &alone})
        EXPECT_EQ(c->BezierCurve(), bcQuadraticTTF);
    EXPECT_EQ(regular.Count(), heavy.Count());
    for (int p = 0; p < regular.Count(); ++p)
        EXPECT_EQ(regular[p].OnCurve, heavy[p].OnCurve) << p;
    // The shallow bulge alone would take fewer points than the deep one.
    TContour shallow(bcCubicCFF);
    shallow.Assign(*Bulge(10));
    shallow.SetBezierCurve(bcQuadraticTTF, 1.0);
    EXPECT_LT(shallow.Count(), regular.Count());
    EXPECT_GT(alone.Count(), 4);
}

TEST(GlyphPasses, FixLSBMovesRealGlyphsToTheKeptBearingOfTheirInkBox) {
    TFontContainer font;
    Import(font, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(font.Count(), 1000);
    // Every simple glyph is told a bearing 37 units right of its ink box; composites are left
    // alone and must not move although their members do.
    std::vector<TDoubleRect> before;
    std::vector<double> advances;
    int moved = 0;
    for (int i = 0; i < font.Count(); ++i) {
        TGlyphLayerMaster& layer = Layer(font.Glyph(i));
        before.push_back(layer.Outline() ? layer.Outline()->BoundingBoxInk() : TDoubleRect{});
        advances.push_back(layer.Metrics().AW());
        if (!layer.OutlineIsSimple() || !layer.Outline()->GetHasOutlines()) continue;
        layer.InitMetricsInk13(before.back().Left - layer.Metrics().HorizontalOffset() + 37,
                               layer.Metrics().AW());
        ++moved;
    }
    ASSERT_GT(moved, 1000);
    font.FixLSB();
    int composites = 0;
    for (int i = 0; i < font.Count(); ++i) {
        TGlyphLayerMaster& layer = Layer(font.Glyph(i));
        EXPECT_FALSE(layer.HasLegacyLSB());
        EXPECT_EQ(layer.Metrics().AW(), advances[size_t(i)]) << i;
        if (!layer.Outline() || !layer.Outline()->GetHasOutlines()) continue;
        const TDoubleRect ink = layer.Outline()->BoundingBoxInk();
        const TDoubleRect& old = before[size_t(i)];
        if (layer.OutlineIsSimple()) {
            EXPECT_NEAR(ink.Left, old.Left + 37, 1e-6) << i;
            EXPECT_NEAR(layer.Metrics().LSB(), ink.Left - layer.Metrics().HorizontalOffset(), 1e-6) << i;
            EXPECT_NEAR(layer.Metrics().RSB(),
                        layer.Metrics().AW() - (ink.Right - layer.Metrics().HorizontalOffset()), 1e-6)
                << i;
        } else {
            ++composites;
            EXPECT_NEAR(ink.Left, old.Left, 1e-6) << i;
            EXPECT_NEAR(ink.Right, old.Right, 1e-6) << i;
        }
    }
    EXPECT_GT(composites, 100);
    // Without a kept bearing nothing moves.
    const TDoubleRect now = Layer(font.Glyph(36)).Outline()->BoundingBoxInk();
    font.FixLSB();
    EXPECT_EQ(Layer(font.Glyph(36)).Outline()->BoundingBoxInk(), now);
}

// Glyph 0 a square, glyph 1 a square that crosses it when placed at the origin.
void Squares(TFontContainer& aFont) {
    Layer(aFont.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple().AddContour(Rect(0, 0, 100, 100));
    Layer(aFont.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple().AddContour(Rect(50, 50, 150, 150));
}

TOutlineComposite& Composite(TFontContainer& aFont, std::initializer_list<int> aMembers, double aScale = 1) {
    TOutlineComposite& c = Layer(aFont.AddGlyph(TGlyphType::gtComposite)).CreateOutlineComposite();
    for (int index : aMembers) {
        TCompositeMember& m = c.Members().Add();
        m.GlyphIndexOrg = index;
        m.xScale = aScale;
    }
    return c;
}

class ComponentPasses : public ::testing::Test {
protected:
    void SetUp() override { Squares(font); }
    TOutlineComposite& Composite(std::initializer_list<int> aMembers, double aScale = 1) {
        return ::Composite(font, aMembers, aScale);
    }
    TFontContainer font;
};

TEST_F(ComponentPasses, ActionsDecomposeTheGlyphsTheyName) {
    struct TCase {
        TComponentAction Action;
        bool Plain, Scaled, Overlapping;
    };
    const TCase cases[] = {
        {comNoChange, false, false, false},
        {comDecomposeScaled, false, true, false},
        {comDecomposeOverlapping, false, false, true},
        {comDecomposeOverScal, false, true, true},
        {comDecomposeAll, true, true, true},
    };
    for (const TCase& c : cases) {
        TFontContainer f;
        Squares(f);
        // 2: members apart; 3: one scaled member; 4: members crossing.
        TOutlineComposite& plain = ::Composite(f, {0});
        plain.Members().Add().GlyphIndexOrg = 0;
        plain.Members().Get(1).offsetX = 500;
        ::Composite(f, {0}, 2);
        ::Composite(f, {0, 1});
        EXPECT_FALSE(f.Glyph(2).ContainsOverlappingComponents());
        EXPECT_TRUE(f.Glyph(4).ContainsOverlappingComponents());
        EXPECT_TRUE(f.Glyph(3).ContainsScaledComponent());
        EXPECT_FALSE(f.Glyph(4).ContainsScaledComponent());
        f.ProcessComponentAction(c.Action);
        EXPECT_EQ(Layer(f.Glyph(2)).OutlineIsSimple(), c.Plain) << int(c.Action);
        EXPECT_EQ(Layer(f.Glyph(3)).OutlineIsSimple(), c.Scaled) << int(c.Action);
        EXPECT_EQ(Layer(f.Glyph(4)).OutlineIsSimple(), c.Overlapping) << int(c.Action);
    }
    // A member whose own contours cross is no overlap of members.
    TOutlineSimple& self = Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple();
    self.AddContour(Rect(0, 0, 100, 100));
    self.AddContour(Rect(50, 50, 150, 150));
    TOutlineComposite& c = Composite({font.Count() - 1});
    c.Members().Add().GlyphIndexOrg = 0;
    c.Members().Get(1).offsetX = 1000;
    EXPECT_FALSE(font.Glyph(font.Count() - 1).ContainsOverlappingComponents());
}

TEST_F(ComponentPasses, VariableCompositesAreDecomposedInEveryLayer) {
    Composite({0, 1});
    TGlyphContainer& glyph = font.Glyph(2);
    TFontMaster bold;
    TOutlineComposite& second = glyph.Layers().AddMaster(&bold).CreateOutlineComposite();
    for (int index : {0, 1})
        second.Members().Add().GlyphIndexOrg = index;
    // Offsets vary between masters as they may.
    second.Members().Get(1).offsetX = 40;
    glyph.ConvertVariableComposites();
    EXPECT_TRUE(Layer(glyph).OutlineIsComposite());
    second.Members().Get(1).scale01 = 0.2;
    font.ConvertVariableComposites();
    EXPECT_TRUE(Layer(glyph).OutlineIsSimple());
    EXPECT_TRUE(glyph.Layers().Get(1).OutlineIsSimple());
    EXPECT_EQ(glyph.Layers().Get(1).GetOutlineSimple()->ContourCount(), 2);
}

TEST_F(ComponentPasses, ContourActionsStrokesAndOpenContours) {
    TOutlineSimple& both = Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple();
    both.AddContour(Rect(0, 0, 100, 100));
    both.AddContour(Rect(50, 50, 150, 150));
    font.ProcessContourAction(conNoChange);
    EXPECT_EQ(Layer(font.Glyph(2)).GetOutlineSimple()->ContourCount(), 2);
    font.ProcessContourAction(conRemoveOverlap);
    EXPECT_EQ(Layer(font.Glyph(2)).GetOutlineSimple()->ContourCount(), 1);

    // An open stroke A B C D doubles to A B C D C B and back.
    TGlyphContainer& stroke = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineSimple& s = Layer(stroke).CreateOutlineSimple();
    auto open = std::make_unique<TContour>(bcQuadraticTTF);
    for (int x : {0, 100, 200, 300})
        open->AddNewPointDouble(x, x / 2, true);
    open->SetClosed(false);
    s.AddContour(std::move(open));
    const double width = s.BoundingBoxInk().GetWidth();
    font.PerformDoubleStroke();
    ASSERT_EQ(s.Contour(0).Count(), 6);
    EXPECT_EQ(s.Contour(0)[4].Coordinate.X, 200);
    EXPECT_EQ(s.Contour(0)[5].Coordinate.X, 100);
    font.UndoReversedStrokes();
    ASSERT_EQ(s.Contour(0).Count(), 4);
    EXPECT_FALSE(s.Contour(0).Closed());
    EXPECT_EQ(s.BoundingBoxInk().GetWidth(), width);
    font.DeleteOpenContours();
    EXPECT_FALSE(Layer(stroke).GetOutlineSimple() && Layer(stroke).GetOutlineSimple()->ContourCount() > 0);
}

// The single stroke closes only the main outline's contours; the double stroke runs back over the
// open contours of every master.
TEST_F(ComponentPasses, StrokePassesReachTheLayersTheyAreFor) {
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TFontMaster bold;
    TOutlineSimple& main = Layer(glyph).CreateOutlineSimple();
    TOutlineSimple& other = glyph.Layers().AddMaster(&bold).CreateOutlineSimple();
    main.AddContour(Rect(0, 0, 100, 100));
    other.AddContour(Rect(0, 0, 120, 120));
    font.PerformSingleStroke();
    ASSERT_EQ(main.Contour(0).Count(), 5);
    EXPECT_EQ(main.Contour(0)[4].Coordinate.X, 0);
    EXPECT_EQ(main.Contour(0)[4].Coordinate.Y, 0);
    EXPECT_EQ(other.Contour(0).Count(), 4);
    EXPECT_EQ(Layer(font.Glyph(0)).GetOutlineSimple()->Contour(0).Count(), 5);

    for (TOutlineSimple* outline : {&main, &other}) {
        auto open = std::make_unique<TContour>(bcQuadraticTTF);
        for (int x : {0, 100, 200})
            open->AddNewPointDouble(x, 0, true);
        open->SetClosed(false);
        outline->AddContour(std::move(open));
    }
    font.PerformDoubleStroke();
    for (TOutlineSimple* outline : {&main, &other}) {
        ASSERT_EQ(outline->Contour(1).Count(), 4);
        EXPECT_EQ(outline->Contour(1)[3].Coordinate.X, 100);
    }
}

// Use-my-metrics goes to the first unscaled member whose glyph is as wide as the composite, and to
// no other; clearing the validation flags is reported as a validation change.
TEST_F(ComponentPasses, MetricsFlagsAndValidationFlags) {
    Layer(font.Glyph(0)).Metrics().InitMetrics(0, 500);
    Layer(font.Glyph(1)).Metrics().InitMetrics(0, 600);
    TOutlineComposite& c = Composite({1, 0, 1, 1});
    Layer(font.Glyph(2)).Metrics().InitMetrics(0, 600);
    c.Members().Get(0).xScale = 0.5;
    c.Members().Get(0).UseMetrics = true;
    c.Members().Get(3).UseMetrics = true;
    font.UpdateUseMyMetrics();
    std::string flags;
    for (int i = 0; i < c.Members().Count(); ++i)
        flags += c.Members().Get(i).UseMetrics ? '1' : '0';
    EXPECT_EQ(flags, "0010");

    struct TListener : IFontContainerEventListener {
        TFontChangeStates Changes;
        void NotifyBeginDispatch(TFontContainerEventManager&) override {}
        void NotifyEndDispatch(TFontContainerEventManager&) override {}
        void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
        void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates aChanges) override {
            Changes = aChanges;
        }
        void NotifyGlyphSyncSelection(TFontContainerEventManager&) override {}
    };
    auto listener = std::make_shared<TListener>();
    font.AddListener(listener);
    for (int i = 0; i < font.Count(); ++i)
        font.Glyph(i).HasValidationIssues = true;
    font.BeginUpdate();
    font.ClearValidationIssues();
    font.EndUpdate();
    for (int i = 0; i < font.Count(); ++i)
        EXPECT_FALSE(font.Glyph(i).HasValidationIssues) << i;
    EXPECT_TRUE(listener->Changes.Contains(fsValidation));
    font.RemoveListener(listener);
}

TEST_F(ComponentPasses, ColourLayersUniteTheirInkBoxes) {
    TGlyphContainer& color = font.AddGlyph(TGlyphType::gtEmpty);
    EXPECT_EQ(color.ColorGlyphs().GetBoundingBox(nullptr), TDoubleRect{});
    color.ColorGlyphs().Add(&font.Glyph(1), 0);
    EXPECT_EQ(color.ColorGlyphs().GetBoundingBox(nullptr), (TDoubleRect{50, 50, 150, 150}));
    color.ColorGlyphs().Add(&font.Glyph(0), 1);
    EXPECT_EQ(color.ColorGlyphs().GetBoundingBox(nullptr), (TDoubleRect{0, 0, 150, 150}));
}

// The code point of a follows the rvrn variation of a fontTools-built font (a to a.alt from wght
// 550) as hb-shape maps it at the same weight; b has no substitution and stays.
TEST(GlyphPasses, ApplyVariationsMovesCodePointsAsTheVariationSubstitutes) {
    const std::string path = FONTENGINE_OUTLINES_DIR "/../shaping/tests/data/featvar.ttf";
    // A font gets its feature set when it is made, once the layout model is installed.
    PrepareLayoutImport();
    for (int weight : {400, 549, 550, 625, 700}) {
        int exitCode = -1;
        std::string shaped =
            testutil::Run({"/usr/bin/hb-shape", "--variations=wght=" + std::to_string(weight), path, "ab",
                           "--no-positions", "--no-clusters"},
                          exitCode);
        ASSERT_EQ(exitCode, 0) << "hb-shape failed";
        while (!shaped.empty() && (shaped.back() == '\n' || shaped.back() == '\r'))
            shaped.pop_back();

        TFontContainer font;
        Import(font, path, true);
        ASSERT_TRUE(font.FeatureSet());
        TVarTuple tuple;
        tuple.push_back((weight - 400) / 300.0);
        font.ApplyVariations(font.FontMasters().ForceMaster(tuple));
        std::string ours = "[";
        for (char c : {'a', 'b'}) {
            const int32_t index = font.GlyphIndexByCodepoint(c);
            ASSERT_TRUE(font.ValidGlyphId(index)) << weight << " " << c;
            ours += (c == 'a' ? "" : "|") + font.Glyph(index).Name();
        }
        ours += "]";
        EXPECT_EQ(ours, shaped) << "wght " << weight;
        // The glyph a gave its code point away, or kept it.
        const int32_t a = font.GlyphIndexByCodepoint('a');
        EXPECT_EQ(font.Glyph(a).MapCount(), 1) << weight;
    }
}

} // namespace
