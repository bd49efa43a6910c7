#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/tests/qtapp.h"
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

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

// Once the program started the lookup, the installed faces are read on a thread of their own: the
// main thread goes on with a face not read yet as pending and is told when the faces are known;
// another thread waits for them.
TEST(FontLibrary, StartedLookupReadsTheFacesAwayFromTheMainThreadAndTellsWhenTheyAreRead) {
    testing::EnsureApplication();
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (platform::AddFontResourceEx(file, platform::FR_PRIVATE) == 0) GTEST_SKIP() << "no DejaVu Sans";
    int told = 0;
    const int listener = AddFontFacesReadListener([&told] { ++told; });
    StartFontFaceLookup();
    const auto first = CreateFontByPixelHeight("DejaVu Sans", 32, 0, false, 4);
    // Either the read is still out (pending, drawn by the toolkit meanwhile) or it was quick.
    EXPECT_TRUE(first->Pending != first->HasRaw());
    std::string elsewhere;
    std::thread([&elsewhere] { elsewhere = FindFontFile("DejaVu Sans"); }).join();
    EXPECT_EQ(elsewhere, file) << "a lookup off the main thread waits for the read";
    for (int i = 0; i < 200 && told == 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(told, 1) << "the main thread hears once that the faces were read";
    const auto font = CreateFontByPixelHeight("DejaVu Sans", 32, 0, false, 4);
    EXPECT_FALSE(font->Pending);
    EXPECT_TRUE(font->HasRaw());
    // A face that is not there is not pending once the faces were read: it is drawn as it can be.
    EXPECT_FALSE(CreateFontByPixelHeight("No Such Face Anywhere", 32, 0, false, 4)->Pending);
    RemoveFontFacesReadListener(listener);
    platform::RemoveFontResourceEx(file, platform::FR_PRIVATE);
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
