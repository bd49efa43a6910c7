// One plug-in of the service's plug-in list, and a reply carrying the list.
#pragma once

#include "app/client/modulerequests.h"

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

// A receiver that accepts the reply owns the entries of ItemList from then on.
class TPluginManagerReadyParams : public TModuleReply {
public:
    using TModuleReply::TModuleReply;
    ~TPluginManagerReadyParams() override {
        if (fKeep)
            for (auto& entry : fItemList)
                (void)entry.release();
    }
    TPluginManagerItemList& ItemList() { return fItemList; }
    bool KeepData() const { return fKeep; }

private:
    TPluginManagerItemList fItemList;
};

} // namespace app
