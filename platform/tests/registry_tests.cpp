#include "platform/registry.h"
#include "platform/system.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-reg-XXXXXX";
        fRoot = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(fRoot); }
    std::string fRoot;
};
} // namespace

TEST_F(RegistryTest, TypedValuesRoundTripWithTheirTypes) {
    TRegistry reg(TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Corvane", true));
    EXPECT_TRUE(reg.WriteString("DataPath", "/data"));
    EXPECT_TRUE(reg.WriteExpandString("Exp", "%ROOT%/x"));
    EXPECT_TRUE(reg.WriteInteger("Min", INT32_MIN));
    EXPECT_TRUE(reg.WriteInt64("Big", INT64_C(-5000000000)));
    const char bytes[] = {0, 1, 2, 0};
    EXPECT_TRUE(reg.WriteBinary("Bin", bytes, sizeof bytes));
    const char multi[] = "a\0b\0";
    EXPECT_TRUE(reg.WriteData("Multi", rdMultiString, multi, sizeof multi));

    TRegistry other(TRegHive::LocalMachine);
    ASSERT_TRUE(other.OpenKeyReadOnly("\\software\\ORVENDAL\\corvane"));
    EXPECT_EQ(other.ReadString("datapath"), "/data");
    EXPECT_EQ(other.ReadString("EXP"), "%ROOT%/x");
    EXPECT_EQ(other.ReadInteger("Min"), INT32_MIN);
    EXPECT_EQ(other.ReadInt64("Big"), INT64_C(-5000000000));
    EXPECT_EQ(other.ReadBinary("Bin"), std::string(bytes, sizeof bytes));
    TRegDataType type;
    size_t size;
    ASSERT_TRUE(other.GetDataInfo("Multi", type, size));
    EXPECT_EQ(type, rdMultiString);
    EXPECT_EQ(size, 5u);
    // A value of another type does not read as a string or integer; read-only keys refuse writes.
    EXPECT_FALSE(other.ReadString("Min").has_value());
    EXPECT_FALSE(other.ReadInteger("DataPath").has_value());
    EXPECT_FALSE(other.WriteString("DataPath", "x"));
    EXPECT_FALSE(other.ReadString("Missing").has_value());
}

TEST_F(RegistryTest, HivesAreSeparate) {
    TRegistry machine(TRegHive::LocalMachine), user(TRegHive::CurrentUser);
    ASSERT_TRUE(machine.OpenKey("\\Software\\X", true));
    ASSERT_TRUE(machine.WriteInteger("v", 1));
    EXPECT_FALSE(user.OpenKey("\\Software\\X", false));
    EXPECT_FALSE(user.KeyExists("\\Software\\X"));
}

TEST_F(RegistryTest, NamedUserHiveIsThatUsersOwn) {
    TRegistry mine(CurrentUserName()), current(TRegHive::CurrentUser), other("someone-else");
    ASSERT_TRUE(mine.OpenKey("\\K", true));
    ASSERT_TRUE(mine.WriteInteger("v", 5));
    ASSERT_TRUE(current.OpenKey("\\K", false));
    EXPECT_EQ(current.ReadInteger("v"), 5);
    EXPECT_FALSE(other.KeyExists("\\K"));
}

TEST_F(RegistryTest, EnumeratesAndDeletesSubtrees) {
    TRegistry reg(TRegHive::CurrentUser);
    ASSERT_TRUE(reg.CreateKey("\\Fonts\\A\\Deep"));
    ASSERT_TRUE(reg.CreateKey("\\Fonts\\b"));
    ASSERT_TRUE(reg.CreateKey("\\Fontsextra"));
    ASSERT_TRUE(reg.OpenKey("\\Fonts\\A\\Deep", false));
    ASSERT_TRUE(reg.WriteString("x", "1"));
    ASSERT_TRUE(reg.WriteString("Y", "2"));
    // Same name in another case replaces the value and keeps its first spelling.
    ASSERT_TRUE(reg.WriteString("X", "3"));
    std::vector<std::string> names;
    ASSERT_TRUE(reg.GetValueNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"x", "Y"}));
    EXPECT_EQ(reg.ReadString("x"), "3");
    EXPECT_TRUE(reg.DeleteValue("y"));
    EXPECT_FALSE(reg.ValueExists("Y"));
    EXPECT_FALSE(reg.DeleteValue("y"));

    ASSERT_TRUE(reg.OpenKey("\\Fonts", false));
    ASSERT_TRUE(reg.GetKeyNames(names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));

    EXPECT_TRUE(reg.DeleteKey("\\FONTS\\a"));
    EXPECT_FALSE(reg.KeyExists("\\Fonts\\A\\Deep"));
    EXPECT_TRUE(reg.KeyExists("\\Fonts\\b"));
    EXPECT_TRUE(reg.KeyExists("\\Fontsextra"));
    ASSERT_TRUE(reg.CreateKey("\\Fonts\\A\\Deep"));
    ASSERT_TRUE(reg.OpenKey("\\Fonts\\A\\Deep", false));
    EXPECT_FALSE(reg.ValueExists("x")); // values went with the key
}

