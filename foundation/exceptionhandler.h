// The process-wide catcher of failures: turns each caught failure into a stored error report and
// keeps the context that goes into every report (breadcrumbs and database turns).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

using TClockTime = std::chrono::system_clock::time_point;
using TClockSource = std::function<TClockTime()>;

// A breadcrumb: a named value that code updates as it runs.
class TInfoObject {
public:
    TInfoObject(std::string aName, std::string aValue, TClockTime aNow)
        : fName(std::move(aName)), fValue(std::move(aValue)), fCreated(aNow), fModified(aNow) {}
    // One as another process kept it.
    TInfoObject(std::string aName, std::string aValue, TClockTime aCreated, TClockTime aModified, uint32_t aCounter)
        : fName(std::move(aName)), fValue(std::move(aValue)), fCreated(aCreated), fModified(aModified),
          fCounter(aCounter) {}
    void SetValue(std::string aValue, TClockTime aNow) {
        fValue = std::move(aValue);
        fModified = aNow;
        ++fCounter;
    }
    const std::string& Name() const { return fName; }
    const std::string& Value() const { return fValue; }
    TClockTime Created() const { return fCreated; }
    TClockTime Modified() const { return fModified; }
    uint32_t Counter() const { return fCounter; }

private:
    std::string fName;
    std::string fValue;
    TClockTime fCreated;
    TClockTime fModified;
    uint32_t fCounter = 1;
};

// One read or write turn on a database; an ended turn stays listed for a second.
class TDBLockItem {
public:
    TDBLockItem(std::string aName, bool aFullAccess, uint32_t aThreadId, TClockTime aNow)
        : fName(std::move(aName)), fThreadId(aThreadId), fCreated(aNow), fFullAccess(aFullAccess) {}
    // One as another process kept it: ended at aDeleted, when given.
    TDBLockItem(std::string aName, bool aFullAccess, uint32_t aThreadId, TClockTime aCreated,
                std::optional<TClockTime> aDeleted)
        : TDBLockItem(std::move(aName), aFullAccess, aThreadId, aCreated) {
        if (aDeleted) MarkForDeletion(*aDeleted);
    }
    void MarkForDeletion(TClockTime aNow);
    bool CanBeDeleted(TClockTime aNow) const { return fMarkedForDeletion && aNow > fDeleteAfter; }
    // "yyyy-mm-dd hh:nn:ss:zzz", local time.
    std::string CreatedText() const;
    std::string DeletedText() const;

    const std::string& Name() const { return fName; }
    uint32_t ThreadId() const { return fThreadId; }
    bool FullAccess() const { return fFullAccess; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }

private:
    std::string fName;
    uint32_t fThreadId;
    TClockTime fCreated;
    TClockTime fDeleted{};
    TClockTime fDeleteAfter{};
    bool fMarkedForDeletion = false;
    bool fFullAccess;
};

// Who caught the failure, as written after "Source       : ".
enum TReportSource : int {
    rsStoreException = 1,
    rsLastChance = 3,
    rsApplicationEvent = 4,
    rsSevereError = 5,
    rsFrozen = 6,
};

class TExceptionHandler {
public:
    // Stores an error report for a failure caught at a thread's or module's edge.
    static void StoreException(const std::string& aMessage);
    // Stores an error report for a program that stopped answering.
    static void StoreFrozenException(const std::string& aMessage);
    // Breadcrumbs: named values that go into every report.
    static void StoreInfo(const std::string& aName, const std::string& aValue);
    static void StoreInfoAlways(const std::string& aName, const std::string& aValue);
    // Database turns held by threads, listed in reports.
    static void BeginDBLock(const std::string& aName, bool aFullAccess);
    static bool EndDBLock(const std::string& aName);

    static bool Silent();
    static void SetSilent(bool aValue);
    static bool Closing();
    static void SetClosing(bool aValue);

    // Shows aMessage at once when messages are not suppressed, the process is not a library and
    // aThreadID is the main thread.
    static void ShowError(const std::string& aMessage, uint32_t aThreadID);
    // Installs the crash handlers again, after other code replaced them.
    static void ReInit();
    static void CheckCorrectExceptionHandlers();
    // The application object's exception event: a failure that reached the program's event loop.
    static void HandleApplicationException(const std::exception& aException);
    // The last chance for an exception nobody caught: report it and end the process (exit code 1).
    [[noreturn]] static void HandleUncaughtException(const std::string& aMessage);

    // What the program shows. The Qt programs set these; without them nothing is shown.
    struct TMessageHooks {
        std::function<void(const std::string&)> ShowModal;          // modal error box, on the main thread
        std::function<void(std::function<void()>)> RunOnMainThread; // queues work for the main thread
    };
    static void SetMessageHooks(TMessageHooks aHooks);
    // A library process never shows messages.
    static void SetIsLibrary(bool aValue);
    // Only for a loadable library being unloaded once none of its threads runs: gives the crash
    // handlers back and frees the handler's state, which nothing may use afterwards.
    static void ReleaseForUnload();
    // Shows aMessage later on the main thread, unless messages are suppressed, the process is a
    // library or such a message is already open there. The latest request wins.
    static void ShowMessageAsync(const std::string& aMessage);
    // Whether the run-time messages are suppressed (by Silent or Closing).
    static bool MessagesSuppressed();

    // Time sources, injectable so that the report limits can be reached without waiting.
    static void SetClock(TClockSource aClock); // empty: the system clock
    static TClockTime Now();
    static TClockTime StartDate();
    static void SetStartDate(TClockTime aValue);
    static TClockTime BuildDate();
    static void SetBuildDate(TClockTime aValue);

    // The common application data's errors folder, with a trailing separator.
    static std::string ReportFolder();
    static int ReportCount();

    static std::vector<TInfoObject> Breadcrumbs();
    static std::vector<TDBLockItem> DBLockItems();

    // Tests: forget breadcrumbs, turns and the report count, and go back to the real clock.
    static void ResetForTesting();

private:
    friend struct TExceptionHandlerAccess;
    static void StoreReport(int aSource, const std::string& aMessage, uintptr_t aAddress);
};

} // namespace foundation
