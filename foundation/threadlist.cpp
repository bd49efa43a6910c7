#include "foundation/threadlist.h"

#include "foundation/crashrecord.h"
#include "foundation/mainthread.h"

#include <cstdio>
#include <ctime>

namespace foundation {

const char* WaitStateName(TThreadExWaitState aState) {
    switch (aState) {
    case TThreadExWaitState::wsInitializing:
        return "Initializing";
    case TThreadExWaitState::wsTerminating:
        return "Terminating";
    case TThreadExWaitState::wsTerminated:
        return "Terminated";
    case TThreadExWaitState::wsBlocked:
        return "Blocked";
    case TThreadExWaitState::wsRunning:
        return "Running";
    case TThreadExWaitState::wsSleeping:
        return "Sleeping";
    case TThreadExWaitState::wsFinished:
        return "Finished";
    }
    return "";
}

namespace {
std::string StampText(std::chrono::system_clock::time_point aTime) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(aTime.time_since_epoch()).count();
    time_t seconds = time_t(ms / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000));
    return text;
}

struct SectionLock {
    explicit SectionLock(platform::RecursiveMutex& aSection) : section(aSection) { section.Enter(); }
    ~SectionLock() { section.Leave(); }
    platform::RecursiveMutex& section;
};
} // namespace

namespace threadlist {

TThreadList::TThreadList() {
    auto main = std::make_unique<TThreadObject>();
    main->ThreadId = TMainThread::Id();
    main->ThreadName = "MainVCL";
    main->LastStateChange = std::chrono::system_clock::now();
    fById[main->ThreadId] = main.get();
    fThreads.push_back(std::move(main));
}

size_t TThreadList::Count() const {
    SectionLock lock(fSection);
    return fThreads.size();
}

TThreadObject* TThreadList::NewestRow(uint32_t aThreadId) const {
    auto it = fById.find(aThreadId);
    return it == fById.end() ? nullptr : it->second;
}

void TThreadList::AddThread(const void* aThread, uint32_t aThreadId, const std::string& aThreadName) {
    SectionLock lock(fSection);
    if (aThread) {
        auto it = fByObject.find(aThread);
        if (it != fByObject.end() && it->second->ThreadState != TThreadExWaitState::wsTerminated) return;
    }
    auto row = std::make_unique<TThreadObject>();
    row->Thread = aThread;
    row->ThreadId = aThreadId;
    row->ThreadName = aThreadName;
    row->LastStateChange = std::chrono::system_clock::now();
    fById[aThreadId] = row.get();
    if (aThread) fByObject[aThread] = row.get();
    Mirror(*row);
    fThreads.push_back(std::move(row));
    if (fThreads.size() > kMaxRows) DropEndedRows();
}

void TThreadList::MirrorForCrashes() {
    SectionLock lock(fSection);
    fMirrored = true;
    for (auto& row : fThreads)
        Mirror(*row);
}

void TThreadList::Mirror(TThreadObject& aRow) {
    if (!fMirrored) return;
    crashrecord::TThreadTable& table = crashrecord::Threads();
    if (aRow.CrashSlot < 0) aRow.CrashSlot = table.Acquire();
    table.Update(aRow.CrashSlot, [&](crashrecord::TThreadSlot& aCopy) {
        aCopy.Name.Set(aRow.ThreadName);
        aCopy.ThreadId = aRow.ThreadId;
        aCopy.State = int(aRow.ThreadState);
        aCopy.StateMs = crashrecord::TimeMs(aRow.LastStateChange);
        aCopy.StateInfo.Set(aRow.ThreadStateInfo);
        aCopy.Blocked = aRow.ThreadBlocked;
        aCopy.BlockedMs = crashrecord::TimeMs(aRow.LastBlockedChange);
        aCopy.BlockedInfo.Set(aRow.ThreadBlockedInfo);
    });
}

// A service that serves clients for months starts threads without end; the oldest rows of ended
// threads go, so the list (and every report) stays bounded while running threads keep their rows.
void TThreadList::DropEndedRows() {
    size_t excess = fThreads.size() - kMaxRows / 2;
    std::vector<std::unique_ptr<TThreadObject>> kept;
    kept.reserve(fThreads.size());
    for (size_t i = 0; i < fThreads.size(); ++i) {
        TThreadObject* row = fThreads[i].get();
        bool ended = row->ThreadState == TThreadExWaitState::wsFinished ||
                     row->ThreadState == TThreadExWaitState::wsTerminated;
        if (i > 0 && excess > 0 && ended) {
            --excess;
            if (auto it = fById.find(row->ThreadId); it != fById.end() && it->second == row) fById.erase(it);
            if (auto it = fByObject.find(row->Thread); it != fByObject.end() && it->second == row)
                fByObject.erase(it);
            crashrecord::Threads().Release(row->CrashSlot);
            continue;
        }
        kept.push_back(std::move(fThreads[i]));
    }
    fThreads = std::move(kept);
}

void TThreadList::SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState,
                                 const std::string& aInfo) {
    SectionLock lock(fSection);
    if (TThreadObject* row = NewestRow(aThreadId)) {
        row->ThreadState = aThreadState;
        row->ThreadStateInfo = aInfo;
        row->LastStateChange = std::chrono::system_clock::now();
        Mirror(*row);
    }
}

