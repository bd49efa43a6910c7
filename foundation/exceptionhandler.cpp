/*
 * Turns a failure caught in the running process into a saved report file, and keeps the
 * breadcrumbs and database turns that the report lists. The store and handle calls end in
 * StoreReport, which checks the limits, gathers facts from the report sources, copies the lists
 * and writes the file. They share one THandlerState, created during static start-up and guarded by
 * separate locks for lists, settings and the pending message. Each list change is also copied into
 * crashrecord's slots, because a fatal signal takes another path: OnCrash hands over to a second
 * process, which builds the report from those facts.
 */
#include "foundation/exceptionhandler.h"

#include "foundation/crashrecord.h"
#include "foundation/errorreport.h"
#include "foundation/exceptions.h"
#include "foundation/module.h"
#include "foundation/strings.h"
#include "foundation/threadlist.h"
#include "foundation/unix.h"
#include "platform/crash.h"
#include "platform/system.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

namespace foundation {

namespace {

// How long an ended turn stays listed, so that a report made just after a turn still shows it.
constexpr auto kDeleteAfter = std::chrono::milliseconds(1000);
constexpr auto kReportDays = std::chrono::milliseconds(crashrecord::kReportDaysMs);
using crashrecord::kMaxReports;
// Limit for the message of an uncaught exception; the other kinds of report are not cut to it.
constexpr size_t kMaxLastChanceMessage = 1024;

// The link time of the program file.
TClockTime ProgramFileDate() {
    return std::chrono::system_clock::from_time_t(time_t(DateTimeToUnixTime(GetBuildDate())));
}

struct THandlerState {
    // Guards the lists and the writing of reports. Timed, so that a failure inside the report
    // writer cannot hang the process on its own lock.
    std::timed_mutex Lock;
    // Infos[i] belongs to InfoSlots[i], and Locks[i] to LockSlots[i]. Each pair must grow and
    // shrink together under Lock, or a later update would write into another item's slot.
    std::vector<TInfoObject> Infos;
    std::vector<TDBLockItem> Locks;
    // Each item's copy in the slots a fatal signal reads (-1: none left).
    std::vector<int> InfoSlots;
    std::vector<int> LockSlots;

    // May be taken while Lock is held, as StoreReport does through Now(). Taking Lock while
    // holding this one would reverse that order and could deadlock.
    std::mutex SettingsLock; // the clock, the dates and the hooks
    TClockSource Clock;
    TClockTime StartDate;
    TClockTime BuildDate;
    TExceptionHandler::TMessageHooks Hooks;

    std::mutex MessageLock; // the asynchronous message
    std::string PendingMessage;
    int OpenDialogs = 0; // main thread only

    std::atomic<bool> Silent{false};
    std::atomic<bool> Closing{false};
    std::atomic<bool> MessagesSuppressed{false};
    std::atomic<bool> IsLibrary{false};
};

// Never destroyed: threads may still store breadcrumbs while the process ends.
THandlerState*& StatePointer() {
    // The initializer runs once per process. The pointer is returned by reference so that
    // ReleaseForUnload can clear it, and State() does not build a new state after that.
    static THandlerState* state = [] {
        auto* s = new THandlerState();
        s->StartDate = std::chrono::system_clock::now();
        s->BuildDate = ProgramFileDate();
        // The dates are copied to crashrecord as plain milliseconds, for the path that cannot take
        // SettingsLock. The setters keep both copies in step.
        crashrecord::gStartDateMs.store(crashrecord::TimeMs(s->StartDate));
        crashrecord::gBuildDateMs.store(crashrecord::TimeMs(s->BuildDate));
        return s;
    }();
    return state;
}
THandlerState& State() {
    return *StatePointer();
}

std::string TypeName(const std::type_info& aType) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. With the Itanium
    // ABI names, "St13runtime_error" becomes "std::runtime_error"; if demangling fails, the raw
    // name is used.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(aType.name());
}

// The address a report points at: the one given, else that of the exception being handled.
uintptr_t HandledAddress(uintptr_t aAddress) {
    if (aAddress != 0) return aAddress;
    // Rethrowing is the way to learn the type behind an exception_ptr. An Exception gives its own
    // address; any other type is swallowed here and leaves 0, as does a call made while no
    // exception is being handled.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const Exception& e) {
            return reinterpret_cast<uintptr_t>(e.ExceptAddr());
        } catch (...) {
        }
    }
    return 0;
}

