// The substitution lookups on whole fonts: a fontTools fixture and DejaVu Sans shaped against
// hb-shape's glyph ids (stored beside the fixtures by their scripts), and every substitution
// lookup written back, decoded by fontTools to the mappings it decodes from the font itself and
// accepted by ots-sanitize.
#include "fontengine/layout/writers/featuresetsave.h"
#include "gsubtestutil.h"

namespace gsubtest {
namespace {

void ExpectShapesAsRecorded(const std::string& aFont, const std::string& aExpected) {
    if (!std::filesystem::exists(aFont)) GTEST_SKIP() << aFont << " is not installed";
    TGsubFont font(aFont);
    ASSERT_TRUE(font.Loaded);
    const auto cases = ReadExpected(aExpected);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases)
        EXPECT_EQ(font.Shape(ParseIds(c.Input), c.Features), c.Output)
            << c.Features << " on \"" << c.Text << "\"";
}

TEST(GsubFonts, FixtureShapesLikeHarfBuzz) {
    ExpectShapesAsRecorded(DataPath("gsub-simple.ttf"), DataPath("gsub-simple.expected"));
}

TEST(GsubFonts, DejaVuSansShapesLikeHarfBuzz) {
    ExpectShapesAsRecorded("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           DataPath("dejavu-sans.expected"));
}

// f f, f f i and f i stand shortest first in this font: the first that matches applies, as in
// hb-shape, although the items are kept sorted longest first.
TEST(GsubFonts, LigaturesApplyInTheFontsOrder) {
    TGsubFont font(DataPath("gsub-ligorder.ttf"));
    ASSERT_TRUE(font.Loaded);
    EXPECT_EQ(font.Shape({5, 5, 6}, "liga"), "12 6");
    EXPECT_EQ(font.Shape({5, 5, 9}, "liga"), "12 9");
    EXPECT_EQ(font.Shape({5, 15, 6}, "liga"), "14 15");
}

// Written back, the ligatures keep the font's order: hb-shape shapes the saved font as the original.
TEST(GsubFonts, WrittenLigaturesKeepTheFontsOrder) {
    const std::string path = DataPath("gsub-ligorder.ttf");
    TGsubFont font(path);
    ASSERT_TRUE(font.Loaded);
    const std::string saved = (std::filesystem::temp_directory_path() / "ligorder-rewritten.ttf").string();
    foundation::TMemoryStream table;
    SaveToFontStream(font.FeatureSet(), table);
    FontToolsDump(path, table.AsBytes(), saved);
    for (const char* text : {"ffi", "fi", "fffi", "ffx"}) {
        SCOPED_TRACE(text);
        const std::string shape = "/usr/bin/hb-shape --no-glyph-names --features=-kern,-mark,-calt,-ccmp ";
        const std::string original = RunCommand(shape + "'" + path + "' " + text);
        ASSERT_NE(original.find('['), std::string::npos) << original;
        EXPECT_EQ(RunCommand(shape + "'" + saved + "' " + text), original);
    }
}

class GsubRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(GsubRoundTrip, WrittenLookupsDecodeToTheFontsMappings) {
    const std::string path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    ASSERT_TRUE(HaveFontTools()) << "fontTools is missing";
    TGsubFont font(path);
    ASSERT_TRUE(font.Loaded);
    const std::string expected = FontToolsDump(path);
    ASSERT_NE(expected.find("lookup 0"), std::string::npos) << expected;
    const std::string saved = (std::filesystem::temp_directory_path() / "rewritten.ttf").string();
    EXPECT_EQ(FontToolsDump(path, WriteGsub(font.FeatureSet()), saved), expected);
    EXPECT_EQ(OtsComplaints(saved), "");
}

INSTANTIATE_TEST_SUITE_P(Fonts, GsubRoundTrip,
                         ::testing::Values(DataPath("gsub-simple.ttf"),
                                           std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                           std::string("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")));

} // namespace
} // namespace gsubtest

namespace gsubtest {
namespace {

// The fuzz seeds of the substitutions carry subtables the readers take, so the fuzzer starts from
// inputs that reach shaping and writing.
TEST(GsubFuzzSeeds, SubtablesInTheSeedsAreReadable) {
    TGsubFont font(DataPath("gsub-simple.ttf"));
    int seeds = 0;
    for (const char* name : {"gsub-single", "gsub-multiple", "gsub-alternate", "gsub-ligature"}) {
        std::ifstream in(std::string(FONTENGINE_SHAPING_DIR) + "/fuzz/shapingcorpus/" + name + ".bin",
                         std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t mark = bytes.find("\xff\xff", 1);
        ASSERT_NE(mark, std::string::npos) << name;
        const int kind = (uint8_t(bytes[mark + 2]) & 3) + 1;
        auto* lookup = TLookupRegistry::CreateLookup(&font.FeatureSet(), ltGSUB, uint16_t(kind));
        std::unique_ptr<TAbstractFeatureSetLookup> owner(lookup);
        auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(ReadSub(lookup, bytes.substr(mark + 3)));
        EXPECT_GT(sub->Items().Count(), 0) << name;
        ++seeds;
    }
    EXPECT_EQ(seeds, 4);
}

} // namespace
} // namespace gsubtest
