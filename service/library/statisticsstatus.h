// The statistics' status object: the library counts and registry issue figures of the report's
// [statistics] and [registryfixer] sections.
#pragma once

#include "service/library/cyclemanager.h"

namespace service {

class TFontStatisticsStatus : public TCycleStatusObject {
public:
    explicit TFontStatisticsStatus(TCycleManager& aManager)
        : TCycleStatusObject(aManager, TCycleStatusKind::cskStatistics, "TFontStatisticsStatus") {}

    // Both store under the manager's lock, so a report never sees half an update.
    void SetLibraryStats(int32_t aActiveCount, int32_t aFontCount);
    void SetRegIssueStats(int32_t aLastIssueId, int32_t aIssueCount);

    void AppendStatus(TStatusReportBuilder& aBuilder) override;

private:
    int32_t fActiveCount = 0;
    int32_t fFontCount = 0;
    int32_t fRegIssueCount = 0;
    int32_t fLastRegIssueId = 0;
};

} // namespace service
