/*
 * Drives the process-wide exception handler in two ways. The fixture tests run in this process:
 * they reset the handler's static state, give it a clock moved by hand, call it, and read back its
 * lists or the report files. The crash tests start this same program again as a child that really
 * fails, then judge its wait status and the files it left. The Source line of a report tells the
 * path taken: 1 for a fatal signal, 3 for an uncaught exception, 4 for HandleApplicationException
 * and 6 for StoreFrozenException.
 */
#include "foundation/exceptionhandler.h"

#include "foundation/errorreport.h"
#include "foundation/exceptions.h"
#include "platform/crash.h"
#include "reporttestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace foundation;
using namespace std::chrono;
using reporttest::HasLine;

namespace {

FOUNDATION_EXCEPTION(ESampleFailure, Exception);

// The test program doubles as a failing child: started again with CORVANE_REPORT_CHILD set (see
// ReportChild.Body), it leaves context behind and then fails the way the mode says.
// Frees a block the allocator keeps in its bins twice: glibc finds out with its arena lock held and
// aborts from there, so nothing in the dying process may allocate any more.
[[gnu::noinline]] void FreeTwice() {
    // Volatile pointers keep the compiler from removing the allocations or reasoning about the
    // double free, so the calls really reach glibc.
    void* volatile block = std::malloc(8192);
    void* volatile guard = std::malloc(8192); // keeps the block out of the top chunk
    std::free(block);
    std::free(block);
    std::free(guard);
}

// Another thread's report holds the handler's lock for ever (its focus lines never return),
// while workers allocate and leave breadcrumbs as fast as they can.
[[gnu::noinline]] void FailWhileBusy() {
    // The detached thread uses this local by reference. That holds because the function never
    // returns: its last statement faults and the process ends.
    std::atomic<bool> held{false};
    TReportSources sources;
    sources.Application = [&held] {
        TApplicationFacts facts;
        facts.FocusLines = [&held]() -> std::vector<std::string> {
            held = true;
            for (;;)
                pause();
        };
        return facts;
    };
    SetReportSources(sources);
    std::thread([] { TExceptionHandler::StoreException("holds the lock"); }).detach();
    // The fault must come only after the other thread has entered its focus callback; otherwise
    // the lock might still be free and the case would prove nothing.
    while (!held)
        std::this_thread::yield();
    for (int w = 0; w < 3; ++w)
        std::thread([w] {
            for (uint64_t n = 0;; ++n) {
                // The strings are 100 to 999 characters long, too long for a string's inline
                // buffer, so each round keeps the allocator busy and a worker may well be inside
                // it when the fault comes.
                std::vector<std::string> garbage(64, std::string(100 + n % 900, char('a' + w)));
                if (w == 0) TExceptionHandler::StoreInfo("Worker", std::to_string(n));
            }
        }).detach();
    std::this_thread::sleep_for(milliseconds(50));
    volatile int* volatile nowhere = reinterpret_cast<int*>(uintptr_t(8));
    *nowhere = 1;
}

// Runs on a thread of its own, so an exception that leaves it ends in std::terminate instead of
// being caught by gtest. A mode it does not know returns without failing, and the child then exits
// with 0.
[[gnu::noinline]] void FailAs(const std::string& aMode) {
    if (aMode == "heaplock") {
        FreeTwice();
    } else if (aMode == "busy") {
        FailWhileBusy();
    } else if (aMode == "segv") {
        // A real fault the sanitizers do not stop first: an unmapped address that is not null.
        volatile int* volatile nowhere = reinterpret_cast<int*>(uintptr_t(8));
        *nowhere = 1;
    } else if (aMode == "throw") {
        throw ESampleFailure("nobody caught me");
    }
}

// ReInit comes first so that the handlers are in place before anything fails. The breadcrumb and
// the lock that is never ended are there for the parent to find in the report. No path returns to
// gtest: the process dies in FailAs or leaves through _Exit, which skips static destructors and
// exit handlers.
[[noreturn]] void RunReportChild(const std::string& aMode) {
    TExceptionHandler::ReInit();
    TExceptionHandler::StoreInfo("Phase", "about to fail");
    TExceptionHandler::BeginDBLock("DBMain::child", true);
    if (aMode == "eleven") {
        for (int i = 1; i <= 11; ++i)
            TExceptionHandler::StoreException("failure " + std::to_string(i));
        std::_Exit(0);
    }
    std::thread([&] { FailAs(aMode); }).join();
    std::_Exit(0);
}

// Returns the wait status, to be taken apart with WIFSIGNALED, WIFEXITED and their partners. The
// mode travels in the environment variable that ReportChild.Body reads.
int RunChild(const std::string& aMode, const std::string& aRoot) {
    return reporttest::RunSelfAsChild("CORVANE_REPORT_CHILD", aMode, aRoot, "ReportChild.Body");
}

// A clock the test moves by hand.
struct TManualClock {
    TClockTime Time = TClockTime(milliseconds(1772600767089));
    void Advance(int aMs) { Time += milliseconds(aMs); }
};

// The handler's state is static and outlives a test, so each test here starts and ends with a
// reset. The clock closure captures this and must not be called once the fixture is gone.
class ExceptionHandler : public ::testing::Test {
protected:
    void SetUp() override {
        TExceptionHandler::ResetForTesting();
        TExceptionHandler::SetClock([this] { return fClock.Time; });
        TExceptionHandler::SetStartDate(fClock.Time);
        // A build one day old is well inside the 100-day limit, past which no reports are written.
        TExceptionHandler::SetBuildDate(fClock.Time - hours(24));
        SetReportSources(TReportSources());
    }
    void TearDown() override {
        TExceptionHandler::ResetForTesting();
        // Hooks set by a test capture its local variables by reference, so they are dropped before
        // anything else could call them.
        TExceptionHandler::SetMessageHooks({});
    }
    std::vector<std::string> Reports() const { return reporttest::FilesIn(fRoot.ErrorsFolder()); }
    // The index follows the order FilesIn gives, and tests that write several reports count on it
    // being the order of writing. When a report is missing, at() throws and the test fails instead
    // of reading out of range.
    std::vector<std::string> Report(size_t aIndex) const {
        return reporttest::ReadReportLines(fRoot.ErrorsFolder() + Reports().at(aIndex));
    }

