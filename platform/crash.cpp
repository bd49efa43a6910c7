/*
 * Turns fatal signals and unhandled exceptions into a text report, hands it to the installed
 * handler and then ends the process by a signal. OnFatalSignal and OnTerminate share
 * gHandlingThread: the first thread to claim it reports, the others wait. The signal path fills
 * static buffers and lists bare addresses, which CrashFramesText can name afterwards, also for
 * another process. StartCrashWatcher runs the program again as a child joined by two pipes;
 * FinishCrashWatcher then closes our ends and reaps it.
 */
#include "platform/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <malloc.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

std::atomic<TCrashHandler> gHandler{nullptr};
// Id of the reporting thread, 0 while there is none. It is claimed once and not released, as the
// process ends after the report.
std::atomic<uint32_t> gHandlingThread{0};
// Read by the watchdog, which has no other way to learn which signal started the report.
std::atomic<int> gHandlingSignal{0};
std::atomic<bool> gAltStackTaken{false};
// What the first install replaced.
std::atomic<bool> gPreviousSaved{false};
struct sigaction gPrevious[std::size(kFatalSignals)];
std::terminate_handler gPreviousTerminate = nullptr;

// Everything the signal path writes lives here, allocated before any crash.
char gReport[64 * 1024];
char gMessage[512];
void* gFrames[kMaxFrames];
// After a stack overflow the normal stack has no room for a handler, so it runs on this one.
alignas(16) char gAltStack[64 * 1024];

// Append-only text in a fixed buffer; never allocates, truncates when full.
class TFixedText {
public:
    TFixedText(char* aBuffer, size_t aSize) : fBuf(aBuffer), fSize(aSize) { fBuf[0] = 0; }
    TFixedText& Add(const char* aText) {
        // Null adds nothing. The + 1 keeps the last byte free for the terminator.
        while (aText && *aText && fLen + 1 < fSize)
            fBuf[fLen++] = *aText++;
        fBuf[fLen] = 0;
        return *this;
    }
    // Writes the low aDigits digits from right to left, with leading zeros: Hex(0x1a2, 4) gives
    // 01a2. aDigits may be at most 16, the room in the buffer.
    TFixedText& Hex(uintptr_t aValue, int aDigits) {
        char digits[17];
        for (int i = aDigits - 1; i >= 0; --i, aValue >>= 4)
            digits[i] = "0123456789abcdef"[aValue & 15];
        digits[aDigits] = 0;
        return Add(digits);
    }
    TFixedText& Dec(uint64_t aValue) {
        // The largest 64-bit value has 20 digits; the last byte is the terminator. The do loop
        // runs at least once, so 0 gives "0".
        char digits[21];
        int i = 20;
        digits[i] = 0;
        do {
            digits[--i] = char('0' + aValue % 10);
            aValue /= 10;
        } while (aValue);
        return Add(digits + i);
    }
    const char* Text() const { return fBuf; }

private:
    char* fBuf;
    size_t fSize;
    size_t fLen = 0;
};

