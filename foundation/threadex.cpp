/*
 * Gives each thread object a system thread that is created at once but parked until the object is
 * complete. Body waits on fConstructed, then on fSleepEvent through Terminated, runs Execute and
 * ends by signalling fTermEvent, on which WaitFor waits. Owners release a thread in the order
 * Terminate, WaitFor, BeforeDestruction, delete, as the deleter does. fTerminated is set once and
 * not cleared, while fRunning and its event go up and down with Start and Pause. Synchronize
 * passes work to the main thread, and standard exceptions leaving Execute become stored error
 * reports.
 */
#include "foundation/threadex.h"

#include "foundation/exceptionhandler.h"
#include "foundation/mainthread.h"
#include "foundation/threadmanager.h"

#include <chrono>
#include <cxxabi.h>
#include <mutex>
#include <thread>

namespace foundation {

using WS = TThreadExWaitState;

// ---------------------------------------------------------------------------------------------
namespace {
std::mutex gObserverLock;
std::function<void(const std::string&)> gObserver;
std::atomic<bool> gGuardedSynchronize{true};
thread_local TThreadEx* tCurrent = nullptr;

std::string HexId(uint32_t aId) {
    char text[16];
    snprintf(text, sizeof text, "%.8X", aId);
    return text;
}

uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

std::string ExceptionClassName(const std::exception& aException) {
    if (auto* own = dynamic_cast<const Exception*>(&aException)) return own->ClassName();
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(aException).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(aException).name();
    // __cxa_demangle returns a malloc'ed buffer that the caller frees; result already holds a
    // copy.
    free(name);
    return result;
}

void StoreThreadErrorReport(const std::string& aMessage) {
    TExceptionHandler::StoreException(aMessage);
    // The observer is copied under the lock and called outside it, so it may itself call
    // SetErrorReportObserver without deadlock. A replaced observer can therefore still receive a
    // report that is under way.
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(gObserverLock);
        observer = gObserver;
    }
    if (observer) observer(aMessage);
}

void ReportThreadException(const std::exception& aException) {
    StoreThreadErrorReport(ExceptionClassName(aException) + ": " + aException.what());
}

void SetErrorReportObserver(std::function<void(const std::string&)> aObserver) {
    std::lock_guard<std::mutex> lock(gObserverLock);
    gObserver = std::move(aObserver);
}

// ---------------------------------------------------------------------------------------------
struct TSubThread::TImpl {
    std::thread thread;
};

TSubThread::TSubThread(TThreadEx* aThreadEx, bool aNeedsCom)
    : fNeedsCom(aNeedsCom), fThreadEx(aThreadEx), fImpl(std::make_unique<TImpl>()) {
    platform::Event started(true, false);
    fImpl->thread = std::thread([this, &started] {
        fThreadEx->fThreadId.store(platform::CurrentThreadId());
        started.Set();
        fThreadEx->Body();
    });
    started.Wait(platform::kInfinite); // the thread id is known when the constructor returns
}

TSubThread::~TSubThread() {
    // Destroying a joinable std::thread ends the process, so it is joined or detached first.
    if (!fImpl->thread.joinable()) return;
    if (fImpl->thread.get_id() == std::this_thread::get_id())
        fImpl->thread.detach(); // a thread freeing itself cannot wait for its own end
    else
        fImpl->thread.join();
}

// ---------------------------------------------------------------------------------------------
void TThreadExDeleter::operator()(TThreadEx* aThread) const {
    if (!aThread) return;
    aThread->Terminate();
    if (TThreadEx::Current() != aThread) aThread->WaitFor();
    aThread->BeforeDestruction();
    delete aThread;
}

TThreadEx::TThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom)
    : fName(aName), fTermEvent("TThreadEx.fTermEvent", false, false), fSuspended(aSuspended),
      fNeedsCom(aNeedsCom) {
    LogStringFmt("TThreadEx.Create with name \"%s\"", {aName});
    // Created here rather than in the initialiser list: fVCLThread is declared first, but the new
    // thread at once uses fThreadId and fConstructed, which have to exist by then.
    fVCLThread = std::make_unique<TSubThread>(this, aNeedsCom);
    fId = TThreadManager::RegisterObject(this, "[Self]");
}

TThreadEx::TThreadEx(bool aSuspended) : TThreadEx(std::string(), aSuspended) {}
TThreadEx::TThreadEx() : TThreadEx(std::string(), true) {}

int TThreadEx::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "TThreadEx");
}

TThreadEx* TThreadEx::Current() {
    return tCurrent;
}

