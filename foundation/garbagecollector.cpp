/*
 * Queues handed-over objects and destroys them in batches on a collector thread. A hand-over
 * passes through the static TGarbageCollector to the single instance, which appends to a locked
 * queue and signals an event; Execute wakes, swaps the queue out and frees it. Once the collector
 * is finalised, terminated or inactive, the calling thread frees the object itself.
 */
#include "foundation/garbagecollector.h"

#include <algorithm>

namespace foundation {

void TGarbage::Free() noexcept {
    if (!fObject) return;
    try {
        fFree(fObject);
    } catch (const std::exception& e) {
        ReportThreadException(e);
    } catch (...) {
    }
    // Cleared so that a second Free on this entry does nothing.
    fObject = nullptr;
}

TGarbageCollectorInstance::TGarbageCollectorInstance()
    : TThreadEx("TGarbageCollector", false), fEventObject("TGarbageCollector.fEventObject", false, true) {}

void TGarbageCollectorInstance::Collect(TGarbage aObject) {
    fTotal.fetch_add(1);
    if (Terminated() || !fActive.load()) {
        aObject.Free();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(fCriticalSection);
        fGarbage.push_back(aObject);
    }
    fEventObject.Signal();
}

void TGarbageCollectorInstance::CollectList(std::vector<TGarbage> aObjects) {
    // Counts hand-overs, not objects: a list of 50 adds 1.
    fTotal.fetch_add(1);
    if (Terminated() || !fActive.load()) {
        for (TGarbage& object : aObjects)
            object.Free();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(fCriticalSection);
        fGarbage.reserve(fGarbage.size() + aObjects.size());
        // Entries are plain pointer pairs without a destructor, so copying them and dropping
        // aObjects frees nothing; the queue now owns the objects.
        fGarbage.insert(fGarbage.end(), aObjects.begin(), aObjects.end());
    }
    fEventObject.Signal();
}

size_t TGarbageCollectorInstance::Queued() const {
    std::lock_guard<std::mutex> lock(fCriticalSection);
    return fGarbage.size();
}

bool TGarbageCollectorInstance::IsBusy() const {
    std::lock_guard<std::mutex> lock(fCriticalSection);
    return !fGarbage.empty() || fWorkLoad.load() > 0;
}

void TGarbageCollectorInstance::LogResults() const {
    LogStringFmt("TGarbageCollector fMax: %d | fTotal: %d | fTotal in list: %d",
                 {static_cast<long long>(fMax.load()), fTotal.load(), static_cast<unsigned long>(Queued())});
}

void TGarbageCollectorInstance::FreeQueued() {
    std::vector<TGarbage> batch;
    {
        std::lock_guard<std::mutex> lock(fCriticalSection);
        // Swapped out so that destructors run without the lock; one that hands over another object
        // would otherwise block on this mutex.
        batch.swap(fGarbage);
    }
    for (TGarbage& object : batch)
        object.Free();
}

void TGarbageCollectorInstance::SetActive(bool aActive) {
    if (aActive) {
        fActive.store(true);
        return;
    }
    // Cleared before draining, so later callers free their own objects. The wait below covers the
    // batch in progress, so a destructor run by the collector thread must not call this: its own
    // batch would never finish.
    fActive.store(false);
    FreeQueued();
    while (IsBusy())
        Sleep(10);
}

void TGarbageCollectorInstance::Execute() {
    std::vector<TGarbage> batch;
    while (!Terminated()) {
        fEventObject.WaitFor(INFINITE);
        if (Terminated()) break;
        {
            std::lock_guard<std::mutex> lock(fCriticalSection);
            batch.swap(fGarbage); // the queue is swapped, never copied
            // Set under the same lock as the swap, or IsBusy could see an empty queue and no work
            // while a batch is still waiting to be freed.
            fWorkLoad.store(int32_t(batch.size()));
        }
        // Load then store is enough, as this thread is the sole writer of fMax.
        if (int64_t(batch.size()) > fMax.load()) fMax.store(int64_t(batch.size()));
        for (TGarbage& object : batch)
            object.Free();
        batch.clear(); // keeps its capacity for the next swap
        fWorkLoad.store(0);
    }
}

void TGarbageCollectorInstance::BeforeDestruction() {
    // Execute leaves its loop on termination without draining, so whatever is still queued is
    // freed here.
    FreeQueued();
    LogResults();
    TThreadEx::BeforeDestruction();
}

// ---------------------------------------------------------------------------------------------
namespace {
std::mutex gInstanceLock;
std::atomic<TGarbageCollectorInstance*> gInstance{nullptr};
std::atomic<bool> gFinalised{false};
} // namespace

TGarbageCollectorInstance& TGarbageCollector::Instance() {
    if (TGarbageCollectorInstance* instance = gInstance.load()) return *instance;
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // Tested again under the lock, since another thread may have created the collector meanwhile.
    // The raw pointer owns it until Finalise.
    if (!gInstance.load()) gInstance.store(TThreadEx::Create<TGarbageCollectorInstance>().release());
    return *gInstance.load();
}

void TGarbageCollector::CollectOne(TGarbage aObject) {
    if (gFinalised.load()) {
        aObject.Free();
        return;
    }
    Instance().Collect(aObject);
}

void TGarbageCollector::CollectMany(std::vector<TGarbage> aObjects) {
    if (gFinalised.load()) {
        for (TGarbage& object : aObjects)
            object.Free();
        return;
    }
    Instance().CollectList(std::move(aObjects));
}

void TGarbageCollector::LogResults() {
    if (TGarbageCollectorInstance* instance = gInstance.load()) instance->LogResults();
}

void TGarbageCollector::Initialise() {
    gFinalised.store(false);
}

void TGarbageCollector::Finalise() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // Set before the collector is destroyed: a destructor that hands over an object then frees it
    // directly instead of entering Instance and waiting for the lock held here.
    gFinalised.store(true);
    TThreadExDeleter()(gInstance.exchange(nullptr));
}

} // namespace foundation
