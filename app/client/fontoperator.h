// The program's client of the service's font operator: everything done to fonts as files or
// system fonts (install, load, uninstall, delete, ignore, move, copy, registry repairs) goes out as
// one batch: BeginUpdate, the ids, then EndUpdate. Completion reaches the caller on the main thread;
// the service's feedback rows (fonts whose operation did not simply succeed) reach one listener.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "foundation/cardinallist.h"
#include "foundation/methodlist.h"
#include "service/db/virtualset.h"
#include "service/payloads/fontoperation.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace app {

FOUNDATION_EXCEPTION(ELettrixFontOperatorException, ELettrixClientModuleException);

using service::TFontOperation;
// The caller told of the operation's end: an object's method without arguments.
using TFontOperatorReady = foundation::TMethod<>;
// The set belongs to the module and is emptied when the listener returns.
using TFontOperatorFeedback = std::function<void(service::TVirtualResultSet& aFeedback)>;

struct TFontOperatorRequest {
    int32_t RequestId = 0;
    TFontOperatorReady Callback;
};
using TFontOperatorRequestList = TClientRequestList<TFontOperatorRequest>;

class TLettrixFontOperator : public TLettrixClientModule {
public:
    ~TLettrixFontOperator() override;
    const char* ClassName() const override { return "TLettrixFontOperator"; }
    std::string LogTag() const override { return "Module.FontInstaller"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    // One batch at a time, on the main thread: BeginUpdate, the Add calls, then one of the ends.
    void BeginUpdate(TFontOperation aOperation);
    void AddFontId(uint32_t aId);
    void AddFontIds(const foundation::TCardinalList& aIds);
    void AddCollectionId(uint32_t aId);
    void AddCollectionIds(const foundation::TCardinalList& aIds);
    void AddGroupId(uint32_t aId);
    void AddGroupIds(const foundation::TCardinalList& aIds);
    // The group of the fonts added so far; a second call names the target group.
    void AddFontGroupId(uint32_t aId);
    void AddRegIssueId(uint32_t aId);
    void AddRegIssueIds(const foundation::TCardinalList& aIds);
    void AddErrResId(uint32_t aId);
    void AddErrResIds(const foundation::TCardinalList& aIds);
    // Sends the batch; the request id, or -1 when nothing was sent (a batch without ids is never
    // sent, and nothing waits for its completion).
    int32_t EndUpdate();
    int32_t EndUpdateCallback(const TFontOperatorReady& aCallback);
    void EndUpdateAbort();

    // Forgets the completion callback of pending requests of that routine and object.
    void AbortRequest(const TFontOperatorReady& aCallback);
    void AbortAllRequests();

    TFontOperatorFeedback OnFeedback;

    // The drop operations allowed when fonts shown from a source of one kind are dropped onto a
    // group of a target kind: bit 0 copy, bit 1 move.
    static uint8_t GetGroupDropOperations(uint8_t aSourceKind, uint8_t aTargetKind);

    // The library's routines (library threads).
    static void OpReadyRoutine(void* aSelf, uint32_t aRequestId, uint32_t aResult);
    static void FeedbackRoutine(void* aSelf, const uint8_t* aData, uint32_t aDataSize);
    int PendingCount();

private:
    clientlib::IGlyphraneFontOperatorRequest& Batch();
    void Added(int32_t aResult);
    void OpReady(uint32_t aRequestId);
    TFontOperatorRequest* Find(uint32_t aRequestId);
    TFontOperatorReady CallbackOf(TFontOperatorRequest& aRequest);
    void Feedback(const uint8_t* aData, uint32_t aDataSize);

    clientlib::IGlyphraneFontOperator* fFontOperator = nullptr;
    clientlib::IGlyphraneFontOperatorRequest* fFontOperation = nullptr;
    foundation::TCriticalSection fFeedbackLock{"TLettrixFontOperator.fFeedbackLock"};
    service::TVirtualResultSet fFeedbackData;
    TFontOperatorRequest* fOpReadyRequest = nullptr;
    foundation::TCriticalSection fOpReadyLock{"TLettrixFontOperator.fOpReadyLock"};
    TFontOperatorRequestList fRequestList;
    // Ids the library took into the batch being built.
    uint32_t fBatchCount = 0;
};

} // namespace app
