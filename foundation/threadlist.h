// The thread state list: one row per thread with its state and what it is blocked on, printed by
// the error report. Rows of ended threads stay, so a report still shows them, up to a bound.
#pragma once

#include "platform/sync.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace foundation {

enum class TThreadExWaitState {
    wsInitializing,
    wsTerminating,
    wsTerminated,
    wsBlocked,
    wsRunning,
    wsSleeping,
    wsFinished
};
const char* WaitStateName(TThreadExWaitState aState);

struct TThreadObject {
    const void* Thread = nullptr; // the thread object; none for the main thread
    uint32_t ThreadId = 0;
    std::string ThreadName;
    std::chrono::system_clock::time_point LastStateChange;
    std::chrono::system_clock::time_point LastBlockedChange;
    TThreadExWaitState ThreadState = TThreadExWaitState::wsInitializing;
    std::string ThreadStateInfo;
    bool ThreadBlocked = false;
    std::string ThreadBlockedInfo;
    int CrashSlot = -1; // its copy for a crash report (global list only)
};

// In its own namespace: the generic list of the containers unit has the same name.
namespace threadlist {

class TThreadList {
public:
    TThreadList();
    TThreadList(const TThreadList&) = delete;
    TThreadList& operator=(const TThreadList&) = delete;

    void AddThread(const void* aThread, uint32_t aThreadId, const std::string& aThreadName);
    void SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState, const std::string& aInfo);
    // Marks the calling thread's row.
    void SetThreadWaitState(bool aBlocked, const std::string& aInfo);
    // The same with the text aText + " " + aObjectName, built only for threads that have a row.
    void SetThreadWaitState(bool aBlocked, std::string_view aText, std::string_view aObjectName);
    // A copy of the calling thread's newest row.
    std::optional<TThreadObject> GetCurrentThreadObject() const;
    // One line per row, oldest first.
    void Output(std::vector<std::string>& aLines) const;

    size_t Count() const;
    // Keeps a copy of every row where a fatal signal can read it (the global list does).
    void MirrorForCrashes();

    static constexpr size_t kMaxRows = 1024;

private:
    TThreadObject* NewestRow(uint32_t aThreadId) const;
    void DropEndedRows();
    void Mirror(TThreadObject& aRow);

    bool fMirrored = false;

    mutable platform::RecursiveMutex fSection;
    std::vector<std::unique_ptr<TThreadObject>> fThreads;
    // Newest row per thread id and per thread object, so that lookups do not walk every row.
    std::unordered_map<uint32_t, TThreadObject*> fById;
    std::unordered_map<const void*, TThreadObject*> fByObject;
};

// The overview line of one row, as the error report lists it.
std::string ThreadLine(const TThreadObject& aRow);

} // namespace threadlist

// The process-wide list; its first row is the main thread ("MainVCL"). It lives until the
// process ends, so that threads still running at exit never write into a freed list.
threadlist::TThreadList& GlobalThreadList();
// Only for a loadable library being unloaded once none of its threads runs: nothing may use the
// list afterwards.
void FreeGlobalThreadList();

} // namespace foundation
