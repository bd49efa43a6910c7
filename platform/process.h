// Starting programs with an argument vector (never a command string), waiting for them, ending
// them, and listing the processes of the machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TSpawnOptions {
    std::string WorkingFolder; // empty: the caller's
    bool NewSession = false;   // detach from the caller's session and terminal
    bool SearchPath = false;   // look a bare program name up in $PATH
};

// Starts aProgram with the arguments (aProgram itself is the child's argv[0]). 0 and the child's id
// in aPid on success; otherwise the error number (ENOENT for a missing program). The caller must
// reap the child with WaitForProcess or PollProcessExit.
int StartProcess(const std::string& aProgram, const std::vector<std::string>& aArgs, int& aPid,
                 const TSpawnOptions& aOptions = {});

enum class TWaitResult { Exited, TimedOut, Failed };
// Waits for a child of this process to end and reaps it; a negative time-out waits without limit.
// The exit code is the child's status, or 128 + the signal that ended it.
TWaitResult WaitForProcess(int aPid, int aTimeoutMs, int& aExitCode);
// True, with the exit code, when the child has ended (it is reaped); false while it runs or when
// it is no child of ours.
bool PollProcessExit(int aPid, int& aExitCode);
// Asks the process to end (SIGTERM), or kills it (SIGKILL) with aForce.
bool TerminateProcess(int aPid, bool aForce = false);
bool ProcessExists(int aPid);

struct TProcessEntry {
    int Pid = 0, ParentPid = 0;
    uint32_t Uid = 0;
    std::string Name;    // the kernel's short command name
    std::string ExePath; // empty when it cannot be read (another user's process)
};
std::vector<TProcessEntry> ListProcesses();
// The entry of one /proc/<pid>/stat and status pair; false when the texts do not parse.
bool ParseProcessEntry(int aPid, const std::string& aStat, const std::string& aStatus, TProcessEntry& aEntry);

} // namespace platform