bool OnCrash(const platform::TCrashInfo& aInfo);

// Whether a crash can be handed to this program started again: not from a loadable library.
void ChooseWatcher() {
    // The function tests its own address to find out whether this code was linked into the program
    // or into a loaded module. IsLibrary is read here once, so ChooseWatcher must run again
    // whenever that flag changes.
    crashrecord::gNoWatcher.store(State().IsLibrary.load() ||
                                  !platform::CodeIsInProgram(reinterpret_cast<const void*>(&ChooseWatcher)));
}

void InstallHandlers() {
    ChooseWatcher();
    platform::InstallCrashHandlers(OnCrash);
}

// Static start-up: the state and the handlers exist before the program's body runs. A program
// started as the watcher of its own crash writes that report instead, and ends.
const bool gInstalled = [] {
    // This comes first so that the watcher leaves before the crash handlers are installed below.
    // Its _exit skips static destructors and exit handlers, and the program's body never starts.
    if (std::getenv(crashrecord::kWatcherVariable)) {
        alarm(9); // the dying process gives up on it after 10 s
        crashrecord::SaveReportFromRecord(platform::kCrashWatcherFd);
        _exit(0);
    }
    // The state has to exist before the handlers, since ChooseWatcher reads it and a crash may
    // need it from the moment they are installed.
    State();
    GlobalThreadList(); // its first row is the thread that touches it first: the main thread, here
    InstallHandlers();
    return true;
}();

} // namespace

struct TExceptionHandlerAccess {
    static void StoreReport(int aSource, const std::string& aMessage, uintptr_t aAddress) {
        TExceptionHandler::StoreReport(aSource, aMessage, aAddress);
    }
};

namespace {

// A fatal signal's report is built by the watcher: the dying process only hands over its facts,
// and ends once the report is saved. No message is shown: nothing runs on after it.
bool OnCrash(const platform::TCrashInfo& aInfo) {
    // HandleUncaughtException does not return, so a terminate is reported in this process and only
    // the other kinds reach ReportFatalSignal. Without an exception the empty text is later
    // replaced by "Error without message."
    if (aInfo.Kind == platform::TCrashKind::Terminate)
        TExceptionHandler::HandleUncaughtException(aInfo.HasException ? aInfo.Message : "");
    return crashrecord::ReportFatalSignal(aInfo);
}

// Callers hold Lock, so the copy matches the item and two updates of one breadcrumb cannot cross.
void MirrorInfo(int aSlot, const TInfoObject& aInfo) {
    crashrecord::Breadcrumbs().Update(aSlot, [&](crashrecord::TBreadcrumbSlot& aCopy) {
        aCopy.Name.Set(aInfo.Name());
        aCopy.Value.Set(aInfo.Value());
        aCopy.CreatedMs = crashrecord::TimeMs(aInfo.Created());
        aCopy.ModifiedMs = crashrecord::TimeMs(aInfo.Modified());
        aCopy.Counter = aInfo.Counter();
    });
}

// A turn as it begins; its end is copied by EndDBLock.
void MirrorNewLock(int aSlot, const TDBLockItem& aItem, TClockTime aCreated) {
    crashrecord::DBLocks().Update(aSlot, [&](crashrecord::TDBLockSlot& aCopy) {
        aCopy.Name.Set(aItem.Name());
        aCopy.ThreadId = aItem.ThreadId();
        aCopy.CreatedMs = crashrecord::TimeMs(aCreated);
        aCopy.FullAccess = aItem.FullAccess();
    });
}

} // namespace

