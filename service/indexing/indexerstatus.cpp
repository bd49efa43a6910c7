#include "service/indexing/indexerstatus.h"

namespace service {

void TFontIndexerStatus::UpdateDupeCount(int32_t aDupes) {
    TStatusGuard guard(fHost.StatusLock());
    fDupeCount += aDupes;
}

void TFontIndexerStatus::UpdateErrorCount(int32_t aErrors) {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontIndexerStatus.UpdateErrorCount while not active?!");
    fErrorCount += aErrors;
}

void TFontIndexerStatus::UpdateFontCounts(int32_t aNewFonts, int32_t aNewResources) {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontIndexerStatus.UpdateFontCounts while not active?!");
    fNewFonts += aNewFonts;
    fNewResources += aNewResources;
}

void TFontIndexerStatus::UpdateLastFont(const std::string& aFontName, int32_t aIcon) {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontIndexerStatus.UpdateLastFont while not active?!");
    fLastFontName = aFontName;
    fLastFontIcon = aIcon;
}

void TFontIndexerStatus::UpdateQueueCount(int32_t aQueued, int32_t aReQueued) {
    TStatusGuard guard(fHost.StatusLock());
    fQueueCount += aQueued;
    fReQueueCount += aReQueued;
}

void TFontIndexerStatus::UpdateTimePeriod(uint32_t aPeriodTime, uint64_t aPeriodSize) {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontIndexerStatus.UpdateTimePeriod while not active?!");
    if (aPeriodTime > 0) fBytesPerSecond = int32_t(aPeriodSize * 1000 / aPeriodTime);
}

void TFontIndexerStatus::WriteStatus(std::string& aText) {
    TStatusGuard guard(fHost.StatusLock());
    aText += "[indexer]\n";
    aText += std::string("active=") + BoolText(fActive) + "\n";
    aText += "total=" + std::to_string(fQueueCount) + "\n";
    aText += "newfonts=" + std::to_string(fNewFonts) + "\n";
    aText += "newres=" + std::to_string(fNewResources) + "\n";
    aText += "dupes=" + std::to_string(fDupeCount) + "\n";
    aText += "errors=" + std::to_string(fErrorCount) + "\n";
    aText += "lastfont=" + fLastFontName + "\n";
    aText += "lasticon=" + std::to_string(fLastFontIcon) + "\n";
}

void TFontIndexerStatus::CycleStarting() {
    TStatusGuard guard(fHost.StatusLock());
    fLastFontName.clear();
    fLastFontIcon = -1;
    fDupeCount = fErrorCount = fNewResources = fNewFonts = fQueueCount = fReQueueCount = 0;
    fFontsPerSecond = fBytesPerSecond = fEstimateRemain = 0;
}

#define STATUS_GETTER(Name, Expr)                                                                                      \
    int32_t TFontIndexerStatus::Name() {                                                                               \
        TStatusGuard guard(fHost.StatusLock());                                                                        \
        return Expr;                                                                                                   \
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
