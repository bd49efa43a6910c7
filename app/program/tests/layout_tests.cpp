// What lettrix finds beside itself in the build tree.
#include "fontengine/model/fontsubfamilynames.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProgramFolder, TheLocalizedStyleNamesSitBesideLettrix) {
    const std::filesystem::path file =
        std::filesystem::path(CORVANE_LETTRIX).parent_path() / "subfamily2.dat";
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    fontengine::TFontSubfamilyNames names;
    names.LoadFromFile(file.string());
    EXPECT_GT(names.Count(), 0);
    // German "Fett" for Bold, as the program translates a style.
    EXPECT_EQ(names.TranslateNamingFromEnglish("Bold", 0x0407), "Fett");
}

} // namespace
