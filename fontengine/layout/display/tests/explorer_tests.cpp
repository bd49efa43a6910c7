// Explorer nodes: their texts and the class nodes built for a glyph.
#include "fontengine/layout/display/explorer.h"
#include "fontengine/layout/model/tests/layoutfixture.h"

using namespace fontengine;
using namespace layouttest;

// Builds the class nodes for glyph 1, which Caps holds and Other does not, then walks one
// attachment node through its three texts: empty, first side, second side.
TEST(ExplorerNodes, ClassNodesForAGlyph) {
    TTestFont font(4);
    auto* caps = font.AddClass("Caps", {1, 2});
    font.AddClass("Other", {3});
    font.Classes().ForceByGlyphId(1);
    TOTLFExplorerGroup group(nullptr);
    BuildGlyphClassExplorer(group, font.Classes(), font.Glyph(1));
    ASSERT_EQ(group.Nodes.size(), 1u);
    EXPECT_EQ(group.Nodes[0]->DisplayName(), "@Caps");
    EXPECT_EQ(group.Nodes[0]->Parent(), &group);
    EXPECT_EQ(group.Nodes[0]->GetIcon(), -1);

    TOTLFExplorerGPOSXXX attachment(&group);
    EXPECT_EQ(attachment.DisplayName(), "");
    attachment.GlyphClassFirst = caps;
    EXPECT_EQ(attachment.DisplayName(), "@Caps - ...");
    // GlyphClassFirst is still set here, so this also pins down that the second class takes
    // precedence in the text.
    attachment.GlyphClassSecond = font.Classes().ForceByGlyphId(3);
    EXPECT_EQ(attachment.DisplayName(), "... - g3");
    EXPECT_EQ(attachment.GetIcon(), -1);
    EXPECT_FALSE(attachment.IsEmpty());
}
