// Frees objects later, on its own thread and in batches, so that worker and socket threads hand over
// what they must not free themselves (a finished pool job, a result still on screen) and go on.
#pragma once

#include "foundation/threadex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

// One handed-over object and how to free it.
struct TGarbage {
    void* fObject = nullptr;
    void (*fFree)(void*) = nullptr;

    template <class T> static TGarbage Of(std::unique_ptr<T> aObject) {
        return TGarbage{aObject.release(), [](void* p) { delete static_cast<T*>(p); }};
    }
    // Frees the object; a destructor that raises becomes an error report.
    void Free() noexcept;
};

class TGarbageCollectorInstance : public TThreadEx {
public:
    TGarbageCollectorInstance();
    FOUNDATION_CLASS(TGarbageCollectorInstance);
    int GetLogTag() const override { return 0; }

    void Collect(TGarbage aObject);
    void CollectList(std::vector<TGarbage> aObjects);
    void LogResults() const;

    bool Active() const { return fActive.load(); }
    // Switching off frees what is queued on the calling thread and waits until the collector has
    // finished its batch; from then on hand-overs are freed at once by the caller.
    void SetActive(bool aActive);
    bool IsBusy() const;

    uint32_t Total() const { return fTotal.load(); }
    int64_t Max() const { return fMax.load(); }
    size_t Queued() const;

    void BeforeDestruction() override;

protected:
    void Execute() override;
    void TerminatedSet() override { fEventObject.Signal(); }

private:
    void FreeQueued();

    std::atomic<uint32_t> fTotal{0};
    std::atomic<int64_t> fMax{0};
    std::vector<TGarbage> fGarbage;
    mutable std::mutex fCriticalSection;
    TEventObject fEventObject;
    std::atomic<bool> fActive{true};
    std::atomic<int32_t> fWorkLoad{0};
};

class TGarbageCollector {
public:
    // Hands over one object (none is accepted and ignored).
    template <class T> static void Collect(std::unique_ptr<T> aObject) {
        CollectOne(TGarbage::Of(std::move(aObject)));
    }
    // Hands over every object of the list in list order, as one hand-over; the list is left empty.
    template <class T> static void CollectList(std::vector<std::unique_ptr<T>>& aList) {
        std::vector<TGarbage> objects;
        objects.reserve(aList.size());
        for (auto& object : aList)
            objects.push_back(TGarbage::Of(std::move(object)));
        aList.clear();
        CollectMany(std::move(objects));
    }
    static void LogResults();
    // The collector, created on first use.
    static TGarbageCollectorInstance& Instance();

    // Unit procedure (priority 6). Finalising frees everything still queued and the collector;
    // hand-overs after it are freed at once. Initialising allows a collector again.
    static void Initialise();
    static void Finalise();

private:
    static void CollectOne(TGarbage aObject);
    static void CollectMany(std::vector<TGarbage> aObjects);
};

} // namespace foundation
