#include "service/fontops/registrynotifier.h"

#include "service/db/tests/testroot.h"

#include "platform/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace service;

constexpr uint32_t kSettle = platform::TRegistry::kNotifyPollInterval * 6;

class RegistryNotifierTest : public ::testing::Test {
protected:
    void Put(const std::string& aKey, const std::string& aName) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\" + aKey, true));
        ASSERT_TRUE(reg.WriteString(aName, "x.ttf"));
    }
    // A notifier whose handler counts calls and signals an event.
    struct TCounted {
        TRegistryChangeNotifier notifier;
        std::atomic<int> calls{0};
        foundation::TEventObject called{"called", false, true};
        TCounted() {
            notifier.OnChange = [this](TRegistryChangeNotifier* aSender) {
                EXPECT_EQ(aSender, &notifier);
                ++calls;
                called.Signal();
            };
            notifier.SetEnabled(true);
        }
    };
    service::testing::TTempRoot fRoot;
};

TEST_F(RegistryNotifierTest, AtMost63NotifiersAreOpen) {
    Put("Watched", "seed");
    std::vector<std::unique_ptr<TRegistryChangeNotifier>> open;
    for (int i = 0; i < 63; ++i) {
        open.push_back(std::make_unique<TRegistryChangeNotifier>());
        ASSERT_TRUE(open.back()->Open(platform::TRegHive::LocalMachine, "Watched", false,
                                      REG_NOTIFY_CHANGE_LAST_SET));
    }
    TRegistryChangeNotifier extra;
    try {
        extra.Open(platform::TRegHive::LocalMachine, "Watched", false, REG_NOTIFY_CHANGE_LAST_SET);
        FAIL() << "the 64th notifier opened";
    } catch (const ERegistryChangeNotifierException& e) {
        EXPECT_THAT(e.Message(),
                    ::testing::HasSubstr("Cannot create more than 63 registry change notifiers"));
    }
    EXPECT_FALSE(extra.Opened());
    // Closing one makes room again.
    open.pop_back();
    EXPECT_TRUE(extra.Open(platform::TRegHive::LocalMachine, "Watched", false, REG_NOTIFY_CHANGE_LAST_SET));
}

TEST_F(RegistryNotifierTest, ChangeCallsTheHandlerAndTheWatchIsRenewed) {
    Put("Watched", "seed");
    TCounted counted;
    ASSERT_TRUE(counted.notifier.Open(platform::TRegHive::LocalMachine, "Watched", false,
                                      REG_NOTIFY_CHANGE_LAST_SET));
    Put("Watched", "a");
    ASSERT_TRUE(counted.called.WaitFor(5000));
    // The thread arms the watch again after the handler returns; later changes are heard.
    bool again = false;
    for (int i = 0; i < 25 && !again; ++i) {
        Put("Watched", "b" + std::to_string(i));
        again = counted.called.WaitFor(kSettle);
    }
    EXPECT_TRUE(again);
    EXPECT_GE(counted.calls.load(), 2);
}

TEST_F(RegistryNotifierTest, DisabledNotifierConsumesChangesWithoutReplay) {
    Put("Watched", "seed");
    TCounted counted;
    ASSERT_TRUE(counted.notifier.Open(platform::TRegHive::LocalMachine, "Watched", false,
                                      REG_NOTIFY_CHANGE_LAST_SET));
    counted.notifier.SetEnabled(false);
    Put("Watched", "a");
    EXPECT_FALSE(counted.called.WaitFor(kSettle));
    counted.notifier.SetEnabled(true);
    EXPECT_FALSE(counted.called.WaitFor(kSettle)); // the missed change is not replayed
    EXPECT_EQ(counted.calls.load(), 0);
    Put("Watched", "b");
    EXPECT_TRUE(counted.called.WaitFor(5000));
}

TEST_F(RegistryNotifierTest, OnlyARecursiveNotifierHearsSubkeys) {
    Put("Watched\\Sub", "seed");
    TCounted deep, flat;
    ASSERT_TRUE(
        deep.notifier.Open(platform::TRegHive::LocalMachine, "Watched", true, REG_NOTIFY_CHANGE_LAST_SET));
    ASSERT_TRUE(
        flat.notifier.Open(platform::TRegHive::LocalMachine, "Watched", false, REG_NOTIFY_CHANGE_LAST_SET));
    Put("Watched\\Sub", "a");
    EXPECT_TRUE(deep.called.WaitFor(5000));
    EXPECT_FALSE(flat.called.WaitFor(kSettle));
}

TEST_F(RegistryNotifierTest, MissingKeyAndClosingAreQuiet) {
    TCounted counted;
    counted.notifier.Close(); // never opened: nothing happens
    EXPECT_FALSE(counted.notifier.Open(platform::TRegHive::LocalMachine, "Missing", false,
                                       REG_NOTIFY_CHANGE_LAST_SET));
    EXPECT_FALSE(counted.notifier.Opened());
    Put("Watched", "seed");
    ASSERT_TRUE(counted.notifier.Open(platform::TRegHive::LocalMachine, "Watched", false,
                                      REG_NOTIFY_CHANGE_LAST_SET));
    counted.notifier.Close();
    EXPECT_FALSE(counted.notifier.Opened());
    Put("Watched", "a");
    EXPECT_FALSE(counted.called.WaitFor(kSettle));
}

} // namespace
