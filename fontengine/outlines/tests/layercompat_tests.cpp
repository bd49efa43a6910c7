// Compatibility between the layers of a glyph: the answers against the default master, the
// matching that mends what can be mended, the curve flavour operations, and the masters of
// Inter checked beside fontTools' interpolation checker (tests/compat_peer.py).
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/importfile.h"
#include "foundation/stream.h"
#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace fontengine;

namespace {

std::unique_ptr<TContour> Polygon(std::initializer_list<std::array<double, 3>> aPoints,
                                  TBezierCurve aCurve = bcQuadraticTTF) {
    auto c = std::make_unique<TContour>(aCurve);
    for (const auto& p : aPoints)
        c->AddNewPointDouble(p[0], p[1], p[2] != 0);
    return c;
}

std::unique_ptr<TContour> Square(double x, double y, double size) {
    return Polygon({{x, y, 1}, {x, y + size, 1}, {x + size, y + size, 1}, {x + size, y, 1}});
}

std::string Points(const TOutlineSimple& aOutline) {
    std::ostringstream out;
    for (int c = 0; c < aOutline.ContourCount(); ++c) {
        out << (c ? " |" : "");
        for (int i = 0; i < aOutline.Contour(c).Count(); ++i) {
            const TTrueTypePoint& p = aOutline.Contour(c).Get(i);
            out << " " << p.Coordinate.X << "," << p.Coordinate.Y << (p.OnCurve ? "" : "o");
        }
    }
    return out.str();
}

std::string Members(const TOutlineComposite& aOutline) {
    std::ostringstream out;
    for (int i = 0; i < aOutline.Members().Count(); ++i) {
        const TCompositeMember& m = aOutline.Members().Get(i);
        out << " " << m.GlyphIndexOrg << "@" << m.offsetX << "," << m.offsetY;
    }
    return out.str();
}

TCompositeMember& AddMember(TOutlineComposite& aOutline, int aGlyph, double aX = 0, double aY = 0) {
    TCompositeMember& m = aOutline.Members().Add();
    m.GlyphIndexOrg = aGlyph;
    m.offsetX = aX;
    m.offsetY = aY;
    return m;
}

// Two masters of one glyph: the default and a second one, without a font.
struct TwoLayers {
    TFontMaster bold;
    TGlyphLayers layers;
    TGlyphLayerMaster& main = layers.AddMaster(nullptr);
    TGlyphLayerMaster& other = layers.AddMaster(&bold);
};

TEST(LayerCompatibility, ComponentsTakeTheMainOrderAndMembership) {
    struct TCase {
        const char* Name;
        std::vector<std::array<double, 3>> Main, Layer;
        const char* Result;
    };
    const std::vector<TCase> cases = {
        {"reordered", {{1, 0, 0}, {2, 100, 0}}, {{2, 110, 0}, {1, 10, 0}}, " 1@10,0 2@110,0"},
        // The main's second a is missing: a copy of it comes in at position 1.
        {"missing",
         {{1, 0, 0}, {1, 300, 0}, {2, 100, 0}},
         {{1, 10, 0}, {2, 110, 0}},
         " 1@10,0 1@300,0 2@110,0"},
        {"surplus", {{1, 0, 0}}, {{1, 10, 0}, {2, 110, 0}, {3, 5, 5}, {2, 7, 7}}, " 1@10,0"},
        // Two members of one glyph pair up by their offsets, whatever order the layer has them in.
        {"equal glyphs", {{1, 0, 0}, {1, 500, 0}}, {{1, 510, 0}, {1, 10, 0}}, " 1@10,0 1@510,0"},
    };
    for (const TCase& c : cases) {
        TwoLayers l;
        TOutlineComposite& main = l.main.CreateOutlineComposite();
        for (const auto& m : c.Main)
            AddMember(main, int(m[0]), m[1], m[2]);
        TOutlineComposite& other = l.other.CreateOutlineComposite();
        for (const auto& m : c.Layer)
            AddMember(other, int(m[0]), m[1], m[2]);
        l.other.MakeCompatible();
        ASSERT_TRUE(l.other.OutlineIsComposite()) << c.Name;
        EXPECT_EQ(Members(*l.other.GetOutlineComposite()), c.Result) << c.Name;
        EXPECT_TRUE(l.other.CompatibilityIssues().Empty()) << c.Name;
    }
}

TEST(LayerCompatibility, ContoursTakeTheMainOrderStartPointsAndDirections) {
    TwoLayers l;
    TOutlineSimple& main = l.main.CreateOutlineSimple();
    main.AddContour(Polygon({{0, 0, 1}, {0, 100, 1}, {100, 100, 1}, {100, 0, 1}, {50, -20, 0}}));
    main.AddContour(Square(500, 0, 100));
    const std::string want = Points(main);
    // The layer has the contours swapped, the first starting elsewhere and running the other way.
    TOutlineSimple& other = l.other.CreateOutlineSimple();
    other.AddContour(Square(500, 0, 100));
    other.AddContour(Polygon({{100, 0, 1}, {100, 100, 1}, {0, 100, 1}, {0, 0, 1}, {50, -20, 0}}));
    EXPECT_FALSE(l.other.CompatibleOutlines());
    EXPECT_TRUE(l.layers.AllowMakeCompatible());
    l.other.MakeCompatible();
    EXPECT_EQ(Points(other), want);
    EXPECT_TRUE(l.layers.GetInterpolationIssues().Empty());
    EXPECT_TRUE(l.layers.GetCompatibleLayers());
    EXPECT_FALSE(l.layers.AllowMakeCompatible());

    // Only the start differs: the answer names it and leaves the start in the contour.
    TwoLayers s;
    s.main.CreateOutlineSimple().AddContour(Square(0, 0, 100));
    s.other.CreateOutlineSimple().AddContour(Polygon({{100, 100, 1}, {100, 0, 1}, {0, 0, 1}, {0, 100, 1}}));
    EXPECT_EQ(s.other.CompatibilityIssues(), TInterpolationIssues{lciOutlineContourStart});
    EXPECT_EQ(s.other.GetOutlineSimple()->Contour(0).RecommendedStartPoint, 2);
    EXPECT_TRUE(s.other.GetOutlineSimple()->Compatible(*s.main.Outline(), false).Empty());
}

TEST(LayerCompatibility, IncompatibleStructuresAreReportedAndNotMended) {
    struct TCase {
        const char* Name;
        std::function<void(TGlyphLayerMaster&)> Fill;
        TInterpolationIssues Issues;
    };
    auto mainFill = [](TGlyphLayerMaster& aLayer) {
        aLayer.CreateOutlineSimple().AddContour(Square(0, 0, 100));
    };
    const std::vector<TCase> cases = {
        {"point count",
         [](TGlyphLayerMaster& aLayer) {
             aLayer.CreateOutlineSimple().AddContour(Polygon({{0, 0, 1}, {0, 100, 1}, {100, 100, 1}}));
         },
         {lciOutlines, lciOutlineContourMismatch}},
        {"contour count",
         [](TGlyphLayerMaster& aLayer) {
             TOutlineSimple& s = aLayer.CreateOutlineSimple();
             s.AddContour(Square(0, 0, 100));
             s.AddContour(Square(500, 0, 100));
         },
         {lciOutlines}},
        {"flavour",
         [](TGlyphLayerMaster& aLayer) {
             aLayer.CreateOutlineSimple().AddContour(
                 Polygon({{0, 0, 1}, {0, 100, 1}, {100, 100, 1}, {100, 0, 1}}, bcCubicCFF));
         },
         {lciOutlines, lciOutlineContourFlavour}},
        {"kind",
         [](TGlyphLayerMaster& aLayer) { AddMember(aLayer.CreateOutlineComposite(), 1); },
         {lciOutlines}},
    };
    for (const TCase& c : cases) {
        TwoLayers l;
        mainFill(l.main);
        c.Fill(l.other);
        EXPECT_EQ(l.other.CompatibilityIssues(), c.Issues) << c.Name;
        // The quick answer counts points only: another flavour passes it.
        EXPECT_EQ(l.layers.GetCompatibleLayers(), c.Issues.Contains(lciOutlineContourFlavour)) << c.Name;
        if (c.Issues.Contains(lciOutlineContourFlavour) || !l.other.OutlineIsSimple()) continue;
        // Matching cannot add or remove points: the layer stays as incompatible as it was.
        l.other.MakeCompatible();
        EXPECT_EQ(l.other.CompatibilityIssues(), c.Issues) << c.Name;
    }
}

TEST(LayerCompatibility, CompositeAnswers) {
    TwoLayers l;
    TOutlineComposite& main = l.main.CreateOutlineComposite();
    AddMember(main, 1, 0, 0);
    AddMember(main, 1, 500, 0);
    TOutlineComposite& other = l.other.CreateOutlineComposite();
    AddMember(other, 1, 500, 0);
    AddMember(other, 1, 0, 0);
    EXPECT_EQ(l.other.CompatibilityIssues(), TInterpolationIssues{lciOutlineGlyphSwapped});
    other.Members().Get(0).xScale = 2;
    l.layers.InvalidateCompatibility();
    EXPECT_EQ(l.other.CompatibilityIssues(), TInterpolationIssues{lciOutlineGlyphMatrix});
    // A transform alone is not something matching mends.
    EXPECT_FALSE(l.layers.AllowMakeCompatible());
    EXPECT_FALSE(l.other.CompatibleOutlines());
    other.Members().Get(0).GlyphIndexOrg = 2;
    l.layers.InvalidateCompatibility();
    EXPECT_EQ(l.other.CompatibilityIssues(), (TInterpolationIssues{lciOutlines, lciOutlineGlyphMismatch}));
    // An empty main empties the layer.
    l.main.CreateOutlineEmpty();
    l.other.MakeCompatible();
    EXPECT_TRUE(l.other.OutlineIsEmpty());
    EXPECT_TRUE(l.layers.GetInterpolationIssues().Empty());
}

TEST(LayerCompatibility, ContourMatchingEndsWhenContoursCouldDisplaceEachOther) {
    // Two contours without partner score within a factor 2 of each other against the main's
    // only contour: each could take the position from the other without end.
    TwoLayers l;
    l.main.CreateOutlineSimple().AddContour(Square(0, 0, 100));
    TOutlineSimple& other = l.other.CreateOutlineSimple();
    other.AddContour(Square(10, 0, 100));
    other.AddContour(Square(0, 10, 100));
    other.AddContour(Square(5, 5, 100));
    l.other.MakeCompatible();
    EXPECT_EQ(other.ContourCount(), 3);
}

TEST(LayerCompatibility, CurveFlavoursForTheWholeSet) {
    TFontMaster second, third;
    TGlyphLayers layers;
    auto cubic = [](double aBulge) {
        return Polygon({{0, 0, 1}, {0, 300 + aBulge, 0}, {300, 600, 0}, {600, 600, 1}, {600, 0, 1}},
                       bcCubicCFF);
    };
    TGlyphLayerMaster& main = layers.AddMaster(nullptr);
    main.CreateOutlineSimple().AddContour(cubic(0));
    TGlyphLayerMaster& same = layers.AddMaster(&second);
    same.CreateOutlineSimple().AddContour(cubic(250));
    TGlyphLayerMaster& alone = layers.AddMaster(&third);
    TOutlineSimple& aloneOutline = alone.CreateOutlineSimple();
    aloneOutline.AddContour(cubic(100));
    aloneOutline.AddContour(Square(800, 0, 50));
    layers.ForceCompatibleQuadraticCurves(0.5);
    ASSERT_EQ(main.GetOutlineSimple()->Contour(0).BezierCurve(), bcQuadraticTTF);
    // The two compatible layers got the same segments; the other one its own.
    EXPECT_EQ(same.GetOutlineSimple()->Contour(0).Count(), main.GetOutlineSimple()->Contour(0).Count());
    EXPECT_GT(main.GetOutlineSimple()->Contour(0).Count(), 5);
    EXPECT_EQ(aloneOutline.Contour(0).BezierCurve(), bcQuadraticTTF);
    EXPECT_TRUE(same.CompatibleOutlines());

    TGlyphLayerMaster& composite = layers.AddMaster(nullptr);
    AddMember(composite.CreateOutlineComposite(), 1, 5, 5);
    layers.ForceCompatibleCubicCurves(1);
    EXPECT_EQ(main.GetOutlineSimple()->Contour(0).BezierCurve(), bcCubicCFF);
    EXPECT_EQ(Members(*composite.GetOutlineComposite()), " 1@5,5");
    // The converted outline's cached checks went with the old points.
    EXPECT_FALSE(main.Issues().Calculated());
}

// ---- Inter's masters beside fontTools ------------------------------------------------------------

class InterMasters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

void WriteGlyph(std::ostream& aOut, const std::string& aName, const TOutlineSimple& aOutline) {
    aOut << "glyph " << aName;
    for (int c = 0; c < aOutline.ContourCount(); ++c) {
        for (int i = 0; i < aOutline.Contour(c).Count(); ++i) {
            const TTrueTypePoint& p = aOutline.Contour(c).Get(i);
            aOut << " " << p.Coordinate.X << "," << p.Coordinate.Y << "," << (p.OnCurve ? 1 : 0);
        }
        aOut << " -";
    }
    aOut << "\n";
}

// The peer's problems by set and glyph; aChecked counts the glyphs of each set it looked at.
std::map<std::string, std::map<std::string, std::set<std::string>>>
RunPeer(const std::string& aInput, std::map<std::string, int>& aChecked) {
    int exitCode = -1;
    const std::string output =
        testutil::Run({PYTHON3, FONTENGINE_OUTLINES_DIR "/tests/compat_peer.py", aInput}, exitCode);
    EXPECT_EQ(exitCode, 0) << "the peer failed";
    std::map<std::string, std::map<std::string, std::set<std::string>>> problems;
    std::istringstream lines(output);
    std::string kind, set, glyph, type;
    while (lines >> kind) {
        if (kind == "problem") {
            lines >> set >> glyph >> type;
            problems[set][glyph].insert(type);
        } else if (kind == "checked") {
            lines >> set;
            lines >> aChecked[set];
        }
    }
    return problems;
}

TEST_F(InterMasters, MatchingMendsWhatFontToolsFindsMendableAndRefusesTheRest) {
    TFontContainer font;
    {
        ASSERT_TRUE(importfile::ImportFontFile(font, "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"));
    }
    TFontMasters& masters = font.FontMasters();
    ASSERT_GE(masters.Count(), 2);
    // Simple glyphs with a layer for every master: each master's layers form one glyph set.
    std::vector<int> glyphs;
    for (int g = 0; g < font.Count(); ++g) {
        TGlyphLayers& layers = font.Glyph(g).Layers();
        bool all = layers.Count() == masters.Count();
        for (int l = 0; l < layers.Count() && all; ++l)
            all = layers.Get(l).OutlineIsSimple() && layers.Get(l).GetOutlineSimple()->ContourCount() > 0;
        if (all) glyphs.push_back(g);
    }
    ASSERT_GT(glyphs.size(), 500u);
    auto write = [&](std::ostream& aOut, const std::string& aSet) {
        aOut << "set " << aSet << "\n";
        for (int m = 0; m < masters.Count(); ++m) {
            aOut << "master m" << m << "\n";
            for (int g : glyphs) {
                const TGlyphLayerMaster* layer = font.Glyph(g).Layers().FindByMaster(&masters.Get(m));
                WriteGlyph(aOut, "g" + std::to_string(g), *layer->GetOutlineSimple());
            }
        }
    };
    const std::string path = ::testing::TempDir() + "compat_peer_" + std::to_string(getpid()) + ".txt";
    std::ofstream out(path);
    write(out, "original");

    // What our answers say of the font's own masters, and the points to come back to.
    std::map<int, std::vector<std::string>> original;
    std::set<std::string> oursOriginal;
    for (int g : glyphs) {
        TGlyphLayers& layers = font.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            original[g].push_back(Points(*layers.Get(l).GetOutlineSimple()));
        if (!layers.GetInterpolationIssues().Empty()) oursOriginal.insert("g" + std::to_string(g));
    }

    // Every non-default master gets one mendable fault: contour 0 starts elsewhere, runs the
    // other way, or trades places with contour 1.
    int perturbed = 0;
    for (int g : glyphs) {
        TGlyphLayers& layers = font.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l) {
            TGlyphLayerMaster& layer = layers.Get(l);
            if (&layer == layers.DefaultMaster()) continue;
            TOutlineSimple& simple = *layer.GetOutlineSimple();
            const int mode = (g + l) % 3;
            if (mode == 2 && simple.ContourCount() >= 2)
                simple.Contours().SwapContours(0, 1);
            else if (mode == 1 || simple.Contour(0).Count() < 4)
                simple.Contours().Get(0).ChangeDirection();
            else
                simple.Contours().Get(0).SetFirstPoint(1 + g % (simple.Contour(0).Count() - 1));
            simple.Changed();
            ++perturbed;
        }
    }
    write(out, "perturbed");
    std::set<std::string> oursFlagged;
    for (int g : glyphs)
        if (font.Glyph(g).Layers().AllowMakeCompatible()) oursFlagged.insert("g" + std::to_string(g));
    const int oursPerturbed = int(oursFlagged.size());

