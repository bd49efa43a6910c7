// The pre-indexer's status: files queued, unknown and known in the current cycle.
#pragma once

#include "service/indexing/cyclestatus.h"

#include <cstdint>

namespace service {

class TFontPreIndexerStatus : public TIndexingStatusObject {
public:
    using TIndexingStatusObject::TIndexingStatusObject;
    const char* ClassName() const override { return "TFontPreIndexerStatus"; }

    void UpdateQueued(int32_t aQueue, int32_t aUnKnown);
    void UpdateUnknown();
    void UpdateKnown();
    void UpdateFoldersKnown();
    void WriteStatus(std::string& aText) override;
    void CycleStarting() override;

    int32_t Queued();
    int32_t Unknown();
    int32_t Known();
    int32_t FoldersKnown();

private:
    int32_t fQueued = 0;
    int32_t fUnKnown = 0;
    int32_t fKnown = 0;
    int32_t fFoldersKnown = 0;
};

// The grabber's status: only whether it is busy.
class TResourceGrabberStatus : public TIndexingStatusObject {
public:
    using TIndexingStatusObject::TIndexingStatusObject;
    const char* ClassName() const override { return "TResourceGrabberStatus"; }
};

} // namespace service