    reporttest::TTempRoot fRoot;
    TManualClock fClock;
};

} // namespace

TEST_F(ExceptionHandler, BreadcrumbsUpdateByExactNameOrAlwaysAppend) {
    TExceptionHandler::StoreInfo("State", "Starting");
    fClock.Advance(10);
    TExceptionHandler::StoreInfo("State", "Started");
    // Names are matched with their case, so "state" gets its own entry. The list ends up as State,
    // state, Event, Event: the second State call updated the first entry in place, while
    // StoreInfoAlways did not merge its two.
    TExceptionHandler::StoreInfo("state", "other case");
    TExceptionHandler::StoreInfoAlways("Event", "a");
    TExceptionHandler::StoreInfoAlways("Event", "b");
    std::vector<TInfoObject> infos = TExceptionHandler::Breadcrumbs();
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0].Value(), "Started");
    EXPECT_EQ(infos[0].Counter(), 2u);
    EXPECT_EQ(infos[0].Modified() - infos[0].Created(), milliseconds(10));
    EXPECT_EQ(infos[1].Name(), "state");
    EXPECT_EQ(infos[2].Value(), "a");
    EXPECT_EQ(infos[3].Value(), "b");
}

TEST_F(ExceptionHandler, TurnsEndOnTheirOwnThreadNewestFirst) {
    TExceptionHandler::BeginDBLock("DBMain::a", false);
    TExceptionHandler::BeginDBLock("DBMain::a", true);
    bool endedElsewhere = true;
    // A turn can be ended only by the thread that began it. The call from another thread returns
    // false and marks neither entry.
    std::thread([&] { endedElsewhere = TExceptionHandler::EndDBLock("DBMain::a"); }).join();
    EXPECT_FALSE(endedElsewhere);
    std::vector<TDBLockItem> items = TExceptionHandler::DBLockItems();
    EXPECT_FALSE(items[0].MarkedForDeletion() || items[1].MarkedForDeletion());

    // The newest open entry of that name goes first, here the one with full access. The second
    // call ends the older one and the third finds nothing to end. Ended entries stay listed for a
    // while, so with the clock standing still the size remains 2.
    EXPECT_TRUE(TExceptionHandler::EndDBLock("DBMain::a"));
    items = TExceptionHandler::DBLockItems();
    EXPECT_FALSE(items[0].MarkedForDeletion());
    EXPECT_TRUE(items[1].MarkedForDeletion() && items[1].FullAccess());
    EXPECT_TRUE(TExceptionHandler::EndDBLock("DBMain::a"));
    EXPECT_FALSE(TExceptionHandler::EndDBLock("DBMain::a"));
    EXPECT_EQ(TExceptionHandler::DBLockItems().size(), 2u);
}

