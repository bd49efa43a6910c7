/*
 * Drives the process watchdog through its hooks, which replace the wait and the exit so that
 * expiry can be tested without delay or loss of the process. WatchIt arms it, a wait that returns
 * false means expiry, and Finalise disarms it; a collector gathers the reports meanwhile.
 */
#include "foundation/watchdog.h"

#include "foundation/testing/waituntil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(WatchDog, FreedInTimeWritesNoReport) {
    testsupport::ReportCollector reports;
    std::atomic<int> exits{0};
    TWatchDog::SetHooks({nullptr, [&](int) { ++exits; }}); // the real wait, a fake exit
    TWatchDog::WatchIt(true, 1);
    ASSERT_NE(TWatchDog::Instance(), nullptr);
    TWatchDog::Finalise();
    EXPECT_EQ(TWatchDog::Instance(), nullptr);
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_EQ(exits.load(), 0);
    TWatchDog::SetHooks({});
}

TEST(WatchDog, ExpiryReportsThenEndsTheProcessAndTheFirstArmingWins) {
    testsupport::ReportCollector reports;
    std::atomic<int> exitCode{-1};
    std::atomic<uint32_t> waited{0};
    TWatchDog::SetHooks({[&](TEventObject&, uint32_t aMilliseconds) {
                             waited = aMilliseconds;
                             return false; // the time ran out
                         },
                         [&](int aExitCode) { exitCode = aExitCode; }});
    TWatchDog::WatchIt(true, 30);
    // Ignored, since a watchdog is already armed: the checks below still find 30 seconds, waited
    // as 30000 ms, and self-destruction on.
    TWatchDog::WatchIt(false, 5);
    // Expiry may come after WatchIt has returned, so the test polls; -1 means that the exit hook
    // has not run yet.
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return exitCode.load() != -1; }, std::chrono::seconds(20)));
    EXPECT_EQ(exitCode.load(), 1);
    EXPECT_EQ(waited.load(), 30000u);
    EXPECT_EQ(reports.Reports(), std::vector<std::string>{"WatchDog Timeout"});
    ASSERT_NE(TWatchDog::Instance(), nullptr);
    EXPECT_EQ(TWatchDog::Instance()->TimeOut(), 30);
    EXPECT_TRUE(TWatchDog::Instance()->SelfDestruct());
    TWatchDog::Finalise();
    // The hooks hold references to this test's locals, so they are removed before those go out of
    // scope.
    TWatchDog::SetHooks({});
}

TEST(WatchDog, WithoutSelfDestructOnlyReports) {
    testsupport::ReportCollector reports;
    std::atomic<int> exits{0};
    TWatchDog::SetHooks({[](TEventObject&, uint32_t) { return false; }, [&](int) { ++exits; }});
    TWatchDog::WatchIt(false, 1);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return !reports.Reports().empty(); }, std::chrono::seconds(20)));
    TWatchDog::Finalise();
    EXPECT_EQ(exits.load(), 0);
    TWatchDog::SetHooks({});
}
