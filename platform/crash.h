// Catches the failures that would otherwise end the process unreported: fatal signals and
// std::terminate. Each is turned into a crash report text (what happened, where, the call stack)
// that is handed to one registered handler on the failing thread; afterwards the process dies as
// it would have without us (a signal with that signal, terminate with abort).
#pragma once

#include <cstdint>
#include <string>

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
};

// Called on the failing thread, possibly inside a signal handler: keep the work small. Returning
// lets the layer end the process.
using TCrashHandler = void (*)(const TCrashInfo& aInfo);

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

// The process's main thread (its id equals the process id).
uint32_t MainThreadId();

// Facts a crash report gives about the process itself.
// Bytes the allocator has handed out and not yet taken back.
uint64_t AllocatedBytes();
// True while a debugger (a tracer) is attached.
bool DebuggerAttached();

} // namespace platform
