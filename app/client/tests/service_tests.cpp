// The client object and the start-up machine against the real corvane in a process of its own:
// the program reaches the point where its main window opens, with its modules loaded.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/multiinstance.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "app/client/statistics.h"
#include "app/client/tests/realservice.h"
#include "foundation/mainthread.h"
#include "foundation/testing/waituntil.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

using namespace app;
using namespace std::chrono_literals;

namespace {

class RealService : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fService.Start(CORVANE_PROGRAM, error)) << error;
    }
    service::testing::TServiceProcess fService;
};

TEST_F(RealService, TheStarterConnectsLoadsTheSettingsAndOpensTheMainWindow) {
    if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    RegisterLettrixVersionInfo();
    std::vector<std::pair<std::string, TStarterStatus>> reports;
    {
        TLettrixClient client;
        int statistics = 0;
        client.Statistics().AddEventListener([&](TLettrixStatistics&) { ++statistics; });
        TLettrixStarter starter(client, nullptr);
        starter.OnStatus = [&](const std::string& aMsg, TStarterStatus aStatus) {
            reports.push_back({aMsg, aStatus});
        };
        starter.Start();
        // The timer's work as the program's event loop would do it, serving synchronised calls.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && reports.back().second != ssInvalidStep &&
               reports.back().second != ssFail && reports.back().second != ssOops) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<uint32_t>(starter.Interval(), 50)));
            foundation::TMainThread::CheckSynchronize();
            starter.Timer();
        }
        ASSERT_EQ(reports.back().second, ssInvalidStep) << reports.back().first;
        EXPECT_EQ(client.Status(), csReadyToRock);
        EXPECT_TRUE(client.Settings().SettingsLoaded());
        // The cycle manager polls the service once a second; the statistics follow.
        for (int i = 0; i < 1500 && statistics == 0; ++i) {
            std::this_thread::sleep_for(10ms);
            foundation::TMainThread::CheckSynchronize();
        }
        EXPECT_GT(statistics, 0) << "no cycle data within 15 s";
        EXPECT_LE(client.Statistics().ActiveCount(), client.Statistics().FontCount());
        client.Settings().WriteInteger("lettrix", "runs", 1);
        EXPECT_EQ(client.Settings().ReadInteger("lettrix", "runs", 0), 1);
        client.Disconnect();
        EXPECT_EQ(client.Status(), csDisconnected);
    }
    bool found = false;
    for (const auto& r : reports)
        found = found || (r.first == "Starting Lettrix..." && r.second == ssOk);
    EXPECT_TRUE(found);
    SetLogSink(nullptr);
}

// A lettrix process on the off-screen platform, its standard error in a file; always reaped.
class LettrixProcess {
public:
    LettrixProcess(const std::string& aLog, std::vector<std::string> aArgs) : fLog(aLog) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, fLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        aArgs.insert(aArgs.begin(), CORVANE_LETTRIX);
        std::vector<char*> argv;
        for (std::string& a : aArgs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("CORVANE_LOG", "1", 1); // the test reads the program's log lines
        if (posix_spawn(&fPid, CORVANE_LETTRIX, &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~LettrixProcess() {
        if (fPid <= 0) return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    bool WaitExit(int aTimeoutMs, int& aExitCode) {
        return foundation::testing::WaitUntil(
            [&] {
                int status = 0;
                if (waitpid(fPid, &status, WNOHANG) != fPid) return false;
                fPid = 0;
                aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            std::chrono::milliseconds(aTimeoutMs));
    }
    std::string Log() const {
        std::ifstream in(fLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Says(const std::string& aText) const { return Log().find(aText) != std::string::npos; }

private:
    std::string fLog;
    pid_t fPid = -1;
};

TEST_F(RealService, ASecondProgramHandsItsArgumentsToTheFirstAndEndsWithoutAWindow) {
    LettrixProcess first(fService.Root() + "/first.log", {});
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return first.Says("Main window shown"); },
                                               std::chrono::milliseconds(60000)))
        << first.Log();
    EXPECT_TRUE(first.Says("Splash: Starting Lettrix..."));
    // A font change in the session reaches the program's window and is passed to the library.
    EXPECT_GE(platform::BroadcastWindowMessage(platform::WM_FONTCHANGE), 1);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return first.Says("WM_FONTCHANGE received! - Notifying Client DLL!"); },
        std::chrono::milliseconds(10000)))
        << first.Log();

    LettrixProcess second(fService.Root() + "/second.log", {"--open", "/tmp/sample font.ttf"});
    int exitCode = -1;
    ASSERT_TRUE(second.WaitExit(20000, exitCode)) << second.Log();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(
        second.Says("Another Lettrix client is already running. Attempting to contact the other instance"));
    EXPECT_FALSE(second.Says("Splash:")) << "no window at all";
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return first.Says("Arguments from another instance: --open /tmp/sample font.ttf"); },
        std::chrono::milliseconds(10000)))
        << first.Log();
}