void TThreadEx::SetState(TThreadExWaitState aState, const std::string& aInfo) const {
    GlobalThreadList().SetThreadState(fThreadId.load(), aState, aInfo);
}

// If flag and event came apart, with fRunning false and the event set, the loop in Terminated
// would spin instead of sleeping.
void TThreadEx::SetRunning(bool aRunning) {
    std::lock_guard<std::mutex> lock(fSleepLock); // keeps the flag and the event in step
    fRunning.store(aRunning);
    if (aRunning)
        fSleepEvent.Set();
    else
        fSleepEvent.Reset();
}

void TThreadEx::Open() {
    // Later calls leave here because the event stays set. The name is filled in before Set, since
    // Body reads fName as soon as it wakes, and ClassName gives the derived name only once
    // construction has got that far.
    if (fConstructed.Wait(0) == platform::kWaitObject0) return;
    if (fName.empty()) fName = ClassName();
    fConstructed.Set();
}

void TThreadEx::AfterConstruction() {
    Open();
    if (!fSuspended) {
        SetRunning(true);
    }
}

void TThreadEx::Start() {
    LogStringFmt("TThreadEx.Start (%s) - Starting", {fName});
    Open();
    SetRunning(true);
}

// Pausing is cooperative: the thread keeps running until its own next call of Terminated, which
// blocks.
void TThreadEx::Pause() {
    LogStringFmt("TThreadEx.Pause (%s) - Pausing", {fName});
    SetRunning(false);
}

bool TThreadEx::Terminated() const {
    // A running thread (the common case) need not learn which thread asks.
    if (!fRunning.load() && platform::CurrentThreadId() == fThreadId.load())
        while (!fRunning.load())
            const_cast<platform::Event&>(fSleepEvent).Wait(platform::kInfinite);
    return fTerminated.load();
}

void TThreadEx::Terminate() {
    bool expected = false;
    // The exchange lets one caller through, so TerminatedSet runs at most once. The flag is set
    // before SetRunning wakes a paused thread, which then finds it true on leaving Terminated.
    if (!fTerminated.compare_exchange_strong(expected, true)) {
        LogStringFmt("TThreadEx.Terminate (%s) - Already terminated!", {fName});
        return;
    }
    LogStringFmt("TThreadEx.Terminate (%s) - Terminating", {fName});
    fConstructed.Set(); // a thread terminated before it was complete still ends its body
    SetState(WS::wsTerminating, "Terminating by " + HexId(platform::CurrentThreadId()));
    SetRunning(true);
    TerminatedSet();
    SetState(WS::wsTerminated, "You have been Terminated");
}

bool TThreadEx::WaitFor(uint32_t aTimeOut) {
    if (!TMainThread::IsCurrent()) return fTermEvent.WaitFor(aTimeOut);
    // On the main thread: keep running the calls that other threads queue, or a thread blocked in
    // Synchronize could never end.
    using Clock = std::chrono::steady_clock;
    int64_t remaining = aTimeOut;
    platform::WaitItem items[] = {fTermEvent.Handle(), platform::WaitItem::Of(TMainThread::QueueEvent())};
    // Each slice lasts up to 100 ms and is charged by measured time. A time-out of 250 with an
    // idle queue leaves 150, 50 and -50, so it gives up after about 300 ms.
    do {
        auto start = Clock::now();
        uint32_t result = platform::WaitForAny(items, 2, 100);
        if (result == platform::kWaitObject0) return true;
        TMainThread::CheckSynchronize();
        if (aTimeOut != INFINITE)
            remaining -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    } while (aTimeOut == INFINITE || remaining >= 0);
    return false;
}

void TThreadEx::Sleep(uint32_t aMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
}

void TThreadEx::SetGuardedSynchronize(bool aGuarded) {
    gGuardedSynchronize.store(aGuarded);
}

