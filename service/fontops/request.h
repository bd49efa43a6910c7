// A font operation as a caller hands it to the font operator: the operation, what the ids or
// names denote, and the callbacks that report faults while it runs and its end.
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/protocol/managedresource.h"

#include <functional>
#include <string>
#include <vector>

namespace service {

class TFontOperatorRequest;
class TFontOperatorWorkQueue;

// Called once when the job has finished: the fault items, and whether the job ended on an error
// (then the items may not tell the whole story).
using TFontOperatorRequestReady =
    std::function<void(TFontOperatorRequest* aRequest, TFontOperatorWorkQueue* aFaultItems, bool aJobFailed)>;
// Called with the fault items since the previous call.
using TFontOperatorRequestFeedback =
    std::function<void(TFontOperatorRequest* aRequest, TFontOperatorWorkQueue* aItems)>;

// Reference counted: the creator holds one reference, each job that runs it another.
class TFontOperatorRequest : public TManagedResource {
public:
    TFontOperatorRequest(uint32_t aSessionId, uint32_t aOperation, uint8_t aItemType, uint8_t aClientType,
                         TFontOperatorRequestReady aCallback)
        : fCallback(std::move(aCallback)), fSessionId(aSessionId), fOperation(aOperation),
          fItemType(aItemType), fClientType(aClientType) {}
    FOUNDATION_CLASS(TFontOperatorRequest);

    TFontOperatorRequestReady fCallback;
    TFontOperatorRequestFeedback fOnFeedback;
    uint32_t fSessionId;
    uint32_t fOperation;
    std::vector<uint32_t> fItemIds;
    std::vector<std::string> fItemNames;
    uint8_t fItemType;
    uint8_t fClientType;

protected:
    ~TFontOperatorRequest() override = default;
};

} // namespace service
