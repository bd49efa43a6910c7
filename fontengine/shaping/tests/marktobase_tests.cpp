/*
 * Shapes short strings of a letter and combining marks with two installed fonts and expects the
 * glyphs hb-shape gives for the same file and features. The suite runs once per font path, loading
 * the font once and sending each string through it.
 */
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/shaping/marktobase.h"

#include <filesystem>

using namespace fontengine;
using namespace gpostest;

namespace {

// One text in two encodings: UTF-16 for the font's own shaping, UTF-8 for hb-shape and the trace.
struct TMarkCase {
    std::u16string Text;
    std::string Utf8;
};

class RealFontMarks : public ::testing::TestWithParam<const char*> {};

// Marks over and under bases, and marks on marks, placed as hb-shape places them.
TEST_P(RealFontMarks, OffsetsMatchHbShape) {
    const std::string path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    TRealFont font;
    ASSERT_TRUE(font.Load(path));
    const TMarkCase cases[] = {
        {u"x\u0301", "x\u0301"},           {u"q\u0323", "q\u0323"},
        {u"x\u0301\u0300", "x\u0301\u0300"}, {u"n\u0308\u0301", "n\u0308\u0301"},
        {u"x\u0323\u0302", "x\u0323\u0302"}, {u"j\u0328\u0303\u0304", "j\u0328\u0303\u0304"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utf8);
        const auto expected = HbShape(path, c.Utf8, "mark,mkmk");
        // Without this stop, two empty results would compare equal and the case would pass.
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        EXPECT_EQ(font.Shape(c.Text, {"mark", "mkmk"}), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFontMarks,
                         ::testing::Values("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));

} // namespace
