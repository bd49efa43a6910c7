// The desktop program's client of the service's group manager: the user's tree of font groups.
// Every request, whatever it changed, is answered with the whole group list as it stands after.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "foundation/cardinallist.h"
#include "service/db/virtualset.h"
#include "service/payloads/groupitem.h"

#include <cstdint>
#include <memory>

namespace app {

class TLettrixGroupManager;

// One reply: the group list grid. A receiver that accepts it owns DataSet (TakeDataSet).
class TLettrixGroupManagerReadyParms {
public:
    TLettrixGroupManagerReadyParms(TLettrixGroupManager* aGroupManager, int32_t aRequestId)
        : fGroupManager(aGroupManager), fDataSet(new service::TVirtualResultSet), fRequestId(aRequestId) {}
    ~TLettrixGroupManagerReadyParms() {
        if (!fKeepSet) delete fDataSet;
    }
    TLettrixGroupManagerReadyParms(const TLettrixGroupManagerReadyParms&) = delete;
    TLettrixGroupManagerReadyParms& operator=(const TLettrixGroupManagerReadyParms&) = delete;

    TLettrixGroupManager* GroupManager() const { return fGroupManager; }
    service::TVirtualResultSet* DataSet() const { return fDataSet; }
    int32_t RequestId() const { return fRequestId; }
    std::unique_ptr<service::TVirtualResultSet> TakeDataSet() {
        std::unique_ptr<service::TVirtualResultSet> set(fDataSet);
        fDataSet = nullptr;
        return set;
    }

private:
    friend class TLettrixGroupManager;
    TLettrixGroupManager* fGroupManager;
    service::TVirtualResultSet* fDataSet;
    int32_t fRequestId;
    bool fKeepSet = false;
};

using TGroupManagerReadyCallBack = TReadyCallBack<TLettrixGroupManagerReadyParms>;
using TGroupManagerRequest = TClientRequest<TLettrixGroupManagerReadyParms>;
// The outstanding requests; owns them.
using TGroupManagerRequestList = TClientRequestList<TGroupManagerRequest>;

class TLettrixGroupManager : public TLettrixClientModule {
public:
    TLettrixGroupManager();
    ~TLettrixGroupManager() override;
    const char* ClassName() const override { return "TLettrixGroupManager"; }
    std::string LogTag() const override { return "Modules.GroupManager"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // Each returns the request id and delivers the group list to aCallback on the main thread.
    // Without the library's interface they raise ELettrixClientModuleException.
    // aGroup.GroupID becomes aParentGroupId (the service reads the parent from it).
    int32_t AddGroup(uint32_t aParentGroupId, service::TGroupItem& aGroup, TGroupManagerReadyCallBack aCallback);
    int32_t DelGroup(uint32_t aGroupId, TGroupManagerReadyCallBack aCallback);
    int32_t ModGroup(const service::TGroupItem& aGroup, TGroupManagerReadyCallBack aCallback);
    int32_t MoveGroup(uint32_t aSource, uint32_t aDestination, service::TGroupMoveOp aOperation,
                      TGroupManagerReadyCallBack aCallback);
    // These borrow aFontIds: their parameters go after the ids for the call and are taken off
    // again (also when the call raises). No other thread may touch the list meanwhile.
    int32_t AddToGroup(uint32_t aGroupId, foundation::TCardinalList& aFontIds, TGroupManagerReadyCallBack aCallback);
    int32_t MoveToGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, bool aRecursive,
                        foundation::TCardinalList& aFontIds, TGroupManagerReadyCallBack aCallback);
    int32_t DelFromGroup(uint32_t aGroupId, bool aRecursive, foundation::TCardinalList& aFontIds,
                         TGroupManagerReadyCallBack aCallback);
    int32_t RequestGroupList(TGroupManagerReadyCallBack aCallback);

    void AbortRequests(const TGroupManagerReadyCallBack& aCallback);
    int PendingRequests() { return fRequests.PendingCount(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    int32_t MakeRequest(TGroupManagerReadyCallBack aCallback,
                        const std::function<int32_t(clientlib::IGlyphraneGroupManager&)>& aCall);
    int32_t WithParameters(foundation::TCardinalList& aFontIds, std::initializer_list<uint32_t> aParameters,
                           TGroupManagerReadyCallBack aCallback,
                           int32_t (clientlib::IGlyphraneGroupManager::*aCall)(clientlib::TGroupListReadyCallback,
                                                                                void*, const uint8_t*, int32_t));

    clientlib::IGlyphraneGroupManager* fGroupManager = nullptr;
    TClientRequests<TGroupManagerRequest, TLettrixGroupManagerReadyParms, ELettrixClientModuleException,
                    TGroupManagerRequestList>
        fRequests;
};

} // namespace app
