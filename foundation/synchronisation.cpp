/*
 * Implements locks, events, handle lists and inter-process mutexes that report a thread's waits
 * around the blocking platform calls. A blocking method reports wsBlocked, calls the platform
 * layer, then reports wsRunning, so the thread lists show what a stuck thread waits for; the
 * zero-time attempts report nothing. Both lock kinds keep a hold count beside the platform lock
 * and change it only while owning that lock, which lets Release and CallerAcquired probe ownership
 * by entering once more. In the handle lists, adding and waiting run under one re-entrant section.
 */
#include "foundation/synchronisation.h"

#include "foundation/threadex.h"
#include "foundation/threadmanager.h"

#include <cstdio>
#include <cstring>

namespace foundation {

using WS = TThreadExWaitState;

TThreadSynchronisationObject::TThreadSynchronisationObject(const std::string& aDebugName)
    : fDebugId(TThreadManager::RegisterObject(this, aDebugName)), fDebugName(aDebugName) {}

void TThreadSynchronisationObject::ReportWaitState(TThreadExWaitState aThreadState, bool aActive,
                                                   const std::string& aText, int32_t aRefCount) const {
    TThreadManager::SetWaitState(fDebugId, aThreadState, this, aActive, aText, aRefCount);
    GlobalThreadList().SetThreadWaitState(aThreadState == WS::wsBlocked, std::string_view(aText), fDebugName);
}

// ---------------------------------------------------------------------------------------------
TCriticalSection::TCriticalSection(const std::string& aDebugName)
    : TThreadSynchronisationObject(aDebugName) {}

TCriticalSection::~TCriticalSection() {
    if (fLockCount.load() > 0) {
        StoreThreadErrorReport(SafeFormat("Destroy: Critical section was not released! (%s)", {fDebugName}));
        // Holds of the destroying thread are given back, so that the lock is not destroyed taken.
        if (fSection.TryEnter()) {
            // One Leave for each counted hold, then one for the probe: with a count of 2, TryEnter
            // makes three holds and three are left. When another thread holds the section,
            // TryEnter fails and nothing is left.
            for (int32_t i = fLockCount.load(); i > 0; --i)
                fSection.Leave();
            fSection.Leave();
        }
        return;
    }
    ReportWaitState(WS::wsRunning, false, "Destroying...");
}

void TCriticalSection::Acquire() {
    ReportWaitState(WS::wsBlocked, true, "Acquiring");
    fSection.Enter();
    fLockCount.fetch_add(1);
    ReportWaitState(WS::wsRunning, false, "Acquired");
}

bool TCriticalSection::TryAcquire() {
    if (!fSection.TryEnter()) return false;
    fLockCount.fetch_add(1);
    return true;
}

void TCriticalSection::Release() {
    // The probe: only a thread that holds the section (or nobody) can enter it without waiting.
    if (!fSection.TryEnter()) Raise("Release: Thread not owning the section is trying to release it!");
    // Zero here means the section was free and the probe has just taken it; the probe is undone
    // before raising, or this thread would keep the section.
    if (fLockCount.load() == 0) {
        fSection.Leave();
        Raise("Release: Thread is trying to release an unlocked section!");
    }
    // The count drops while the section is still owned, so the next owner sees it settled. Two
    // Leaves follow, one for the probe and one for the caller's hold.
    fLockCount.fetch_sub(1);
    ReportWaitState(WS::wsRunning, false, "Released");
    fSection.Leave();
    fSection.Leave();
}

bool TCriticalSection::CallerAcquired() {
    if (!fSection.TryEnter()) return false;
    // A free section can be entered too, so the count tells a hold of this thread from no hold at
    // all.
    bool held = fLockCount.load() > 0;
    fSection.Leave();
    return held;
}

// ---------------------------------------------------------------------------------------------
TEventObject::TEventObject(const std::string& aDebugName, bool aInitialState, bool aAutoReset)
    : TThreadSynchronisationObject(aDebugName), fAutoReset(aAutoReset), fHandle(!aAutoReset, aInitialState) {
    if (!fHandle.Valid()) RaiseFmt("Create: Failed to create event: %s", {std::string(strerror(errno))});
}

TEventObject::~TEventObject() {
    ReportWaitState(WS::wsRunning, false, "Destroying...");
}

bool TEventObject::WaitFor(uint32_t aTimeOut) {
    ReportWaitState(WS::wsBlocked, true, "Waiting...");
    uint32_t result = fHandle.Wait(aTimeOut);
    fLastResult.store(result);
    ReportWaitState(WS::wsRunning, false, "No more waiting");
    return result == platform::kWaitObject0;
}

// Bypasses WaitFor, so LastResult and the reported wait state stay as they were.
bool TEventObject::IsSignalled() {
    return fHandle.Wait(0) == platform::kWaitObject0;
}

void TEventObject::Signal() {
    ReportWaitState(WS::wsRunning, false, "Signalling...");
    fHandle.Set();
}

void TEventObject::Reset() {
    fHandle.Reset();
}

// ---------------------------------------------------------------------------------------------
namespace {
std::string HandlesLockName(const void* aList) {
    // The fixed text takes 35 characters and the address 16, so with the terminator 52 of the 64
    // bytes are used.
    char text[64];
    snprintf(text, sizeof text, "TObjectHandleList.fHandlesLock @ 0x%016llX",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(aList)));
    return text;
}
} // namespace