TEST_F(RegistryTest, ChangeCounterMovesOnEveryChangeOfAKey) {
    TRegistry reg(TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Watched", true));
    uint64_t before = reg.ChangeCount("\\Watched");
    ASSERT_TRUE(reg.WriteInteger("a", 1));
    uint64_t afterWrite = reg.ChangeCount("\\Watched");
    EXPECT_GT(afterWrite, before);
    ASSERT_TRUE(reg.CreateKey("\\Watched\\Sub"));
    EXPECT_GT(reg.ChangeCount("\\Watched"), afterWrite);
    EXPECT_EQ(reg.ChangeCount("\\Nothing"), 0u);
}

TEST_F(RegistryTest, ConcurrentWritersAllLand) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            TRegistry reg(TRegHive::LocalMachine);
            ASSERT_TRUE(reg.OpenKey("\\Busy", true));
            for (int i = 0; i < 25; ++i)
                ASSERT_TRUE(reg.WriteInteger("v" + std::to_string(t * 100 + i), i));
        });
    for (auto& th : threads)
        th.join();
    TRegistry reg(TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Busy", false));
    std::vector<std::string> names;
    ASSERT_TRUE(reg.GetValueNames(names));
    EXPECT_EQ(names.size(), 100u);
}

namespace {
// Long enough for several polls of the watcher.
constexpr uint32_t kSettle = TRegistry::kNotifyPollInterval * 6;
} // namespace

TEST_F(RegistryTest, NotificationFiresOnceForAChangeMadeElsewhere) {
    TRegistry watcher(TRegHive::LocalMachine), writer(TRegHive::LocalMachine);
    ASSERT_TRUE(writer.OpenKey("\\Fonts", true));
    ASSERT_TRUE(watcher.OpenKey("\\Fonts", false));
    Event changed(false, false);
    ASSERT_TRUE(watcher.NotifyChange(false, changed));
    EXPECT_EQ(changed.Wait(kSettle), kWaitTimeout); // nothing changed yet

    ASSERT_TRUE(writer.WriteString("A (TrueType)", "a.ttf"));
    EXPECT_EQ(changed.Wait(5000), kWaitObject0);
    // Not armed again: a second change goes unheard until the next arm.
    ASSERT_TRUE(writer.DeleteValue("A (TrueType)"));
    EXPECT_EQ(changed.Wait(kSettle), kWaitTimeout);
    ASSERT_TRUE(watcher.NotifyChange(false, changed));
    ASSERT_TRUE(writer.WriteString("B (TrueType)", "b.ttf"));
    EXPECT_EQ(changed.Wait(5000), kWaitObject0);
}

TEST_F(RegistryTest, SubtreeWatchHearsSubkeysAndPlainWatchDoesNot) {
    TRegistry writer(TRegHive::LocalMachine);
    ASSERT_TRUE(writer.OpenKey("\\Fonts\\Sub", true));
    TRegistry deep(TRegHive::LocalMachine), flat(TRegHive::LocalMachine);
    ASSERT_TRUE(deep.OpenKey("\\Fonts", false));
    ASSERT_TRUE(flat.OpenKey("\\Fonts", false));
    Event deepChanged(false, false), flatChanged(false, false);
    ASSERT_TRUE(deep.NotifyChange(true, deepChanged));
    ASSERT_TRUE(flat.NotifyChange(false, flatChanged));

    ASSERT_TRUE(writer.WriteString("C", "c.ttf"));
    EXPECT_EQ(deepChanged.Wait(5000), kWaitObject0);
    EXPECT_EQ(flatChanged.Wait(kSettle), kWaitTimeout);
    // Deleting the subkey changes the watched key itself.
    ASSERT_TRUE(writer.DeleteKey("\\Fonts\\Sub"));
    EXPECT_EQ(flatChanged.Wait(5000), kWaitObject0);
}

TEST_F(RegistryTest, ClosingTheKeyCancelsItsNotifications) {
    TRegistry writer(TRegHive::LocalMachine);
    ASSERT_TRUE(writer.OpenKey("\\Fonts", true));
    Event changed(false, false);
    {
        TRegistry watcher(TRegHive::LocalMachine);
        ASSERT_TRUE(watcher.OpenKey("\\Fonts", false));
        ASSERT_TRUE(watcher.NotifyChange(false, changed));
        watcher.CloseKey();
        EXPECT_FALSE(watcher.NotifyChange(false, changed)); // no key open
        ASSERT_TRUE(watcher.OpenKey("\\Fonts", false));
        ASSERT_TRUE(watcher.NotifyChange(false, changed));
    } // freed with a watch armed
    ASSERT_TRUE(writer.WriteString("D", "d.ttf"));
    EXPECT_EQ(changed.Wait(kSettle), kWaitTimeout);
}

namespace {
// Started again as a child process with this variable set, the test program writes one value and
// ends before any test runs.
const bool kChildWriter = [] {
    if (!getenv("CORVANE_TEST_REG_WRITER")) return false;
    TRegistry writer(TRegHive::LocalMachine);
    bool ok = writer.OpenKey("\\Fonts", false) && writer.WriteString("E", "e.ttf");
    _exit(ok ? 0 : 1);
}();
} // namespace

TEST_F(RegistryTest, NotificationHearsAnotherProcess) {
    TRegistry watcher(TRegHive::LocalMachine);
    ASSERT_TRUE(watcher.OpenKey("\\Fonts", true));
    Event changed(false, false);
    ASSERT_TRUE(watcher.NotifyChange(false, changed));
    std::string root = "CORVANE_ROOT=" + fRoot;
    char flag[] = "CORVANE_TEST_REG_WRITER=1";
    char* argv[] = {const_cast<char*>("platform_tests"), nullptr};
    char* envp[] = {root.data(), flag, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(changed.Wait(5000), kWaitObject0);
}