void TThreadEx::Synchronize(const std::function<void()>& aMethod, const std::string& aMethodName) {
    TThreadEx* caller = tCurrent;
    std::string name = aMethodName;
    if (name.empty())
        name = SafeFormat("0x%.8x", {static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&aMethod))});
    if (TMainThread::Id() == 0) {
        EThreadExException e("Trying to call Synchronize from a DLL context?");
        throw e;
    }
    // Three kinds of caller are told apart: a TThreadEx body, whose list row shows the wait; the
    // main thread, which runs the method directly; and other threads, which just pass it on.
    if (caller) {
        GlobalThreadList().SetThreadWaitState(true, "Synchronizing...");
        if (!gGuardedSynchronize.load()) {
            TMainThread::Call(aMethod);
            GlobalThreadList().SetThreadWaitState(false, "Synchronized");
            return;
        }
        try {
            TMainThread::Call(aMethod);
        } catch (const std::exception& e) {
            GlobalThreadList().SetThreadWaitState(false, "Synchronized");
            // The original exception type is lost here; the caller gets the method name and the
            // text. Exceptions outside std::exception pass through unchanged.
            throw ESynchronizedException(
                SafeFormat("Synchronize (%s) raised an exception: %s", {name, std::string(e.what())}));
        } catch (...) {
            GlobalThreadList().SetThreadWaitState(false, "Synchronized");
            throw;
        }
        GlobalThreadList().SetThreadWaitState(false, "Synchronized");
        return;
    }
    if (TMainThread::IsCurrent()) {
        TObjectEx().LogError("TThreadEx.Synchronize within VCL thread context!!!");
        aMethod();
        return;
    }
    TMainThread::Call(aMethod);
}

void TThreadEx::Body() {
    // Execute is pure virtual until the derived constructor has run, so nothing may go further
    // before fConstructed is set.
    fConstructed.Wait(platform::kInfinite);
    tCurrent = this;
    uint32_t self = fThreadId.load();
    platform::SetCurrentThreadName(fName);
    TThreadManager::RegisterThreadEx(this);
    GlobalThreadList().AddThread(this, self, fName);
    Terminated(); // blocks until started or terminated
    SetState(WS::wsInitializing, "Runnable");
    try {
        if (!fTerminated.load()) {
            SetState(WS::wsRunning, "Running");
            Execute(); // no COM on this platform: fNeedsCom asks for nothing
        }
        if (!fTerminated.load()) SetState(WS::wsFinished, "Finished");
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds with this exception and it must be rethrown, so the lines
        // after the try block are not reached and the end is signalled here.
        fFinished.store(true);
        fTermEvent.Signal();
        throw;
    } catch (const std::exception& e) {
        if (!fTerminated.load()) SetState(WS::wsFinished, "Finished");
        TExceptionHandler::StoreInfo(SafeFormat("TSubThread.Execute Exception %d", {TickCount()}),
                                     ExceptionClassName(e) + ": " + e.what());
        ReportThreadException(e);
        // A failed thread counts as terminated, so a later Terminate returns early and does not
        // call TerminatedSet.
        fTerminated.store(true);
        SetRunning(true);
    } catch (...) {
        // Not of the exception family: it ends the thread and nothing more.
    }
    // Finished before the signal: whoever WaitFor releases must see the body ended.
    fFinished.store(true);
    fTermEvent.Signal();
}

void TThreadEx::BeforeDestruction() {
    fBeforeDestructionDone = true;
    SetState(WS::wsRunning, "Destroying...");
    LogStringFmt("TThreadEx.Destroy (%s) - Terminating", {fName});
    if (!fTerminated.load()) {
        LogFatal(std::string(ClassName()) +
                 " is not yet terminated!! terminate TThreadEx before calling \"inherited Destroy\"!");
        Terminate();
        if (Current() != this) WaitFor(INFINITE);
    }
}

TThreadEx::~TThreadEx() {
    if (!fBeforeDestructionDone) {
        SetState(WS::wsRunning, "Destroying...");
        if (!fTerminated.load()) {
            LogFatal(std::string(ClassName()) +
                     " is not yet terminated!! terminate TThreadEx before calling \"inherited Destroy\"!");
            Terminate();
            if (Current() != this) WaitFor(INFINITE);
        }
    }
    LogStringFmt("TThreadEx.Destroy (%s) - Terminated", {fName});
    fConstructed.Set(); // a body that never started leaves now
    // Joins the body while the events and flags it uses still exist. Left to member destruction,
    // fVCLThread would go last, after them. fConstructed has to be set first, or a parked body
    // would never end.
    fVCLThread.reset();
    SetState(WS::wsTerminated, "Destroyed");
}

// ---------------------------------------------------------------------------------------------
TCrashInstance::TCrashInstance(const std::string& aError) : TThreadEx(std::string(), true), fError(aError) {
    // Starting inside a constructor works here because fError is already set and virtual calls
    // already reach this class; a class derived from it would not be complete yet.
    Start();
}

void TCrashInstance::Execute() {
    // Ends in Body's std::exception handler, which stores the report as class name, colon and
    // message.
    throw Exception(fError);
}

} // namespace foundation
