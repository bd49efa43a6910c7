#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace platform;

namespace {
// Ends and reaps the child whatever the test did.
struct Child {
    int fPid = 0;
    ~Child() {
        int code = 0;
        if (fPid > 0 && !PollProcessExit(fPid, code)) {
            TerminateProcess(fPid, true);
            WaitForProcess(fPid, -1, code);
        }
    }
};
} // namespace

TEST(Process, PassesArgumentsVerbatimAndReportsTheExitCode) {
    Child child;
    // Blanks and shell characters inside one argument stay one argument.
    ASSERT_EQ(StartProcess("/bin/sh", {"-c", "test \"$1\" = 'a b;c' && exit $#", "sh", "a b;c", "$HOME"},
                           child.fPid),
              0);
    int code = -1;
    EXPECT_EQ(WaitForProcess(child.fPid, 10000, code), TWaitResult::Exited);
    EXPECT_EQ(code, 2);
    child.fPid = 0;

    int pid = 0;
    EXPECT_EQ(StartProcess("/no/such/program", {}, pid), ENOENT);
    EXPECT_EQ(StartProcess("", {}, pid), ENOENT);
}

TEST(Process, RunsInTheGivenFolderAndSession) {
    Child child;
    TSpawnOptions options;
    options.WorkingFolder = "/";
    options.NewSession = true;
    options.SearchPath = true;
    ASSERT_EQ(StartProcess("sh", {"-c", "test \"$(pwd)\" = / && exec sleep 30"}, child.fPid, options), 0);
    EXPECT_EQ(getsid(child.fPid), child.fPid);
    int code = 0;
    EXPECT_FALSE(PollProcessExit(child.fPid, code));
    EXPECT_TRUE(ProcessExists(child.fPid));
}

TEST(Process, TimesOutTerminatesAndListsChildren) {
    Child child;
    ASSERT_EQ(StartProcess("/bin/sleep", {"30"}, child.fPid), 0);
    int code = 0;
    EXPECT_EQ(WaitForProcess(child.fPid, 50, code), TWaitResult::TimedOut);

    std::vector<TProcessEntry> list = ListProcesses();
    auto it =
        std::find_if(list.begin(), list.end(), [&](const TProcessEntry& e) { return e.Pid == child.fPid; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->ParentPid, getpid());
    EXPECT_EQ(it->Uid, getuid());
    EXPECT_EQ(it->ExePath.substr(it->ExePath.find_last_of('/') + 1), "sleep");

    EXPECT_TRUE(TerminateProcess(child.fPid));
    EXPECT_EQ(WaitForProcess(child.fPid, 10000, code), TWaitResult::Exited);
    EXPECT_EQ(code, 128 + 15);
    EXPECT_FALSE(PollProcessExit(child.fPid, code)) << "already reaped";
    EXPECT_EQ(WaitForProcess(child.fPid, 10, code), TWaitResult::Failed);
    child.fPid = 0;
}

TEST(Process, ParsesStatLinesWithAwkwardNames) {
    TProcessEntry e;
    ASSERT_TRUE(ParseProcessEntry(42, "42 (my (odd) name) S 7 42 42 0",
                                  "Name:\tx\nUid:\t1000\t1000\t1000\t1000\n", e));
    EXPECT_EQ(e.Name, "my (odd) name");
    EXPECT_EQ(e.ParentPid, 7);
    EXPECT_EQ(e.Uid, 1000u);
    EXPECT_FALSE(ParseProcessEntry(1, "", "", e));
    EXPECT_FALSE(ParseProcessEntry(1, "1 (x", "", e));
    EXPECT_FALSE(ParseProcessEntry(1, "1 (x) S", "", e));
}
