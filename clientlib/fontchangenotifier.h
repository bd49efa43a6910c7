// The font-change notifier both hosts of libvqglyphrane carry: passes the session's font-change
// broadcast to a handler while enabled. A host's message loop hands every font-change message it
// receives to Dispatch, on its main thread. Also the forwarding of those broadcasts to the library's
// font status monitor that both hosts' modules share. Header only: hosts use it, the library never
// does.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "clientlib/sessionapi.h"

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

// Holds the library's font status monitor and passes each broadcast on to it between Start and Stop.
class TFontStatusForwarder {
public:
    // aOnForward runs before each report to the library (the modules log there).
    explicit TFontStatusForwarder(std::function<void()> aOnForward)
        : fOnForward(std::move(aOnForward)), fNotifier([this] { Forward(); }) {}
    ~TFontStatusForwarder() {
        fNotifier.SetEnabled(false);
        Unload();
    }

    // False when the library lacks the feature.
    bool Load(IVQKDXClient* aClient) {
        std::lock_guard<std::mutex> lock(fLock);
        Release();
        IInterface* intf = nullptr;
        if (!aClient || !aClient->GetInterface(kFontStatusMonitorGuid, &intf) || !intf) return false;
        fStatusMonitor = static_cast<IGlyphraneFontStatusMonitor*>(intf);
        return true;
    }
    // Hooks the broadcast, then tells the service that this client passes them on.
    void Start() {
        fNotifier.SetEnabled(true);
        std::lock_guard<std::mutex> lock(fLock);
        if (fStatusMonitor) fStatusMonitor->SupportWMFontChange();
    }
    void Stop() { fNotifier.SetEnabled(false); }
    void Unload() {
        std::lock_guard<std::mutex> lock(fLock);
        Release();
    }

private:
    void Forward() {
        if (fOnForward) fOnForward();
        std::lock_guard<std::mutex> lock(fLock);
        if (fStatusMonitor) fStatusMonitor->WMFontChangeReceived();
    }
    void Release() {
        if (fStatusMonitor) fStatusMonitor->_Release();
        fStatusMonitor = nullptr;
    }

    std::function<void()> fOnForward;
    TFontChangeNotifier fNotifier;
    std::mutex fLock; // the forwarding runs on the main thread, the phases on others
    IGlyphraneFontStatusMonitor* fStatusMonitor = nullptr;
};

} // namespace clientlib
