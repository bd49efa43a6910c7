// Helpers for nodes that keep per-client data: the active-client monitor, which picks one client
// among those able to work in a user's session, and a list of per-socket objects.
#pragma once

#include "foundation/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace service {

class TVQKDXActiveSocketMonitor : public foundation::TObjectEx {
public:
    using TOnSocketChange = std::function<void(uint32_t aOldSocketId, uint32_t aNewSocketId)>;

    FOUNDATION_CLASS(TVQKDXActiveSocketMonitor);
    int GetLogTag() const override;

    // The first id registered becomes the active one; an id already listed changes nothing, so a
    // repeated announcement leaves no stale entry behind when its client leaves.
    void AddSocket(uint32_t aSocketId);
    // When the active id leaves, the earliest remaining one takes over (0 when none remains).
    void RemoveSocket(uint32_t aSocketId);
    uint32_t ActiveSocket() const;
    // Called under the monitor's lock with the old and the new active id.
    void SetOnSocketChange(TOnSocketChange aEvent);

private:
    void MakeActive(uint32_t aSocketId);

    uint32_t fActiveId = 0;
    mutable std::recursive_mutex fLock;
    TOnSocketChange fOnSocketChange;
    std::vector<uint32_t> fSocketIds;
};

// Per-socket objects of one type, owned by the list.
template <class T> class TVQKDXSocketDataList : public foundation::TObjectEx {
public:
    ~TVQKDXSocketDataList() override {
        std::lock_guard guard(fLock);
        Assert(fDataEntries.empty(), "Socket data list is not empty!");
    }
    FOUNDATION_CLASS(TVQKDXSocketDataList);

    void AddSocket(uint32_t aSocketId, std::unique_ptr<T> aUserObject) {
        std::lock_guard guard(fLock);
        fDataEntries.push_back(TDataEntry{aSocketId, std::move(aUserObject)});
    }
    // Removes the first entry of the id; its object is freed unless aFreeObject is false, when it
    // is handed back to the caller.
    std::unique_ptr<T> RemoveSocket(uint32_t aSocketId, bool aFreeObject = true) {
        std::lock_guard guard(fLock);
        auto it = std::find_if(fDataEntries.begin(), fDataEntries.end(),
                               [&](const TDataEntry& e) { return e.Index == aSocketId; });
        if (it == fDataEntries.end()) return nullptr;
        std::unique_ptr<T> object = std::move(it->_Object);
        fDataEntries.erase(it);
        if (aFreeObject) object.reset();
        return object;
    }
    // The object of the first entry with the id; aUserObject is left alone when there is none.
    bool GetSocketData(uint32_t aSocketId, T*& aUserObject) const {
        std::lock_guard guard(fLock);
        for (const TDataEntry& e : fDataEntries)
            if (e.Index == aSocketId) {
                aUserObject = e._Object.get();
                return true;
            }
        return false;
    }

private:
    struct TDataEntry {
        uint32_t Index;
        std::unique_ptr<T> _Object;
    };
    mutable std::mutex fLock;
    std::vector<TDataEntry> fDataEntries;
};

} // namespace service