// A test program that starts one service after another reads each one's catalogue, not the first
// one's long-removed files.
TEST(ServiceProcess, EachServiceStartedInTurnIsReadOnItsOwnRoot) {
    for (int round = 0; round < 2; ++round) {
        service::testing::TServiceProcess service;
        std::string error;
        ASSERT_TRUE(service.Start(CORVANE_PROGRAM, error)) << error;
        EXPECT_EQ(service::config::MainDatabasePath().rfind(service.Root() + "/", 0), 0u)
            << "round " << round << ": " << service::config::MainDatabasePath();
        EXPECT_TRUE(foundation::testing::WaitUntil(
            [] { return app::testing::CatalogueScalar("SELECT COUNT(1) FROM fonts") == "0"; },
            std::chrono::milliseconds(60000)))
            << "round " << round << ": " << app::testing::CatalogueScalar("SELECT COUNT(1) FROM fonts");
    }
}

TEST(MultiInstance, TheHandOffRecordCarriesTheArgumentsAndTakesOnlyTheOwnUser) {
    EXPECT_EQ(TMultiInstanceHandler::EncodeArguments({}).size(), 6u) << "dwData and the final NUL unit";
    EXPECT_EQ(TMultiInstanceHandler::DecodeArguments(TMultiInstanceHandler::EncodeArguments({})), "");
    EXPECT_EQ(TMultiInstanceHandler::DecodeArguments(TMultiInstanceHandler::EncodeArguments({"-a", "b c"})),
              " -a b c");
    EXPECT_EQ(TMultiInstanceHandler::DecodeArguments(std::string("\x01\x02\x03\x04", 4)), std::nullopt);

    TMultiInstanceHandler primary("TMultiInstanceTest");
    TMultiInstanceHandler second("TMultiInstanceTest");
    EXPECT_TRUE(primary.Primary());
    EXPECT_FALSE(second.Primary());
    std::vector<std::string> heard;
    primary.OnArguments = [&](const std::string& aText) { heard.push_back(aText); };
    const std::string data = TMultiInstanceHandler::EncodeArguments({"x"});
    EXPECT_FALSE(primary.Handle({platform::WM_COPYDATA, data, 1, geteuid() + 1})) << "another user";
    EXPECT_TRUE(primary.Handle({platform::WM_COPYDATA, data, 1, geteuid()}));
    second.OnArguments = primary.OnArguments;
    EXPECT_FALSE(second.Handle({platform::WM_COPYDATA, data, 1, geteuid()})) << "not the primary";
    EXPECT_EQ(heard, std::vector<std::string>{" x"});
}

TEST(MultiInstance, TheSearchAsksEachOtherWindowAndMakesOneThePrimaryWhenNoneIs) {
    TMultiInstanceHandler holder("TMultiInstanceAsk");
    TMultiInstanceHandler other("TMultiInstanceAsk");
    ASSERT_FALSE(other.Primary());
    other.SetMainWindow();
    ASSERT_GE(other.Fd(), 0);
    std::vector<std::string> heard;
    other.OnArguments = [&](const std::string& aText) { heard.push_back(aText); };
    EXPECT_TRUE(other.FindOtherInstances().empty()) << "its own window is no other instance";
    std::atomic<bool> stop{false};
    std::thread window([&] {
        while (!stop) {
            pollfd p{other.Fd(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0) other.Process();
        }
    });
    TMultiInstanceHandler second("TMultiInstanceAsk");
    const TOtherInstanceList found = second.FindOtherInstances();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0]->Primary);
    EXPECT_EQ(found.GetPrimary(), nullptr);
    EXPECT_TRUE(second.SendArgsToPrimaryInstance({"y"}));
    const TOtherInstanceList again = second.FindOtherInstances();
    stop = true;
    window.join();
    EXPECT_TRUE(other.Primary()) << "told to become the primary";
    EXPECT_EQ(heard, std::vector<std::string>{" y"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.GetPrimary(), again[0].get());
}

} // namespace
