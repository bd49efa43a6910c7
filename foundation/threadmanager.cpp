#include "foundation/threadmanager.h"

namespace foundation {

namespace {
std::atomic<TThreadExManagerInstance*> gInstance{nullptr};

TThreadExManagerInstance& Instance() {
    TThreadExManagerInstance* instance = gInstance.load(std::memory_order_acquire);
    if (instance) return *instance;
    auto* created = new TThreadExManagerInstance();
    if (gInstance.compare_exchange_strong(instance, created, std::memory_order_acq_rel)) return *created;
    delete created; // another thread was first
    return *instance;
}
} // namespace

int32_t TThreadManager::RegisterObject(const void*, const std::string&) {
    return Instance().NextObjectId();
}
void TThreadManager::RegisterThreadEx(TThreadEx*) {}
void TThreadManager::RegisterThread(const std::string&) {}
void TThreadManager::SetWaitState(int32_t, TThreadExWaitState, const void*, bool, const std::string&,
                                  int32_t) {}

void TThreadManager::Initialise() {}

void TThreadManager::Finalise() {
    delete gInstance.exchange(nullptr);
}

} // namespace foundation