// A turn ended at 10.000 s gets fDeleteAfter 11.000 s. CanBeDeleted compares with >, so at exactly
// 11.000 s it still stays. Nothing is removed here; a later EndDBLock does that.
void TDBLockItem::MarkForDeletion(TClockTime aNow) {
    fDeleted = aNow;
    fMarkedForDeletion = true;
    fDeleteAfter = aNow + kDeleteAfter;
}

std::string TDBLockItem::CreatedText() const {
    return ReportTimeText(fCreated, true);
}
std::string TDBLockItem::DeletedText() const {
    return ReportTimeText(fDeleted, true);
}

void TExceptionHandler::StoreException(const std::string& aMessage) {
    StoreReport(rsStoreException, aMessage, 0);
}

void TExceptionHandler::StoreFrozenException(const std::string& aMessage) {
    StoreReport(rsFrozen, aMessage, 0);
}

void TExceptionHandler::StoreInfo(const std::string& aName, const std::string& aValue) {
    THandlerState& s = State();
    // Read before Lock is taken, so that an injected clock does not run under it here.
    TClockTime now = Now();
    std::lock_guard<std::timed_mutex> guard(s.Lock);
    // Names are unique only among items added by this method. If StoreInfoAlways has added the
    // same name several times, the oldest one is updated. Storing "Step" twice here leaves one
    // item with Counter 2 and its first creation time.
    for (size_t i = 0; i < s.Infos.size(); ++i)
        if (s.Infos[i].Name() == aName) {
            s.Infos[i].SetValue(aValue, now);
            MirrorInfo(s.InfoSlots[i], s.Infos[i]);
            return;
        }
    s.Infos.emplace_back(aName, aValue, now);
    s.InfoSlots.push_back(crashrecord::Breadcrumbs().Acquire());
    MirrorInfo(s.InfoSlots.back(), s.Infos.back());
}

// Appends without looking for the name, so repeated calls keep a history of values, each item with
// Counter 1. The list grows with every call.
void TExceptionHandler::StoreInfoAlways(const std::string& aName, const std::string& aValue) {
    THandlerState& s = State();
    TClockTime now = Now();
    std::lock_guard<std::timed_mutex> guard(s.Lock);
    s.Infos.emplace_back(aName, aValue, now);
    s.InfoSlots.push_back(crashrecord::Breadcrumbs().Acquire());
    MirrorInfo(s.InfoSlots.back(), s.Infos.back());
}

void TExceptionHandler::BeginDBLock(const std::string& aName, bool aFullAccess) {
    THandlerState& s = State();
    TClockTime now = Now();
    std::lock_guard<std::timed_mutex> guard(s.Lock);
    s.Locks.emplace_back(aName, aFullAccess, platform::CurrentThreadId(), now);
    s.LockSlots.push_back(crashrecord::DBLocks().Acquire());
    MirrorNewLock(s.LockSlots.back(), s.Locks.back(), now);
}

bool TExceptionHandler::EndDBLock(const std::string& aName) {
    THandlerState& s = State();
    TClockTime now = Now();
    uint32_t thread = platform::CurrentThreadId();
    std::lock_guard<std::timed_mutex> guard(s.Lock);
    bool found = false;
    // Runs from newest to oldest, so nested turns of one name end innermost first, and erasing
    // entry i does not shift those still to be visited. With two open turns "A" of this thread at
    // 0 and 2, the first call marks 2 and the next marks 0.
    for (size_t i = s.Locks.size(); i-- > 0;) {
        TDBLockItem& item = s.Locks[i];
        // Only an open turn of the calling thread can match, so a thread cannot end another
        // thread's turn. Once one is found, its older turns fall through to CanBeDeleted, which is
        // false for a turn not marked.
        if (!found && item.ThreadId() == thread && !item.MarkedForDeletion()) {
            if (item.Name() == aName) {
                item.MarkForDeletion(now);
                crashrecord::DBLocks().Update(s.LockSlots[i], [&](crashrecord::TDBLockSlot& aCopy) {
                    aCopy.DeletedMs = crashrecord::TimeMs(now);
                    aCopy.Marked = true;
                });
                found = true;
            }
            continue;
        }
        // The same pass clears out expired turns of all threads. The slot is released before its
        // number is erased from LockSlots, as the number would be lost afterwards.
        if (item.CanBeDeleted(now)) {
            crashrecord::DBLocks().Release(s.LockSlots[i]);
            s.Locks.erase(s.Locks.begin() + ptrdiff_t(i));
            s.LockSlots.erase(s.LockSlots.begin() + ptrdiff_t(i));
        }
    }
    return found;
}

