// The desktop program's client of the service's font library: the folders and network paths that
// the service keeps in sync with its catalogue. Every list comes fresh from the service.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "service/db/db.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

// Bits of TFontLibraryEntry::Flags.
enum : uint16_t {
    lfKeepInSync = 1,
    lfRecursive = 2,
    lfUserAccess = 4,
    lfSmartInstall = 0x40,
    lfInstallAll = 0x80,
    lfCreateGroups = 0x100,
    lfSyncPending = 0x200, // set by the service in the lists it sends
};

// The columns of the service's library list, found by name once per reply.
struct TLibraryListColumns {
    int Id, Path, Flags, Refreshed, Inserted, Modified, Interval;
    explicit TLibraryListColumns(const service::TDBResultSet& aSet);
};

class TFontLibraryEntry {
public:
    TFontLibraryEntry() = default;
    // A row of the service's library list: id, path, flags, cycle id, refreshed, inserted,
    // modified, provider, interval, resource path id.
    static std::unique_ptr<TFontLibraryEntry> CreateFromRow(const TLibraryListColumns& aColumns,
                                                            service::TDBRow& aRow);
    void Assign(const TFontLibraryEntry& aSource) { *this = aSource; }
    // The entry as an add or a modify sends it: a one-row grid of id, path, flags, interval.
    std::string Serialize() const;

    uint32_t ID = 0; // 0: not yet added
    std::string Path;
    uint16_t Flags = 0;
    uint32_t Refreshed = 0; // UTC seconds since 1970; 0 never
    uint32_t Inserted = 0;
    uint32_t Modified = 0;
    uint32_t Interval = 0; // minutes between automatic synchronisations; 0 none
};

using TFontLibraryItemList = std::vector<std::unique_ptr<TFontLibraryEntry>>;

class TLettrixLibraryManager;

// One reply. A receiver that accepts it owns ItemList and its entries (TakeItemList).
class TLibraryManagerReadyParams {
public:
    TLibraryManagerReadyParams(TLettrixLibraryManager* aLibManager, int32_t aRequestId)
        : fLibManager(aLibManager), fItemList(new TFontLibraryItemList), fRequestId(aRequestId) {}
    ~TLibraryManagerReadyParams() {
        if (!fKeepData) delete fItemList;
    }
    TLibraryManagerReadyParams(const TLibraryManagerReadyParams&) = delete;
    TLibraryManagerReadyParams& operator=(const TLibraryManagerReadyParams&) = delete;

    TLettrixLibraryManager* LibManager() const { return fLibManager; }
    TFontLibraryItemList* ItemList() const { return fItemList; }
    int32_t RequestId() const { return fRequestId; }
    std::unique_ptr<TFontLibraryItemList> TakeItemList() {
        std::unique_ptr<TFontLibraryItemList> list(fItemList);
        fItemList = nullptr;
        return list;
    }

private:
    friend class TLettrixLibraryManager;
    TLettrixLibraryManager* fLibManager;
    TFontLibraryItemList* fItemList;
    int32_t fRequestId;
    bool fKeepData = false;
};

using TLibraryManagerReadyCallBack = TReadyCallBack<TLibraryManagerReadyParams>;
using TLibraryManagerRequest = TClientRequest<TLibraryManagerReadyParams>;
// The outstanding requests; owns them.
using TLibraryManagerRequestList = TClientRequestList<TLibraryManagerRequest>;

class TLettrixLibraryManager : public TLettrixClientModule {
public:
    TLettrixLibraryManager();
    ~TLettrixLibraryManager() override;
    const char* ClassName() const override { return "TLettrixLibraryManager"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // Each returns the request id and delivers the library list as it stands after the request;
    // an empty aCallback drops the reply unseen. Without the interface they raise.
    int32_t RequestLibrary(TLibraryManagerReadyCallBack aCallback);
    int32_t AddEntry(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry);
    int32_t RemoveEntry(TLibraryManagerReadyCallBack aCallback, uint32_t aLibraryEntryid);
    int32_t Refresh(TLibraryManagerReadyCallBack aCallback, uint32_t aLibraryEntryid);
    int32_t Refresh(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry);
    int32_t RefreshAll(TLibraryManagerReadyCallBack aCallback);
    int32_t ModifyEntry(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry);
    // No reply: the outcome shows only in the groups the service creates.
    void ConvertToGroups(const TFontLibraryEntry& aEntry);
    // Adds aFolder, kept in sync and indexed recursively, when it lies on a supported drive;
    // otherwise shows "The selected path is not located on a supported drive." and adds nothing.
    void AddFolder(const std::string& aFolder);

    void AbortRequests(const TLibraryManagerReadyCallBack& aCallback);
    int PendingRequests() { return fRequests.PendingCount(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    clientlib::IGlyphraneLibraryManager& Intf();
    int32_t MakeRequest(TLibraryManagerReadyCallBack aCallback,
                        const std::function<int32_t(clientlib::IGlyphraneLibraryManager&)>& aCall);

    clientlib::IGlyphraneLibraryManager* fLibManager = nullptr;
    TClientRequests<TLibraryManagerRequest, TLibraryManagerReadyParams, ELettrixClientModuleException,
                    TLibraryManagerRequestList>
        fRequests;
};

} // namespace app
