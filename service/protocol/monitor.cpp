#include "service/protocol/monitor.h"

namespace service {

int TVQKDXActiveSocketMonitor::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "TVQKDXActiveSocketMonitor");
}

void TVQKDXActiveSocketMonitor::AddSocket(uint32_t aSocketId) {
    std::lock_guard guard(fLock);
    if (std::find(fSocketIds.begin(), fSocketIds.end(), aSocketId) != fSocketIds.end()) return;
    fSocketIds.push_back(aSocketId);
    if (fSocketIds.size() == 1) MakeActive(aSocketId);
}

void TVQKDXActiveSocketMonitor::RemoveSocket(uint32_t aSocketId) {
    std::lock_guard guard(fLock);
    auto it = std::find(fSocketIds.begin(), fSocketIds.end(), aSocketId);
    if (it == fSocketIds.end()) return;
    fSocketIds.erase(it);
    if (aSocketId == fActiveId) MakeActive(fSocketIds.empty() ? 0 : fSocketIds.front());
}

uint32_t TVQKDXActiveSocketMonitor::ActiveSocket() const {
    std::lock_guard guard(fLock);
    return fActiveId;
}

void TVQKDXActiveSocketMonitor::SetOnSocketChange(TOnSocketChange aEvent) {
    std::lock_guard guard(fLock);
    fOnSocketChange = std::move(aEvent);
}

void TVQKDXActiveSocketMonitor::MakeActive(uint32_t aSocketId) {
    uint32_t old = fActiveId;
    fActiveId = aSocketId;
    if (fOnSocketChange) fOnSocketChange(old, aSocketId);
}

} // namespace service
