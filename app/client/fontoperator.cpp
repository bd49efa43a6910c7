/*
 * Builds one batch at a time in fFontOperation and sends it with EndOperation, leaving a request
 * in fRequestList that carries the caller's callback. The library later reports the id to
 * OpReadyRoutine, and OpReady finds the request, runs its callback on the main thread and frees
 * it. Feedback rows take a separate path through fFeedbackData to OnFeedback. Load must come
 * before Start, and a batch can be built only between Start and Stop.
 */
#include "app/client/fontoperator.h"

#include "app/client/log.h"

namespace app {

// The batch is released before the operator that made it.
TLettrixFontOperator::~TLettrixFontOperator() {
    ReleaseIntf(fFontOperation);
    ReleaseIntf(fFontOperator);
}

void TLettrixFontOperator::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fFontOperator);
    if (!Ask(aClient, clientlib::kFontOperatorGuid, fFontOperator))
        throw ELettrixFontOperatorException(DependencyText(ClassName(), clientlib::kFontOperatorGuid));
}

// Without an operator this returns quietly, and the first use of Batch() throws instead. Feedback
// is connected last, so a failure to get a batch leaves no new registration behind.
void TLettrixFontOperator::Start() {
    ReleaseIntf(fFontOperation);
    if (!fFontOperator) return;
    clientlib::IGlyphraneFontOperatorRequest* batch = nullptr;
    if (!fFontOperator->NewRequest(&batch) || !batch)
        throw ELettrixFontOperatorException("The font operator gave no operation batch");
    fFontOperation = batch;
    fFontOperator->SetOnFeedback(&FeedbackRoutine, this);
}

// Feedback is disconnected before the batch goes, while the operator is still held; Unload
// releases that afterwards.
void TLettrixFontOperator::Stop() {
    if (fFontOperator) fFontOperator->SetOnFeedback(nullptr, nullptr);
    ReleaseIntf(fFontOperation);
}

void TLettrixFontOperator::Unload() {
    ReleaseIntf(fFontOperator);
}

clientlib::IGlyphraneFontOperatorRequest& TLettrixFontOperator::Batch() {
    if (!fFontOperation) throw ELettrixFontOperatorException("The font operator is not started");
    return *fFontOperation;
}

// The count restarts here, so ids from a batch that was begun but never ended do not make this one
// look filled.
void TLettrixFontOperator::BeginUpdate(TFontOperation aOperation) {
    Batch().BeginOperation(uint32_t(aOperation));
    fBatchCount = 0;
}

// A negative result means the id was not taken. With three ids added and one refused the count is
// 2; with all refused it stays 0 and EndUpdateCallback sends nothing.
void TLettrixFontOperator::Added(int32_t aResult) {
    if (aResult >= 0) ++fBatchCount;
}

void TLettrixFontOperator::AddFontId(uint32_t aId) {
    Added(Batch().AddFontId(aId));
}

void TLettrixFontOperator::AddFontIds(const foundation::TCardinalList& aIds) {
    for (uint32_t id : aIds)
        AddFontId(id);
}

void TLettrixFontOperator::AddCollectionId(uint32_t aId) {
    Added(Batch().AddCollectionId(aId));
}

void TLettrixFontOperator::AddCollectionIds(const foundation::TCardinalList& aIds) {
    for (uint32_t id : aIds)
        AddCollectionId(id);
}

void TLettrixFontOperator::AddGroupId(uint32_t aId) {
    Added(Batch().AddGroupId(aId));
}

void TLettrixFontOperator::AddGroupIds(const foundation::TCardinalList& aIds) {
    for (uint32_t id : aIds)
        AddGroupId(id);
}

// The group counts like any other id: two fonts and their group, all accepted, give a count of 3.
void TLettrixFontOperator::AddFontGroupId(uint32_t aId) {
    Added(Batch().AddGroupFontId(aId));
}

void TLettrixFontOperator::AddRegIssueId(uint32_t aId) {
    Added(Batch().AddRegIssueId(aId));
}

void TLettrixFontOperator::AddRegIssueIds(const foundation::TCardinalList& aIds) {
    for (uint32_t id : aIds)
        AddRegIssueId(id);
}

void TLettrixFontOperator::AddErrResId(uint32_t aId) {
    Added(Batch().AddResErrId(aId));
}

void TLettrixFontOperator::AddErrResIds(const foundation::TCardinalList& aIds) {
    for (uint32_t id : aIds)
        AddErrResId(id);
}

// The request is listed even without a callback, because OpReady throws for an id it cannot find.
int32_t TLettrixFontOperator::EndUpdate() {
    return EndUpdateCallback(TFontOperatorReady());
}

int32_t TLettrixFontOperator::EndUpdateCallback(const TFontOperatorReady& aCallback) {
    clientlib::IGlyphraneFontOperatorRequest& batch = Batch();
    // The operation is aborted rather than left open, and the callback is never called, so callers
    // must check for -1.
    if (fBatchCount == 0) {
        batch.AbortOperation();
        return -1;
    }
    fBatchCount = 0;
    auto request = std::make_unique<TFontOperatorRequest>();
    request->Callback = aCallback;
    // Held across the send, so that a completion arriving at once finds its request.
    foundation::TLockGuard guard(fRequestList);
    const int32_t id = batch.EndOperation(&OpReadyRoutine, this);
    // A refused batch is never answered: nothing waits for it.
    if (id == -1) return id;
    request->RequestId = id;
    // The list holds a plain pointer from here on, and OpReady deletes it. Until this line the
    // unique_ptr frees the request, also on the refused path above.
    fRequestList.Add(request.release());
    return id;
}

