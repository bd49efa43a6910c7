#include "service/fontops/status.h"

namespace service {

void TFontOperatorStatus::Reset(int32_t aQueueCount, int32_t aFailCount, int32_t aOperationId,
                                uint32_t aOperation) {
    std::lock_guard<std::recursive_mutex> guard(fLock);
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
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fSucceedCount += aAmount;
}

void TFontOperatorStatus::AddFailed(int32_t aAmount) {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fFailCount += aAmount;
}

void TFontOperatorStatus::SetLastFont(const std::string& aName, uint32_t aIcon) {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fLastFontName = aName;
    fLastFontIcon = aIcon;
}

void TFontOperatorStatus::SetActive(bool aActive) {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    fActive = aActive;
}

bool TFontOperatorStatus::Active() const {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    return fActive;
}

int32_t TFontOperatorStatus::SucceedCount() const {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    return fSucceedCount;
}

int32_t TFontOperatorStatus::FailCount() const {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    return fFailCount;
}

void TFontOperatorStatus::AppendStatus(std::string& aText) const {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    aText += "[fontoperator]\r\n";
    aText += "active=" + std::to_string(fActive ? 1 : 0) + "\r\n";
    aText += "operation=" + std::to_string(fOperation & 0xFF) + "\r\n";
    aText += "numqueued=" + std::to_string(fQueueCount) + "\r\n";
    aText += "numsucceeded=" + std::to_string(fSucceedCount) + "\r\n";
    aText += "numfailed=" + std::to_string(fFailCount) + "\r\n";
    aText += "lastfont=" + fLastFontName + "\r\n";
    aText += "lasticon=" + std::to_string(fLastFontIcon) + "\r\n";
    aText += "operationid=" + std::to_string(fOperationId) + "\r\n";
}

} // namespace service
