// One run of the corvane program as a child process, its output in files; always reaped.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hosttest {

// A file that cannot be opened reads as an empty string, so callers see no output rather than an
// error.
inline std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns one child process from fork to reaping. Copying is barred because two owners would signal
// and reap the same pid.
class TProgram {
public:
    // aMaxFiles > 0 limits the descriptors the program may hold (RLIMIT_NOFILE).
    TProgram(const std::string& aFolder, const std::vector<std::string>& aArgs, rlim_t aMaxFiles = 0) {
        // Numbers the runs of the whole test process, so two programs on one folder write to
        // run1.out and run2.out, not over each other.
        static int runs = 0;
        std::string base = aFolder + "/run" + std::to_string(++runs);
        fOut = base + ".out";
        fErr = base + ".err";
        std::vector<std::string> args{CORVANE_PROGRAM};
        args.insert(args.end(), aArgs.begin(), aArgs.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, hence the loop by reference; args must not
        // change before execv.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out = open(fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The argument list is complete before the fork, so the child need not allocate.
        fPid = fork();
        if (fPid == 0) {
            // The duplicates do not carry O_CLOEXEC: descriptors 1 and 2 survive execv while out
            // and err close.
            dup2(out, 1);
            dup2(err, 2);
            if (aMaxFiles > 0) {
                // Set in the child, so the test's own limit stays as it is.
                rlimit limit{aMaxFiles, aMaxFiles};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            }
            execv(argv[0], argv.data());
            // Reached only if execv fails; _exit leaves the exit handlers and buffers copied from
            // the test alone.
            _exit(127);
        }
        close(out);
        close(err);
    }
    ~TProgram() {
        // A failed fork leaves -1, and kill(-1) would signal every process it may reach.
        if (fPid > 0 && !fReaped) {
            kill(fPid, SIGKILL);
            int status;
            waitpid(fPid, &status, 0);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    std::string Out() const { return ReadFile(fOut); }
    std::string Err() const { return ReadFile(fErr); }
    bool WaitForOutput(const std::string& aText,
                       std::chrono::milliseconds aLimit = std::chrono::seconds(20)) const {
        auto end = std::chrono::steady_clock::now() + aLimit;
        while (std::chrono::steady_clock::now() < end) {
            // Searches the whole output each time, so text printed before the call counts too.
            if (Out().find(aText) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The exit code, or -1 when the program has not ended within the limit.
    int Wait(std::chrono::milliseconds aLimit = std::chrono::seconds(30)) {
        auto end = std::chrono::steady_clock::now() + aLimit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                // From here on the pid may be given to another process; the flag keeps the
                // destructor from killing it.
                fReaped = true;
                // An end by signal is 128 plus its number: SIGKILL, 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Reaps a child that has ended and drops its exit status; use Wait where the code matters.
    bool Running() {
        if (fReaped) return false;
        int status = 0;
        if (waitpid(fPid, &status, WNOHANG) != fPid) return true;
        fReaped = true;
        return false;
    }
    void Signal(int aSignal) { kill(fPid, aSignal); }
    int Pid() const { return fPid; }

private:
    int fPid = -1;
    bool fReaped = false;
    std::string fOut, fErr;
};

} // namespace hosttest
