#include "platform/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {
class Atoms : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-atoms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        OverrideBootId("boot-one");
    }
    void TearDown() override {
        OverrideBootId(std::nullopt);
        std::filesystem::remove_all(fRoot);
    }
    std::string fRoot;
};
} // namespace

TEST_F(Atoms, AddFindAndDeleteCountReferences) {
    EXPECT_EQ(GlobalFindAtom("{Name}"), 0);
    uint16_t atom = GlobalAddAtom("{Name}");
    ASSERT_GE(atom, 0xC000);
    EXPECT_EQ(GlobalAddAtom("{NAME}"), atom); // names compare case-insensitively
    EXPECT_EQ(GlobalFindAtom("{name}"), atom);
    EXPECT_NE(GlobalAddAtom("Other"), atom);
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("{Name}"), atom); // one reference left
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("{Name}"), 0);
    EXPECT_FALSE(GlobalDeleteAtom(atom));
}

TEST_F(Atoms, TableOfAnEarlierBootIsEmpty) {
    ASSERT_NE(GlobalAddAtom("{Persistent}"), 0);
    EXPECT_NE(GlobalFindAtom("{Persistent}"), 0);
    OverrideBootId("boot-two");
    EXPECT_EQ(GlobalFindAtom("{Persistent}"), 0);
    EXPECT_NE(GlobalAddAtom("{Persistent}"), 0);
    OverrideBootId("boot-one");
    EXPECT_EQ(GlobalFindAtom("{Persistent}"), 0);
}

TEST_F(Atoms, InvalidNamesAreRefusedAndTheTableIsPrivate) {
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom("two\nlines"), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'a')), 0);
    ASSERT_NE(GlobalAddAtom("x"), 0);
    struct stat st {};
    ASSERT_EQ(stat((fRoot + "/run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(BootId, KernelBootIdIsReadWhenNotOverridden) {
    OverrideBootId(std::nullopt);
    std::string id = BootId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find('\n'), std::string::npos);
}