bool TExceptionHandler::Silent() {
    return State().Silent.load();
}

void TExceptionHandler::SetSilent(bool aValue) {
    State().Silent.store(aValue);
    // Suppression is one-way: SetSilent(false) does not lift it, and neither does
    // SetClosing(false). Within this class only ResetForTesting clears the flag.
    if (aValue) State().MessagesSuppressed.store(true);
}

bool TExceptionHandler::Closing() {
    return State().Closing.load();
}

void TExceptionHandler::SetClosing(bool aValue) {
    State().Closing.store(aValue);
    if (aValue) State().MessagesSuppressed.store(true);
}

bool TExceptionHandler::MessagesSuppressed() {
    return State().MessagesSuppressed.load();
}

void TExceptionHandler::SetIsLibrary(bool aValue) {
    // The flag must be stored first, because ChooseWatcher reads it.
    State().IsLibrary.store(aValue);
    ChooseWatcher();
}

void TExceptionHandler::ReleaseForUnload() {
    // The handlers go first: a crash arriving after the delete would otherwise enter OnCrash with
    // no state behind it.
    platform::UninstallCrashHandlers();
    crashrecord::Breadcrumbs().Clear();
    crashrecord::DBLocks().Clear();
    delete StatePointer();
    StatePointer() = nullptr;
}

void TExceptionHandler::SetMessageHooks(TMessageHooks aHooks) {
    THandlerState& s = State();
    std::lock_guard<std::mutex> guard(s.SettingsLock);
    s.Hooks = std::move(aHooks);
}

void TExceptionHandler::ShowError(const std::string& aMessage, uint32_t aThreadID) {
    THandlerState& s = State();
    if (s.MessagesSuppressed.load() || s.IsLibrary.load() || aThreadID != platform::MainThreadId()) return;
    std::function<void(const std::string&)> show;
    {
        std::lock_guard<std::mutex> guard(s.SettingsLock);
        // The hook is copied and called after the lock is released. A modal box may stay open for
        // long, and Now() and the date getters need the same lock.
        show = s.Hooks.ShowModal;
    }
    if (show) show(aMessage);
}

void TExceptionHandler::ShowMessageAsync(const std::string& aMessage) {
    THandlerState& s = State();
    if (s.MessagesSuppressed.load() || s.IsLibrary.load()) return;
    TMessageHooks hooks;
    {
        std::lock_guard<std::mutex> guard(s.SettingsLock);
        hooks = s.Hooks;
    }
    if (!hooks.RunOnMainThread || !hooks.ShowModal) return;
    {
        std::lock_guard<std::mutex> guard(s.MessageLock);
        // The text is kept here rather than in the queued task. If "A" and then "B" are requested
        // before the main thread gets to run, the first task already shows "B".
        s.PendingMessage = aMessage; // the latest request wins
    }
    hooks.RunOnMainThread([show = hooks.ShowModal] {
        THandlerState& st = State();
        // A modal box that runs an event loop can start the next queued task inside show; that
        // task finds OpenDialogs at 1 and returns.
        if (st.OpenDialogs > 0) return; // one dialog at a time; later messages are not shown
        std::string message;
        {
            std::lock_guard<std::mutex> guard(st.MessageLock);
            message = st.PendingMessage;
        }
        ++st.OpenDialogs;
        // An exception from the box must not skip the decrement, or no later message would be
        // shown.
        try {
            show(message);
        } catch (...) {
        }
        --st.OpenDialogs;
    });
}

