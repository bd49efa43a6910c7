#include "fontengine/shaping/shapetext.h"
#include "shapingfixture.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace shapingtest;

namespace {

// Units per em 1000, WinAscent 800, WinDescent -200; at scale 0.05 a line is 50 pixels, the
// ascent 40, a letter 25 and a space 12.5.
class LineLayout : public ::testing::Test {
protected:
    LineLayout() {
        for (char c = 'a'; c <= 'f'; ++c)
            font.AddGlyph(std::string(1, c), c);
        font.AddGlyph("space", ' ', 250);
        font.AddGlyph("acutecomb", 0x0301, 0, gotMark);
        font.AddGlyph("beh", 0x0628);
        font.AddGlyph("alef", 0x0627);
    }

    void Layout(const std::u16string& aText, TRect aRect, bool aSingleLine = false) {
        TShapeRequest request;
        request.Text = aText;
        request.Layout = TShapeLayout{aRect, 0.05, {aRect.Left, 10}, aSingleLine};
        request.Layout->DrawMode = TGlyphDrawMode::gdmMonochrome;
        request.Layout->Metrics = &font.Font.DefaultMetrics();
        ShapeText(run, request);
    }

    // "name@left,base" for every glyph.
    std::string Positions() {
        std::string out;
        for (auto& segment : run)
            for (auto& glyph : *segment)
                out += (out.empty() ? "" : " ") + glyph->GlyphName() + "@" + Number(glyph->Left) + "," +
                       Number(glyph->Base);
        return out;
    }
    static std::string Number(double aValue) {
        char text[32];
        snprintf(text, sizeof text, "%g", aValue);
        return text;
    }

    TShapingFont font;
    TGlyphRun run{&font.Font};
};

TEST_F(LineLayout, FixedBaselineStandsAscentBelowTheOrigin) {
    Layout(u"ab", {10, 10, 400, 400});
    EXPECT_EQ(run.Origin(), (TPoint{10, 50}));
    EXPECT_EQ(Positions(), "a@10,50 b@35,50");
    const TGlyphPositioning& a = *run[0]->Get(0);
    EXPECT_EQ(a.Top, 10);
    EXPECT_EQ(a.Bottom, 60);
    EXPECT_EQ(a.Right, 35);
    EXPECT_EQ(a.LineHeight, 50);
    EXPECT_EQ(run.LineCount(), 2); // 50 div 50 + 1
    EXPECT_EQ(run.Bottom(), 10);
}

TEST_F(LineLayout, WrapsBeforeTheWordThatOverflows) {
    // The second letter of "def" passes the right edge at 130.
    Layout(u"abc def", {0, 0, 130, 400});
    EXPECT_EQ(Positions(), "a@0,50 b@25,50 c@50,50 space@75,50 d@0,100 e@25,100 f@50,100");
    // On one line nothing moves down.
    Layout(u"abc def", {0, 0, 130, 400}, true);
    EXPECT_EQ(Positions(), "a@0,50 b@25,50 c@50,50 space@75,50 d@87.5,50 e@112.5,50 f@137.5,50");
    // A word wider than the line keeps its first glyph and breaks where it overflows after that.
    Layout(u"abcdef", {0, 0, 60, 400});
    EXPECT_EQ(Positions(), "a@0,50 b@25,50 c@0,100 d@25,100 e@0,150 f@25,150");
}

TEST_F(LineLayout, NewlinesAndRightToLeftLines) {
    Layout(u"ab\ncd", {0, 0, 400, 400});
    EXPECT_EQ(Positions(), "a@0,50 b@25,50 newline@50,50 c@0,100 d@25,100");
    Layout(u"ab\ncd", {0, 0, 400, 400}, true);
    EXPECT_EQ(Positions(), "a@0,50 b@25,50 newline@50,50 c@50,50 d@75,50");
    // Arabic lines are right-aligned, also after a line feed.
    Layout(u"\u0628\u0627\n\u0628", {0, 0, 400, 400});
    EXPECT_EQ(Positions(), "beh@375,50 alef@350,50 newline@350,50 beh@375,100");
}

TEST_F(LineLayout, MarksFollowTheirBaseAndAreHitFirst) {
    Layout(u"a\u0301b", {0, 0, 400, 400});
    TScriptSegment& segment = *run[0];
    TOTGPOSAnchor base, mark;
    base.SetCoords(250, 700);
    mark.SetCoords(-150, 500);
    segment.StoreMark(0, 1, nullptr, nullptr, nullptr, nullptr, 0, &base, &mark, false, false);
    run.CalcPositions({0, 0, 400, 400}, 0.05, {0, 10}, false, true, font.Font.DefaultMetrics(), true,
                      TGlyphDrawMode::gdmMonochrome);
    // The mark has no advance: b follows a directly.
    EXPECT_EQ(Positions(), "a@0,50 acutecomb@20,40 b@25,50");
    // The mark's box (x 10 to 17.5, y 7.5 to 15) lies inside a's box (x 0 to 25, y 15 to 50) at its edge.
    EXPECT_EQ(run.GlyphAtPos({12, 15}, false), segment[1]);
    EXPECT_EQ(run.GlyphAtPos({12, 12}, true), segment[1]);
    EXPECT_EQ(run.GlyphAtPos({5, 40}, true), segment[0]);
    EXPECT_EQ(run.GlyphAtPos({30, 40}, false), segment[2]);
    EXPECT_EQ(run.GlyphAtPos({300, 300}, false), nullptr);
    TGlyphPositioningList list;
    run.AddGlyphsInRect({26, 0, 100, 100}, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], segment[2]);
    list.Merge(list);
    EXPECT_TRUE(list.empty());

