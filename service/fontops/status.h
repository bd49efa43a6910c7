// The running font operation's progress, as the status report shows it.
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/library/cyclemanager.h"

#include <cstdint>
#include <string>

namespace service {

// Counts of fonts, not of work items: a collection item counts with its sub-items. Every field
// is read and written under the cycle manager's lock, so a report never sees half an update.
class TFontOperatorStatus : public TCycleStatusObject {
public:
    explicit TFontOperatorStatus(TCycleManager& aManager);

    void Reset(int32_t aQueueCount, int32_t aFailCount, int32_t aOperationId, uint32_t aOperation);
    void AddSucceeded(int32_t aAmount);
    void AddFailed(int32_t aAmount);
    void SetLastFont(const std::string& aName, uint32_t aIcon);
    int32_t SucceedCount() const;
    int32_t FailCount() const;
    // The "[fontoperator]" section.
    void AppendStatus(TStatusReportBuilder& aBuilder) override;

private:
    int32_t fQueueCount = 0;
    int32_t fSucceedCount = 0;
    int32_t fFailCount = 0;
    std::string fLastFontName;
    uint32_t fLastFontIcon = 0;
    uint32_t fOperation = 0;
    int32_t fOperationId = 0;
};

} // namespace service
