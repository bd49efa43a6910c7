// The thread base of every program: a named thread whose body starts only once the object is fully
// built, pause and resume through one event, a terminate flag with a hook, a wait that keeps the
// main thread's queue moving, and a synchronised call into the main thread.
//
// Create threads with TThreadEx::Create<T>(...): it runs AfterConstruction once the most derived
// constructor has finished (a thread not created suspended starts there) and returns a pointer
// whose deleter terminates the thread, waits for it and runs BeforeDestruction before deleting.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/synchronisation.h"
#include "foundation/threadlist.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace foundation {

FOUNDATION_EXCEPTION(EThreadExException, Exception);
FOUNDATION_EXCEPTION(ESynchronizedException, Exception);

class TThreadEx;
class TSubThread;

struct TThreadExDeleter {
    void operator()(TThreadEx* aThread) const;
};
template <class T> using TThreadExPtr = std::unique_ptr<T, TThreadExDeleter>;

class TThreadEx : public TObjectEx {
public:
    TThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom = false);
    explicit TThreadEx(bool aSuspended);
    TThreadEx();
    TThreadEx(const char*) = delete; // a bare name would silently become the Boolean form
    TThreadEx(const TThreadEx&) = delete;
    TThreadEx& operator=(const TThreadEx&) = delete;
    // Repairs a thread freed without being terminated (logged as fatal); the descendant's part is
    // already gone then, so owners terminate and wait first (the deleter does).
    ~TThreadEx() override;

    template <class T, class... TArgs> static TThreadExPtr<T> Create(TArgs&&... aArgs) {
        TThreadExPtr<T> thread(new T(std::forward<TArgs>(aArgs)...));
        thread->AfterConstruction();
        return thread;
    }

    FOUNDATION_CLASS(TThreadEx, EThreadExException);
    int GetLogTag() const override;

    // Called once the object is complete: names the thread after its class when no name was given
    // and lets the body run (when not created suspended).
    virtual void AfterConstruction();
    // Called by the deleter after the thread has ended and before the destructors run, while the
    // descendant's overrides still work.
    virtual void BeforeDestruction();

    void Start();
    void Resume() { Start(); }
    void Pause();
    void Suspend() { Pause(); }
    bool Running() const { return fRunning.load(); }
    bool Suspended() const { return !Running(); }
    // On the thread itself, a paused thread blocks here until Start or Terminate.
    bool Terminated() const;
    void Terminate();
    bool Finished() const { return fFinished.load(); }
    // True when the body has ended within the time-out. On the main thread it runs the queued
    // synchronised calls while it waits, and waits up to 100 ms even for a time-out of 0.
    bool WaitFor(uint32_t aTimeOut = INFINITE);
    static void Sleep(uint32_t aMilliseconds);

    // Runs aMethod on the main thread and returns when it has run there.
    static void Synchronize(const std::function<void()>& aMethod, const std::string& aMethodName = "");
    // The configuration utility and the proxy run synchronised calls unguarded: a failure reaches
    // the caller unchanged and its row stays marked "Synchronizing...".
    static void SetGuardedSynchronize(bool aGuarded);

    const std::string& Name() const { return fName; }
    int32_t Id() const { return fId; }
    uint32_t ThreadId() const { return fThreadId.load(); }
    // The TThreadEx whose body runs on the calling thread, if any.
    static TThreadEx* Current();

protected:
    // Called by Terminate after the flag is set and the thread woken.
    virtual void TerminatedSet() {}
    virtual void Execute() = 0;

private:
    friend class TSubThread;
    void Body();
    void SetState(TThreadExWaitState aState, const std::string& aInfo) const;
    void Open();
    void SetRunning(bool aRunning);

    std::unique_ptr<TSubThread> fVCLThread;
    std::string fName;
    int32_t fId = 0;
    std::atomic<uint32_t> fThreadId{0};
    std::atomic<bool> fTerminated{false};
    platform::Event fSleepEvent{true, false};
    std::atomic<bool> fRunning{false}; // mirrors fSleepEvent, so that Terminated needs no system call
    std::mutex fSleepLock;
    TEventObject fTermEvent;
    bool fSuspended;
    std::atomic<bool> fFinished{false};
    // The body waits here until the object is complete (AfterConstruction, Start or destruction).
    platform::Event fConstructed{true, false};
    bool fNeedsCom;
    bool fBeforeDestructionDone = false;
};

// Runs one TThreadEx on its own thread.
class TSubThread {
public:
    TSubThread(TThreadEx* aThreadEx, bool aNeedsCom);
    ~TSubThread();
    bool NeedsCom() const { return fNeedsCom; }

private:
    bool fNeedsCom;
    TThreadEx* fThreadEx;
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// Forces an error report from a thread, for tests of the report path.
class TCrashInstance : public TThreadEx {
public:
    explicit TCrashInstance(const std::string& aError);
    FOUNDATION_CLASS(TCrashInstance);

protected:
    void Execute() override;

private:
    std::string fError;
};

// Some user-interface callbacks call this first; it does nothing.
inline void CheckVCLThread() {}

// A failure caught at a thread's edge (a body, a pool job, a freed object) becomes an error report.
void ReportThreadException(const std::exception& aException);
void StoreThreadErrorReport(const std::string& aMessage);
// The class name of any caught exception.
std::string ExceptionClassName(const std::exception& aException);
// Sees every report stored through the two functions above (tests observe the report path here).
void SetErrorReportObserver(std::function<void(const std::string&)> aObserver);

} // namespace foundation
