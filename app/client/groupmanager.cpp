/*
 * Sends changes to the user's font groups to the service and turns the replies into data sets for
 * the receivers. Load must obtain the interface before anything can be sent; MakeRequest then puts
 * the receiver in a request record and gives fRequests the call to make. The library answers
 * through the static RequestReady, which gets the module back from its context pointer and lets
 * fRequests find the record by request id. Stop aborts what is outstanding, and Unload lets go of
 * the interface.
 */
#include "app/client/groupmanager.h"

namespace app {

TLettrixGroupManager::TLettrixGroupManager() : fRequests("TLettrixGroupManager.fSyncLock") {}

TLettrixGroupManager::~TLettrixGroupManager() {
    ReleaseIntf(fGroupManager);
}

void TLettrixGroupManager::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    // Load may run again on a module that already holds an interface; without this release the old
    // pointer would be overwritten and its reference lost.
    ReleaseIntf(fGroupManager);
    if (!Ask(aClient, clientlib::kGroupManagerGuid, fGroupManager)) DependencyError(clientlib::kGroupManagerGuid);
}

void TLettrixGroupManager::Stop() {
    TLettrixClientModule::Stop();
    // Unload leaves the request list alone, so this is where waiting requests are given up; stop
    // the module before unloading it.
    fRequests.AbortAll();
}

void TLettrixGroupManager::Unload() {
    TLettrixClientModule::Unload();
    ReleaseIntf(fGroupManager);
}

int32_t TLettrixGroupManager::MakeRequest(TGroupManagerReadyCallBack aCallback,
                                          const std::function<int32_t(clientlib::IGlyphraneGroupManager&)>& aCall) {
    // Checked before a record exists, so a call on an unloaded module raises without leaving a
    // request pending.
    if (!fGroupManager) throw ELettrixClientModuleException("TLettrixGroupManager has no group manager interface");
    auto request = std::make_unique<TGroupManagerRequest>();
    request->CallBack = aCallback;
    // The lambda borrows aCall and, through it, the locals of the calling method, so it must not
    // be kept after this method returns.
    return fRequests.Request(std::move(request), [&] { return aCall(*fGroupManager); });
}

int32_t TLettrixGroupManager::AddGroup(uint32_t aParentGroupId, service::TGroupItem& aGroup,
                                       TGroupManagerReadyCallBack aCallback) {
    // Set before serialising, because the bytes must carry the parent: with parent 7 the item goes
    // out with GroupID 7, and the caller's object keeps that value afterwards.
    aGroup.GroupID = aParentGroupId;
    const std::string data = aGroup.Serialize();
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return aIntf.AddGroup(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
    });
}

int32_t TLettrixGroupManager::DelGroup(uint32_t aGroupId, TGroupManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.DelGroup(&RequestReady, this, aGroupId); });
}

int32_t TLettrixGroupManager::ModGroup(const service::TGroupItem& aGroup, TGroupManagerReadyCallBack aCallback) {
    const std::string data = aGroup.Serialize();
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return aIntf.ModGroup(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
    });
}

int32_t TLettrixGroupManager::MoveGroup(uint32_t aSource, uint32_t aDestination, service::TGroupMoveOp aOperation,
                                        TGroupManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return aIntf.MoveGroup(&RequestReady, this, aSource, aDestination, uint8_t(aOperation));
    });
}

// Appends the parameters to the caller's ids so that one serialised list carries both. Ids 11 and
// 12 moved recursively from group 3 to group 5 go out as 11, 12, 1, 3, 5, and the list is back to
// 11, 12 on return.
int32_t TLettrixGroupManager::WithParameters(
    foundation::TCardinalList& aFontIds, std::initializer_list<uint32_t> aParameters,
    TGroupManagerReadyCallBack aCallback,
    int32_t (clientlib::IGlyphraneGroupManager::*aCall)(clientlib::TGroupListReadyCallback, void*, const uint8_t*,
                                                        int32_t)) {
    // Set up before the insert, so that its destructor cuts the list back to the old length on a
    // normal return and on an exception alike.
    struct TRestore {
        foundation::TCardinalList& List;
        size_t Count;
        ~TRestore() { List.resize(Count); }
    } restore{aFontIds, aFontIds.size()};
    aFontIds.insert(aFontIds.end(), aParameters);
    const std::string data = aFontIds.Serialize();
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return (aIntf.*aCall)(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
    });
}

int32_t TLettrixGroupManager::AddToGroup(uint32_t aGroupId, foundation::TCardinalList& aFontIds,
                                         TGroupManagerReadyCallBack aCallback) {
    return WithParameters(aFontIds, {aGroupId}, aCallback, &clientlib::IGlyphraneGroupManager::AddToGroup);
}

int32_t TLettrixGroupManager::MoveToGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, bool aRecursive,
                                          foundation::TCardinalList& aFontIds, TGroupManagerReadyCallBack aCallback) {
    return WithParameters(aFontIds, {aRecursive ? 1u : 0u, aSourceGroupId, aDestGroupId}, aCallback,
                          &clientlib::IGlyphraneGroupManager::MovToGroup);
}

int32_t TLettrixGroupManager::DelFromGroup(uint32_t aGroupId, bool aRecursive, foundation::TCardinalList& aFontIds,
                                           TGroupManagerReadyCallBack aCallback) {
    return WithParameters(aFontIds, {aRecursive ? 1u : 0u, aGroupId}, aCallback,
                          &clientlib::IGlyphraneGroupManager::DelFromGroup);
}

int32_t TLettrixGroupManager::RequestGroupList(TGroupManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RequestList(&RequestReady, this); });
}

void TLettrixGroupManager::AbortRequests(const TGroupManagerReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

void TLettrixGroupManager::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixGroupManager*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Group list ready that was not requested??", "TLettrixGroupManager.RequestReady", true,
        TReplyDisposal::rdGarbageCollector,
        [&](TGroupManagerRequest& aRequest) {
            auto parms = std::make_unique<TLettrixGroupManagerReadyParms>(&self, int32_t(aRequest.ViewID));
            parms->fDataSet->DeSerialize(aData, aDataSize); // unreadable: an empty list, still delivered
            return parms;
        },
        [&](TLettrixGroupManagerReadyParms& aParms, TGroupManagerRequest& aRequest) {
            // While fKeepSet is false, the destructor of aParms deletes the data set; once it is
            // true, the set is left to the receiver.
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepSet);
        });
}

} // namespace app
