#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/tests/qtapp.h"
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <gtest/gtest.h>

namespace app {
namespace {

constexpr const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A handle as the font library makes it for a face it found by full name: the toolkit's font
// asked by that name, the face's own bytes beside it.
std::unique_ptr<TFontHandle> Handle(const char* aAskedBy, const char* aFile) {
    auto handle = std::make_unique<TFontHandle>();
    handle->Font = QFont(QString::fromUtf8(aAskedBy));
    handle->Font.setPixelSize(16);
    if (aFile) handle->Raw.loadFromFile(QString::fromUtf8(aFile), 16, QFont::PreferDefaultHinting);
    return handle;
}

TEST(ToolkitFamily, AFullNameBecomesTheFamilyTheToolkitKnows) {
    testing::EnsureApplication();
    auto handle = Handle("DejaVu Sans Bold", kSansBold);
    if (!handle->HasRaw() || !QFontDatabase::hasFamily("DejaVu Sans"))
        GTEST_SKIP() << kSansBold << " is missing";
    ASSERT_FALSE(QFontDatabase::hasFamily("DejaVu Sans Bold"));
    UseToolkitFamily(*handle);
    EXPECT_EQ(handle->Font.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(handle->Font.styleName().toStdString(), "Bold");
    EXPECT_EQ(handle->Font.pixelSize(), 16);
}

TEST(ToolkitFamily, KnownFamiliesAndFontsWithoutAFaceStayAsAsked) {
    testing::EnsureApplication();
    auto known = Handle("DejaVu Sans", kSansBold);
    if (!known->HasRaw() || !QFontDatabase::hasFamily("DejaVu Sans"))
        GTEST_SKIP() << kSansBold << " is missing";
    UseToolkitFamily(*known);
    EXPECT_EQ(known->Font.family().toStdString(), "DejaVu Sans");
    EXPECT_TRUE(known->Font.styleName().isEmpty());
    // No face of its own to name the family: nothing to go by.
    auto bare = Handle("No Such Face Regular", nullptr);
    UseToolkitFamily(*bare);
    EXPECT_EQ(bare->Font.family().toStdString(), "No Such Face Regular");
}

// The font library names the family itself: a panel that draws with the font it is given never
// asks the toolkit for a face's full name.
TEST(ToolkitFamily, AFontMadeByAFacesFullNameCarriesTheToolkitsFamily) {
    testing::EnsureApplication();
    if (platform::AddFontResourceEx(kSansBold, platform::FR_PRIVATE) == 0 ||
        !QFontDatabase::hasFamily("DejaVu Sans"))
        GTEST_SKIP() << kSansBold << " is missing";
    FlushFontFaceLookup();
    const auto font = CreateFontByPixelHeight("DejaVu Sans Bold", 20, 0, false, 4);
    ASSERT_TRUE(font->HasRaw());
    EXPECT_EQ(font->Font.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(font->Font.styleName().toStdString(), "Bold");
    platform::RemoveFontResourceEx(kSansBold, platform::FR_PRIVATE);
    FlushFontFaceLookup();
    // A face that is not there (or not read yet) is drawn with the application's own family (the
    // program makes it one the toolkit lists); the handle still says which face was asked for.
    const auto missing = CreateFontByPixelHeight("No Such Face Anywhere", 20, 0, false, 4);
    EXPECT_FALSE(missing->HasRaw());
    EXPECT_EQ(missing->Font.family(), QGuiApplication::font().family());
    EXPECT_EQ(missing->FaceName, "No Such Face Anywhere");
}

} // namespace
// The toolkit's answers are kept per family name, and an application font added or removed
// changes them at once.
TEST(ToolkitFamily, KeptAnswersFollowTheApplicationsFonts) {
    testing::EnsureApplication();
    const QString path =
        QString::fromUtf8(CORVANE_SOURCE_DIR "/app/fontlist/fuzz/corpus/colourglyphs/colour-colr.ttf");
    const QString family = QRawFont(path, 16).familyName();
    ASSERT_FALSE(family.isEmpty());
    ASSERT_FALSE(QFontDatabase::hasFamily(family)) << "the fixture's family is installed";
    EXPECT_FALSE(ToolkitHasFamily(family));
    EXPECT_FALSE(ToolkitListsFamily(family));
    const int id = QFontDatabase::addApplicationFont(path);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(ToolkitHasFamily(family));
    EXPECT_TRUE(ToolkitListsFamily(family));
    ASSERT_TRUE(QFontDatabase::removeApplicationFont(id));
    EXPECT_FALSE(ToolkitHasFamily(family));
    EXPECT_FALSE(ToolkitListsFamily(family));
}

} // namespace app
