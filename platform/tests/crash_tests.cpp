#include "platform/crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gnu/libc-version.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The test program doubles as the crashing child: started again with CORVANE_CRASH_CHILD set, it
// installs a handler that writes what it was handed to CORVANE_CRASH_OUT and then fails.
void WriteAll(int aFd, const char* aText) {
    size_t len = std::strlen(aText);
    while (len > 0) {
        ssize_t n = write(aFd, aText, len);
        if (n <= 0) return;
        aText += n;
        len -= size_t(n);
    }
}

bool RecordCrash(const platform::TCrashInfo& aInfo) {
    int fd = open(std::getenv("CORVANE_CRASH_OUT"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    WriteAll(fd, aInfo.Message);
    WriteAll(fd, "\n--\n");
    WriteAll(fd, aInfo.ReportText);
    WriteAll(fd, aInfo.ThreadId == platform::MainThreadId() ? "\n--main" : "\n--other");
    close(fd);
    return true;
}

[[gnu::noinline]] void FailInCallee(const char* aMode) {
    if (std::strcmp(aMode, "segv") == 0) {
        // A real fault the sanitizers do not stop first: an unmapped address that is not null.
        volatile int* volatile nowhere = reinterpret_cast<int*>(uintptr_t(8));
        *nowhere = 1;
    } else if (std::strcmp(aMode, "terminate") == 0) {
        throw std::runtime_error("escaped the thread");
    } else if (std::strcmp(aMode, "abort") == 0) {
        std::abort();
    }
}

// The program's own handler, there before a library's: it gets what the library cannot report.
void ProgramHandler(int) {
    int fd = open(std::getenv("CORVANE_CRASH_OUT"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    WriteAll(fd, "program's handler");
    std::_Exit(3);
}

[[noreturn]] void RunCrashChild(const char* aMode) {
    if (std::strcmp(aMode, "unreported") == 0) {
        signal(SIGSEGV, ProgramHandler);
        platform::InstallCrashHandlers([](const platform::TCrashInfo&) { return false; });
        FailInCallee("segv");
    }
    platform::InstallCrashHandlers(RecordCrash);
    FailInCallee(aMode);
    std::_Exit(0);
}

const bool gIsChild = [] {
    if (const char* mode = std::getenv("CORVANE_CRASH_CHILD")) RunCrashChild(mode);
    return false;
}();

struct TChildResult {
    int Status = 0;
    std::string Output;
};

TChildResult RunChild(const std::string& aMode) {
    char outTemplate[] = "/tmp/crash_out_XXXXXX";
    int fd = mkstemp(outTemplate);
    close(fd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("CORVANE_CRASH_CHILD=" + aMode);
    env.push_back(std::string("CORVANE_CRASH_OUT=") + outTemplate);
    env.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char arg0[] = "crash-child";
    char* argv[] = {arg0, nullptr};
    TChildResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) == 0)
        while (waitpid(pid, &result.Status, 0) < 0 && errno == EINTR) {
        }
    std::ifstream in(outTemplate);
    std::stringstream ss;
    ss << in.rdbuf();
    result.Output = ss.str();
    unlink(outTemplate);
    return result;
}

} // namespace

TEST(CrashHandlers, FatalSignalIsReportedAndTheProcessDiesWithIt) {
    struct Case {
        const char* Mode;
        int Signal;
        const char* Message;
    };
    for (const Case& c : {Case{"segv", SIGSEGV, "Segmentation fault (SIGSEGV) at address 0000000000000008"},
                          Case{"abort", SIGABRT, "Aborted (SIGABRT)"}}) {
        SCOPED_TRACE(c.Mode);
        TChildResult child = RunChild(c.Mode);
        ASSERT_TRUE(WIFSIGNALED(child.Status)) << child.Status;
        EXPECT_EQ(WTERMSIG(child.Status), c.Signal);
        EXPECT_EQ(child.Output.rfind(std::string(c.Message) + "\n--\n", 0), 0u) << child.Output;
        EXPECT_NE(child.Output.find("Call stack:\n#0 "), std::string::npos);
        EXPECT_NE(child.Output.find("--main"), std::string::npos);
    }
}

TEST(CrashHandlers, SignalNotReportedGoesOnToTheHandlerBeforeOurs) {
    TChildResult child = RunChild("unreported");
    ASSERT_TRUE(WIFEXITED(child.Status)) << child.Status;
    EXPECT_EQ(WEXITSTATUS(child.Status), 3);
    EXPECT_EQ(child.Output, "program's handler");
}

TEST(CrashHandlers, EscapedExceptionIsReportedWithItsMessage) {
    TChildResult child = RunChild("terminate");
    ASSERT_TRUE(WIFSIGNALED(child.Status));
    EXPECT_EQ(WTERMSIG(child.Status), SIGABRT);
    EXPECT_EQ(child.Output.rfind("escaped the thread\n--\n", 0), 0u) << child.Output;
    EXPECT_NE(child.Output.find("std::runtime_error: escaped the thread"), std::string::npos);
    // One report: the abort that ends the process is not caught a second time.
    EXPECT_EQ(child.Output.find("SIGABRT"), std::string::npos);
}

TEST(CrashHandlers, ReportsWhetherOurHandlersAreStillInPlace) {
    struct sigaction saved {};
    sigaction(SIGBUS, nullptr, &saved);
    std::terminate_handler savedTerminate = std::get_terminate();
    ASSERT_TRUE(platform::InstallCrashHandlers(nullptr));
    EXPECT_TRUE(platform::CrashHandlersInstalled());
    signal(SIGBUS, SIG_DFL);
    EXPECT_FALSE(platform::CrashHandlersInstalled());
    platform::InstallCrashHandlers(nullptr); // reinstalling mends it
    EXPECT_TRUE(platform::CrashHandlersInstalled());
    sigaction(SIGBUS, &saved, nullptr);
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
    std::set_terminate(savedTerminate);
}

TEST(CrashHandlers, CallStackTextListsTheCallersFrames) {
    std::string text = platform::CallStackText();
    EXPECT_EQ(text.rfind("#0 ", 0), 0u);
    EXPECT_NE(text.find("\n#1 "), std::string::npos);
    // Frames name their module and the offset in it, and exported symbols by name.
    EXPECT_NE(text.find("/platform_tests+0x"), std::string::npos) << text;
    EXPECT_NE(text.find("(__libc_start_main+0x"), std::string::npos) << text;
}

TEST(CrashHandlers, TellsTheProgramsCodeFromALibrarys) {
    EXPECT_TRUE(platform::CodeIsInProgram(reinterpret_cast<const void*>(&RecordCrash)));
    EXPECT_FALSE(platform::CodeIsInProgram(reinterpret_cast<const void*>(&gnu_get_libc_version)));
}

// A crash's frames are named after the fact, from the failed process's module map and the same
// modules loaded here, as the live call stack names them.
TEST(CrashHandlers, CrashFramesAreNamedFromTheFailedProcessesModules) {
    void* frames[] = {reinterpret_cast<char*>(&gnu_get_libc_version) + 1, reinterpret_cast<void*>(16)};
    std::string own = platform::CrashFramesText(getpid(), frames, 2);
    EXPECT_NE(own.find("#0 "), std::string::npos);
    EXPECT_NE(own.find("/libc.so.6+0x"), std::string::npos) << own;
    EXPECT_NE(own.find(" (gnu_get_libc_version+0x0001)\n"), std::string::npos) << own;
    EXPECT_NE(own.find("\n#1 0000000000000010\n"), std::string::npos) << own;

    // Another process: a fork shares this one's layout, so the text must come out the same.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) std::_Exit(1);
        pause();
        std::_Exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(platform::CrashFramesText(child, frames, 2), own);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

// A report names a library by the version it gives of itself, from the first candidate that loads.
TEST(CrashFacts, LibraryVersionComesFromTheFirstCandidateThatLoads) {
    const std::string glibc = gnu_get_libc_version();
    struct Case {
        std::vector<std::string> candidates;
        const char* function;
        std::string expected;
    } cases[] = {
        {{"/nonexistent/libc.so.6", "libc.so.6"}, "gnu_get_libc_version", glibc},
        {{"libc.so.6"}, "no_such_function", ""},
        {{"/nonexistent/libc.so.6"}, "gnu_get_libc_version", ""},
        {{}, "gnu_get_libc_version", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SharedLibraryVersion(c.candidates, c.function), c.expected) << c.function;
}
