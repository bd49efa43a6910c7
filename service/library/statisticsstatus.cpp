/*
 * Holds the figures last handed in by the setters, zero until then, and writes them to the report
 * as two sections.
 */
#include "service/library/statisticsstatus.h"

namespace service {

void TFontStatisticsStatus::SetLibraryStats(int32_t aActiveCount, int32_t aFontCount) {
    foundation::TLockGuard guard(Manager());
    fActiveCount = aActiveCount;
    fFontCount = aFontCount;
}

void TFontStatisticsStatus::SetRegIssueStats(int32_t aLastIssueId, int32_t aIssueCount) {
    foundation::TLockGuard guard(Manager());
    fLastRegIssueId = aLastIssueId;
    fRegIssueCount = aIssueCount;
}

// The two pairs are set by separate calls, so one report can show new library counts beside older
// issue figures.
void TFontStatisticsStatus::AppendStatus(TStatusReportBuilder& aBuilder) {
    foundation::TLockGuard guard(Manager());
    aBuilder.AppendSection("statistics");
    aBuilder.AppendValue("fontcount", fFontCount);
    aBuilder.AppendValue("activecount", fActiveCount);
    aBuilder.AppendSection("registryfixer");
    aBuilder.AppendValue("issuecount", fRegIssueCount);
    aBuilder.AppendValue("lastissueid", fLastRegIssueId);
}

} // namespace service
