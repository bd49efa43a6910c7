/*
 * Starts child processes through posix_spawn and learns about running ones from waitpid, kill and
 * /proc. WaitForProcess and PollProcessExit both collect the child's status with waitpid, and a
 * status can be collected once: whichever call gets it reports the exit code, and a later call for
 * the same child fails. A child that has ended but was not collected stays a zombie, which
 * ProcessExists still counts as existing.
 */
#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {

int StartProcess(const std::string& aProgram, const std::vector<std::string>& aArgs, int& aPid,
                 const TSpawnOptions& aOptions) {
    if (aProgram.empty()) return ENOENT;
    // The pointers lead into aProgram and aArgs, which outlive the spawn call below. The
    // const_cast only satisfies the signature, as posix_spawn does not write to the strings. The
    // vector must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(aProgram.c_str()));
    for (const std::string& a : aArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Holds the first error. Each later step runs only while it is 0, and both destroy calls run
    // either way. The posix_spawn functions return the error number instead of setting errno.
    int rc = 0;
    if (!aOptions.WorkingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, aOptions.WorkingFolder.c_str());
    // The child starts with no blocked signals and default handlers, whatever this thread had.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The mask and the default set take effect only when their flags are set here.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (aOptions.NewSession) flags |= POSIX_SPAWN_SETSID;
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    if (rc == 0) {
        rc = aOptions.SearchPath ? posix_spawnp(&pid, aProgram.c_str(), &actions, &attr, argv.data(), environ)
                                 : posix_spawn(&pid, aProgram.c_str(), &actions, &attr, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) aPid = int(pid);
    return rc;
}

namespace {
int ExitCodeOf(int aStatus) {
    // An exit status of 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137. A child that itself
    // exits with 137 looks the same.
    if (WIFEXITED(aStatus)) return WEXITSTATUS(aStatus);
    if (WIFSIGNALED(aStatus)) return 128 + WTERMSIG(aStatus);
    return -1;
}

// 1 ended (code set), 0 still running, -1 failure.
int TryReap(int aPid, int& aExitCode) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_t(aPid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // A process that is not our child, or was reaped before, ends here with ECHILD.
    if (r < 0) return -1;
    if (r == 0) return 0;
    aExitCode = ExitCodeOf(status);
    return 1;
}

// The monotonic clock keeps a deadline valid when the system time is set.
int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

TWaitResult WaitForProcess(int aPid, int aTimeoutMs, int& aExitCode) {
    // waitpid reads 0 and negative ids as process groups or any child, so they must not reach it.
    if (aPid <= 0) return TWaitResult::Failed;
    if (aTimeoutMs < 0) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_t(aPid), &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return TWaitResult::Failed;
        aExitCode = ExitCodeOf(status);
        return TWaitResult::Exited;
    }
    const int64_t deadline = NowMs() + aTimeoutMs;
    // A process descriptor becomes readable when the child ends; without one, look in short steps.
    int pidfd = int(syscall(SYS_pidfd_open, aPid, 0));
    // Reaping comes before the look at the clock, so a time-out of 0 still checks once, and a
    // child that ends during the last sleep is still reported as exited.
    for (;;) {
        int r = TryReap(aPid, aExitCode);
        if (r != 0) {
            if (pidfd >= 0) close(pidfd);
            return r > 0 ? TWaitResult::Exited : TWaitResult::Failed;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            // The result is not needed: after readiness, a time-out or an interrupting signal the
            // loop reaps and measures the remaining time again.
            poll(&p, 1, int(left));
        } else {
            // With 25 ms left this sleeps 10 ms, with 4 ms left only 4.
            timespec nap{0, long(std::min<int64_t>(left, 10)) * 1000000L};
            nanosleep(&nap, nullptr);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return TWaitResult::TimedOut;
}

bool PollProcessExit(int aPid, int& aExitCode) {
    return aPid > 0 && TryReap(aPid, aExitCode) > 0;
}

bool TerminateProcess(int aPid, bool aForce) {
    return aPid > 0 && kill(pid_t(aPid), aForce ? SIGKILL : SIGTERM) == 0;
}

bool ProcessExists(int aPid) {
    // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists
    // but may not be signalled by this user.
    return aPid > 0 && (kill(pid_t(aPid), 0) == 0 || errno == EPERM);
}

bool ParseProcessEntry(int aPid, const std::string& aStat, const std::string& aStatus,
                       TProcessEntry& aEntry) {
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so take the last ")".
    const size_t open = aStat.find('(');
    const size_t close = aStat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::istringstream rest(aStat.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (!(rest >> state >> ppid)) return false;
    TProcessEntry e;
    e.Pid = aPid;
    e.ParentPid = int(ppid);
    // For "12 (a) b) S 1" the first "(" and the last ")" give the name "a) b", and the rest parses
    // as state S and parent 1.
    e.Name = aStat.substr(open + 1, close - open - 1);
    std::istringstream lines(aStatus);
    std::string line;
    while (std::getline(lines, line)) {
        // The line lists several ids, the real one first; strtoul skips the blank before it and
        // stops after it.
        if (line.rfind("Uid:", 0) == 0) {
            e.Uid = uint32_t(std::strtoul(line.c_str() + 4, nullptr, 10));
            break;
        }
    }
    // Filled in a local first, so a failed parse leaves the caller's entry as it was.
    aEntry = e;
    return true;
}

std::vector<TProcessEntry> ListProcesses() {
    std::vector<TProcessEntry> list;
    DIR* dir = opendir("/proc");
    if (!dir) return list;
    while (dirent* d = readdir(dir)) {
        const char* name = d->d_name;
        if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        char* end = nullptr;
        long pid = std::strtol(name, &end, 10);
        // Refuses names that only begin with digits, and numbers that do not fit an int.
        if (*end != 0 || pid <= 0 || pid > INT_MAX) continue;
        const std::string base = std::string("/proc/") + name;
        auto read = [](const std::string& aPath) {
            std::ifstream in(aPath);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str();
        };
        TProcessEntry e;
        // A process that ended between the listing and the read is skipped.
        if (!ParseProcessEntry(int(pid), read(base + "/stat"), read(base + "/status"), e)) continue;
        char exe[PATH_MAX];
        // readlink writes no terminating zero, so the path is taken by its returned length.
        ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0) e.ExePath.assign(exe, size_t(n));
        list.push_back(std::move(e));
    }
    closedir(dir);
    return list;
}

} // namespace platform
