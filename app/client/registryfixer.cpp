/*
 * Obtains the service's registry fixer interface and sends it two kinds of request, for the
 * present issue list and for a new scan. Both go through MakeRequest, which books the callback in
 * fRequests, and both are answered in RequestReady, which unpacks the data set and passes it to
 * the receiver. Load must come before a request. It also creates the issue notification, which
 * lives until Unload.
 */
#include "app/client/registryfixer.h"

#include "app/client/registryfixernotification.h"

namespace app {

TLettrixRegistryFixer::TLettrixRegistryFixer(TLettrixNotificationManager& aNotifications,
                                             TLettrixSettings& aSettings,
                                             TLettrixChangeNotifier& aChangeNotifier)
    : fNotifications(aNotifications), fSettings(aSettings), fChangeNotifier(aChangeNotifier),
      fRequests("TLettrixRegistryFixer.fSyncLock") {}

TLettrixRegistryFixer::~TLettrixRegistryFixer() {
    // The interface is a plain pointer that no member destructor would release. Unload may have
    // run before, so it has to bear a second call.
    Unload();
}

void TLettrixRegistryFixer::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fRegistryFixer);
    // Raises before the notification is created, so a first Load that fails leaves none behind.
    if (!Ask(aClient, clientlib::kRegistryFixerGuid, fRegistryFixer))
        throw ERegistryFixerException(DependencyText(ClassName(), clientlib::kRegistryFixerGuid));
    fIssueNotification =
        std::make_unique<TRegistryFixerNotification>(fNotifications, fSettings, fChangeNotifier);
}

void TLettrixRegistryFixer::SettingsChanged() {
    // Settings can change before Load or after Unload, when there is no notification to set up
    // again.
    if (fIssueNotification) fIssueNotification->Initialize();
}

void TLettrixRegistryFixer::Stop() {
    // Gives up the outstanding requests but keeps the interface and the notification; those go in
    // Unload.
    fRequests.AbortAll();
}

void TLettrixRegistryFixer::Unload() {
    fIssueNotification.reset();
    ReleaseIntf(fRegistryFixer);
}

int32_t
TLettrixRegistryFixer::MakeRequest(TRegistryFixerReadyCallBack aCallback,
                                   const std::function<int32_t(clientlib::IGlyphraneRegistryFixer&)>& aCall) {
    if (!fRegistryFixer)
        throw ERegistryFixerException("TLettrixRegistryFixer has no registry fixer interface");
    auto request = std::make_unique<TRegistryFixerRequest>();
    // Set before the request is moved into fRequests, since the local pointer is empty afterwards.
    request->CallBack = aCallback;
    return fRequests.Request(std::move(request), [&] { return aCall(*fRegistryFixer); });
}

int32_t TLettrixRegistryFixer::RequestIssueList(TRegistryFixerReadyCallBack aCallback) {
    // The library takes a plain function, so the object travels beside it as a pointer and comes
    // back as aSelf. It must therefore still exist when the reply arrives.
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RequestList(&RequestReady, this); });
}

int32_t TLettrixRegistryFixer::ReScanForIssues(TRegistryFixerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.ReScanForIssues(&RequestReady, this); });
}

void TLettrixRegistryFixer::AbortRequests(const TRegistryFixerReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

void TLettrixRegistryFixer::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData,
                                         uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixRegistryFixer*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Registry issue list ready that was not requested??",
        "TLettrixRegistryFixer.RequestReady", true, TReplyDisposal::rdFreeAtOnce,
        [&](TRegistryFixerRequest& aRequest) {
            // The reply carries the booked request's ViewID, by which a receiver can tell several
            // replies apart.
            auto parms = std::make_unique<TLettrixRegistryFixerReadyParms>(&self, int32_t(aRequest.ViewID));
            parms->fDataSet->DeSerialize(aData, aDataSize); // unreadable: an empty list, still delivered
            return parms;
        },
        [&](TLettrixRegistryFixerReadyParms& aParms, TRegistryFixerRequest& aRequest) {
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepSet);
        });
}

} // namespace app
