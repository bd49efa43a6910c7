// Numbers the thread and synchronisation objects of the process (their debug ids).
#pragma once

#include "foundation/threadlist.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace foundation {

class TThreadEx;

class TThreadExManagerInstance {
public:
    int32_t NextObjectId() { return fLastObjectId.fetch_add(1) + 1; }

private:
    std::atomic<int32_t> fLastObjectId{0};
};

class TThreadManager {
public:
    // The next object id; the first is 1. Lock-free.
    static int32_t RegisterObject(const void* aObject, const std::string& aName);
    // Accepted and dropped: nothing in this system reads them.
    static void RegisterThreadEx(TThreadEx* aThread);
    static void RegisterThread(const std::string& aName);
    static void SetWaitState(int32_t aObjectId, TThreadExWaitState aThreadState, const void* aObject,
                             bool aActive, const std::string& aState, int32_t aRefCount);

    // Unit procedure of the process start and end (priority 1): finalising frees the instance.
    static void Initialise();
    static void Finalise();
};

} // namespace foundation
