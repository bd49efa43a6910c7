// One plug-in of the service's plug-in list, and a reply carrying the list.
#pragma once

#include "app/client/clientrequests.h"
#include "service/db/db.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

// Versions hold four 16-bit parts with the first (most significant) part in the lowest bits; this
// gives them in an order that compares as numbers.
uint64_t ComparableVersion(uint64_t aVersion);

class TPluginManagerEntry {
public:
    // Fills the entry from one row of the service's plug-in list.
    void LoadFromRow(service::TDBRow& aRow);

    uint32_t ID = 0;
    int32_t IconIndex = 0;
    std::string Name, Description, ShortName, Author;
    uint64_t VerInstalled = 0, VerInternet = 0, VerDownload = 0;
    bool Installed = false;
    // Installed, its application present and a newer installer downloaded.
    bool CanUpdate = false;
    bool ProdAvail = false;
    uint8_t StatusCode = 0; // the outcome of the last action, as the service's status codes
    int64_t StatusDate = 0; // Unix seconds
};

using TPluginManagerItemList = std::vector<std::unique_ptr<TPluginManagerEntry>>;

class TLettrixPluginManager;

// One reply: the plug-in list. A receiver that accepts it owns the entries of ItemList.
class TPluginManagerReadyParams {
public:
    explicit TPluginManagerReadyParams(int32_t aRequestId) : fRequestId(aRequestId) {}
    ~TPluginManagerReadyParams() {
        if (fKeepData)
            for (auto& entry : fItemList)
                (void)entry.release();
    }
    TPluginManagerReadyParams(const TPluginManagerReadyParams&) = delete;
    TPluginManagerReadyParams& operator=(const TPluginManagerReadyParams&) = delete;

    TPluginManagerItemList& ItemList() { return fItemList; }
    int32_t RequestId() const { return fRequestId; }
    bool KeepData() const { return fKeepData; }

private:
    friend class TLettrixPluginManager;
    TPluginManagerItemList fItemList;
    int32_t fRequestId;
    bool fKeepData = false;
};

using TPluginManagerReadyCallBack = TReadyCallBack<TPluginManagerReadyParams>;
using TPluginManagerRequest = TClientRequest<TPluginManagerReadyParams>;
// The outstanding requests; owns them.
using TPluginManagerRequestList = TClientRequestList<TPluginManagerRequest>;

} // namespace app
