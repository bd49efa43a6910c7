// The box a linked bearing measures a composite's member on, taken from the member glyph's own
// box, against the member decomposed: every member of every composite of real fonts, in every
// master.

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/linkedmetrics.h"
#include "fontengine/outlines/tests/importfile.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace fontengine;

namespace {

std::string Show(const TDoubleRect& a) {
    std::ostringstream out;
    out.precision(17);
    out << a.Left << " " << a.Top << " " << a.Right << " " << a.Bottom;
    return out.str();
}

} // namespace

// The ink boxes may differ in the last bits (the curve extremes are solved on other coordinates).
TEST(LinkedMemberBoxPeers, MemberBoxesAreThoseOfTheDecomposedMember) {
    PrepareLayoutImport();
    // FreeSerif's CFF outlines import without composites: its glyphs are all checked as there are none.
    const struct {
        const char* Path;
        bool HasComposites;
    } fonts[] = {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
                 {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", true},
                 {"/usr/share/fonts/opentype/freefont/FreeSerif.otf", false},
                 {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", true}};
    int total = 0;
    for (const auto& [path, hasComposites] : fonts) {
        SCOPED_TRACE(path);
        TFontContainer font;
        ASSERT_TRUE(importfile::ImportFontFile(font, path));
        int members = 0, faults = 0;
        for (int i = 0; i < font.Count(); ++i) {
            TGlyphContainer& glyph = font.Glyph(i);
            for (int m = 0; m < glyph.Layers().Count(); ++m) {
                const TGlyphLayerMaster& layer = glyph.Layers().Get(m);
                const TOutlineComposite* composite = layer.GetOutlineComposite();
                if (!composite) continue;
                for (int k = 0; k < composite->Members().Count(); ++k, ++members) {
                    const TDoubleRect ours = TLinkedMetrics::MemberBox(layer, glyph, k);
                    const TDoubleRect expected = TLinkedMetrics::DecomposedMemberBox(layer, glyph, k);
                    const bool near = std::fabs(ours.Left - expected.Left) <= 1e-9 &&
                                      std::fabs(ours.Top - expected.Top) <= 1e-9 &&
                                      std::fabs(ours.Right - expected.Right) <= 1e-9 &&
                                      std::fabs(ours.Bottom - expected.Bottom) <= 1e-9;
                    if (!near && faults++ < 8)
                        ADD_FAILURE() << "glyph " << i << " master " << m << " member " << k << ": ours "
                                      << Show(ours) << ", decomposed " << Show(expected);
                }
            }
        }
        EXPECT_EQ(faults, 0) << members << " members";
        EXPECT_EQ(members > 0, hasComposites) << members << " members";
        std::cout << path << ": " << members << " members\n";
        total += members;
    }
    EXPECT_GT(total, 2000);
}