TEST_F(ExceptionHandler, EndedTurnStaysListedForOneSecond) {
    TExceptionHandler::BeginDBLock("DBMain::old", true);
    TExceptionHandler::EndDBLock("DBMain::old");
    fClock.Advance(500);
    TExceptionHandler::StoreException("half a second later");
    std::vector<std::string> lines = Report(0);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("DBMain::old ("), std::string::npos);
    EXPECT_NE(lines.back().find(" W -  [Marked For Deletion] since "), std::string::npos);

    // Pruned by a later end once its second has passed.
    fClock.Advance(501);
    // 500 and 501 ms put the old entry 1001 ms past its end, just over the second. Ending the new
    // turn removes it, while the new entry, ended at this very instant, stays.
    TExceptionHandler::BeginDBLock("DBMain::new", false);
    EXPECT_TRUE(TExceptionHandler::EndDBLock("DBMain::new"));
    std::vector<TDBLockItem> items = TExceptionHandler::DBLockItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name(), "DBMain::new");
}

TEST_F(ExceptionHandler, ReportGoesToTheCommonErrorsFolder) {
    TReportSources sources;
    sources.Application = [] {
        TApplicationFacts facts;
        facts.ProductName = "Orvendal: Corvane";
        return facts;
    };
    SetReportSources(sources);
    TExceptionHandler::StoreInfo("Phase", "running");
    TExceptionHandler::BeginDBLock("DBView::list", false);
    TExceptionHandler::StoreFrozenException("stopped answering");
    ASSERT_EQ(Reports().size(), 1u);
    // The colon is dropped from the product name only for the file name, and the time follows
    // after a space.
    EXPECT_EQ(Reports()[0].rfind("Orvendal Corvane 2026", 0), 0u) << Reports()[0];
    EXPECT_EQ(Reports()[0].substr(Reports()[0].size() - 4), ".dat");
    std::vector<std::string> lines = Report(0);
    for (const char* line : {"- Computer and Operating System -", "- Application -", "- Error -",
                             "- Message -", "stopped answering", "Source       : 6", "Error Count  : 1",
                             "- Threads -", "- Info -", "- DBLock Items -"})
        EXPECT_TRUE(HasLine(lines, line)) << line;
    EXPECT_TRUE(HasLine(lines, "Additional Call Stack Information:"));
}

TEST_F(ExceptionHandler, GuiProgramsAddWhatOnlyTheyKnow) {
    TReportSources sources;
    sources.GuiFacts = [](TComputerFacts& aComputer, TApplicationFacts& aApplication) {
        aComputer.Printer = "Office Laser";
        aComputer.Monitors = {{0, true, 96}};
        aApplication.State = "Running";
    };
    SetReportSources(sources);
    TExceptionHandler::StoreException("with a window");
    // This callback writes the printer and then throws. Its half-finished facts must not reach the
    // report, so Printer prints empty and State prints a dash, yet the report itself is still
    // written.
    sources.GuiFacts = [](TComputerFacts& aComputer, TApplicationFacts&) {
        aComputer.Printer = "half written";
        throw std::runtime_error("no display");
    };
    SetReportSources(sources);
    fClock.Advance(1);
    TExceptionHandler::StoreException("without a display");
    ASSERT_EQ(Reports().size(), 2u);
    std::vector<std::string> first = Report(0), second = Report(1);
    for (const char* line : {"Printer      : Office Laser", "Monitors     : 1", "Monitor 0 [Primary]",
                             "- PixelsPerInch 96", "State        : Running"})
        EXPECT_TRUE(HasLine(first, line)) << line;
    EXPECT_TRUE(HasLine(second, "Printer      : "));
    EXPECT_TRUE(HasLine(second, "State        : -"));
}

