// The font-change notifier both hosts of libvqglyphrane carry: passes the session's font-change
// broadcast to a handler while enabled. A host's message loop hands every font-change message it
// receives to Dispatch, on its main thread. Header only: hosts use it, the library never does.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace clientlib {

class TFontChangeNotifier {
public:
    explicit TFontChangeNotifier(std::function<void()> aOnChange) : fOnChange(std::move(aOnChange)) {}
    ~TFontChangeNotifier() { SetEnabled(false); }
    TFontChangeNotifier(const TFontChangeNotifier&) = delete;
    TFontChangeNotifier& operator=(const TFontChangeNotifier&) = delete;

    bool Enabled() const {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        return fEnabled;
    }
    void SetEnabled(bool aValue) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (fEnabled == aValue) return;
        fEnabled = aValue;
        if (aValue)
            EnabledList().push_back(this);
        else
            std::erase(EnabledList(), this);
    }

    // Calls the handler of every enabled notifier; the number called. The lock is held through the
    // calls, so that a notifier being disabled on another thread waits until its handler returned.
    static int Dispatch() {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        const std::vector<TFontChangeNotifier*> enabled = EnabledList();
        int called = 0;
        for (TFontChangeNotifier* n : enabled) {
            if (!n->fEnabled || !n->fOnChange) continue;
            n->fOnChange();
            ++called;
        }
        return called;
    }

private:
    static std::recursive_mutex& Lock() {
        static std::recursive_mutex lock;
        return lock;
    }
    static std::vector<TFontChangeNotifier*>& EnabledList() {
        static std::vector<TFontChangeNotifier*> list;
        return list;
    }

    std::function<void()> fOnChange;
    bool fEnabled = false;
};

} // namespace clientlib
