// A test program that dies with a service running leaves no service behind: the fixture's service
// ends with the program that started it, and its temporary root goes with it.
#include "foundation/testing/waituntil.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace {

constexpr const char* kHelperOut = "CORVANE_SERVICE_HELPER_OUT";

// Gone, or a zombie no one has reaped yet.
bool ProcessGone(int aPid) {
    std::ifstream stat("/proc/" + std::to_string(aPid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty()) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

} // namespace

// Run only as the helper of the test below: starts a service, says which, and waits to be killed.
TEST(ServiceProcessGuard, DISABLED_HelperHoldsAService) {
    const char* out = std::getenv(kHelperOut);
    if (!out) GTEST_SKIP() << "only run by ServiceProcessGuard.AServiceEndsWithTheProgramThatStartedIt";
    service::testing::TServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(CORVANE_PROGRAM, error)) << error;
    {
        std::ofstream file(std::string(out) + ".part");
        file << service.Pid() << " " << service.Root() << "\n";
    }
    std::filesystem::rename(std::string(out) + ".part", out);
    std::this_thread::sleep_for(300s);
}

TEST(ServiceProcessGuard, AServiceEndsWithTheProgramThatStartedIt) {
    const std::string out = testing::TempDir() + "/service-helper-" + std::to_string(getpid());
    std::filesystem::remove(out);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ServiceProcessGuard.DISABLED_HelperHoldsAService";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{self.data(), filter.data(), disabled.data(), nullptr};
    std::vector<std::string> env{std::string(kHelperOut) + "=" + out};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t helper = 0;
    ASSERT_EQ(posix_spawn(&helper, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    struct TReap {
        pid_t Pid;
        ~TReap() {
            if (Pid <= 0) return;
            kill(Pid, SIGKILL);
            int status;
            waitpid(Pid, &status, 0);
        }
    } reap{helper};

    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return std::filesystem::exists(out); }, 90s))
        << "the helper did not start its service";
    int servicePid = 0;
    std::string root;
    std::ifstream(out) >> servicePid >> root;
    ASSERT_GT(servicePid, 0);
    ASSERT_FALSE(ProcessGone(servicePid));
    ASSERT_TRUE(std::filesystem::exists(root));

    // Killed as a crash or a time-out ends a test program: nothing of it runs again.
    kill(helper, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    reap.Pid = 0;
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return ProcessGone(servicePid); }, 45s))
        << "corvane " << servicePid << " outlived the program that started it";
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return !std::filesystem::exists(root); }, 15s))
        << root << " was left behind";
    std::filesystem::remove(out);
}