TEST_F(ExceptionHandler, ElevenFailuresLeaveTenReports) {
    for (int i = 1; i <= 11; ++i) {
        TExceptionHandler::StoreException("failure " + std::to_string(i));
        // File names carry the time in milliseconds, so one step of the clock gives the next
        // report a free name.
        fClock.Advance(1);
    }
    ASSERT_EQ(Reports().size(), 10u);
    EXPECT_TRUE(HasLine(Report(9), "Error Count  : 10"));
    EXPECT_TRUE(HasLine(Report(9), "failure 10"));
    // The eleventh failure is counted although it leaves no file: the limit stops the writing, not
    // the counter.
    EXPECT_EQ(TExceptionHandler::ReportCount(), 11);
}

TEST_F(ExceptionHandler, NoReportsOnceTheBuildIsOverOneHundredDaysOld) {
    struct Case {
        int StartDaysAfterBuild;
        size_t Reports;
    };
    // The limit is inclusive: a start 100 days after the build still reports, one after 101 days
    // does not. Both cases write to the same folder, so new files are counted as a difference from
    // the number before.
    for (const Case& c : {Case{100, 1}, Case{101, 0}}) {
        TExceptionHandler::ResetForTesting();
        TExceptionHandler::SetClock([this] { return fClock.Time; });
        TExceptionHandler::SetBuildDate(fClock.Time - hours(24 * c.StartDaysAfterBuild));
        TExceptionHandler::SetStartDate(fClock.Time);
        size_t before = Reports().size();
        TExceptionHandler::StoreException("old build");
        fClock.Advance(1);
        EXPECT_EQ(Reports().size() - before, c.Reports) << c.StartDaysAfterBuild;
    }
}

TEST_F(ExceptionHandler, ReportNamesTheCaughtExceptionsAddressAndThread) {
    TReportSources sources;
    sources.ThreadLines = [] { return std::vector<std::string>{"Main 00000001 running"}; };
    sources.CurrentThread = [](std::string& aName, uint32_t& aId) {
        aName = "Worker";
        aId = 0xBEEF;
        return true;
    };
    sources.CallStack = []() -> std::string { throw std::runtime_error("no stack"); };
    SetReportSources(sources);
    try {
        // StoreException is handed only the message text, yet the report must show an address
        // other than zero. It is therefore called inside the catch block, while the exception is
        // still the current one.
        TObjectEx().Raise("raised here");
    } catch (const Exception& e) {
        TExceptionHandler::StoreException(e.Message());
    }
    std::vector<std::string> lines = Report(0);
    auto address = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("Address      : ", 0) == 0; });
    ASSERT_NE(address, lines.end());
    EXPECT_NE(*address, "Address      : 0000000000000000");
    EXPECT_TRUE(HasLine(lines, "Thread       : Worker 0000BEEF"));
    EXPECT_TRUE(HasLine(lines, "Main 00000001 running"));
    // A failed call stack is short, so it is not listed.
    EXPECT_FALSE(HasLine(lines, "Additional Call Stack Information:"));
}

TEST_F(ExceptionHandler, ApplicationExceptionIsReportedAndShownUnlessSilent) {
    std::vector<std::string> shown;
    TExceptionHandler::SetMessageHooks({[&](const std::string& m) { shown.push_back(m); }, nullptr});
    ESampleFailure failure("bad input");
    // The address is made up and is never read through; it only has to appear in the report as
    // 1234ABCD. The message hook gets the bare text, without type name or address.
    failure.SetExceptAddr(reinterpret_cast<void*>(0x1234ABCDull));
    TExceptionHandler::HandleApplicationException(failure);
    std::vector<std::string> lines = Report(0);
    // The message keeps its own line break.
    EXPECT_TRUE(HasLine(lines, "Exception ESampleFailure"));
    EXPECT_TRUE(HasLine(lines, "bad input at address 1234ABCD"));
    EXPECT_TRUE(HasLine(lines, "Source       : 4"));
    EXPECT_EQ(shown, std::vector<std::string>{"bad input"});
}

