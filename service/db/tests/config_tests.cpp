/*
 * Checks the folder and database paths that config gives and the way a list of strings passes
 * through one registry value. The config tests build a TTempRoot first, then call
 * config::Initialize, and only then read the paths, which are compared with ones built from
 * root.Path(). The list tests write through WriteMultiString or as raw bytes and check both the
 * count returned and the strings read.
 */
#include "service/db/config.h"
#include "service/db/registry.h"
#include "service/db/tests/testroot.h"

#include <gtest/gtest.h>

using namespace service;

TEST(Config, DefaultsLieBelowCommonApplicationData) {
    service::testing::TTempRoot root;
    config::Initialize();
    std::string base = root.Path() + "/programdata/Orvendal Corvane/";
    EXPECT_EQ(config::DataFolder(), base + "data/");
    EXPECT_EQ(config::VaultFolder(), base + "vault/");
    EXPECT_EQ(config::CacheFolder(), base + "cache/");
    EXPECT_EQ(config::PluginsFolder(), base + "plugins/");
    EXPECT_EQ(config::MainDatabasePath(), base + "data/fonts.db3");
    EXPECT_EQ(config::ViewsDatabasePath(), base + "data/views.db3");
    EXPECT_EQ(config::VaultDatabasePath(), base + "vault/vault.vlt");
}

TEST(Config, RegistryValuesOverrideEachFolderOnItsOwn) {
    service::testing::TTempRoot root;
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Corvane", true));
        // Written without a closing slash and expected back with one, while CachePath already ends
        // in a slash and must not gain a second.
        ASSERT_TRUE(reg.WriteString("VaultPath", "/mnt/Vault"));
        ASSERT_TRUE(reg.WriteString("CachePath", "/mnt/cache/"));
        ASSERT_TRUE(reg.WriteString("DataPath", ""));
    }
    config::Initialize();
    std::string base = root.Path() + "/programdata/Orvendal Corvane/";
    EXPECT_EQ(config::VaultFolder(), "/mnt/Vault/");
    EXPECT_EQ(config::CacheFolder(), "/mnt/cache/");
    EXPECT_EQ(config::DataFolder(), base + "data/");
    config::Finalize();
}

TEST(MultiString, RoundTripsAndStopsAtTheFirstEmptyString) {
    service::testing::TTempRoot root;
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\M", true));
    // The stale entry shows that reading replaces the list: appending would give three strings and
    // fail the comparison below.
    std::vector<std::string> list{"a", "b"}, read{"stale"};
    WriteMultiString(reg, "v", &list);
    EXPECT_EQ(ReadMultiString(reg, "v", &read), 2);
    EXPECT_EQ(read, list);

    std::vector<std::string> empty;
    WriteMultiString(reg, "e", &empty);
    // The explicit length 2 is needed, as a std::string built from the bare literal would end at
    // its first zero byte.
    EXPECT_EQ(reg.ReadBinary("e"), std::string("\0\0", 2));
    EXPECT_EQ(ReadMultiString(reg, "e", &read), 1); // the first string counts even when empty
    EXPECT_EQ(ReadMultiString(reg, "missing", &read), 0);
    EXPECT_TRUE(read.empty());

    const char raw[] = {'x', 0, 0, 'y', 0}; // nothing after the terminator is read
    ASSERT_TRUE(reg.WriteData("raw", platform::rdMultiString, raw, sizeof raw));
    EXPECT_EQ(ReadMultiString(reg, "raw", &read), 1);
    // A braced char array gets no closing zero, so q is ended only by the data size of 3.
    const char unterminated[] = {'p', 0, 'q'};
    ASSERT_TRUE(reg.WriteData("cut", platform::rdMultiString, unterminated, sizeof unterminated));
    EXPECT_EQ(ReadMultiString(reg, "cut", &read), 2);
    EXPECT_EQ(read.back(), "q");

    EXPECT_THROW(ReadMultiString(reg, "v", nullptr), ERegistryException);
    EXPECT_THROW(WriteMultiString(reg, "v", nullptr), ERegistryException);
}
