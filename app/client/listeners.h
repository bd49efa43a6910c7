// Listener lists of the client modules: registered from any thread, called in registration order.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace app {

// A listener list that may be changed from any thread; Broadcast runs under its lock.
template <class... A> class TListenerList {
public:
    using TListener = std::function<void(A...)>;
    int Add(TListener aListener) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        fListeners.emplace_back(fNextId, std::move(aListener));
        return fNextId++;
    }
    void Remove(int aId) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        std::erase_if(fListeners, [&](const auto& l) { return l.first == aId; });
    }
    bool Empty() {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        return fListeners.empty();
    }
    // A listener's exception ends the broadcast and passes on.
    void Broadcast(A... aArgs) {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        const auto listeners = fListeners;
        for (const auto& l : listeners)
            l.second(aArgs...);
    }

private:
    std::recursive_mutex fLock;
    std::vector<std::pair<int, TListener>> fListeners;
    int fNextId = 1;
};

} // namespace app
