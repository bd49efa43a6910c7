/*
 * Kerns short ASCII strings with DejaVu Sans and expects the glyphs hb-shape gives with the same
 * feature, skipping when the font is not installed.
 */
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/shaping/pair.h"

#include <filesystem>

using namespace fontengine;
using namespace gpostest;

namespace {

const char* cDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Widens byte by byte, which is right for ASCII only: a multi-byte UTF-8 character would become
// several wrong units.
std::u16string Utf16(const std::string& aAscii) {
    return std::u16string(aAscii.begin(), aAscii.end());
}

TEST(PairAdjustment, DejaVuKerningMatchesHbShape) {
    if (!std::filesystem::exists(cDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
    TRealFont font;
    ASSERT_TRUE(font.Load(cDejaVu));
    for (const char* text : {"AVATAR", "To", "Ly", "WAVE", "Tj", "Yo, F. P.", "LTV", "kerning"}) {
        SCOPED_TRACE(text);
        const auto expected = HbShape(cDejaVu, text, "kern");
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        EXPECT_EQ(font.Shape(Utf16(text), {"kern"}), expected);
    }
}

} // namespace
