// The indexer's status: whether it is busy, what it did in the current cycle, its report section.
#pragma once

#include "service/indexing/preindexerstatus.h"

#include <cstdint>
#include <string>

namespace service {

class TFontIndexerStatus : public TCycleStatusObject {
public:
    explicit TFontIndexerStatus(TCycleManager& aManager)
        : TCycleStatusObject(aManager, TCycleStatusKind::cskIndexer, "TFontIndexerStatus") {}

    void UpdateDupeCount(int32_t aDupes);
    void UpdateErrorCount(int32_t aErrors);
    // Work that was found but not stored: counted as errors, and the cycle is marked failed.
    void StoreFailed(int32_t aErrors);
    void UpdateFontCounts(int32_t aNewFonts, int32_t aNewResources);
    void UpdateLastFont(const std::string& aFontName, int32_t aIcon);
    void UpdateQueueCount(int32_t aQueued, int32_t aReQueued);
    void UpdateTimePeriod(uint32_t aPeriodTime, uint64_t aPeriodSize);
    void AppendStatus(TStatusReportBuilder& aBuilder) override;
    void CycleStarting() override;

    int32_t ReQueueCount() const override;
    int32_t TotalIndexed() const override;
    int32_t DupeCount() const;
    int32_t ErrorCount() const;
    int32_t NewFonts() const;
    int32_t NewResources() const;
    int32_t QueueCount() const;

private:
    std::string fLastFontName;
    int32_t fLastFontIcon = -1;
    int32_t fDupeCount = 0;
    int32_t fErrorCount = 0;
    int32_t fNewResources = 0;
    int32_t fNewFonts = 0;
    int32_t fQueueCount = 0;
    int32_t fReQueueCount = 0;
    int32_t fFontsPerSecond = 0;
    int32_t fBytesPerSecond = 0;
    int32_t fEstimateRemain = 0;
};

} // namespace service
