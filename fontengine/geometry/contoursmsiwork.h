// The work accounting of one boolean operation, shared by everything it calls on this thread.
#pragma once

#include "fontengine/geometry/contoursmsi.h"

namespace fontengine::msi {

struct TActiveWork {
    TMSIClock* Clock = nullptr;
    uint64_t Start = 0;
    uint64_t Timeout = 10000;
    void Charge(long long aUnits);

private:
    long long fUntilTimeCheck = 1 << 16;
};

extern thread_local TActiveWork* gActive;

inline void Charge(long long aUnits) {
    if (gActive) gActive->Charge(aUnits);
}

// Makes an operation's clock the one charged while it runs.
class TActiveWorkScope {
public:
    TActiveWorkScope(TMSIClock& aClock, uint64_t aStart, uint64_t aTimeout) : fPrevious(gActive) {
        fWork.Clock = &aClock;
        fWork.Start = aStart;
        fWork.Timeout = aTimeout;
        gActive = &fWork;
    }
    ~TActiveWorkScope() { gActive = fPrevious; }
    TActiveWorkScope(const TActiveWorkScope&) = delete;
    TActiveWorkScope& operator=(const TActiveWorkScope&) = delete;

private:
    TActiveWork fWork;
    TActiveWork* fPrevious;
};

// The operations' time limit in ms: 0, or anything from 10000 up, gives 10000.
inline uint64_t EffectiveTimeout(int aTimeout) {
    return aTimeout >= 1 && aTimeout <= 9999 ? uint64_t(aTimeout) : 10000;
}

} // namespace fontengine::msi
