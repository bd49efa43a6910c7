// One version for the whole system: the desktop program's caption, the numbers its file carries for
// the utility, and those of every other program built with this code are the build's own.
#include "app/client/client.h"
#include "foundation/module.h"
#include "foundation/versioninfo.h"

#include <algorithm>

#include <gtest/gtest.h>

TEST(LettrixVersion, CaptionAndFileCarryTheBuildsOneVersion) {
    foundation::TVersionInfo file;
    ASSERT_TRUE(foundation::ReadVersionInfo(CORVANE_LETTRIX, file));
    app::RegisterLettrixVersionInfo();
    const foundation::TVersionInfo shown = foundation::ProgramVersionInfo();
    EXPECT_EQ(shown.ProductName, "Orvendal Lettrix");
    EXPECT_EQ(shown.FileVersion, file.FileVersion);
    EXPECT_EQ(shown.ProductVersion, file.FileVersion);
    // Four numbers, as the caption shows them ("11.0.0.0").
    EXPECT_EQ(std::count(shown.FileVersion.begin(), shown.FileVersion.end(), '.'), 3) << shown.FileVersion;
    EXPECT_EQ(shown.FileVersionEx.Major, 11u);
}
