#include "app/client/registryfixer.h"

#include "app/client/registryfixernotification.h"

namespace app {

TLettrixRegistryFixer::TLettrixRegistryFixer(TLettrixNotificationManager& aNotifications,
                                             TLettrixSettings& aSettings, TLettrixChangeNotifier& aChangeNotifier)
    : fNotifications(aNotifications), fSettings(aSettings), fChangeNotifier(aChangeNotifier) {}

TLettrixRegistryFixer::~TLettrixRegistryFixer() {
    Unload();
}

void TLettrixRegistryFixer::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fRegistryFixer);
    if (!Ask(aClient, clientlib::kRegistryFixerGuid, fRegistryFixer))
        throw ERegistryFixerException(DependencyText(ClassName(), clientlib::kRegistryFixerGuid));
    fIssueNotification =
        std::make_unique<TRegistryFixerNotification>(fNotifications, fSettings, fChangeNotifier);
}

void TLettrixRegistryFixer::SettingsChanged() {
    if (fIssueNotification) fIssueNotification->Initialize();
}

void TLettrixRegistryFixer::Stop() {
    fRequestList.AbortAll();
}

void TLettrixRegistryFixer::Unload() {
    fIssueNotification.reset();
    ReleaseIntf(fRegistryFixer);
}

int32_t TLettrixRegistryFixer::RequestIssueList(const TRegistryFixerReadyCallBack& aCallBack) {
    auto* intf = Checked(fRegistryFixer);
    return Request(aCallBack, [intf](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->RequestList(aReady, aSelf);
    });
}

int32_t TLettrixRegistryFixer::ReScanForIssues(const TRegistryFixerReadyCallBack& aCallBack) {
    auto* intf = Checked(fRegistryFixer);
    return Request(aCallBack, [intf](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->ReScanForIssues(aReady, aSelf);
    });
}

std::unique_ptr<TLettrixRegistryFixerReadyParms>
TLettrixRegistryFixer::BuildReply(uint32_t aRequestId, const uint8_t* aData, uint32_t aSize) {
    auto reply = std::make_unique<TLettrixRegistryFixerReadyParms>(*this, int32_t(aRequestId));
    reply->DataSet()->DeSerialize(aData, aSize);
    return reply;
}

void TLettrixRegistryFixer::RaiseNotRequested() const {
    throw ERegistryFixerException("Registry issue list ready that was not requested??");
}

void TLettrixRegistryFixer::RaiseNotLoaded() const {
    throw ERegistryFixerException("The registry fixer interface is not loaded");
}

} // namespace app