    run.Scroll(5, 5);
    EXPECT_EQ(segment[0]->Left, 5);
    EXPECT_EQ(segment[0]->Base, 55);
    run.ResetPositions();
    EXPECT_EQ(segment[1]->XPlacementMrk, 0);
    EXPECT_EQ(segment[1]->Left, 0);
}

} // namespace

namespace {

// With wrap on, every line of words that fit begins with a word: at any width, a glyph that starts
// a lower line follows a space.
TEST_F(LineLayout, WrappedLinesBreakOnlyBetweenWords) {
    const std::u16string texts[] = {u"abc abc abc abc", u"ab cdef a bc de", u"abcd  ab ab  abcd a",
                                    u"a b c d e f"};
    for (const std::u16string& text : texts)
        for (int width = 110; width <= 420; width += 5) {
            Layout(text, {0, 0, width, 2000});
            std::vector<TGlyphPositioning*> glyphs;
            for (auto& segment : run)
                for (auto& glyph : *segment)
                    glyphs.push_back(glyph.get());
            for (size_t i = 1; i < glyphs.size(); ++i) {
                if (glyphs[i]->Base > glyphs[i - 1]->Base && !glyphs[i]->IsSpaceChar()) {
                    EXPECT_TRUE(glyphs[i - 1]->IsSpaceChar())
                        << "width " << width << " glyph " << i << ": " << Positions();
                }
            }
        }
}

} // namespace

namespace {

TEST_F(LineLayout, BoxesAreTheInkAndPreciseHitsFollowTheOutline) {
    // "n": a hump whose control point stands at 1000 units while the curve peaks at 500.
    TGlyphContainer* n = font.AddGlyph("n", 'n');
    TOutlineSimple& hump = n->Layers().DefaultMaster()->CreateOutlineSimple();
    auto curve = std::make_unique<TContour>();
    curve->AddNewPoint(0, 0, true);
    curve->AddNewPoint(250, 1000, false);
    curve->AddNewPoint(500, 0, true);
    hump.AddContour(std::move(curve));

    Layout(u"an", {0, 0, 400, 400});
    TScriptSegment& segment = *run[0];
    // At scale 0.05 on the baseline at 50 the hump's box tops at 25, not at its control point.
    EXPECT_EQ(segment[1]->PixelBoundingBox().Top, 25);
    // (40, 450) in units lies in the box but above the curve: only the box test hits it.
    EXPECT_EQ(run.GlyphAtPos({27, 27.5}, false), segment[1]);
    EXPECT_EQ(run.GlyphAtPos({27, 27.5}, true), nullptr);
    EXPECT_EQ(run.GlyphAtPos({37.5, 45}, true), segment[1]);
}

} // namespace