TObjectHandleList::TObjectHandleList(const std::string& aDebugName)
    : TThreadSynchronisationObject(aDebugName), fHandlesLock(HandlesLockName(this)) {}

void TObjectHandleList::Add(platform::WaitItem aObjectHandle) {
    TLockGuard<TCriticalSection> lock(fHandlesLock);
    uint32_t count = fCount.load();
    if (count >= MaxHandles) RaiseFmt("Add: Cannot handle more than %d event objects", {int(MaxHandles + 1)});
    // The handle is stored before the count that covers it, because GetHandle reads both without
    // the lock.
    fHandles[count] = aObjectHandle;
    fCount.store(count + 1);
}

platform::WaitItem TObjectHandleList::GetHandle(uint32_t aIndex) const {
    if (aIndex >= fCount.load()) RaiseFmt("GetHandle: List index out of bounds \"%d\"", {aIndex});
    return fHandles[aIndex];
}

bool TObjectHandleList::WaitFor(uint32_t& aIndex, uint32_t aTimeOut) {
    if (fCount.load() == 0) Raise("WaitFor: List is empty");
    // The lock is held for the whole wait, so an Add from another thread blocks until the wait
    // ends.
    TLockGuard<TCriticalSection> lock(fHandlesLock);
    ReportWaitState(WS::wsBlocked, true, "Waiting...");
    uint32_t count = fCount.load();
    aIndex = platform::WaitForAny(fHandles.data(), count, aTimeOut);
    ReportWaitState(WS::wsRunning, false, "Done waiting");
    return aIndex < count;
}

bool TObjectHandleList::WaitFor(uint32_t aTimeOut) {
    uint32_t index;
    return WaitFor(index, aTimeOut);
}

bool TObjectHandleList::WaitForAll(uint32_t aTimeOut) {
    if (fCount.load() == 0) Raise("WaitFor: List is empty");
    TLockGuard<TCriticalSection> lock(fHandlesLock);
    ReportWaitState(WS::wsBlocked, true, "Waiting for all...");
    bool done = platform::WaitForAll(fHandles.data(), fCount.load(), aTimeOut) == platform::kWaitObject0;
    ReportWaitState(WS::wsRunning, false, done ? "Done waiting" : "Done waiting (timeout)");
    return done;
}

void TEventObjectList::Add(TEventObject& aEventObject) {
    // The lock is re-entrant and taken again by the base Add; holding it from here keeps index
    // equal to the slot that call fills. If the list is full, the base raises and fEvents stays
    // unchanged.
    TLockGuard<TCriticalSection> lock(fHandlesLock);
    uint32_t index = fCount.load();
    TObjectHandleList::Add(aEventObject.Handle());
    fEvents[index] = &aEventObject;
}

bool TEventObjectList::WaitFor(TEventObject*& aEventObject, uint32_t aTimeOut) {
    TLockGuard<TCriticalSection> lock(fHandlesLock);
    uint32_t index;
    if (!TObjectHandleList::WaitFor(index, aTimeOut)) return false;
    aEventObject = fEvents[index];
    return true;
}

// ---------------------------------------------------------------------------------------------
TCustomMutex::~TCustomMutex() {
    if (int32_t count = fLockCount.load(); count > 0)
        StoreThreadErrorReport(SafeFormat("Destroy: Mutex was not released! %d", {count}));
}

void TCustomMutex::Acquire() {
    ReportWaitState(WS::wsBlocked, true, "Acquiring");
    bool taken = fHandle.Lock();
    ReportWaitState(WS::wsRunning, false, "Acquired");
    // Raised after the running report, so that a failed lock does not leave the thread shown as
    // blocked.
    if (!taken) Raise("Aquire: Failed to aquire mutex");
    fLockCount.fetch_add(1);
}

bool TCustomMutex::TryAcquire() {
    if (!fHandle.TryLock()) return false;
    fLockCount.fetch_add(1);
    return true;
}

void TCustomMutex::Release() {
    if (!TryAcquire()) Raise("Release: Thread not owning the mutex is trying to release it!");
    // TryAcquire has already counted its probe, so 1 means nothing was held before. A mutex held
    // once goes from 1 to 2, then drops to 0 with two unlocks.
    if (fLockCount.load() == 1) {
        fLockCount.store(0);
        fHandle.Unlock();
        Raise("Release: Thread is trying to release an unlocked mutex!");
    }
    fLockCount.fetch_sub(2);
    fHandle.Unlock();
    fHandle.Unlock();
}

bool TCustomMutex::CallerAcquired() {
    if (!TryAcquire()) return false;
    // The probe counts as one hold, hence above 1; Release then takes that hold back, leaving the
    // count as it was.
    bool held = fLockCount.load() > 1;
    Release();
    return held;
}

// ---------------------------------------------------------------------------------------------
TNamedMutex::TNamedMutex(const std::string& aName, unsigned aMode) : TNamedMutex(aName, aName, aMode) {}

TNamedMutex::TNamedMutex(const std::string& aName, const std::string& aDebugName, unsigned aMode)
    : TCustomMutex(aDebugName) {
    bool alreadyExists = false;
    // A mutex that cannot be created is an error, never a first instance: a single-instance check
    // must not pass because the lock file could not be made.
    if (int error = fHandle.Open(aName, aMode, alreadyExists))
        RaiseFmt("Create: Failed to create mutex: %s", {std::string(strerror(error))});
    fFirstInstance = !alreadyExists;
}

} // namespace foundation
