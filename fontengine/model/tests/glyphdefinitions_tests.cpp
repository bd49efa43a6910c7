#include "fonttestutil.h"

#include "fontengine/model/glyphaliases.h"
#include "fontengine/model/glyphnamedata.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace fontengine;
using testutil::AddNamedGlyph;

namespace {

std::vector<std::string> Lines(const std::string& aPath) {
    std::ifstream in(aPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class GlyphDefinitions : public ::testing::Test {
protected:
    GlyphDefinitions() {
        for (const char* name : {"A", "a", "b"})
            AddNamedGlyph(font, name);
        AddNamedGlyph(font, "B", {0x42});
    }
    TFontContainer font;
};

TEST_F(GlyphDefinitions, CountsEachDefinitionOnce) {
    const std::vector<std::string> fixture = Lines(CORVANE_TEST_DATA "/glyphdefinitions.txt");
    ASSERT_EQ(fixture.size(), 3u);
    // Missing: Z (twice), uni0042 (u0042 is the same code point), Aacute, f_i (twice), c.
    std::vector<std::string> text = fixture;
    EXPECT_EQ(font.CheckGlyphDefinitions(text, true, true), 5);
    EXPECT_EQ(text, fixture);
    // Present: A, a, b.
    EXPECT_EQ(font.CheckGlyphDefinitions(text, false, true), 3);
    // Line by line, each line is one definition.
    EXPECT_EQ(font.CheckGlyphDefinitions(text, true, false), 2); // "a-c" and "Z"
}

TEST_F(GlyphDefinitions, TwoLinesOfTheDocumentedExample) {
    std::vector<std::string> text{"A=B+C", "Z"};
    EXPECT_EQ(font.CheckGlyphDefinitions(text, true, true), 1);
    EXPECT_EQ(font.CheckGlyphDefinitions(text, false, true), 1);
}

TEST_F(GlyphDefinitions, MalformedRangeRewritesTheText) {
    std::vector<std::string> text{"A b", "x y", "e-a Z"};
    EXPECT_EQ(font.CheckGlyphDefinitions(text, true, true), 2); // x, y: the range stops the reading
    EXPECT_EQ(text, std::vector<std::string>{"A b x y"});
}

TEST(GlyphAliases, FindsTheFirstExactKey) {
    TGlyphAliasList aliases;
    aliases.Add("Delta", "uni0394");
    aliases.Add("Delta", "increment");
    aliases.Add("Omega", "uni03A9");
    ASSERT_NE(aliases.FindAlias("Delta"), nullptr);
    EXPECT_EQ(aliases.GetAlias("Delta"), "uni0394");
    EXPECT_EQ(aliases.FindAlias("delta"), nullptr);
    EXPECT_EQ(aliases.GetAlias("Sigma"), "");

    // Handed to the program-wide reference, the naming helpers see it.
    EXPECT_EQ(GlyphAliasName("Omega"), "");
    GlyphNameLists().Aliases = &aliases;
    EXPECT_EQ(GlyphAliasName("Omega"), "uni03A9");
    GlyphNameLists().Aliases = nullptr;
}

} // namespace