// Unlike the Add calls this does not throw when the module is stopped.
void TLettrixFontOperator::EndUpdateAbort() {
    fBatchCount = 0;
    if (fFontOperation) fFontOperation->AbortOperation();
}

// Clears the callback of every matching request but keeps the entries, since their completions
// still arrive and must find them.
void TLettrixFontOperator::AbortRequest(const TFontOperatorReady& aCallback) {
    foundation::TLockGuard guard(fRequestList);
    for (int i = 0; i < fRequestList.Count(); ++i)
        if (fRequestList.Items(i)->Callback == aCallback)
            fRequestList.Items(i)->Callback = TFontOperatorReady();
}

void TLettrixFontOperator::AbortAllRequests() {
    foundation::TLockGuard guard(fRequestList);
    for (int i = 0; i < fRequestList.Count(); ++i)
        fRequestList.Items(i)->Callback = TFontOperatorReady();
}

int TLettrixFontOperator::PendingCount() {
    foundation::TLockGuard guard(fRequestList);
    return fRequestList.Count();
}

// The pointer is used after the lock is released. That holds because only OpReady removes
// requests, each for its own id.
TFontOperatorRequest* TLettrixFontOperator::Find(uint32_t aRequestId) {
    foundation::TLockGuard guard(fRequestList);
    for (int i = 0; i < fRequestList.Count(); ++i)
        if (uint32_t(fRequestList.Items(i)->RequestId) == aRequestId) return fRequestList.Items(i);
    return nullptr;
}

// Returns a copy taken under the lock, so the callback itself runs without the list being locked.
TFontOperatorReady TLettrixFontOperator::CallbackOf(TFontOperatorRequest& aRequest) {
    foundation::TLockGuard guard(fRequestList);
    return aRequest.Callback;
}

void TLettrixFontOperator::OpReadyRoutine(void* aSelf, uint32_t aRequestId, uint32_t) {
    static_cast<TLettrixFontOperator*>(aSelf)->OpReady(aRequestId);
}

void TLettrixFontOperator::FeedbackRoutine(void* aSelf, const uint8_t* aData, uint32_t aDataSize) {
    static_cast<TLettrixFontOperator*>(aSelf)->Feedback(aData, aDataSize);
}

void TLettrixFontOperator::OpReady(uint32_t aRequestId) {
    TFontOperatorRequest* request = Find(aRequestId);
    if (!request) throw ELettrixFontOperatorException("Operation ready that was not requested??");
    // Removed and freed whatever happens below; a failure then reaches the library, which logs it.
    struct TRemove {
        TFontOperatorRequestList& List;
        TFontOperatorRequest* Request;
        ~TRemove() {
            List.Remove(Request);
            delete Request;
        }
    } remove{fRequestList, request};
    // An aborted request, or one sent through EndUpdate, ends here without a trip to the main
    // thread.
    if (!CallbackOf(*request)) return;
    // One completion at a time may use the fOpReadyRequest slot. Locals are destroyed in reverse
    // order, so the slot is cleared, then the lock released, then the request freed.
    foundation::TLockGuard ready(fOpReadyLock);
    fOpReadyRequest = request;
    struct TClear {
        TFontOperatorRequest*& Slot;
        ~TClear() { Slot = nullptr; }
    } clear{fOpReadyRequest};
    // Asked again because an abort may have come while this thread waited for the lock.
    if (!CallbackOf(*request)) return;
    foundation::TThreadEx::Synchronize(
        [&] {
            // On the main thread, where aborts run: an aborted caller is not called.
            if (const TFontOperatorReady call = CallbackOf(*fOpReadyRequest)) call();
        },
        "TLettrixFontOperator.OnOpReady");
}

void TLettrixFontOperator::Feedback(const uint8_t* aData, uint32_t aDataSize) {
    // Held until the listener has returned, because all feedback shares fFeedbackData. The set is
    // cleared before the lock is released, so the next block starts empty.
    foundation::TLockGuard lock(fFeedbackLock);
    struct TClear {
        service::TVirtualResultSet& Set;
        ~TClear() { Set.Clear(); }
    } clear{fFeedbackData};
    // A block that does not read to its end still reaches the listener with the rows read.
    fFeedbackData.DeSerialize(aData, aDataSize);
    foundation::TThreadEx::Synchronize(
        [this] {
            // Tested on the main thread at the moment of the call, so a listener removed there in
            // the meantime is not called.
            if (OnFeedback) OnFeedback(fFeedbackData);
        },
        "TLettrixFontOperator.FeedbackReady");
}

// Kinds 2 and 3 are treated alike. Source 2 onto target 3 gives 3 (copy and move), source 1 onto
// target 2 gives 1 (copy), and source 4 onto target 2 gives 0. Target 0 accepts a copy from any
// source but a move only from source 0. Target 1 and those above 3 accept nothing.
uint8_t TLettrixFontOperator::GetGroupDropOperations(uint8_t aSourceKind, uint8_t aTargetKind) {
    constexpr uint8_t kCopy = 1, kMove = 2;
    switch (aTargetKind) {
    case 0:
        return aSourceKind == 0 ? kCopy | kMove : kCopy;
    case 2:
    case 3:
        if (aSourceKind == 2 || aSourceKind == 3) return kCopy | kMove;
        return aSourceKind <= 1 ? kCopy : 0;
    default:
        return 0;
    }
}

} // namespace app
