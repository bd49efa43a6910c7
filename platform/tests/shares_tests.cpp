#include "platform/shares.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;

namespace {
class ShareTable : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-shares-XXXXXX";
        fRoot = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(fRoot); }
    std::string fRoot;
};
} // namespace

TEST_F(ShareTable, NetworkLocationsMapThroughTheTableOrNotAtAll) {
    ASSERT_TRUE(SetShareMapping("host", "share", "/srv/share/"));
    EXPECT_FALSE(SetShareMapping("host", "..", "/"));
    struct {
        const char* Path;
        std::optional<std::string> Local;
    } cases[] = {
        {"//host/share", "/srv/share"},
        {"//host/share/", "/srv/share/"},
        {"//host/share/a/b.ttf", "/srv/share/a/b.ttf"},
        {"//HOST/Share/a", "/srv/share/a"}, // host and share names ignore case
        {"//host/share/../etc/passwd", std::nullopt},
        {"//host/share/a/./b", std::nullopt},
        {"//host/other/a", std::nullopt},
        {"//host", std::nullopt},
        {"/local/path", "/local/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalPathOf(c.Path), c.Local) << c.Path;
    EXPECT_TRUE(RemoveShareMapping("host", "share"));
    EXPECT_EQ(LocalPathOf("//host/share/a"), std::nullopt);
}
