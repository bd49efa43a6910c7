// The pre-indexer's status: files queued, unknown and known in the current cycle.
#pragma once

#include "service/library/cyclemanager.h"

#include <cstdint>

namespace service {

// Counters that live for one cycle and are guarded by the manager's lock rather than one of their
// own. UpdateUnknown and UpdateKnown assert that the status is active; the other updates do not.
class TFontPreIndexerStatus : public TCycleStatusObject {
public:
    explicit TFontPreIndexerStatus(TCycleManager& aManager)
        : TCycleStatusObject(aManager, TCycleStatusKind::cskPreIndexer, "TFontPreIndexerStatus") {}

    void UpdateQueued(int32_t aQueue, int32_t aUnKnown);
    void UpdateUnknown();
    void UpdateKnown();
    void UpdateFoldersKnown();
    void AppendStatus(TStatusReportBuilder& aBuilder) override;
    void CycleStarting() override;

    // Each getter locks separately, so two calls in a row may straddle an update or a cycle start
    // and need not add up.
    int32_t Queued() const;
    int32_t Unknown() const;
    int32_t Known() const override;
    int32_t FoldersKnown() const;

private:
    // Touch these only while holding a TCycleGuard on Manager().
    int32_t fQueued = 0;
    int32_t fUnKnown = 0;
    int32_t fKnown = 0;
    int32_t fFoldersKnown = 0;
};

// The grabber's status: only whether it is busy.
class TResourceGrabberStatus : public TCycleStatusObject {
public:
    explicit TResourceGrabberStatus(TCycleManager& aManager)
        : TCycleStatusObject(aManager, TCycleStatusKind::cskResourceGrabber, "TResourceGrabberStatus") {}
};

using TCycleGuard = foundation::TLockGuard<TCycleManager>;

inline const char* BoolText(bool aValue) {
    return aValue ? "True" : "False";
}

} // namespace service