TEST_F(ExceptionHandler, MessagesShowOnTheMainThreadOnlyAndOneAtATime) {
    std::vector<std::string> shown;
    std::vector<std::function<void()>> queued;
    // The queue is swapped out before it runs because a job may queue or run further jobs. The
    // first hook below does so, calling runQueued again from inside a running job; growing the
    // vector under the loop would invalidate its iterators.
    auto runQueued = [&] {
        std::vector<std::function<void()>> now;
        now.swap(queued);
        for (auto& f : now)
            f();
    };
    TExceptionHandler::SetMessageHooks({[&](const std::string& m) {
                                            shown.push_back(m);
                                            if (m != "crashed in a worker") return;
                                            // Another one arrives while this dialog is open: dropped.
                                            TExceptionHandler::ShowMessageAsync("while open");
                                            runQueued();
                                        },
                                        [&](std::function<void()> f) { queued.push_back(std::move(f)); }});
    // The thread id passed in decides: an error with a worker's id is not shown, one with the main
    // thread's id is shown at once.
    std::thread([] { TExceptionHandler::ShowError("from a worker", platform::CurrentThreadId()); }).join();
    EXPECT_TRUE(shown.empty());
    TExceptionHandler::ShowError("from main", platform::MainThreadId());
    EXPECT_EQ(shown, std::vector<std::string>{"from main"});

    shown.clear();
    std::thread([] { TExceptionHandler::ShowMessageAsync("crashed in a worker"); }).join();
    EXPECT_TRUE(shown.empty()); // shown only once the main thread runs it
    // Running this job opens the message, whose hook asks for a second one and runs the queue
    // straight away. A single entry in shown proves that the nested message was dropped and not
    // merely delayed.
    runQueued();
    EXPECT_EQ(shown, std::vector<std::string>{"crashed in a worker"});

    shown.clear();
    TExceptionHandler::SetSilent(true);
    TExceptionHandler::ShowMessageAsync("suppressed");
    TExceptionHandler::ShowError("suppressed", platform::MainThreadId());
    runQueued();
    EXPECT_TRUE(shown.empty());
}

TEST_F(ExceptionHandler, HandlersAreCheckedAndReinstalled) {
    TExceptionHandler::ReInit();
    EXPECT_NO_THROW(TExceptionHandler::CheckCorrectExceptionHandlers());
    struct sigaction saved {};
    sigaction(SIGFPE, nullptr, &saved);
    // Putting one signal back to its default stands for other code replacing a handler. The check
    // must notice this and throw, and ReInit must restore the handler so that the check passes
    // again.
    signal(SIGFPE, SIG_DFL);
    try {
        TExceptionHandler::CheckCorrectExceptionHandlers();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Application.OnException is not set correclty for our ExceptionHandler!");
    }
    TExceptionHandler::ReInit();
    EXPECT_NO_THROW(TExceptionHandler::CheckCorrectExceptionHandlers());
}

TEST(CrashingChild, LeavesAReportAndDiesWithItsSignal) {
    reporttest::TTempRoot root;
    int status = RunChild("segv", root.Path());
    // The child must be killed by the signal and not exit normally, so that whoever started it
    // still sees the real cause of death after the report is written.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> lines = reporttest::ReadReportLines(root.ErrorsFolder() + files[0]);
    for (const char* line :
         {"- Computer and Operating System -", "- Application -", "- Error -", "Source       : 1",
          "Error Count  : 1", "- Message -", "- Threads -", "- Info -", "- DBLock Items -"})
        EXPECT_TRUE(HasLine(lines, line)) << line;
    // These entries carry times and ids that differ from run to run, so only their fixed parts are
    // searched for, in the joined text.
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_NE(all.find("Crash: Segmentation fault (SIGSEGV) at address 0000000000000008"), std::string::npos);
    EXPECT_NE(all.find("Phase: about to fail ("), std::string::npos);
    EXPECT_NE(all.find(" : DBMain::child ("), std::string::npos);
    EXPECT_NE(all.find("Additional Call Stack Information:"), std::string::npos);
}

