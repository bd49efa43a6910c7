// The corvane program itself, started as a process on a temporary machine root.
#include "programrun.h"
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hosttest;
using namespace std::chrono_literals;

namespace {

// Gives each test a fresh machine root. Programs started by a test inherit CORVANE_ROOT, so they
// work under that root.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array, not a
        // pointer to a literal.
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
        // A pid alone proves little, as the number may belong to another process by now, so its
        // executable must be the program under test. With ec, a process that has just gone gives
        // an empty path, which matches nothing, instead of an exception.
        if (platform::QueryServiceState("VQkdx", &pid) != platform::svsStopped && pid > 0 &&
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
                std::filesystem::canonical(CORVANE_PROGRAM)) {
            kill(pid, SIGKILL);
            // Signal 0 only probes, and ESRCH means that no such process is left. Waiting up to 5
            // s (500 times 10 ms) lets it go before its root is removed.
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
    // The client's list keeps ready at index 0, so stopping must arrive as its second status.
    ASSERT_TRUE(client.WaitStatuses(2));
    EXPECT_EQ(client.Statuses()[1].Status, scStopping);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
    const std::string out = corvane.Out();
    size_t at = 0;
    // Each search starts where the last one matched, so the texts must appear in this order. The
    // newline keeps "-- Stopping\n" from matching "-- Stopping service", and by the time "--
    // Stopped service" is sought the search is past "-- Stopped service objects".
    for (const char* text : {"-- Stopping service", "-- Stopping\n", "-- Stopped service objects",
                             "-- Unloaded service objects", "-- Destroyed service objects", "-- Stopped\n",
                             "-- Stopped service", "-- Destroyed TCorvaneInstance"}) {
        size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << out;
        at = found;
    }
    EXPECT_EQ(platform::QueryServiceState("VQkdx"), platform::svsStopped);
}

TEST_F(ProgramTest, StoppedIsReportedOnlyOnceTheInstanceIsFreed) {
    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----")) << corvane.Out() << corvane.Err();
    corvane.Signal(SIGTERM);
    // A tool may move the data folders as soon as it reads stopped: by then the instance, with
    // everything that holds the databases, must have gone. Ask as often as a tool could.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (platform::QueryServiceState("VQkdx") != platform::svsStopped &&
           std::chrono::steady_clock::now() < end) {
    }
    // Read before Wait: once the process has ended the line would be there in either case, and the
    // test would no longer show that it came before the stopped state.
    const std::string out = corvane.Out();
    EXPECT_NE(out.find("-- Destroyed TCorvaneInstance"), std::string::npos) << out;
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}

TEST_F(ProgramTest, SecondInstanceFailsAndLeavesTheFirstRunning) {
    TProgram first(fRoot, {});
    ASSERT_TRUE(first.WaitForOutput("----- RUNNING -----")) << first.Err();
    TProgram second(fRoot, {});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("Start: Another service is already running"), std::string::npos)
        << second.Err();

    // Connecting after the second program has ended shows that its failed start did not disturb
    // the first one's service to clients.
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
    // The exit code tells success here; a silent run must not print the message.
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
        // The record holds the resolved path, so the expected value is made canonical too and a
        // symbolic link in the build path does no harm.
        EXPECT_EQ(reg.ReadString("ImagePath"),
                  std::optional<std::string>(std::filesystem::canonical(CORVANE_PROGRAM)));
        ASSERT_TRUE(
            reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
        EXPECT_EQ(reg.ReadInteger("TypesSupported"), std::optional<int32_t>(7));
    }
    // Installing over an existing record must fail with 1, and the uninstall below must still find
    // the record.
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
    // The process is not a child of the test, so waitpid cannot follow it; the pid returned here
    // is what the end of the test polls.
    ASSERT_TRUE(platform::StartServiceProcess("VQkdx", error, &pid)) << error;
    bool running = false;
    // At most 2000 rounds of 10 ms, about 20 s, for the manager to see it running.
    for (int i = 0; i < 2000 && !running; ++i) {
        running = platform::QueryServiceState("VQkdx") == platform::svsRunning;
        if (!running) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(running);
    // Running for the manager comes before ready for clients: until then a client is told so.
    bool ready = false;
    // Each round connects a new client and looks at the first status it is told. Anything but
    // ready must be starting, so another status fails the test even if ready follows.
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
        // A failing kill is not enough: EPERM would mean that the process still exists, and only
        // ESRCH shows that it has gone.
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    // gone stays false after this kill, so the test still fails but leaves no process behind.
    if (!gone) kill(pid, SIGKILL);
    EXPECT_TRUE(gone);
    EXPECT_EQ(platform::QueryServiceState("VQkdx"), platform::svsStopped);
}

namespace {

// The permission bits with setuid, setgid and sticky, so a comparison with 0700 also demands that
// those three are clear. A path that cannot be read gives 0, which matches none of the modes
// expected here.
unsigned ModeOf(const std::string& aPath) {
    struct stat st {};
    return stat(aPath.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The mode is set by chmod because the umask trims what create_directories asks for: with umask
// 022, 0777 would become 0755. Parents made on the way keep the trimmed mode.
void MakeFolder(const std::string& aPath, unsigned aMode) {
    std::filesystem::create_directories(aPath);
    chmod(aPath.c_str(), aMode);
}

} // namespace

TEST_F(ProgramTest, FoldersOthersCanWriteArePrivatedAndNewDatabasesAreTheServicesOwn) {
    const std::string base = fRoot + "/programdata/Orvendal Corvane";
    for (const std::string& folder : {base + "/data", base + "/vault", fRoot + "/services"})
        MakeFolder(folder, 0777);
    // MakeFolder sets the mode of the last folder alone, so the parents are opened up here, and
    // the root below, which mkdtemp made 0700.
    for (const std::string& folder : {fRoot + "/programdata", base})
        chmod(folder.c_str(), 0777);
    chmod(fRoot.c_str(), 0777);
    MakeFolder(fRoot + "/run", 0755); // others may read, not write: left as it is

    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----")) << corvane.Out() << corvane.Err();
    // All six folders were 0777 before the start, so 0700 can only come from the service.
    for (const std::string& folder :
         {fRoot, fRoot + "/programdata", base, base + "/data", base + "/vault", fRoot + "/services"})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    EXPECT_EQ(ModeOf(fRoot + "/run"), 0755u);
    // None of these files existed before the start, so their modes are those the service gave
    // them.
    for (const std::string& file : {fRoot + "/registry.db", base + "/data/fonts.db3",
                                    base + "/data/views.db3", base + "/vault/vault.vlt"})
        EXPECT_EQ(ModeOf(file), 0600u) << file;
    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}

TEST_F(ProgramTest, StartIsRefusedWhenAServiceFolderBelongsToAnotherAccount) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another account needs root";
    for (const char* sub : {"/programdata/Orvendal Corvane/vault", "/services"}) {
        SCOPED_TRACE(sub);
        const std::string folder = fRoot + sub;
        // The folder is already private, so its owner is the only reason left to refuse the start.
        MakeFolder(folder, 0700);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        TProgram corvane(fRoot, {});
        EXPECT_EQ(corvane.Wait(), 1) << corvane.Out();
        // The message must name the very folder, which shows that this one was refused and not a
        // parent.
        EXPECT_NE(corvane.Err().find(folder + " belongs to another account"), std::string::npos)
            << corvane.Err();
        EXPECT_EQ(corvane.Out().find("----- RUNNING -----"), std::string::npos);
        // Otherwise the vault folder of the first round would still be there in the second, and
        // the start could be refused for it instead of for /services.
        std::filesystem::remove_all(folder);
    }
}