void TThreadList::SetThreadWaitState(bool aBlocked, const std::string& aInfo) {
    uint32_t self = platform::CurrentThreadId();
    SectionLock lock(fSection);
    if (TThreadObject* row = NewestRow(self)) {
        row->ThreadBlocked = aBlocked;
        row->ThreadBlockedInfo = aInfo;
        row->LastBlockedChange = std::chrono::system_clock::now();
        Mirror(*row);
    }
}

void TThreadList::SetThreadWaitState(bool aBlocked, std::string_view aText, std::string_view aObjectName) {
    uint32_t self = platform::CurrentThreadId();
    SectionLock lock(fSection);
    if (TThreadObject* row = NewestRow(self)) {
        row->ThreadBlocked = aBlocked;
        row->ThreadBlockedInfo.assign(aText);
        row->ThreadBlockedInfo += ' ';
        row->ThreadBlockedInfo += aObjectName;
        row->LastBlockedChange = std::chrono::system_clock::now();
        Mirror(*row);
    }
}

std::optional<TThreadObject> TThreadList::GetCurrentThreadObject() const {
    uint32_t self = platform::CurrentThreadId();
    SectionLock lock(fSection);
    if (TThreadObject* row = NewestRow(self)) return *row;
    return std::nullopt;
}

void TThreadList::Output(std::vector<std::string>& aLines) const {
    SectionLock lock(fSection);
    for (const auto& row : fThreads)
        aLines.push_back(ThreadLine(*row));
}

std::string ThreadLine(const TThreadObject& aRow) {
    char id[16];
    snprintf(id, sizeof id, "%.8X", aRow.ThreadId);
    std::string line = std::string(id) + " : " + aRow.ThreadName + " - " + WaitStateName(aRow.ThreadState) +
                       " (since " + StampText(aRow.LastStateChange) + ") : " + aRow.ThreadStateInfo;
    if (aRow.ThreadBlocked)
        line += " - Blocked (since " + StampText(aRow.LastBlockedChange) + ") : " + aRow.ThreadBlockedInfo;
    return line;
}

} // namespace threadlist

namespace {
// Never destroyed at exit: threads may still change their rows while the process ends.
threadlist::TThreadList*& GlobalThreadListPointer() {
    static auto* list = [] {
        auto* l = new threadlist::TThreadList();
        l->MirrorForCrashes();
        return l;
    }();
    return list;
}
} // namespace

threadlist::TThreadList& GlobalThreadList() {
    return *GlobalThreadListPointer();
}

void FreeGlobalThreadList() {
    delete GlobalThreadListPointer();
    GlobalThreadListPointer() = nullptr;
}

namespace {
// Created while the program starts, so that its first row is the main thread.
[[maybe_unused]] const bool gListCreated = (GlobalThreadList(), true);
} // namespace

} // namespace foundation
