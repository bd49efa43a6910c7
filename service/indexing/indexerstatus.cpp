/*
 * Counts what the indexer did in one cycle and reports it as the "indexer" section. Each method
 * here takes the cycle manager's guard, so a report or a sum of several counters does not mix old
 * and new values. CycleStarting sets the counts back to zero and the updates then add to them.
 * Some updates assert that the indexer is active, while duplicates, queue counts and failed stores
 * are accepted at any time.
 */
#include "service/indexing/indexerstatus.h"

namespace service {

void TFontIndexerStatus::UpdateDupeCount(int32_t aDupes) {
    TCycleGuard guard(Manager());
    fDupeCount += aDupes;
}

void TFontIndexerStatus::UpdateErrorCount(int32_t aErrors) {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontIndexerStatus.UpdateErrorCount while not active?!");
    fErrorCount += aErrors;
}

void TFontIndexerStatus::StoreFailed(int32_t aErrors) {
    TCycleGuard guard(Manager());
    fErrorCount += aErrors;
    // Done under the same guard as the count, so nobody holding the guard sees these errors
    // without the failed mark.
    Manager().MarkCycleFailed();
}

void TFontIndexerStatus::UpdateFontCounts(int32_t aNewFonts, int32_t aNewResources) {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontIndexerStatus.UpdateFontCounts while not active?!");
    fNewFonts += aNewFonts;
    fNewResources += aNewResources;
}

void TFontIndexerStatus::UpdateLastFont(const std::string& aFontName, int32_t aIcon) {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontIndexerStatus.UpdateLastFont while not active?!");
    fLastFontName = aFontName;
    fLastFontIcon = aIcon;
}

void TFontIndexerStatus::UpdateQueueCount(int32_t aQueued, int32_t aReQueued) {
    TCycleGuard guard(Manager());
    fQueueCount += aQueued;
    fReQueueCount += aReQueued;
}

void TFontIndexerStatus::UpdateTimePeriod(uint32_t aPeriodTime, uint64_t aPeriodSize) {
    TCycleGuard guard(Manager());
    Assert(Active(), "TFontIndexerStatus.UpdateTimePeriod while not active?!");
    // The period is in milliseconds: 500000 bytes in 250 ms give 500000 * 1000 / 250 = 2000000
    // bytes per second. A zero period keeps the previous rate and avoids a division by zero.
    if (aPeriodTime > 0) fBytesPerSecond = int32_t(aPeriodSize * 1000 / aPeriodTime);
}

void TFontIndexerStatus::AppendStatus(TStatusReportBuilder& aBuilder) {
    TCycleGuard guard(Manager());
    aBuilder.AppendSection("indexer");
    aBuilder.AppendValue("active", std::string(BoolText(Active())));
    aBuilder.AppendValue("total", fQueueCount);
    aBuilder.AppendValue("newfonts", fNewFonts);
    aBuilder.AppendValue("newres", fNewResources);
    aBuilder.AppendValue("dupes", fDupeCount);
    aBuilder.AppendValue("errors", fErrorCount);
    aBuilder.AppendValue("lastfont", fLastFontName);
    aBuilder.AppendValue("lasticon", fLastFontIcon);
}

void TFontIndexerStatus::CycleStarting() {
    TCycleGuard guard(Manager());
    fLastFontName.clear();
    // The same value the field has before the first font is reported.
    fLastFontIcon = -1;
    fDupeCount = fErrorCount = fNewResources = fNewFonts = fQueueCount = fReQueueCount = 0;
    fFontsPerSecond = fBytesPerSecond = fEstimateRemain = 0;
}

// Generates the locked getters. The guard is held while Expr is read, so TotalIndexed adds its
// three counters from one moment; new fonts are not part of that total.
#define STATUS_GETTER(Name, Expr)                                                                            \
    int32_t TFontIndexerStatus::Name() const {                                                               \
        TCycleGuard guard(Manager());                                                                        \
        return Expr;                                                                                         \
    }
STATUS_GETTER(ReQueueCount, fReQueueCount)
STATUS_GETTER(TotalIndexed, fDupeCount + fErrorCount + fNewResources)
STATUS_GETTER(DupeCount, fDupeCount)
STATUS_GETTER(ErrorCount, fErrorCount)
STATUS_GETTER(NewFonts, fNewFonts)
STATUS_GETTER(NewResources, fNewResources)
STATUS_GETTER(QueueCount, fQueueCount)
#undef STATUS_GETTER

} // namespace service
