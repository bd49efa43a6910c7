#include "service/nodes/testing/serviceprocess.h"

#include "foundation/testing/waituntil.h"
#include "platform/service.h"
#include "service/db/config.h"
#include "service/nodes/testing/testclient.h"
#include "service/protocol/protocolconstants.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace service::testing {

namespace {

constexpr const char* kServiceName = "VQkdx";

} // namespace

bool TServiceProcess::Start(const std::string& aProgram, std::string& aError) {
    char root[] = "/tmp/corvane-service-XXXXXX";
    if (!mkdtemp(root)) {
        aError = "cannot make a machine root";
        return false;
    }
    if (const char* old = std::getenv("CORVANE_ROOT")) {
        fOldRoot = old;
        fHadRoot = true;
    }
    fRoot = root;
    setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    // The catalogue paths this process reads (a test's look into the database) were worked out
    // from the root before; a service started earlier in the same test program left them there.
    config::Finalize();
    if (!platform::InstallService({kServiceName, "Corvane", aProgram, platform::sstDemand}, aError))
        return false;
    return Run(aError);
}

bool TServiceProcess::Restart(std::string& aError) {
    if (fRoot.empty()) {
        aError = "the service was not started";
        return false;
    }
    platform::ControlServiceProcess(kServiceName, false, aError);
    if (!foundation::testing::WaitUntil(
            [] { return platform::QueryServiceState(kServiceName) == platform::svsStopped; },
            std::chrono::milliseconds(60000))) {
        aError = "the service did not stop";
        return false;
    }
    EndGuard(false);
    aError.clear();
    return Run(aError);
}

bool TServiceProcess::StartGuard(std::string& aError) {
    if (fPid <= 0) {
        aError = "the service's process id is not known";
        return false;
    }
    // The watcher reads the pipe's other end: a byte stands it down, the end of the file means this
    // process has gone (the kernel closes its end whichever way it ended).
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        aError = "cannot make the service's guard pipe";
        return false;
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Everything the watcher needs is made before fork: after it only async-signal-safe calls.
    std::string rm = "/bin/rm", flags = "-rf", root = fRoot;
    char* const rmArgs[] = {rm.data(), flags.data(), root.data(), nullptr};
    const pid_t service = fPid;
    const pid_t guard = fork();
    if (guard < 0) {
        aError = "cannot start the service's guard";
        close(fds[0]);
        close(fds[1]);
        if (devNull >= 0) close(devNull);
        return false;
    }
    if (guard == 0) {
        // Out of the test program's process group, so that what ends the group leaves the watcher
        // to do its work; and holding none of the program's descriptors (its output pipes, its
        // connections) but the read end.
        setsid();
        if (devNull >= 0)
            for (int fd = 0; fd < 3; ++fd)
                dup2(devNull, fd);
        if (dup2(fds[0], 3) < 0) _exit(1);
        close_range(4, ~0U, 0);
        char byte;
        ssize_t got;
        do {
            got = read(3, &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 1) _exit(0);
        kill(service, SIGTERM);
        // The service stops within its own watchdog's 30 seconds; one that does not is killed.
        const timespec step{0, 50 * 1000 * 1000};
        for (int i = 0; i < 30 * 20 && kill(service, 0) == 0; ++i)
            nanosleep(&step, nullptr);
        kill(service, SIGKILL);
        execv(rmArgs[0], rmArgs);
        _exit(0);
    }
    close(fds[0]);
    if (devNull >= 0) close(devNull);
    fGuardPid = guard;
    fGuardFd = fds[1];
    return true;
}

void TServiceProcess::EndGuard(bool aKill) {
    if (fGuardPid <= 0) return;
    if (!aKill) {
        const char byte = 0;
        (void)!write(fGuardFd, &byte, 1);
    }
    close(fGuardFd);
    fGuardFd = -1;
    int status = 0;
    // Stood down it ends at once; ending the service may take the service's own stop.
    while (waitpid(fGuardPid, &status, 0) < 0 && errno == EINTR) {
    }
    fGuardPid = 0;
}

bool TServiceProcess::Run(std::string& aError) {
    fPid = 0;
    if (!platform::StartServiceProcess(kServiceName, aError, &fPid)) return false;
    if (!StartGuard(aError)) return false;
    if (!foundation::testing::WaitUntil(
            [] { return platform::QueryServiceState(kServiceName) == platform::svsRunning; },
            std::chrono::milliseconds(60000))) {
        aError = "the service did not report running";
        return false;
    }
    // Running is reported before the service admits clients: wait until one is admitted.
    if (!foundation::testing::WaitUntil([] { return TTestClient().Connect(kServicePipeName, 2000); },
                                        std::chrono::milliseconds(60000))) {
        aError = "the service admitted no client";
        return false;
    }
    return true;
}

void TServiceProcess::Stop() {
    if (fRoot.empty()) return;
    std::string error;
    platform::ControlServiceProcess(kServiceName, false, error);
    const bool stopped = foundation::testing::WaitUntil(
        [] { return platform::QueryServiceState(kServiceName) == platform::svsStopped; },
        std::chrono::milliseconds(60000));
    // A service that would not stop is ended by the guard before its root goes.
    EndGuard(!stopped);
    fPid = 0;
    std::error_code ignored;
    std::filesystem::remove_all(fRoot, ignored);
    fRoot.clear();
    // Whatever the test still does (a client that reconnects, a lock it takes) would make the
    // removed root again and leave it behind in /tmp: it goes to the program's own root instead.
    if (fHadRoot)
        setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
    else
        unsetenv("CORVANE_ROOT");
    config::Finalize();
}

} // namespace service::testing
