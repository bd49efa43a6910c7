// The program's client of the service's registry issues (installed-font entries that point to
// missing, corrupt, duplicate or network files): the registry fixer dialog asks it for the list and
// for a new scan; repairs go through the font operator. Its notification tells the user of new issues.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/datasetreply.h"
#include "app/client/lxmodule.h"

#include <memory>

namespace app {

FOUNDATION_EXCEPTION(ERegistryFixerException, ELettrixClientModuleException);

class TLettrixRegistryFixer;
class TLettrixChangeNotifier;
class TLettrixNotificationManager;
class TLettrixSettings;
class TRegistryFixerNotification;

// One reply: the open issues, one row each.
using TLettrixRegistryFixerReadyParms = TDataSetReadyParms<TLettrixRegistryFixer>;

using TRegistryFixerReadyCallBack = TReadyCallBack<TLettrixRegistryFixerReadyParms>;
using TRegistryFixerRequest = TClientRequest<TLettrixRegistryFixerReadyParms>;
// The outstanding requests; owns them.
using TRegistryFixerRequestList = TClientRequestList<TRegistryFixerRequest>;

class TLettrixRegistryFixer : public TLettrixClientModule {
public:
    TLettrixRegistryFixer(TLettrixNotificationManager& aNotifications, TLettrixSettings& aSettings,
                          TLettrixChangeNotifier& aChangeNotifier);
    ~TLettrixRegistryFixer() override;
    const char* ClassName() const override { return "TLettrixRegistryFixer"; }
    std::string LogTag() const override { return "RegistryFixer"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void SettingsChanged() override;
    void Stop() override;
    void Unload() override;

    int32_t RequestIssueList(TRegistryFixerReadyCallBack aCallback);
    // Asks the service to scan the font registry again; the reply is the new list.
    int32_t ReScanForIssues(TRegistryFixerReadyCallBack aCallback);
    void AbortRequests(const TRegistryFixerReadyCallBack& aCallback);
    int PendingRequests() { return fRequests.PendingCount(); }

    // Between Load and Unload.
    TRegistryFixerNotification* IssueNotification() const { return fIssueNotification.get(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    int32_t MakeRequest(TRegistryFixerReadyCallBack aCallback,
                        const std::function<int32_t(clientlib::IGlyphraneRegistryFixer&)>& aCall);

    TLettrixNotificationManager& fNotifications;
    TLettrixSettings& fSettings;
    TLettrixChangeNotifier& fChangeNotifier;
    clientlib::IGlyphraneRegistryFixer* fRegistryFixer = nullptr;
    TClientRequests<TRegistryFixerRequest, TLettrixRegistryFixerReadyParms, ERegistryFixerException,
                    TRegistryFixerRequestList>
        fRequests;
    std::unique_ptr<TRegistryFixerNotification> fIssueNotification;
};

} // namespace app
