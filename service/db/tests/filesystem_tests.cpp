/*
 * Exercises the path and file helpers, with a TTempRoot per test wherever files are made. The name
 * tests first occupy names with Touch and then ask for a free one, so their result depends on what
 * is on disk at that moment. SplitPath is fed from a table of plain strings and needs no files.
 */
#include "service/db/filesystem.h"
#include "service/db/tests/testroot.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace service;

namespace {
void Touch(const std::string& aPath) {
    std::ofstream(aPath) << "x";
}
} // namespace

TEST(SplitPath, GivesDriveFoldersAndNameInPathOrder) {
    // A root or a network share is one element, and a closing slash adds none. A relative path is
    // not cut: "relative/x/" yields the single element "relative/x".
    struct Case {
        std::string path;
        std::vector<std::string> elements;
    } cases[] = {
        {"/a/b/c.ttf", {"/", "a", "b", "c.ttf"}},
        {"/Fonts/Old/", {"/", "Fonts", "Old"}},
        {"/", {"/"}},
        {"//server/share/x/y.otf", {"//server/share", "x", "y.otf"}},
        {"//server/share/", {"//server/share"}},
        {"relative/x/", {"relative/x"}},
        {"Fonts", {"Fonts"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The old entry must vanish; a SplitPath that appended would fail here.
        std::vector<std::string> list{"stale"};
        EXPECT_EQ(SplitPath(c.path, list), int(c.elements.size())) << c.path;
        EXPECT_EQ(list, c.elements) << c.path;
    }
}

TEST(UniqueFileName, CountsUpPastExistingFiles) {
    service::testing::TTempRoot dir;
    std::string a = dir / "a.ttf";
    EXPECT_EQ(GetUniqueFileName(a), a);
    Touch(a);
    Touch(dir / "a(1).ttf");
    // a.ttf and a(1).ttf are taken, so 2 is the first free number.
    EXPECT_EQ(GetUniqueFileName(a), dir / "a(2).ttf");
}

TEST(UniqueFileName, PairSharesOneSuffix) {
    service::testing::TTempRoot dir;
    std::string p1, p2;
    Touch(dir / "a.pfb");
    // Just a.pfb exists, yet a.pfm moves to (1) too, so the pair keeps one base name.
    GetUniqueFileNamePair(dir.Path() + "/", "a.pfm", "a.pfb", p1, p2);
    EXPECT_EQ(p1, dir / "a(1).pfm");
    EXPECT_EQ(p2, dir / "a(1).pfb");
}

TEST(FileInfo, ReportsSizeAndTimesOrFails) {
    service::testing::TTempRoot dir;
    std::string f = dir / "f.bin";
    std::ofstream(f) << "12345";
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(f, info));
    EXPECT_EQ(info.Size, 5);
    EXPECT_GT(info.Modified, 0u);
    EXPECT_GT(info.Created, 0u);
    EXPECT_FALSE(GetFileInfo(dir / "missing", info));
}

TEST(NetworkPath, DoubleSlashIsNetworkWithoutAskingTheSystem) {
    EXPECT_TRUE(IsNetworkPath("//server/share/x"));
    EXPECT_FALSE(IsNetworkPath("/tmp"));
    EXPECT_FALSE(IsNetworkPath("relative"));
    EXPECT_FALSE(IsRemovableDrive("/tmp"));
}

TEST(MoveFiles, MovesIntoTargetFolder) {
    service::testing::TTempRoot dir;
    std::filesystem::create_directory(dir / "to");
    Touch(dir / "a.ttf");
    EXPECT_TRUE(ShellMoveFiles(nullptr, {dir / "a.ttf"}, dir / "to", false, false, false, false));
    EXPECT_TRUE(std::filesystem::exists(dir / "to/a.ttf"));
    // A missing source is reported as false.
    EXPECT_FALSE(ShellMoveFiles(nullptr, {dir / "gone.ttf"}, dir / "to", false, false, false, false));
}