void TExceptionHandler::ReInit() {
    InstallHandlers();
}

void TExceptionHandler::CheckCorrectExceptionHandlers() {
    if (!platform::CrashHandlersInstalled())
        throw Exception("Application.OnException is not set correclty for our ExceptionHandler!");
}

void TExceptionHandler::HandleApplicationException(const std::exception& aException) {
    // Only the program's own Exception carries a class name and an address. Other types get their
    // demangled type name and 0, which the text shows as 00000000.
    auto* own = dynamic_cast<const Exception*>(&aException);
    std::string className = own ? own->ClassName() : TypeName(typeid(aException));
    uintptr_t address = own ? reinterpret_cast<uintptr_t>(own->ExceptAddr()) : 0;
    std::string message = aException.what();
    // The text holds the low 32 bits of the address, padded to eight digits: 0x7F0012345678 is
    // written as 12345678. The full address goes to StoreReport separately.
    std::string text = "Exception " + className + "\r\n" + message + " at address " +
                       Format("%.*x", {8, (unsigned long long)(address & 0xFFFFFFFFu)});
    StoreReport(rsApplicationEvent, text, address);
    if (!Silent()) ShowError(message, platform::CurrentThreadId());
}

void TExceptionHandler::HandleUncaughtException(const std::string& aMessage) {
    try {
        std::string text = Utf16Left(aMessage, kMaxLastChanceMessage);
        StoreReport(rsLastChance, text.empty() ? "Error without message." : text, 0);
    } catch (const Exception& e) {
        StoreReport(rsSevereError, "Severe error: " + e.Message(), 0);
    }
    // Ends the process without static destructors or exit handlers, which could fail again in a
    // process already broken.
    _exit(1);
}

void TExceptionHandler::SetClock(TClockSource aClock) {
    THandlerState& s = State();
    std::lock_guard<std::mutex> guard(s.SettingsLock);
    s.Clock = std::move(aClock);
}

TClockTime TExceptionHandler::Now() {
    THandlerState& s = State();
    TClockSource clock;
    {
        std::lock_guard<std::mutex> guard(s.SettingsLock);
        clock = s.Clock;
    }
    // The clock runs outside SettingsLock, so it may use the settings calls itself. StoreReport
    // calls Now() while holding Lock, however, so a clock must not store breadcrumbs or turns.
    return clock ? clock() : std::chrono::system_clock::now();
}

TClockTime TExceptionHandler::StartDate() {
    std::lock_guard<std::mutex> guard(State().SettingsLock);
    return State().StartDate;
}

void TExceptionHandler::SetStartDate(TClockTime aValue) {
    std::lock_guard<std::mutex> guard(State().SettingsLock);
    State().StartDate = aValue;
    crashrecord::gStartDateMs.store(crashrecord::TimeMs(aValue));
}

TClockTime TExceptionHandler::BuildDate() {
    std::lock_guard<std::mutex> guard(State().SettingsLock);
    return State().BuildDate;
}

void TExceptionHandler::SetBuildDate(TClockTime aValue) {
    std::lock_guard<std::mutex> guard(State().SettingsLock);
    State().BuildDate = aValue;
    crashrecord::gBuildDateMs.store(crashrecord::TimeMs(aValue));
}

std::string TExceptionHandler::ReportFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::CommonAppData) + "Orvendal/Errors/";
}

int TExceptionHandler::ReportCount() {
    return crashrecord::gReportCount.load();
}

std::vector<TInfoObject> TExceptionHandler::Breadcrumbs() {
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // storing.
    std::lock_guard<std::timed_mutex> guard(State().Lock);
    return State().Infos;
}

std::vector<TDBLockItem> TExceptionHandler::DBLockItems() {
    std::lock_guard<std::timed_mutex> guard(State().Lock);
    return State().Locks;
}

