// The proxy program against a service host on the library's pipe: reconnecting while the service
// is away, holding the connected mutex only while connected, registering the session nodes, and
// ending on the control message.
#include "clientlib/export.h"
#include "clientlib/tests/support.h"
#include "foundation/exceptionhandler.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "proxy/log.h"
#include "proxy/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

using namespace clienttest;
using service::MakeTag;

extern char** environ;

namespace {

// Sent as another program would: the id registered afresh, since this process's cached id may
// come from another test's root.
int SendControl(int32_t aWParam, int32_t aLParam) {
    return platform::BroadcastWindowMessage(platform::RegisterWindowMessage(proxy::kAppMessageName),
                                            proxy::EncodeAppMessage({aWParam, aLParam}));
}

// The stored error reports whose text holds aText.
int ReportsSaying(const std::string& aText) {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(foundation::TExceptionHandler::ReportFolder(), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".dat") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // UTF-16LE after a byte-order mark.
        const std::string text = foundation::Utf16LEBytesToUtf8(bytes.str().data(), bytes.str().size());
        count += text.find(aText) != std::string::npos;
    }
    return count;
}

bool Connected() {
    return platform::NamedMutexExists(clientlib::kProxyConnectedMutex, platform::TMutexScope::User);
}

// The pellmor program, its standard error in a file of the root; always ended and reaped.
class PellmorProcess {
public:
    explicit PellmorProcess(const std::string& aLogFile) : fLog(aLogFile) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, fLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* argv[] = {const_cast<char*>(CORVANE_PELLMOR), nullptr};
        setenv("CORVANE_LOG", "1", 1); // the test counts the program's log lines
        if (posix_spawn(&fPid, CORVANE_PELLMOR, &actions, nullptr, argv, environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PellmorProcess() {
        if (fPid <= 0) return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    bool Valid() const { return fPid > 0; }
    // True with the exit code once the program ended within the time.
    bool WaitExit(int aTimeoutMs, int& aExitCode) {
        for (int waited = 0; waited <= aTimeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = 0;
                aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    int Count(const std::string& aText) const {
        std::ifstream in(fLog);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (line.find(aText) != std::string::npos) ++n;
        return n;
    }
    std::string Log() const {
        std::ifstream in(fLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string fLog;
    pid_t fPid = -1;
};

class Pellmor : public ::testing::Test {
protected:
    void SetUp() override {
        TRecording::Get().Reset();
        // The host gives its root a boot of its own; the proxy in its own process knows only the
        // kernel's, and the registered control message must have one id for both.
        platform::OverrideBootId(std::nullopt);
        fHost.SetPipeName(service::kServicePipeName);
        fHost.AddNode<TRecorderNode<MakeTag("OPER")>>();
        fHost.AddNode<TRecorderNode<MakeTag("FSMN")>>();
        fHost.AddNode<TRecorderNode<MakeTag("UNCL")>>();
    }
    bool Heard(const std::string& aTag) {
        return foundation::testing::WaitUntil(
            [&] {
                for (const auto& p : TRecording::Get().Taken())
                    if (p.Tag == aTag) return true;
                return false;
            },
            std::chrono::milliseconds(20000));
    }
    service::testing::TTestServiceHost fHost; // sets the process's root, which the child inherits
};

// What pellmor does at its start: the shared code's fatal lines reach the collector, which keeps a
// report of each; before, they went nowhere.
TEST_F(Pellmor, ItsStartForwardsTheSharedCodesFatalLinesToTheCollector) {
    foundation::SetLogSink(nullptr);
    const foundation::TObjectEx object;
    object.LogFatal("pellmor shared fatal line before");
    proxy::ForwardSharedLog();
    EXPECT_NE(foundation::GetLogSink(), nullptr);
    object.LogFatal("pellmor shared fatal line after");
    foundation::SetLogSink(nullptr);
    EXPECT_EQ(ReportsSaying("pellmor shared fatal line before"), 0);
    EXPECT_EQ(ReportsSaying("pellmor shared fatal line after"), 1);
}

TEST_F(Pellmor, ConnectsWhenTheServiceComesAndReconnectsAfterItWentAway) {
    PellmorProcess proxy(fHost.Root() + "/pellmor.log");
    ASSERT_TRUE(proxy.Valid());

    // No service: the attempt fails every three seconds and the connected mutex never exists.
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            EXPECT_FALSE(Connected());
            return proxy.Count("SetLastError: Service not installed") >= 2;
        },
        std::chrono::milliseconds(15000)))
        << proxy.Log();
    EXPECT_TRUE(platform::NamedMutexExists(clientlib::kProxyRunningMutex, platform::TMutexScope::User));

    InstallServiceRecord(true);
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    ASSERT_TRUE(foundation::testing::WaitUntil(Connected, std::chrono::milliseconds(15000))) << proxy.Log();
    EXPECT_TRUE(Heard("SUNC"));
    EXPECT_TRUE(Heard("SCHG"));
    EXPECT_TRUE(Heard("SLOD"));

    // The connection drops: the mutex goes at once, not with the next attempt.
    fHost.Stop();
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(foundation::testing::WaitUntil([] { return !Connected(); }, std::chrono::milliseconds(5000)));
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 1000ms);

    TRecording::Get().Reset();
    ASSERT_TRUE(fHost.Start(&error)) << error;
    ASSERT_TRUE(foundation::testing::WaitUntil(Connected, std::chrono::milliseconds(15000))) << proxy.Log();
    EXPECT_TRUE(Heard("SLOD"));

    // A forced report: the proxy stores an error report and goes on.
    ASSERT_GE(SendControl(proxy::kCodeKDXP, proxy::kCodeRERE), 1);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [] { return ReportsSaying("Forced Error Report - ORVENDAL_LERRORREPORT") == 1; },
        std::chrono::milliseconds(10000)))
        << proxy.Log();
    EXPECT_TRUE(Connected());

    // A shut-down addressed to every program is not for the proxy; one addressed to it ends it.
    int exitCode = -1;
    ASSERT_GE(SendControl(proxy::kAnyProgram, proxy::kCodeSHTD), 1);
    EXPECT_FALSE(proxy.WaitExit(500, exitCode));
    ASSERT_GE(SendControl(proxy::kCodeKDXP, proxy::kCodeSHTD), 1);
    ASSERT_TRUE(proxy.WaitExit(15000, exitCode)) << proxy.Log();
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Connected());
    EXPECT_FALSE(platform::NamedMutexExists(clientlib::kProxyRunningMutex, platform::TMutexScope::User));
    EXPECT_EQ(proxy.Count("End of program."), 1);
}

} // namespace
