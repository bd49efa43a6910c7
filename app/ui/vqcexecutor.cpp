/*
 * Starts a child process directly with posix_spawn. Execute decides from FileName and LaunchType
 * whether to run the file itself or hand an argument to the opener, and Start spawns the process
 * and either waits for it or leaves it to a detached thread. GoOnline is a preset of the same
 * fields. Execute and GoOnline return true on failure, while the private Start returns true on
 * success.
 */
#include "app/ui/vqcexecutor.h"

#include <QWidget>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace app {

int MyVisibilityToShowValue(TMyVisibility aVisibility) {
    switch (aVisibility) {
    case TMyVisibility::HIDE:
        return 0;
    case TMyVisibility::SHOWNORMAL:
    case TMyVisibility::NORMAL:
        return 1;
    case TMyVisibility::SHOWMINIMIZED:
        return 2;
    case TMyVisibility::SHOWMAXIMIZED:
    case TMyVisibility::MAXIMIZE:
        return 3;
    case TMyVisibility::SHOWNOACTIVATE:
        return 4;
    case TMyVisibility::SHOW:
        return 5;
    case TMyVisibility::MINIMIZE:
        return 6;
    case TMyVisibility::SHOWMINNOACTIVE:
        return 7;
    case TMyVisibility::SHOWNA:
        return 8;
    case TMyVisibility::RESTORE:
        return 9;
    case TMyVisibility::SHOWDEFAULT:
        return 10;
    case TMyVisibility::MAX:
        return 11;
    }
    // Reached only for a value outside the enumeration, which is treated like NORMAL.
    return 1;
}

namespace {

// Waiting is repeated when a signal interrupts it. A normal exit gives the child's own code; death
// by a signal gives 128 plus its number, so signal 9 becomes 137.
int Reap(pid_t aPid) {
    int status = 0;
    while (waitpid(aPid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Returns a reference, so assigning to it changes the opener for all later starts.
std::string& TvqcExecutor::Opener() {
    static std::string opener = "xdg-open";
    return opener;
}

bool TvqcExecutor::Start(const std::string& aProgram, const std::string& aArgument, bool aSearchPath) {
    std::string program = aProgram, argument = aArgument;
    // The argument stays one piece, spaces included; an empty one ends the list early, so the
    // program receives no argument at all.
    char* argv[] = {program.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = aSearchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ)
                               : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) {
        fErrorMessage = std::string(strerror(rc)).substr(0, 512);
        return false;
    }
    fErrorMessage.clear();
    // Evaluated after the spawn, so a failed start never hides the owner, and an owner that was
    // already hidden is not shown afterwards.
    const bool hide = HideOwner && Wait && fOwner && fOwner->isVisible();
    if (hide) fOwner->hide();
    if (Wait)
        fExitCode = Reap(pid);
    else
        std::thread([pid] { Reap(pid); }).detach(); // not waited for, yet no zombie is left behind
    if (hide) fOwner->show();
    return true;
}

bool TvqcExecutor::Execute() {
    fExitCode = 0;
    bool started = false;
    if (!FileName.empty() && LaunchType.empty()) {
        // Folders usually carry the execute permission too, so the regular-file test is what sends
        // them to the opener.
        struct stat st {};
        const bool program =
            stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(FileName.c_str(), X_OK) == 0;
        // A program starts with the command line as its argument; a document opens in its program.
        started = program ? Start(FileName, CommandLine, false) : Start(Opener(), FileName, true);
    } else if (FileName.empty() && !LaunchType.empty()) {
        // The program registered for the type: the desktop's opener picks it by the argument.
        started = Start(Opener(), CommandLine, true);
    } else if (FileName.empty()) {
        fErrorMessage = "Nothing to start";
    } else {
        fErrorMessage = "A file name and a launch type were both given";
    }
    return !started;
}

// FileName must be empty, or Execute refuses the combination. LaunchType only selects the opener
// branch; the address travels in CommandLine.
bool TvqcExecutor::GoOnline(const std::string& aAddress) {
    Visibility = TMyVisibility::MAXIMIZE;
    Wait = false;
    HideOwner = false;
    LaunchType = ".html";
    LaunchOperation = "open";
    CommandLine = aAddress;
    return Execute();
}

} // namespace app
