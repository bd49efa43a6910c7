#include "platform/service.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
class ServiceLayer : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-svc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override {
        int pid = 0;
        const bool running = QueryServiceState("TestSvc", &pid) != svsStopped && pid > 0;
        // Only the program the test started (it ends as "sleep"), never whatever took its id.
        std::string comm;
        if (running) std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
        if (running && comm == "sleep") {
            kill(pid, SIGKILL);
            WaitGone(pid);
        }
        std::filesystem::remove_all(fRoot);
    }
    // The detached program is not our child: wait until the system has reaped it.
    static bool WaitGone(int aPid) {
        for (int i = 0; i < 500; ++i) {
            if (kill(aPid, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Script(const std::string& aBody) {
        std::string path = fRoot + "/program.sh";
        std::ofstream(path) << "#!/bin/sh\n" << aBody << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string fRoot;
};
} // namespace

TEST_F(ServiceLayer, InstallWritesTheRecordAndUninstallRemovesIt) {
    std::string error;
    TServiceRecord record{"TestSvc", "Test Service", "/opt/test/program", sstAutomatic};
    ASSERT_TRUE(InstallService(record, error)) << error;
    EXPECT_TRUE(ServiceInstalled("TestSvc"));
    EXPECT_TRUE(ServiceInstalled("testsvc")); // registry names ignore case
    EXPECT_FALSE(InstallService(record, error));
    EXPECT_EQ(error, "The specified service already exists.");

    TRegistry reg(TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\TestSvc"));
    EXPECT_EQ(reg.ReadString("ImagePath"), std::optional<std::string>("/opt/test/program"));
    EXPECT_EQ(reg.ReadString("DisplayName"), std::optional<std::string>("Test Service"));
    EXPECT_EQ(reg.ReadInteger("Start"), std::optional<int32_t>(2));

    ASSERT_TRUE(UninstallService("TestSvc", error)) << error;
    EXPECT_FALSE(ServiceInstalled("TestSvc"));
    EXPECT_FALSE(UninstallService("TestSvc", error));
    EXPECT_EQ(error, "The specified service does not exist as an installed service.");
}

TEST_F(ServiceLayer, NamesThatAreNoFileNamesAreRefused) {
    std::string error;
    for (const char* name : {"", "../x", "a/b", ".hidden", "two words"}) {
        EXPECT_FALSE(InstallService({name, "x", "/bin/true"}, error)) << name;
        EXPECT_FALSE(ReportServiceStatus(name, svsRunning)) << name;
    }
}

TEST_F(ServiceLayer, StateComesFromTheStatusReportAndTheProcess) {
    EXPECT_EQ(QueryServiceState("TestSvc"), svsStopped);
    ASSERT_TRUE(ReportServiceStatus("TestSvc", svsRunning));
    int pid = 0;
    EXPECT_EQ(QueryServiceState("TestSvc", &pid), svsRunning);
    EXPECT_EQ(pid, getpid());
    ASSERT_TRUE(ReportServiceStatus("TestSvc", svsStopped));
    EXPECT_EQ(QueryServiceState("TestSvc", &pid), svsStopped);
    EXPECT_EQ(pid, 0);
    // A report left by a process that has gone reads as stopped.
    std::ofstream(fRoot + "/services/TestSvc.status") << "4 999999999\n";
    EXPECT_EQ(QueryServiceState("TestSvc"), svsStopped);
}

TEST_F(ServiceLayer, AReportOfAnEndedProcessIsStoppedEvenWhenItsIdLivesOn) {
    const std::string status = fRoot + "/services/TestSvc.status";
    ASSERT_TRUE(ReportServiceStatus("TestSvc", svsRunning));
    std::string report;
    std::getline(std::ifstream(status), report);
    std::istringstream fields(report);
    int state = 0, pid = 0;
    unsigned long long started = 0;
    ASSERT_TRUE(fields >> state >> pid >> started) << report;
    EXPECT_EQ(pid, getpid());

    // A child that has ended but is not reaped yet: its id still answers signals.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    for (int i = 0; i < 500; ++i) {
        std::string line;
        std::getline(std::ifstream("/proc/" + std::to_string(child) + "/stat"), line);
        if (line.find(") Z ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(kill(child, 0), 0);

    const struct {
        std::string Text;
        TServiceState State;
    } cases[] = {
        {report, svsRunning},
        // The same id, but a process that started at another time: the id was given again.
        {"4 " + std::to_string(pid) + " " + std::to_string(started + 1), svsStopped},
        // A report of an older program, without the start time: the id alone decides.
        {"4 " + std::to_string(pid), svsRunning},
        {"4 " + std::to_string(child), svsStopped},
        {"", svsStopped},
        {"4", svsStopped},
    };
    for (const auto& c : cases) {
        std::ofstream(status) << c.Text << "\n";
        int queried = -1;
        EXPECT_EQ(QueryServiceState("TestSvc", &queried), c.State) << c.Text;
        EXPECT_EQ(queried, c.State == svsStopped ? 0 : pid) << c.Text;
        std::string error;
        if (c.State == svsStopped) {
            // Nothing is signalled in the name of a service that has gone.
            EXPECT_FALSE(ControlServiceProcess("TestSvc", false, error)) << c.Text;
        }
    }
    int exitCode = 0;
    waitpid(child, &exitCode, 0);
}

TEST_F(ServiceLayer, StartRunsTheProgramDetachedWithTheManagerFlagAndStopSignalsIt) {
    std::string args = fRoot + "/args";
    std::string program = Script("echo \"$@\" > " + args + "\nexec sleep 30");
    std::string error;
    EXPECT_FALSE(StartServiceProcess("TestSvc", error));
    ASSERT_TRUE(InstallService({"TestSvc", "Test", program}, error)) << error;

    int pid = 0;
    ASSERT_TRUE(StartServiceProcess("TestSvc", error, &pid)) << error;
    ASSERT_GT(pid, 0);
    int queried = 0;
    EXPECT_EQ(QueryServiceState("TestSvc", &queried), svsStartPending);
    EXPECT_EQ(queried, pid);
    EXPECT_EQ(getsid(pid) == getsid(0), false); // a session of its own
    EXPECT_FALSE(StartServiceProcess("TestSvc", error));
    EXPECT_EQ(error, "An instance of the service is already running.");

    // The shell makes the file before echo writes to it: wait for the line, not the file.
    std::string line;
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::ifstream in(args);
        if (!std::getline(in, line)) line.clear();
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(line, kServiceManagerFlag);

    ASSERT_TRUE(ControlServiceProcess("TestSvc", false, error)) << error;
    ASSERT_TRUE(WaitGone(pid));
    EXPECT_EQ(QueryServiceState("TestSvc"), svsStopped);
    EXPECT_FALSE(ControlServiceProcess("TestSvc", false, error));
    EXPECT_EQ(error, "The service has not been started.");
}

TEST_F(ServiceLayer, ControlSignalsArriveAsStopAndShutdown) {
    sigset_t old;
    pthread_sigmask(SIG_SETMASK, nullptr, &old);
    BlockServiceControlSignals();
    pthread_kill(pthread_self(), SIGTERM);
    EXPECT_EQ(WaitForServiceControl(), TServiceControl::Stop);
    pthread_kill(pthread_self(), SIGINT);
    EXPECT_EQ(WaitForServiceControl(), TServiceControl::Shutdown);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(ServiceLayer, EventLogKeepsOneLinePerEntry) {
    ASSERT_TRUE(ReportServiceEvent("TestSvc", setError, "failed\nSUCCESS forged"));
    ASSERT_TRUE(ReportServiceEvent("TestSvc", setSuccess, "installed"));
    std::ifstream in(ServiceEventLogPath("TestSvc"));
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_NE(first.find(" ERROR failed SUCCESS forged"), std::string::npos) << first;
    EXPECT_NE(second.find(" SUCCESS installed"), std::string::npos) << second;
}
