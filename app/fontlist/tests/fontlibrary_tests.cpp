#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/tests/qtapp.h"
#include "platform/fonts.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(FontLibrary, APointSizeBecomesANegativeCharacterHeightAtTheGivenDensity) {
    testing::EnsureApplication();
    const struct {
        int Points, PixelsPerInch, Height;
    } cases[] = {{12, 96, -16}, {12, 144, -24}, {9, 96, -12}, {7, 96, -9}, {10, 120, -17}, {1, 72, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CreateFontByPointSize("DejaVu Sans", c.Points, 0, false, 0, c.PixelsPerInch)->Height,
                  c.Height)
            << c.Points << " pt at " << c.PixelsPerInch;
    EXPECT_EQ(CreateFontByPixelHeight("DejaVu Sans", 40, 700, true, 4)->Height, -40);
    // Without a density the screen's is taken.
    EXPECT_EQ(CreateFontByPointSize("DejaVu Sans", 72, 0, false, 0)->Height, -ScreenPixelsPerInchY());
}

TEST(FontLibrary, TheFaceNameIsCutTo31Characters) {
    testing::EnsureApplication();
    const std::string name40 = "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijkl";
    EXPECT_EQ(CreateFontByPointSize(name40.substr(0, 40), 12, 0, false, 0, 96)->FaceName,
              name40.substr(0, 31));
    EXPECT_EQ(CreateFontByPixelHeight("Short", 10, 0, false, 0)->FaceName, "Short");
    // The count is of UTF-16 units, so a name of two-byte characters keeps 31 of them.
    std::string greek;
    for (int i = 0; i < 40; ++i)
        greek += "\xCE\xB1"; // U+03B1
    EXPECT_EQ(CreateFontByPixelHeight(greek, 10, 0, false, 0)->FaceName, greek.substr(0, 62));
}

TEST(FontLibrary, AFontMadeByItsLoadNameDrawsFromItsOwnFile) {
    testing::EnsureApplication();
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (platform::AddFontResourceEx(file, platform::FR_PRIVATE) == 0) GTEST_SKIP() << "no DejaVu Sans";
    FlushFontFaceLookup();
    const auto font = CreateFontByPixelHeight("DejaVu Sans", 32, 0, false, 4);
    ASSERT_TRUE(font->HasRaw());
    EXPECT_EQ(int(font->Raw.pixelSize()), 32);
    EXPECT_TRUE(font->HasAllGlyphs("Abc"));
    platform::RemoveFontResourceEx(file, platform::FR_PRIVATE);
    FlushFontFaceLookup();
}

TEST(FontLibrary, TheTrueTypeSuffixGoesWhateverItsCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sample Bold (TrueType)", "Sample Bold"},
        {"Sample Bold (TRUETYPE)", "Sample Bold"},
        {"Sample Bold (truetype)", "Sample Bold"},
        {"Sample Bold (OpenType)", "Sample Bold (OpenType)"},
        {"Sample (TrueType) Bold", "Sample (TrueType) Bold"},
        {"Sample(TrueType)", "Sample(TrueType)"},
        {" (TrueType)", ""},
        {"(TrueType)", "(TrueType)"},
        {"", ""},
    };
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(StripTrueTypeSuffix(name), stripped) << name;
}

} // namespace
} // namespace app