// The dying process may hold any lock, the allocator's included; the report is still written in
// full, and the process ends long before the 10 s alarm would end it.
TEST(CrashingChild, ReportIsWholeWhateverLocksTheFailureHolds) {
    struct Case {
        const char* Mode;
        int Signal;
        const char* Message;
    };
    std::vector<Case> cases{{"busy", SIGSEGV, "Crash: Segmentation fault (SIGSEGV) at address 0000000000000008"}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // their allocators check frees themselves
    cases.push_back({"heaplock", SIGABRT, "Crash: Aborted (SIGABRT)"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        reporttest::TTempRoot root;
        auto start = steady_clock::now();
        int status = RunChild(c.Mode, root.Path());
        // Staying under 8 s shows that the child ended by itself and not through the 10 s alarm.
        EXPECT_LT(steady_clock::now() - start, seconds(8));
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.Signal);
        std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
        // In the busy case the thread holding the lock never finishes its own report, so the crash
        // report is the only file.
        ASSERT_EQ(files.size(), 1u);
        std::vector<std::string> lines = reporttest::ReadReportLines(root.ErrorsFolder() + files[0]);
        for (const char* line : {"- Computer and Operating System -", "- Application -", "- Error -",
                                 "Source       : 1", "- Message -", c.Message, "- Threads -", "- Info -",
                                 "- DBLock Items -"})
            EXPECT_TRUE(HasLine(lines, line)) << line;
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        // The leading line break pins the breadcrumb to the start of a line. The stack check below
        // spans two lines: the heading must be followed directly by frame 0, which proves that
        // frames were collected.
        EXPECT_NE(all.find("\nPhase: about to fail ("), std::string::npos) << all;
        EXPECT_NE(all.find(" : MainVCL - "), std::string::npos) << all;
        EXPECT_NE(all.find(" : DBMain::child ("), std::string::npos) << all;
        EXPECT_NE(all.find("GetCallStackMadExcept:\n#0 "), std::string::npos) << all;
    }
}

TEST(CrashingChild, UncaughtExceptionIsReportedWithItsMessageAndExitCodeOne) {
    reporttest::TTempRoot root;
    int status = RunChild("throw", root.Path());
    // An uncaught exception would normally end in abort and a signal. Here the child must exit on
    // its own with code 1, after writing the exception's text to the report.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> lines = reporttest::ReadReportLines(root.ErrorsFolder() + files[0]);
    EXPECT_TRUE(HasLine(lines, "Source       : 3"));
    EXPECT_TRUE(HasLine(lines, "nobody caught me"));
}

TEST(CrashingChild, ElevenFailuresInOneProcessLeaveTenReports) {
    reporttest::TTempRoot root;
    // The child fails in a tight loop without a hand-moved clock, so several reports can fall into
    // one millisecond. Ten files mean that none has overwritten another.
    int status = RunChild("eleven", root.Path());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
    ASSERT_EQ(files.size(), 10u);
    // Exactly one file may carry count 10. The file is searched for rather than picked by
    // position, so the check does not depend on how the names sort.
    int tenth = 0;
    for (const std::string& file : files)
        if (HasLine(reporttest::ReadReportLines(root.ErrorsFolder() + file), "Error Count  : 10")) ++tenth;
    EXPECT_EQ(tenth, 1);
}

// The failing child of the tests above; skipped in an ordinary run.
TEST(ReportChild, Body) {
    const char* mode = std::getenv("CORVANE_REPORT_CHILD");
    // GTEST_SKIP returns from the test body, so a null mode never reaches RunReportChild. That
    // call does not return either, so gtest reports no result for this test in the child, and the
    // parent judges by the wait status and the files.
    if (!mode) GTEST_SKIP() << "runs only as the child of another test";
    RunReportChild(mode);
}
