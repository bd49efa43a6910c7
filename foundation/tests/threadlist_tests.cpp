#include "foundation/threadlist.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(ThreadList, KeepsEndedRowsUpToABoundAndNeverDropsRunningOnes) {
    threadlist::TThreadList list;
    // One long-running thread, then many short-lived ones that end.
    list.AddThread(&list, 1, "Server");
    list.SetThreadState(1, TThreadExWaitState::wsRunning, "");
    for (uint32_t id = 2; id < 5000; ++id) {
        list.AddThread(nullptr, id, "Client");
        list.SetThreadState(id, TThreadExWaitState::wsFinished, "");
    }
    EXPECT_LE(list.Count(), threadlist::TThreadList::kMaxRows);
    std::vector<std::string> lines;
    list.Output(lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("MainVCL"), std::string::npos);
    EXPECT_NE(lines[1].find("Server"), std::string::npos);
    // The newest ended rows are the ones kept.
    EXPECT_NE(lines.back().find("Client"), std::string::npos);
    list.SetThreadState(1, TThreadExWaitState::wsFinished, "done");
    lines.clear();
    list.Output(lines);
    EXPECT_NE(lines[1].find("done"), std::string::npos);
}
