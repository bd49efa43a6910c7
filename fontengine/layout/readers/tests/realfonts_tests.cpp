// The readers on real fonts against fontTools: glyph types, mark attachment classes, mark glyph
// sets and carets of GDEF; the script, language, feature and lookup structure of GSUB and GPOS
// merged into one model (GPOS features counted after those of GSUB).
#include "fontengine/layout/readers/tests/readertestutil.h"

#include <filesystem>

namespace readertest {
namespace {

class RealFontTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFontTest, ModelMatchesFontTools) {
    const std::string path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    TFontFile file;
    ASSERT_TRUE(file.Load(path));
    TReaderFont font(file.GlyphCount);
    font.Read(file);
    const std::string expected = FontToolsStructure(path);
    ASSERT_FALSE(expected.empty()) << "fontTools dumped nothing";
    EXPECT_EQ(Describe(font), expected);
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFontTest,
                         ::testing::Values("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));

// Each table alone into a fresh model gives its own structure too.
TEST(RealFontTables, GposAloneCountsFromZero) {
    const std::string path = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP();
    TFontFile file;
    ASSERT_TRUE(file.Load(path));
    TReaderFont font(file.GlyphCount);
    TGPOSOpenTypeFeatureSetReader(font.FeatureSet.get()).LoadFromBytes(file.Tables["GPOS"]);
    const std::string expected = FontToolsStructure(path, "GPOS");
    ASSERT_FALSE(expected.empty()) << "fontTools dumped nothing";
    EXPECT_EQ(Describe(font), expected);
}

} // namespace
} // namespace readertest
