#include "service/fontops/status.h"

namespace service {

using TManagerLock = foundation::TLockGuard<TCycleManager>;

TFontOperatorStatus::TFontOperatorStatus(TCycleManager& aManager)
    : TCycleStatusObject(aManager, TCycleStatusKind::cskFontOperator, "TFontOperatorStatus") {}

void TFontOperatorStatus::Reset(int32_t aQueueCount, int32_t aFailCount, int32_t aOperationId,
                                uint32_t aOperation) {
    TManagerLock guard(Manager());
    fQueueCount = aQueueCount;
    fFailCount = aFailCount;
    fSucceedCount = 0;
    fLastFontName.clear();
    fLastFontIcon = 0;
    fOperation = aOperation;
    fOperationId = aOperationId;
    SetActive(true);
}

void TFontOperatorStatus::AddSucceeded(int32_t aAmount) {
    TManagerLock guard(Manager());
    fSucceedCount += aAmount;
}

void TFontOperatorStatus::AddFailed(int32_t aAmount) {
    TManagerLock guard(Manager());
    fFailCount += aAmount;
}

void TFontOperatorStatus::SetLastFont(const std::string& aName, uint32_t aIcon) {
    TManagerLock guard(Manager());
    fLastFontName = aName;
    fLastFontIcon = aIcon;
}

int32_t TFontOperatorStatus::SucceedCount() const {
    TManagerLock guard(Manager());
    return fSucceedCount;
}

int32_t TFontOperatorStatus::FailCount() const {
    TManagerLock guard(Manager());
    return fFailCount;
}

void TFontOperatorStatus::AppendStatus(TStatusReportBuilder& aBuilder) {
    TManagerLock guard(Manager());
    aBuilder.AppendSection("fontoperator");
    aBuilder.AppendValue("active", Active() ? 1 : 0);
    aBuilder.AppendValue("operation", int64_t(fOperation & 0xFF));
    aBuilder.AppendValue("numqueued", fQueueCount);
    aBuilder.AppendValue("numsucceeded", fSucceedCount);
    aBuilder.AppendValue("numfailed", fFailCount);
    aBuilder.AppendValue("lastfont", fLastFontName);
    aBuilder.AppendValue("lasticon", int64_t(fLastFontIcon));
    aBuilder.AppendValue("operationid", fOperationId);
}

} // namespace service
