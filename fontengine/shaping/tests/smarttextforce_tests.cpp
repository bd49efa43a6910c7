#include "shapingfixture.h"

#include <gtest/gtest.h>

#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/smarttextforce.h"

using namespace fontengine;
using namespace shapingtest;

namespace {

TEST(ForceSmartTextCharacter, TheElementBecomesTheShapedGlyph) {
    TShapingFont font;
    font.AddGlyph("A", 'A');
    font.AddGlyph("B", 'B');
    font.AddGlyph("unmapped", -1);
    TGlyphRun run(&font.Font);
    TSmartText text;
    text.AddText("x/A /unmapped B");
    text.SetCurrent(0);
    run.AddSmartText(text);
    ASSERT_EQ(run.Count(), 1);
    TScriptSegment& segment = *run[0];
    ASSERT_EQ(segment.Count(), 4);

    // The glyph element A becomes the character of its glyph, and the cursor stands on it.
    ForceSmartTextCharacter(text, *segment[1]);
    ASSERT_EQ(text.Count(), 4);
    EXPECT_EQ(text.Get(1)->CharType(), ctChar);
    EXPECT_EQ(text.Get(1)->CodePoint(), 'A');
    EXPECT_EQ(text.Current(), 1);
    EXPECT_EQ(text.Text(), "xA/unmapped B");
    // An unmapped glyph stays a glyph element.
    ForceSmartTextCharacter(text, *segment[2]);
    EXPECT_EQ(text.Text(), "xA/unmapped B");
    EXPECT_EQ(text.Current(), 2);
    // A glyph whose element has gone changes nothing.
    ForceSmartTextCharacter(text, *segment[1]);
    EXPECT_EQ(text.Text(), "xA/unmapped B");
}

} // namespace
