/*
 * Checks colour arithmetic on plain integers and the addresses built for web pages. The colour
 * tests compare fixed values, including those on both sides of a switch. The link test swaps the
 * document opener for one that records the address, so no browser starts.
 */
#include "app/ui/colorhelpers.h"
#include "app/ui/thememanager.h"
#include "app/ui/weblinks.h"

#include "foundation/module.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ColorHelpersTest, ByteOrderAndGreyLevels) {
    // The top byte is dropped and the other three are reversed: 12 34 56 becomes 56 34 12.
    EXPECT_EQ(SwapRedBlue(0xFF123456), 0x00563412u);
    uint8_t a, b, c, alpha;
    SplitARGB(0x80102030, a, b, c, alpha);
    EXPECT_EQ(std::vector<int>({a, b, c, alpha}), std::vector<int>({0x10, 0x20, 0x30, 0x80}));
    // TColor keeps red in its lowest byte, so 0x30 moves up beside the alpha value; without a
    // second argument alpha is 0xFF.
    EXPECT_EQ(ColorToARGB(0x00102030, 0x40), 0x40302010u);
    EXPECT_EQ(ColorToARGB(0x00102030), 0xFF302010u);
    EXPECT_EQ(GetGrayLevel(0x00102030, 2), 0x20);
    EXPECT_EQ(GetGrayLevel(0x00102030, 0), 0x20);
    EXPECT_EQ(GetGrayLevel(0x00818181, 1), 128); // 127.71 rounds up
    // An unknown method number gives 0.
    EXPECT_EQ(GetGrayLevel(0x00102030, 9), 0);
}

TEST(ColorHelpersTest, BlackOrWhiteKeepsTextReadable) {
    struct {
        // The last two cases pin the switch: grey 0x81 still gets white text, and 0x82 gets black.
        TColor Background, Text;
    } cases[] = {{clBlack, clWhite}, {clWhite, clBlack}, {0x00818181, clWhite}, {0x00828282, clBlack}};
    for (const auto& c : cases) EXPECT_EQ(ThemeManager().GetBlackOrWhite(c.Background), c.Text) << std::hex << c.Background;
}

TEST(ColorHelpersTest, GreyTextIsDarkenedOnlyWhereItWouldBeUnreadable) {
    // A grey that already stands out stays; a pale grey moves towards the text colour, on light and
    // dark backgrounds alike, and never past it.
    EXPECT_EQ(ReadableGrayText(0x006D6D6D, clBlack, 0x00F0F0F0), 0x006D6D6Du);
    const TColor pale = ReadableGrayText(0x00BEBEBE, clBlack, 0x00EFEFEF);
    EXPECT_LT(GetGrayLevel(pale, 0), 0x80);
    EXPECT_GT(GetGrayLevel(pale, 0), 0x40);
    const TColor dark = ReadableGrayText(0x00505050, clWhite, 0x00353535);
    EXPECT_GT(GetGrayLevel(dark, 0), 0x90);
    // When all three colours are equal there is no room to move, and the grey comes back
    // unchanged.
    EXPECT_EQ(ReadableGrayText(0x00808080, 0x00808080, 0x00808080), 0x00808080u);
}

TEST(WebLinksTest, PagesCarryTheProductQueryAndOpenAsOneArgument) {
    std::string query = "prod=lx&ver=" + foundation::ProgramVersionInfo().FileVersion;
    EXPECT_EQ(GetWebQuery(), query);
    EXPECT_EQ(WebPageAddress(7, true), WebSiteConfig().Forum + "/?" + query);
    EXPECT_EQ(WebPageAddress(2, false), WebSiteConfig().WebSite + "/company/news");
    EXPECT_EQ(WebPageAddress(5, false), WebSiteConfig().WebSite + "/");
    EXPECT_EQ(WebPageAddress(12, false), WebSiteConfig().SupportMail);
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& aAddress) {
        opened.push_back(aAddress);
        return true;
    });
    EXPECT_TRUE(OpenWebPage(nullptr, 0, false));
    // The recording opener refers to a local vector, so it is removed before the test ends.
    SetDocumentOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{WebSiteConfig().WebSite + "/"});
}

} // namespace
} // namespace app