const char* SignalName(int aSignal) {
    switch (aSignal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

const char* SignalText(int aSignal) {
    switch (aSignal) {
    case SIGSEGV:
        return "Segmentation fault";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return "Arithmetic exception";
    case SIGILL:
        return "Illegal instruction";
    case SIGABRT:
        return "Aborted";
    default:
        return "Fatal signal";
    }
}

// One frame: address, module and offset in it (what addr2line needs), symbol when exported.
void AddFrame(TFixedText& aText, int aIndex, void* aAddress, const char* aModule, uintptr_t aModuleOffset,
              const char* aSymbol, uintptr_t aSymbolOffset) {
    // A full line reads "#0 0000000000401136 /usr/bin/app+0x00001136 (main+0x0004)"; without a
    // module it ends after the address.
    aText.Add("#").Dec(uint64_t(aIndex)).Add(" ").Hex(uintptr_t(aAddress), 16);
    if (aModule) {
        aText.Add(" ").Add(aModule).Add("+0x").Hex(aModuleOffset, 8);
        if (aSymbol) aText.Add(" (").Add(aSymbol).Add("+0x").Hex(aSymbolOffset, 4).Add(")");
    }
    aText.Add("\n");
}

// Only the bare addresses: naming them takes the loader's lock and allocates.
void AddBareFrames(TFixedText& aText, void* const* aFrames, int aCount) {
    for (int i = 0; i < aCount; ++i)
        AddFrame(aText, i, aFrames[i], nullptr, 0, nullptr, 0);
}

// Takes the instruction pointer from the registers the kernel saved when the signal came. Null, as
// on other processors, makes OnFatalSignal keep the whole trace.
void* FaultingPc(void* aContext) {
    auto* uc = static_cast<ucontext_t*>(aContext);
    if (!uc) return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

// A report writer that deadlocks (a lock held by the crashed code) must not keep the process alive:
// the alarm ends it with the signal it died of.
void OnWatchdogAlarm(int) {
    int sig = gHandlingSignal.load();
    // The default action must be back before kill, or the signal would enter OnFatalSignal again
    // instead of ending the process.
    signal(sig ? sig : SIGABRT, SIG_DFL);
    kill(getpid(), sig ? sig : SIGABRT);
}

void DieWith(int aSignal) {
    signal(aSignal, SIG_DFL);
    // Pending until the handler returns (the signal is blocked while it runs); a real fault simply
    // repeats when the faulting instruction runs again.
    raise(aSignal);
}

void OnFatalSignal(int aSignal, siginfo_t* aInfo, void* aContext) {
    uint32_t tid = CurrentThreadId();
    uint32_t expected = 0;
    // On failure the exchange puts the owner's id into expected, which tells a second failure in
    // the reporting thread from a failure in another one.
    if (!gHandlingThread.compare_exchange_strong(expected, tid)) {
        if (expected == tid) { // failed again while reporting: give up at once
            DieWith(aSignal);
            return;
        }
        for (;;)
            pause(); // another thread is reporting and will end the process
    }
    gHandlingSignal.store(aSignal);
    signal(SIGALRM, OnWatchdogAlarm);
    // Ten seconds for everything below, the installed handler included. Armed last, because
    // OnWatchdogAlarm needs both the stored signal and its own registration.
    alarm(10);

    void* address = aInfo ? aInfo->si_addr : nullptr;
    TFixedText message(gMessage, sizeof gMessage);
    message.Add(SignalText(aSignal)).Add(" (").Add(SignalName(aSignal)).Add(")");
    // An abort has no faulting address; si_addr means something only for the other four signals.
    if (aSignal != SIGABRT) message.Add(" at address ").Hex(uintptr_t(address), 16);

    // InstallCrashHandlers has called backtrace once already, so the unwinder need not be loaded
    // here.
    int count = backtrace(gFrames, kMaxFrames);
    // Start at the faulting frame, hiding this handler and the kernel's return trampoline.
    int first = 0;
    // If no frame matches, first stays 0 and the whole trace is reported. With a match at index 2
    // of 9 frames, the 7 frames from index 2 on are kept.
    if (void* pc = FaultingPc(aContext))
        for (int i = 0; i < count; ++i)
            if (gFrames[i] == pc) {
                first = i;
                break;
            }

    TFixedText report(gReport, sizeof gReport);
    // gMessage is the buffer that message has just filled.
    report.Add("Crash: ").Add(gMessage).Add("\n");
    report.Add("Signal: ").Dec(uint64_t(aSignal)).Add(" ").Add(SignalName(aSignal)).Add("\n");
    report.Add("Thread: ").Dec(tid).Add(tid == MainThreadId() ? " (main)\n" : "\n");
    report.Add("Process: ").Dec(uint64_t(getpid())).Add("\n\nCall stack:\n");
    AddBareFrames(report, gFrames + first, count - first);

    bool reported = false;
    if (TCrashHandler handler = gHandler.load()) {
        TCrashInfo info{TCrashKind::Signal, aSignal,      tid, address, gReport, gMessage, false,
                        gFrames + first,    count - first};
        // True ends the matter; on false the action that was in place before the first install
        // gets its turn.
        reported = handler(info);
    }
    if (!reported && gPreviousSaved.load())
        for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
            const struct sigaction& previous = gPrevious[i];
            if (kFatalSignals[i] != aSignal) continue;
            // The two handler members may share storage, so the flag must decide which one is
            // read. SIG_DFL and SIG_IGN are markers, not functions to call.
            if (previous.sa_flags & SA_SIGINFO) {
                if (previous.sa_sigaction) previous.sa_sigaction(aSignal, aInfo, aContext);
            } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
                previous.sa_handler(aSignal);
            }
        }
    // The process still dies of the original signal, so its parent sees the real cause in the exit
    // status.
    DieWith(aSignal);
}

// The demangler returns malloc memory, hence free as the deleter. A name it cannot demangle, such
// as main, comes back unchanged.
std::string Demangle(const char* aName) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(aName, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(aName);
}

// Unlike OnFatalSignal this is no signal handler, so it builds its report with strings and names
// the symbols at once.
void OnTerminate() {
    uint32_t tid = CurrentThreadId();
    uint32_t expected = 0;
    if (!gHandlingThread.compare_exchange_strong(expected, tid)) {
        if (expected != tid)
            for (;;)
                pause();
        // The same thread has failed again while reporting. With the default action restored,
        // abort ends the process without entering OnFatalSignal.
        signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    gHandlingSignal.store(SIGABRT);
    signal(SIGALRM, OnWatchdogAlarm);
    alarm(10);

    std::string message;
    std::string typeName;
    bool hasException = false;
    // Null when terminate was called with no exception being handled, for example by destroying a
    // joinable thread.
    if (std::exception_ptr current = std::current_exception()) {
        hasException = true;
        // The type comes from the runtime, as a thrown value need not derive from std::exception.
        // For throw 42 the report says int and the message stays empty.
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            typeName = Demangle(type->name());
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    std::string report = "Unhandled C++ exception";
    if (hasException)
        report += " " + typeName + ": " + message;
    else
        report = "std::terminate called without an active exception";
    // The 1 leaves OnTerminate out of the trace; CallStackText leaves itself out.
    report += "\nThread: " + std::to_string(tid) + (tid == MainThreadId() ? " (main)" : "") +
              "\nProcess: " + std::to_string(getpid()) + "\n\nCall stack:\n" + CallStackText(1);

    if (TCrashHandler handler = gHandler.load()) {
        // The text pointers belong to local strings and hold only during the call. No raw frames
        // are passed, as the report already names them.
        TCrashInfo info{TCrashKind::Terminate, 0,       tid, nullptr, report.c_str(), message.c_str(),
                        hasException,          nullptr, 0};
        handler(info);
    }
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

// On Linux the first thread's id equals the process id.
uint32_t MainThreadId() {
    return uint32_t(getpid());
}

bool InstallCrashHandlers(TCrashHandler aHandler) {
    // Stored before the signal actions are set, so a crash right after that finds its handler. A
    // later call replaces it.
    gHandler.store(aHandler);
    // Load the unwinder now: its first use allocates, which a crashing process must not need.
    void* warmUp[2];
    backtrace(warmUp, 2);

    // One static alternate stack, for the first installing thread, unless it has one already.
    bool ok = true;
    stack_t current{};
    // The exchange stands last, so a thread that already has an alternate stack does not use up
    // the static one. Two threads cannot share it.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) &&
        !gAltStackTaken.exchange(true)) {
        stack_t alt{};
        alt.ss_sp = gAltStack;
        alt.ss_size = sizeof gAltStack;
        ok = sigaltstack(&alt, nullptr) == 0;
    }

    // Only the first call saves. On a second one the current actions would be our own, and passing
    // a signal on to them would lead back into OnFatalSignal.
    if (!gPreviousSaved.exchange(true)) {
        for (size_t i = 0; i < std::size(kFatalSignals); ++i)
            sigaction(kFatalSignals[i], nullptr, &gPrevious[i]);
        gPreviousTerminate = std::get_terminate();
    }

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes the fault address and the registers; without SA_ONSTACK the alternate
    // stack would not be used.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // An empty mask leaves SIGALRM deliverable during the handler, which the watchdog depends on.
    sigemptyset(&action.sa_mask);
    // sigaction stands before ok in the condition, so one failure does not keep the remaining
    // signals from being set.
    for (int sig : kFatalSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;

    std::set_terminate(OnTerminate);
    return ok;
}

// One signal or the terminate handler taken over by other code is enough to make this false.
bool CrashHandlersInstalled() {
    for (int sig : kFatalSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0 || !(current.sa_flags & SA_SIGINFO) ||
            current.sa_sigaction != OnFatalSignal)
            return false;
    }
    return std::get_terminate() == OnTerminate;
}

void UninstallCrashHandlers() {
    if (!gPreviousSaved.load()) return;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        // Only an action that is still ours is put back; a handler that other code set later
        // stays.
        struct sigaction current {};
        if (sigaction(kFatalSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == OnFatalSignal)
            sigaction(kFatalSignals[i], &gPrevious[i], nullptr);
    }
    if (std::get_terminate() == OnTerminate) std::set_terminate(gPreviousTerminate);
    // An alternate stack belongs to one thread, so only the thread that got gAltStack passes this
    // test. The kernel refuses to change a stack that is in use.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == gAltStack &&
        !(current.ss_flags & SS_ONSTACK)) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    gHandler.store(nullptr);
}

// Blocks that malloc maps one by one are counted in hblkhd and not in uordblks, so both are added.
uint64_t AllocatedBytes() {
    struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

// Gives the first non-empty version in the order of the candidates. The named function must take
// no arguments and return a C string.
std::string SharedLibraryVersion(const std::vector<std::string>& aCandidates, const char* aVersionFunction) {
    for (const std::string& candidate : aCandidates) {
        void* handle = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) continue;
        std::string version;
        // The text is copied before dlclose, which may unmap the library that holds it.
        if (void* function = ::dlsym(handle, aVersionFunction))
            if (const char* text = reinterpret_cast<const char* (*)()>(function)()) version = text;
        ::dlclose(handle);
        if (!version.empty()) return version;
    }
    return {};
}

// TracerPid is the id of the tracing process, 0 for none. The number follows the 10 characters of
// the label; if the file cannot be read, the answer is false.
bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    return false;
}

std::string CallStackText(int aSkipFrames) {
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // With aSkipFrames 1, indexes 0 and 1 are dropped and index 2 is printed as #0.
    int first = aSkipFrames + 1; // this function
    std::string text;
    for (int i = first; i < count; ++i) {
        char line[1024];
        TFixedText frame(line, sizeof line);
        Dl_info info{};
        // dladdr can find the module without a symbol that covers the address; the line then ends
        // after the module offset.
        if (dladdr(frames[i], &info) && info.dli_fname) {
            std::string symbol = info.dli_sname ? Demangle(info.dli_sname) : std::string();
            AddFrame(
                frame, i - first, frames[i], info.dli_fname, uintptr_t(frames[i]) - uintptr_t(info.dli_fbase),
                info.dli_sname ? symbol.c_str() : nullptr, uintptr_t(frames[i]) - uintptr_t(info.dli_saddr));
        } else {
            AddFrame(frame, i - first, frames[i], nullptr, 0, nullptr, 0);
        }
        text += frame.Text();
    }
    return text;
}

namespace {

struct TMapping {
    uintptr_t Start = 0;
    uintptr_t End = 0;
    uintptr_t Base = 0; // where the module's first byte is mapped
    std::string Path;
};

// The file-backed mappings of a process, each with its module's base.
std::vector<TMapping> FileMappings(int aPid) {
    std::vector<TMapping> mappings;
    std::ifstream maps("/proc/" + std::to_string(aPid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        // The rest of the line is taken whole, as a path may contain spaces.
        std::getline(fields >> std::ws, path);
        // Leaves out anonymous memory and special entries such as [heap] and [stack].
        if (path.empty() || path[0] != '/') continue;
        TMapping m;
        m.Start = std::strtoull(range.c_str(), nullptr, 16);
        m.End = std::strtoull(range.c_str() + range.find('-') + 1, nullptr, 16);
        m.Path = path;
        uintptr_t fileOffset = std::strtoull(offset.c_str(), nullptr, 16);
        // A mapping at 7f0000002000 with file offset 2000 gives the base 7f0000000000.
        m.Base = m.Start - fileOffset;
        // Relies on /proc listing mappings by rising address, so the first one with this path is
        // the lowest.
        for (const TMapping& earlier : mappings)
            if (earlier.Path == path) {
                m.Base = earlier.Base; // the module's lowest mapping holds its start
                break;
            }
        mappings.push_back(std::move(m));
    }
    return mappings;
}

// End is the first address past the mapping. The result points into aMappings and is valid only
// while that vector is unchanged.
const TMapping* MappingOf(const std::vector<TMapping>& aMappings, uintptr_t aAddress) {
    for (const TMapping& m : aMappings)
        if (aAddress >= m.Start && aAddress < m.End) return &m;
    return nullptr;
}

const TMapping* ModuleNamed(const std::vector<TMapping>& aMappings, const std::string& aPath) {
    for (const TMapping& m : aMappings)
        if (m.Path == aPath) return &m;
    return nullptr;
}

// dup3 refuses two equal descriptors, so in that case only close-on-exec is cleared. Either way
// aTo stays open across execve.
void MoveFd(int aFrom, int aTo) {
    if (aFrom == aTo)
        syscall(SYS_fcntl, aTo, F_SETFD, 0);
    else
        syscall(SYS_dup3, aFrom, aTo, 0);
}

// The watcher's environment: ours and the marker; built in reserved memory.
constexpr size_t kMaxEnvironment = 4096;
// The two extra places hold the marker and the closing null.
const char* gWatcherEnvironment[kMaxEnvironment + 2];
char gSelfExe[] = "/proc/self/exe";
char gWatcherName[] = "crash-watcher";

} // namespace

// Process aPid must still exist, as its mappings are read from /proc. This allocates, so it does
// not belong in the signal path.
std::string CrashFramesText(int aPid, void* const* aFrames, int aCount) {
    std::vector<TMapping> theirs = FileMappings(aPid);
    std::vector<TMapping> ours = aPid == getpid() ? theirs : FileMappings(getpid());
    std::string text;
    for (int i = 0; i < aCount; ++i) {
        uintptr_t address = uintptr_t(aFrames[i]);
        char line[1024];
        TFixedText frame(line, sizeof line);
        const TMapping* module = MappingOf(theirs, address);
        if (!module) {
            AddFrame(frame, i, aFrames[i], nullptr, 0, nullptr, 0);
            text += frame.Text();
            continue;
        }
        uintptr_t offset = address - module->Base;
        // The same module loaded here names the symbol at the same offset.
        std::string symbol;
        uintptr_t symbolOffset = 0;
        // The two processes may have the module at different bases. Address 0x5136 with base
        // 0x5000 there is offset 0x136, which with base 0x9000 here is 0x9136.
        if (const TMapping* here = ModuleNamed(ours, module->Path)) {
            Dl_info info{};
            void* local = reinterpret_cast<void*>(here->Base + offset);
            // If the loader's base differs from ours, the offset is counted from another start and
            // the name would be wrong, so it is dropped.
            if (dladdr(local, &info) && info.dli_sname && uintptr_t(info.dli_fbase) == here->Base) {
                symbol = Demangle(info.dli_sname);
                symbolOffset = uintptr_t(local) - uintptr_t(info.dli_saddr);
            }
        }
        AddFrame(frame, i, aFrames[i], module->Path.c_str(), offset,
                 symbol.empty() ? nullptr : symbol.c_str(), symbolOffset);
        text += frame.Text();
    }
    return text;
}

bool CodeIsInProgram(const void* aCode) {
    Dl_info info{};
    struct link_map* module = nullptr;
    // An address outside the loaded modules gives false.
    if (!dladdr1(aCode, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) || !module) return false;
    return module->l_name == nullptr || module->l_name[0] == 0; // the program's own entry has no name
}

bool StartCrashWatcher(const char* aMarker, TCrashWatcher& aWatcher) {
    // record carries data to the watcher. done carries its end back: the parent waits until the
    // write end is closed.
    int record[2];
    int done[2];
    if (pipe2(record, O_CLOEXEC) != 0) return false;
    if (pipe2(done, O_CLOEXEC) != 0) {
        close(record[0]);
        close(record[1]);
        return false;
    }
    size_t count = 0;
    // Only pointers are stored, with no allocation. Entries past kMaxEnvironment are left out.
    for (char** e = environ; e && *e && count < kMaxEnvironment; ++e)
        gWatcherEnvironment[count++] = *e;
    gWatcherEnvironment[count++] = aMarker;
    gWatcherEnvironment[count] = nullptr;
    // A bare fork: the library's fork runs the atfork handlers and takes the allocator's locks,
    // which the failing thread may hold. The child makes system calls only until it runs the
    // program again.
    // A watcher that ends early must not end us with SIGPIPE instead of the signal we die of.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    // With SIGCHLD and no sharing flags this acts like fork: the child works on a copy of our
    // memory, and waitpid can reap it.
    long pid = syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
    if (pid == 0) {
        // The failing signal is blocked in the handler; the watcher starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        // The raw call wants the size of the kernel's signal set in bytes, 8 for 64 signals, not
        // that of sigset_t.
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, _NSIG / 8);
        // Out of the way of descriptors 3 and 4 first, then into them.
        int facts = int(syscall(SYS_fcntl, record[0], F_DUPFD, 10));
        int finished = int(syscall(SYS_fcntl, done[1], F_DUPFD, 10));
        MoveFd(facts, kCrashWatcherFd);
        MoveFd(finished, kCrashWatcherFd + 1);
        // The copies from 10 up lack close-on-exec and would survive execve. A spare write end of
        // done would keep the parent waiting after the watcher closed its own.
        syscall(SYS_close_range, kCrashWatcherFd + 2, ~0U, 0);
        char* argv[] = {gWatcherName, nullptr};
        syscall(SYS_execve, gSelfExe, argv, gWatcherEnvironment);
        // Reached only when execve fails. It leaves without exit handlers or stream flushing,
        // which would act on state copied from the parent.
        syscall(SYS_exit_group, 127);
    }
    close(record[0]);
    // While the parent held this write end, the read in FinishCrashWatcher would never meet the
    // end of the pipe.
    close(done[1]);
    if (pid < 0) {
        close(record[1]);
        close(done[0]);
        return false;
    }
    aWatcher.Pid = int(pid);
    aWatcher.RecordFd = record[1];
    aWatcher.DoneFd = done[0];
    return true;
}

void FinishCrashWatcher(TCrashWatcher& aWatcher) {
    // Closed first, since this is the end of input for the watcher; waiting on done before it
    // could leave both sides waiting for each other.
    if (aWatcher.RecordFd >= 0) close(aWatcher.RecordFd);
    aWatcher.RecordFd = -1;
    if (aWatcher.DoneFd >= 0) {
        char byte;
        for (;;) {
            ssize_t n = read(aWatcher.DoneFd, &byte, 1);
            // Bytes that arrive are discarded. Only the end of the pipe counts, and it also comes
            // when the watcher dies.
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            break;
        }
        close(aWatcher.DoneFd);
        aWatcher.DoneFd = -1;
    }
    if (aWatcher.Pid > 0) {
        int status = 0;
        while (waitpid(aWatcher.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        // With the fields reset to -1, a second call does nothing.
        aWatcher.Pid = -1;
    }
}

} // namespace platform