    int restored = 0;
    std::set<std::string> unrestored;
    for (int g : glyphs) {
        TGlyphLayers& layers = font.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (&layers.Get(l) != layers.DefaultMaster()) layers.Get(l).MakeCompatible();
        bool same = true;
        for (int l = 0; l < layers.Count(); ++l)
            same = same && Points(*layers.Get(l).GetOutlineSimple()) == original[g][size_t(l)];
        restored += same;
        if (!same) unrestored.insert("g" + std::to_string(g));
    }
    write(out, "mended");
    std::set<std::string> oursMendedSet;
    for (int g : glyphs)
        if (!font.Glyph(g).Layers().GetInterpolationIssues().Empty()) {
            oursMendedSet.insert("g" + std::to_string(g));
        }
    const int oursMended = int(oursMendedSet.size());

    // One point less in a non-default master's last contour: nothing can mend that.
    int refused = 0, refusedTried = 0;
    std::set<std::string> brokenTried;
    for (int g : glyphs) {
        TGlyphLayers& layers = font.Glyph(g).Layers();
        TGlyphLayerMaster& layer = layers.Get(layers.DefaultMaster() == &layers.Get(0) ? 1 : 0);
        TOutlineSimple& simple = *layer.GetOutlineSimple();
        TContour& last = simple.Contours().Get(simple.ContourCount() - 1);
        if (last.Count() < 4) continue;
        last.Delete(last.Count() - 1);
        simple.Changed();
        ++refusedTried;
        brokenTried.insert("g" + std::to_string(g));
        layer.MakeCompatible();
        const TInterpolationIssues issues = layer.CompatibilityIssues();
        refused += issues.Contains(lciOutlines) && issues.Contains(lciOutlineContourMismatch);
    }
    write(out, "broken");
    out.close();

