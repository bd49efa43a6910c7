#include "app/client/pluginmanager.h"

#include "app/client/log.h"
#include "app/client/pluginmanagernotification.h"
#include "foundation/strings.h"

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
    : fNotifications(aNotifications) {}

TLettrixPluginManager::~TLettrixPluginManager() {
    Unload();
}

void TLettrixPluginManager::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fPlgManager);
    if (!Ask(aClient, clientlib::kPluginManagerGuid, fPlgManager)) DependencyError(clientlib::kPluginManagerGuid);
    fNotification = std::make_unique<TPluginManagerNotification>(*this, fNotifications);
}

void TLettrixPluginManager::Stop() {
    if (fNotification) fNotification->Stop();
    fRequestList.AbortAll();
}

void TLettrixPluginManager::Unload() {
    ReleaseIntf(fPlgManager);
    fNotification.reset();
}

int32_t TLettrixPluginManager::RequestPluginList(const TPluginManagerReadyCallBack& aCallBack) {
    auto* intf = Checked(fPlgManager);
    return Request(aCallBack, [intf](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->RequestList(aReady, aSelf);
    });
}

int32_t TLettrixPluginManager::InstallPlugin(const TPluginManagerReadyCallBack& aCallBack, uint32_t aPluginId) {
    auto* intf = Checked(fPlgManager);
    return Request(aCallBack, [=](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->InstallPlugin(aPluginId, aReady, aSelf);
    });
}

int32_t TLettrixPluginManager::UnInstallPlugin(const TPluginManagerReadyCallBack& aCallBack,
                                               uint32_t aPluginId) {
    auto* intf = Checked(fPlgManager);
    return Request(aCallBack, [=](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->UnInstallPlugin(aPluginId, aReady, aSelf);
    });
}

int32_t TLettrixPluginManager::UpdatePlugin(const TPluginManagerReadyCallBack& aCallBack, uint32_t aPluginId) {
    auto* intf = Checked(fPlgManager);
    return Request(aCallBack, [=](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->UpdatePlugin(aPluginId, aReady, aSelf);
    });
}

std::unique_ptr<TPluginManagerReadyParams> TLettrixPluginManager::BuildReply(uint32_t aRequestId,
                                                                             const uint8_t* aData, uint32_t aSize) {
    auto reply = std::make_unique<TPluginManagerReadyParams>(int32_t(aRequestId));
    service::TVirtualResultSet rows;
    rows.DeSerialize(aData, aSize);
    service::TDBRow* row;
    while (rows.FetchRow(row)) {
        // A row too short for the list's columns is not a plug-in.
        if (row->FieldCount() < 22) continue;
        auto entry = std::make_unique<TPluginManagerEntry>();
        try {
            entry->LoadFromRow(*row);
        } catch (const foundation::Exception& e) {
            // One unreadable row does not cost the dialog the rest of the list.
            Log(LogTag(), "Skipped a plug-in row: " + e.Message());
            continue;
        }
        reply->ItemList().push_back(std::move(entry));
    }
    return reply;
}

void TLettrixPluginManager::RaiseNotRequested() const {
    throw ELettrixClientModuleException("Plug-in list ready that was not requested??");
}

void TLettrixPluginManager::RaiseNotLoaded() const {
    throw ELettrixClientModuleException("The plug-in manager interface is not loaded");
}

} // namespace app
