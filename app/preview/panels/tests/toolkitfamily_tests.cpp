#include "app/preview/panels/tests/paneltestapp.h"
#include "app/preview/panels/toolkitfamily.h"

#include <QFontDatabase>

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
    testing::EnsurePanelApplication();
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
    testing::EnsurePanelApplication();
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

} // namespace
} // namespace app
