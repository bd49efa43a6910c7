#include "proxy/fontchangenotifier.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace proxy {

namespace {
std::recursive_mutex gLock;
std::vector<TFontChangeNotifier*> gEnabled;
} // namespace

TFontChangeNotifier::TFontChangeNotifier(std::function<void()> aOnChange) : fOnChange(std::move(aOnChange)) {}

TFontChangeNotifier::~TFontChangeNotifier() {
    SetEnabled(false);
}

bool TFontChangeNotifier::Enabled() const {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return fEnabled;
}

void TFontChangeNotifier::SetEnabled(bool aValue) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    if (fEnabled == aValue) return;
    fEnabled = aValue;
    if (aValue)
        gEnabled.push_back(this);
    else
        gEnabled.erase(std::remove(gEnabled.begin(), gEnabled.end(), this), gEnabled.end());
}

int TFontChangeNotifier::Dispatch() {
    // The lock is held through the calls, so that a notifier being disabled on another thread
    // waits until its handler has returned.
    std::lock_guard<std::recursive_mutex> lock(gLock);
    const std::vector<TFontChangeNotifier*> enabled = gEnabled;
    int called = 0;
    for (TFontChangeNotifier* n : enabled) {
        if (!n->fEnabled || !n->fOnChange) continue;
        n->fOnChange();
        ++called;
    }
    return called;
}

} // namespace proxy
