// Catches the failures that would otherwise end the process unreported: fatal signals and
// std::terminate. Each is turned into a crash report text (what happened, where, the call stack)
// that is handed to one registered handler on the failing thread; afterwards the process dies as
// it would have without us (a signal with that signal, terminate with abort).
//
// A fatal signal may strike anywhere, inside the allocator with its lock held included, so its
// path touches only memory reserved at start and calls only async-signal-safe functions. Its
// call stack holds bare addresses; CrashFramesText names them later, outside the dying process's
// signal context (a watcher started with StartCrashWatcher does that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync.h" // CurrentThreadId

namespace platform {

enum class TCrashKind { Signal, Terminate };

struct TCrashInfo {
    TCrashKind Kind;
    int Signal;             // the fatal signal, 0 for terminate
    uint32_t ThreadId;      // the failing thread (kernel thread id)
    void* Address;          // faulting address of a signal, null for terminate
    const char* ReportText; // the complete crash report text, call stack included
    const char* Message;    // one line: what failed (the exception's message for terminate)
    bool HasException;      // terminate with an active exception
    void* const* Frames;    // the failing thread's call stack (signals), innermost first
    int FrameCount;
};

// Called on the failing thread. For a signal it runs inside the signal handler: it may only read
// memory, write to descriptors and call async-signal-safe functions; it must not allocate or lock.
// For terminate it runs in ordinary context. Returning lets the layer end the process; a handler
// that hangs is ended by a 10 s alarm. A handler that returns false for a signal could not report
// it: the signal goes on to the handler that was in place before ours, when there was one (a
// library's handlers defer to those of the program that loaded it).
using TCrashHandler = bool (*)(const TCrashInfo& aInfo);

// Installs (or installs again, after other code replaced them) the handlers for SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT and std::terminate, and an alternate signal stack for the calling thread
// so that a stack overflow there still gets reported. False when a handler could not be set.
bool InstallCrashHandlers(TCrashHandler aHandler);
// True while every one of our handlers is still the one in place.
bool CrashHandlersInstalled();
// Gives the fatal signals and terminate back to the handlers they had before the first install,
// where ours are still in place, and drops the calling thread's alternate stack if it is ours. A
// loadable library calls it before it is unloaded: its handlers and stack go with it.
void UninstallCrashHandlers();

// The calling thread's call stack, one frame a line, without a failure.
std::string CallStackText(int aSkipFrames = 0);

// The call stack of a crash of process aPid (this one or one still alive), one frame a line as
// CallStackText writes it: module and offset from that process's module map, symbol names from the
// same modules as loaded here. Frames that fall in no module keep their bare address.
std::string CrashFramesText(int aPid, void* const* aFrames, int aCount);

// A watcher of a crash: this program started again with aMarker ("NAME=value") added to its
// environment, reading the crash facts from descriptor 3. Async-signal-safe.
struct TCrashWatcher {
    int Pid = -1;
    int RecordFd = -1; // write the facts here, then call FinishCrashWatcher
    int DoneFd = -1;   // ends (reads end of file) once the watcher has exited
};
bool StartCrashWatcher(const char* aMarker, TCrashWatcher& aWatcher);
// Closes the facts' pipe and waits until the watcher has ended. Async-signal-safe.
void FinishCrashWatcher(TCrashWatcher& aWatcher);
// In the watcher: the descriptor the facts arrive on.
constexpr int kCrashWatcherFd = 3;
// True when aCode lies in the program file itself, not in a library it loaded: only then does
// starting the program again start a watcher.
bool CodeIsInProgram(const void* aCode);

// The process's main thread (its id equals the process id).
uint32_t MainThreadId();

// Facts a crash report gives about the process itself.
// Bytes the allocator has handed out and not yet taken back.
uint64_t AllocatedBytes();
// True while a debugger (a tracer) is attached.
bool DebuggerAttached();
// The version a shared library reports of itself through its function aVersionFunction (a
// "const char* f(void)"), from the first of aCandidates that loads: a path, or a bare file name that
// the dynamic linker looks up as it does for any program. Empty when none loads or has the function.
std::string SharedLibraryVersion(const std::vector<std::string>& aCandidates, const char* aVersionFunction);

} // namespace platform