// Clears the lists together with their slots and the copied dates, so that both report paths start
// afresh. The message hooks stay as they were set.
void TExceptionHandler::ResetForTesting() {
    THandlerState& s = State();
    {
        std::lock_guard<std::timed_mutex> guard(s.Lock);
        s.Infos.clear();
        s.Locks.clear();
        s.InfoSlots.clear();
        s.LockSlots.clear();
        crashrecord::Breadcrumbs().Clear();
        crashrecord::DBLocks().Clear();
        crashrecord::gReportCount.store(0);
    }
    s.Silent.store(false);
    s.Closing.store(false);
    s.MessagesSuppressed.store(false);
    s.IsLibrary.store(false);
    ChooseWatcher();
    std::lock_guard<std::mutex> guard(s.SettingsLock);
    s.Clock = nullptr;
    s.StartDate = std::chrono::system_clock::now();
    s.BuildDate = ProgramFileDate();
    crashrecord::gStartDateMs.store(crashrecord::TimeMs(s.StartDate));
    crashrecord::gBuildDateMs.store(crashrecord::TimeMs(s.BuildDate));
}

void TExceptionHandler::StoreReport(int aSource, const std::string& aMessage, uintptr_t aAddress) {
    THandlerState& s = State();
    // Compares the start of the process with the build date, not the current time: a process that
    // started within the period keeps reporting however long it runs.
    if (StartDate() > BuildDate() + kReportDays) return;
    // Timed, so that a failure inside the report writer cannot hang the process on its own lock.
    // The deadline is on the wall clock: a steady one takes a lock call thread checkers do not see.
    constexpr auto kLockWait = std::chrono::seconds(5);
    TReportContent r;
    {
        std::unique_lock<std::timed_mutex> guard(s.Lock, std::chrono::system_clock::now() + kLockWait);
        if (!guard.owns_lock()) return;
        // fetch_add returns the old value, so the first report gets number 1. The count goes on
        // rising past kMaxReports, and a number is used up even if its report is then lost.
        r.ErrorCount = crashrecord::gReportCount.fetch_add(1) + 1;
        if (r.ErrorCount > kMaxReports) return;
    }
    try {
        // The facts come from other units' locks; they are gathered outside ours.
        TReportSources sources = ReportSources();
        std::string stack;
        try {
            // A failing stack trace costs only this section of the report. A failure in the
            // computer, application or thread producers reaches the outer catch and loses the
            // whole report.
            stack = sources.CallStack();
        } catch (...) {
            stack = "*Failed*";
        }
        r.CallStack = CrLfText("GetCallStackMadExcept:\n" + stack);
        r.Computer = sources.Computer();
        r.Application = sources.Application();
        if (sources.GuiFacts) {
            // GuiFacts works on copies that are moved back only on success, so a failure halfway
            // cannot leave half-changed facts in the report.
            TComputerFacts computer = r.Computer;
            TApplicationFacts application = r.Application;
            try {
                sources.GuiFacts(computer, application);
                r.Computer = std::move(computer);
                r.Application = std::move(application);
            } catch (...) {
            }
        }
        r.BuildDate = BuildDate();
        r.StartDate = StartDate();
        // This must run on the thread that caught the failure and while it is still being handled,
        // as a zero address is looked up in the current exception.
        r.Address = HandledAddress(aAddress);
        r.Source = aSource;
        r.HasThread = sources.CurrentThread(r.ThreadName, r.ThreadId);
        r.Message = aMessage;
        r.ThreadLines = sources.ThreadLines();

        // Reports are written one after another, each with what the lists hold at that moment.
        std::unique_lock<std::timed_mutex> guard(s.Lock, std::chrono::system_clock::now() + kLockWait);
        // A second timeout drops the report, though its number is already counted. Lock is then
        // held until the file is written, so threads storing breadcrumbs or turns wait for that
        // long.
        if (!guard.owns_lock()) return;
        r.Now = Now();
        r.Breadcrumbs = s.Infos;
        r.DBLocks = s.Locks;
        SaveReportFile(ReportFolder(), r.Application.ProductName, ReportFileBytes(BuildReportLines(r)), Now);
    } catch (...) {
        // A report that cannot be built is lost; the failure it describes must not grow.
    }
}

} // namespace foundation