    std::map<std::string, int> checked;
    auto problems = RunPeer(path, checked);
    std::remove(path.c_str());
    for (const char* set : {"original", "perturbed", "mended", "broken"})
        EXPECT_EQ(checked[set], int(glyphs.size())) << set;
    // The font's own masters: fontTools and we find the same glyphs at fault.
    std::set<std::string> peerOriginal, peerMended;
    for (const auto& [name, kinds] : problems["original"])
        peerOriginal.insert(name);
    for (const auto& [name, kinds] : problems["mended"])
        peerMended.insert(name);
    EXPECT_EQ(oursOriginal, peerOriginal);
    int peerPerturbed = 0, peerBroken = 0;
    for (int g : glyphs) {
        const std::string name = "g" + std::to_string(g);
        const std::string label = font.Glyph(g).Name();
        // Whatever fontTools sees in the perturbed masters, our answers see too.
        if (problems["perturbed"].count(name)) {
            ++peerPerturbed;
            EXPECT_TRUE(oursFlagged.count(name)) << label;
        }
        // A glyph matching brought back to the font's points passes fontTools; one it left
        // elsewhere is one where fontTools, too, finds the font's masters or the result at
        // fault (the matching pairs contours by position, fontTools by their statistics).
        if (!unrestored.count(name))
            EXPECT_FALSE(peerMended.count(name)) << label;
        else
            EXPECT_TRUE(peerMended.count(name) || peerOriginal.count(name)) << label;
        // A point removed: fontTools sees it too (but not where the point was one of several
        // off-curve points of one curve, which draws as one segment either way).
        if (brokenTried.count(name) && problems["broken"].count(name)) ++peerBroken;
        // What our answers still find after matching, fontTools finds too.
        if (oursMendedSet.count(name)) {
            EXPECT_TRUE(peerMended.count(name) || peerOriginal.count(name)) << label;
        }
    }
    std::cout << "Inter: " << glyphs.size() << " glyphs, " << masters.Count() << " masters, " << perturbed
              << " layers perturbed. Glyphs at fault, ours / fontTools': font's own " << oursOriginal.size()
              << " / " << peerOriginal.size() << ", perturbed " << oursPerturbed << " / " << peerPerturbed
              << ", after matching " << oursMended << " / " << peerMended.size()
              << "; back to the font's points " << restored << "; one point removed: refused " << refused
              << " of " << refusedTried << ", fontTools finds " << peerBroken << "\n";
    EXPECT_EQ(oursPerturbed, int(glyphs.size()));
    EXPECT_EQ(refused, refusedTried);
    EXPECT_GE(peerBroken, refusedTried - refusedTried / 100);
}

} // namespace
