// The corvane program itself, started as a process on a temporary machine root.
#include "service/host/tests/testclient.h"

#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hosttest;
using namespace std::chrono_literals;

namespace {

std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run of corvane with its output in files; always reaped.
class TProgram {
public:
    TProgram(const std::string& aFolder, const std::vector<std::string>& aArgs) {
        static int runs = 0;
        std::string base = aFolder + "/run" + std::to_string(++runs);
        fOut = base + ".out";
        fErr = base + ".err";
        std::vector<std::string> args{CORVANE_PROGRAM};
        args.insert(args.end(), aArgs.begin(), aArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out = open(fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        fPid = fork();
        if (fPid == 0) {
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out);
        close(err);
    }
    ~TProgram() {
        if (fPid > 0 && !fReaped) {
            kill(fPid, SIGKILL);
            int status;
            waitpid(fPid, &status, 0);
        }
    }
    std::string Out() const { return ReadFile(fOut); }
    std::string Err() const { return ReadFile(fErr); }
    bool WaitForOutput(const std::string& aText, std::chrono::milliseconds aLimit = 20s) const {
        auto end = std::chrono::steady_clock::now() + aLimit;
        while (std::chrono::steady_clock::now() < end) {
            if (Out().find(aText) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The exit code, or -1 when the program has not ended within the limit.
    int Wait(std::chrono::milliseconds aLimit = 30s) {
        auto end = std::chrono::steady_clock::now() + aLimit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fReaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void Signal(int aSignal) { kill(fPid, aSignal); }
    int Pid() const { return fPid; }

private:
    int fPid = -1;
    bool fReaped = false;
    std::string fOut, fErr;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-prog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        SetClientIdentity();
    }
    void TearDown() override {
        // A copy the manager started is nobody's child here: end it whatever the test did.
        int pid = 0;
        std::error_code ec;
        if (platform::QueryServiceState("VQkdx", &pid) != platform::svsStopped && pid > 0 &&
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
                std::filesystem::canonical(CORVANE_PROGRAM)) {
            kill(pid, SIGKILL);
            for (int i = 0; i < 500 && !(kill(pid, 0) != 0 && errno == ESRCH); ++i)
                std::this_thread::sleep_for(10ms);
        }
        std::filesystem::remove_all(fRoot);
    }
    std::string fRoot;
};

} // namespace

TEST_F(ProgramTest, StartsOnAnEmptyRootServesAClientAndStopsThroughEveryPhase) {
    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----")) << corvane.Out() << corvane.Err();
    EXPECT_TRUE(std::filesystem::exists(fRoot + "/programdata/Orvendal Corvane/data/fonts.db3"));
    EXPECT_TRUE(std::filesystem::exists(fRoot + "/programdata/Orvendal Corvane/vault/vault.vlt"));
    EXPECT_EQ(platform::QueryServiceState("VQkdx"), platform::svsRunning);

    TTestClient client;
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.WaitStatuses(1));
    EXPECT_EQ(client.Statuses().front().Status, scReady);

    corvane.Signal(SIGTERM);
    ASSERT_TRUE(client.WaitStatuses(2));
    EXPECT_EQ(client.Statuses()[1].Status, scStopping);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
    const std::string out = corvane.Out();
    size_t at = 0;
    for (const char* text : {"-- Stopping service", "-- Stopping\n", "-- Stopped service objects",
                             "-- Unloaded service objects", "-- Destroyed service objects", "-- Stopped\n",
                             "-- Stopped service", "-- Destroyed TCorvaneInstance"}) {
        size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << out;
        at = found;
    }
    EXPECT_EQ(platform::QueryServiceState("VQkdx"), platform::svsStopped);
}

TEST_F(ProgramTest, SecondInstanceFailsAndLeavesTheFirstRunning) {
    TProgram first(fRoot, {});
    ASSERT_TRUE(first.WaitForOutput("----- RUNNING -----")) << first.Err();
    TProgram second(fRoot, {});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("Start: Another service is already running"), std::string::npos)
        << second.Err();

    TTestClient client;
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.WaitStatuses(1));
    EXPECT_EQ(client.Statuses().front().Status, scReady);
    first.Signal(SIGINT); // shutdown takes the same way down
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_NE(first.Out().find("-- Stopped service"), std::string::npos);
}

TEST_F(ProgramTest, InstallAndUninstallSilentlyWriteAndRemoveTheRecord) {
    TProgram install(fRoot, {"/install", "/silent"});
    ASSERT_EQ(install.Wait(), 0) << install.Err();
    EXPECT_EQ(install.Out().find("installed successfully"), std::string::npos);
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\VQkdx"));
        EXPECT_EQ(reg.ReadString("DisplayName"),
                  std::optional<std::string>("Orvendal Font Management Service"));
        EXPECT_EQ(
            reg.ReadString("Description"),
            std::optional<std::string>(
                "Provides font management services for applications like Inkvessel, Lettrix and Brushmoor"));
        EXPECT_EQ(reg.ReadString("ImagePath"),
                  std::optional<std::string>(std::filesystem::canonical(CORVANE_PROGRAM)));
        ASSERT_TRUE(
            reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
        EXPECT_EQ(reg.ReadInteger("TypesSupported"), std::optional<int32_t>(7));
    }
    TProgram again(fRoot, {"/install", "/silent"});
    EXPECT_EQ(again.Wait(), 1);

    TProgram uninstall(fRoot, {"/uninstall", "/silent"});
    ASSERT_EQ(uninstall.Wait(), 0) << uninstall.Err();
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\VQkdx"));
    EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
}

TEST_F(ProgramTest, ManagerStartsTheInstalledServiceDetachedAndStopsIt) {
    TProgram install(fRoot, {"/install", "/silent"});
    ASSERT_EQ(install.Wait(), 0) << install.Err();
    std::string error;
    int pid = 0;
    ASSERT_TRUE(platform::StartServiceProcess("VQkdx", error, &pid)) << error;
    bool running = false;
    for (int i = 0; i < 2000 && !running; ++i) {
        running = platform::QueryServiceState("VQkdx") == platform::svsRunning;
        if (!running) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(running);
    // Running for the manager comes before ready for clients: until then a client is told so.
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        TTestClient client;
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(client.WaitStatuses(1));
        ready = client.Statuses().front().Status == scReady;
        if (!ready) {
            EXPECT_EQ(client.Statuses().front().Status, scStarting);
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_TRUE(ready);
    ASSERT_TRUE(platform::ControlServiceProcess("VQkdx", false, error)) << error;
    // Not our child: the system reaps it; wait until it has gone.
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    if (!gone) kill(pid, SIGKILL);
    EXPECT_TRUE(gone);
    EXPECT_EQ(platform::QueryServiceState("VQkdx"), platform::svsStopped);
}
