/*
 * Keeps the pre-indexer's per-cycle counters behind the cycle manager's lock, which updates, reads
 * and the reset all take. A cycle start zeroes the counters, the update methods then add to them,
 * and the status report and getters read them back.
 */
#include "service/indexing/preindexerstatus.h"

namespace service {

// Adds both amounts to the running totals rather than replacing them; with 10 queued, a call with
// 5 and 2 leaves 15 queued and unknown raised by 2.
void TFontPreIndexerStatus::UpdateQueued(int32_t aQueue, int32_t aUnKnown) {
    TCycleGuard guard(Manager());
    fQueued += aQueue;
    fUnKnown += aUnKnown;
}

void TFontPreIndexerStatus::UpdateUnknown() {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontPreIndexerStatus.UpdateUnknown while not active?!");
    ++fUnKnown;
}

void TFontPreIndexerStatus::UpdateKnown() {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontPreIndexerStatus.UpdateKnown while not active?!");
    ++fKnown;
}

void TFontPreIndexerStatus::UpdateFoldersKnown() {
    TCycleGuard guard(Manager());
    ++fFoldersKnown;
}

void TFontPreIndexerStatus::AppendStatus(TStatusReportBuilder& aBuilder) {
    // One guard spans the whole section, so the three counts belong to the same moment.
    TCycleGuard guard(Manager());
    aBuilder.AppendSection("preindexer");
    aBuilder.AppendValue("active", std::string(BoolText(Active())));
    aBuilder.AppendValue("queued", fQueued);
    aBuilder.AppendValue("unknown", fUnKnown);
    aBuilder.AppendValue("known", fKnown);
}

void TFontPreIndexerStatus::CycleStarting() {
    TCycleGuard guard(Manager());
    fQueued = fUnKnown = fKnown = fFoldersKnown = 0;
}

int32_t TFontPreIndexerStatus::Queued() const {
    TCycleGuard guard(Manager());
    return fQueued;
}
int32_t TFontPreIndexerStatus::Unknown() const {
    TCycleGuard guard(Manager());
    return fUnKnown;
}
int32_t TFontPreIndexerStatus::Known() const {
    TCycleGuard guard(Manager());
    return fKnown;
}
int32_t TFontPreIndexerStatus::FoldersKnown() const {
    TCycleGuard guard(Manager());
    return fFoldersKnown;
}

} // namespace service
