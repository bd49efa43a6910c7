#include "app/client/pluginmanager.h"

#include "app/client/log.h"
#include "app/client/pluginmanagernotification.h"
#include "foundation/strings.h"
#include "service/db/virtualset.h"

#include <charconv>

namespace app {

uint64_t ComparableVersion(uint64_t aVersion) {
    return (aVersion & 0xFFFF) << 48 | ((aVersion >> 16) & 0xFFFF) << 32 | ((aVersion >> 32) & 0xFFFF) << 16 |
           (aVersion >> 48);
}

namespace {
// A number field as the database gave it: 32 or 64 bits, or null.
int64_t Number(const service::TDBField& aField) {
    switch (aField.DataType()) {
    case service::ddtInteger:
        return aField.GetAsInteger();
    case service::ddtNull:
        return 0;
    default:
        return aField.GetAsInt64();
    }
}
} // namespace

void TPluginManagerEntry::LoadFromRow(service::TDBRow& aRow) {
    auto field = [&](int aIndex) { return aRow.GetFieldByIndex(aIndex); };
    auto text = [&](int aIndex) {
        service::TDBField* f = field(aIndex);
        return f->GetIsNull() ? std::string() : f->GetAsWideString();
    };
    ID = uint32_t(Number(*field(0)));
    const std::string icon = text(5);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(icon.data(), icon.data() + icon.size(), value);
    IconIndex = error == std::errc() && end == icon.data() + icon.size() ? value : 0;
    Name = text(1);
    Description = text(2);
    ShortName = text(3);
    Author = text(4);
    VerInstalled = uint64_t(Number(*field(6)));
    VerInternet = uint64_t(Number(*field(7)));
    VerDownload = uint64_t(Number(*field(8)));
    Installed = text(11) == "Y";
    ProdAvail = text(18) == "Y";
    StatusCode = uint8_t(Number(*field(20)));
    StatusDate = Number(*field(21));
    CanUpdate = Installed && ProdAvail && ComparableVersion(VerInstalled) < ComparableVersion(VerDownload);
}

TLettrixPluginManager::TLettrixPluginManager(TLettrixNotificationManager& aNotifications)
    : fNotifications(aNotifications), fRequests("TLettrixPluginManager.fSyncLock") {}

TLettrixPluginManager::~TLettrixPluginManager() {
    Unload();
}

void TLettrixPluginManager::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fPlgManager);
    if (!Ask(aClient, clientlib::kPluginManagerGuid, fPlgManager))
        DependencyError(clientlib::kPluginManagerGuid);
    fNotification = std::make_unique<TPluginManagerNotification>(*this, fNotifications);
}

void TLettrixPluginManager::Stop() {
    if (fNotification) fNotification->Stop();
    fRequests.AbortAll();
}

void TLettrixPluginManager::Unload() {
    ReleaseIntf(fPlgManager);
    fNotification.reset();
}

int32_t
TLettrixPluginManager::MakeRequest(TPluginManagerReadyCallBack aCallback,
                                   const std::function<int32_t(clientlib::IGlyphranePluginManager&)>& aCall) {
    if (!fPlgManager)
        throw ELettrixClientModuleException("TLettrixPluginManager has no plug-in manager interface");
    auto request = std::make_unique<TPluginManagerRequest>();
    request->CallBack = aCallback;
    return fRequests.Request(std::move(request), [&] { return aCall(*fPlgManager); });
}

int32_t TLettrixPluginManager::RequestPluginList(TPluginManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RequestList(&RequestReady, this); });
}

int32_t TLettrixPluginManager::InstallPlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId) {
    return MakeRequest(aCallback,
                       [&](auto& aIntf) { return aIntf.InstallPlugin(aPluginId, &RequestReady, this); });
}

int32_t TLettrixPluginManager::UnInstallPlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId) {
    return MakeRequest(aCallback,
                       [&](auto& aIntf) { return aIntf.UnInstallPlugin(aPluginId, &RequestReady, this); });
}

int32_t TLettrixPluginManager::UpdatePlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId) {
    return MakeRequest(aCallback,
                       [&](auto& aIntf) { return aIntf.UpdatePlugin(aPluginId, &RequestReady, this); });
}

void TLettrixPluginManager::AbortRequests(const TPluginManagerReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

void TLettrixPluginManager::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData,
                                         uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixPluginManager*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Plug-in list ready that was not requested??", "TLettrixPluginManager.RequestReady", true,
        TReplyDisposal::rdFreeAtOnce,
        [&](TPluginManagerRequest& aRequest) {
            auto parms = std::make_unique<TPluginManagerReadyParams>(int32_t(aRequest.ViewID));
            service::TVirtualResultSet rows; // unreadable: an empty list, still delivered
            rows.DeSerialize(aData, aDataSize);
            service::TDBRow* row;
            while (rows.FetchRow(row)) {
                // A row too short for the list's columns is not a plug-in.
                if (row->FieldCount() < 22) continue;
                auto entry = std::make_unique<TPluginManagerEntry>();
                try {
                    entry->LoadFromRow(*row);
                } catch (const foundation::Exception& e) {
                    // One unreadable row does not cost the dialog the rest of the list.
                    Log(self.LogTag(), "Skipped a plug-in row: " + e.Message());
                    continue;
                }
                parms->fItemList.push_back(std::move(entry));
            }
            return parms;
        },
        [&](TPluginManagerReadyParams& aParms, TPluginManagerRequest& aRequest) {
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepData);
        });
}

} // namespace app
