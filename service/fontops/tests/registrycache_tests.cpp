#include "service/fontops/registrycache.h"

#include "service/db/registry.h"
#include "service/db/tests/testroot.h"

#include "foundation/shellfolders.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <gtest/gtest.h>

namespace {

using namespace service;

class RegistryCacheTest : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentUserSID(""); }
    void TearDown() override { SetCurrentUserSID(""); }
    void Put(const std::string& aKey, const std::string& aName, const std::string& aData,
             platform::TRegHive aHive = platform::TRegHive::LocalMachine) {
        platform::TRegistry reg(aHive);
        ASSERT_TRUE(reg.OpenKey("\\" + aKey, true));
        ASSERT_TRUE(reg.WriteString(aName, aData));
    }
    void PutType1(const std::string& aName, std::vector<std::string> aLines) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, true));
        WriteMultiString(reg, aName, &aLines);
    }
    static std::vector<std::string> Names(const TKeyObjects& aKeys) {
        std::vector<std::string> out;
        for (const TKeyObject* k : aKeys)
            out.push_back(k->fSubKey + "|" + k->fKey);
        return out;
    }
    bool Exists(const std::string& aKey, const std::string& aName) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        return reg.OpenKey("\\" + aKey, false) && reg.ValueExists(aName);
    }
    service::testing::TTempRoot fRoot;
};

TEST_F(RegistryCacheTest, ReadsValuesWithTheFontsFolderAndSubKeys) {
    std::string fonts = foundation::TShellFolders::FontsFolder();
    Put(kFontsRegKey, "Bare (TrueType)", "bare.ttf");
    Put(kFontsRegKey, "Full (TrueType)", "/lib/Full.ttf");
    Put(kFontsRegKey, "Again (TrueType)", "/LIB/full.TTF ");
    Put(std::string(kFontsRegKey) + "\\Sub", "Deep (TrueType)", "/lib/deep.ttf");
    TFontRegistryCache cache;
    cache.Update();
    TKeyObjects keys;
    cache.GetKeysTTF(fonts + "bare.ttf", keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"|Bare (TrueType)"}));
    cache.GetKeysTTF("/lib/full.ttf", keys);
    EXPECT_EQ(keys.size(), 2u);
    cache.GetKeysTTF("/lib/deep.ttf", keys);
    ASSERT_EQ(Names(keys), (std::vector<std::string>{"\\Sub|Deep (TrueType)"}));
    EXPECT_TRUE(cache.DeleteTTF(keys[0]));
    EXPECT_FALSE(Exists(std::string(kFontsRegKey) + "\\Sub", "Deep (TrueType)"));
}

TEST_F(RegistryCacheTest, UniqueNamesNumberWithoutABlankAndIgnoreCase) {
    Put(kFontsRegKey, "N", "/a.ttf");
    Put(kFontsRegKey, "n(1)", "/b.ttf");
    TFontRegistryCache cache;
    cache.Update();
    std::string name = "N";
    cache.GetUniqueTTFKeyName(name);
    EXPECT_EQ(name, "N(2)");
    name = "Free";
    cache.GetUniqueTTFKeyName(name);
    EXPECT_EQ(name, "Free");
    // A deleted value stays listed until the next reload, as the job expects.
    EXPECT_TRUE(cache.DeleteTTFByName("N"));
    EXPECT_FALSE(Exists(kFontsRegKey, "N"));
    name = "N";
    cache.GetUniqueTTFKeyName(name);
    EXPECT_EQ(name, "N(2)");
    TKeyObjects keys;
    cache.GetKeysTTF("/a.ttf", keys);
    EXPECT_EQ(keys.size(), 1u);
    cache.Update();
    name = "N";
    cache.GetUniqueTTFKeyName(name);
    EXPECT_EQ(name, "N");
}

TEST_F(RegistryCacheTest, AddWritesTheKeyOnAFreshMachine) {
    TFontRegistryCache cache;
    cache.Update();
    EXPECT_TRUE(cache.AddTTF("A (TrueType)", "a.ttf"));
    EXPECT_TRUE(Exists(kFontsRegKey, "A (TrueType)"));
    EXPECT_EQ(cache.ListTTF().Count(), 1);
    EXPECT_TRUE(cache.AddType1("Font One", "/t/one.pfm|/t/one.pfb"));
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kType1RegKey, false));
    std::vector<std::string> lines;
    ReadMultiString(reg, "Font One", &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"T", "/t/one.pfm", "/t/one.pfb"}));
    EXPECT_FALSE(cache.AddType1("Broken", "/t/no-pair.pfm"));
}

TEST_F(RegistryCacheTest, Type1ValuesOfTheWrongShapeAreSkipped) {
    std::string fonts = foundation::TShellFolders::FontsFolder();
    PutType1("Good", {"T", "g.pfm", "g.pfb"});
    PutType1("Pair", {"/p/p.pfm", "/p/p.pfb"});
    PutType1("One", {"/o.pfm"});
    PutType1("NoT", {"X", "/x.pfm", "/x.pfb"});
    TFontRegistryCache cache;
    cache.Update();
    ASSERT_EQ(cache.ListType1().Count(), 2);
    TKeyObjects keys;
    cache.GetKeysType1(fonts + "g.pfm|" + fonts + "g.pfb", keys);
    EXPECT_EQ(Names(keys), (std::vector<std::string>{"|Good"}));
    EXPECT_TRUE(cache.DeleteType1("Pair"));
}

TEST_F(RegistryCacheTest, UserValuesFollowTheCurrentUser) {
    Put(kFontsRegKey, "Mine (TrueType)", "/u/mine.ttf", platform::TRegHive::CurrentUser);
    TFontRegistryCache cache;
    cache.Update();
    EXPECT_EQ(cache.ListTTFUser().Count(), 0);
    EXPECT_FALSE(cache.DeleteTTFUserByName("Mine (TrueType)"));
    SetCurrentUserSID(platform::CurrentUserName());
    cache.Update();
    TKeyObjects keys;
    cache.GetKeysTTFUser("/u/mine.ttf", keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(cache.DeleteTTFUser(keys[0]));
    platform::TRegistry reg(platform::TRegHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, false));
    EXPECT_FALSE(reg.ValueExists("Mine (TrueType)"));
}

} // namespace
