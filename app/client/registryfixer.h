// The program's client of the service's registry issues (installed-font entries that point to
// missing, corrupt, duplicate or network files): the registry fixer dialog asks it for the list and
// for a new scan; repairs go through the font operator. Its notification tells the user of new issues.
#pragma once

#include "app/client/modulerequests.h"

#include <memory>

namespace app {

FOUNDATION_EXCEPTION(ERegistryFixerException, ELettrixClientModuleException);

class TLettrixRegistryFixer;
class TLettrixChangeNotifier;
class TLettrixNotificationManager;
class TLettrixSettings;
class TRegistryFixerNotification;

class TLettrixRegistryFixerReadyParms : public TDataSetReply {
public:
    TLettrixRegistryFixerReadyParms(TLettrixRegistryFixer& aRegistryFixer, int32_t aRequestId)
        : TDataSetReply(aRequestId), fRegistryFixer(aRegistryFixer) {}
    TLettrixRegistryFixer& RegistryFixer() const { return fRegistryFixer; }

private:
    TLettrixRegistryFixer& fRegistryFixer;
};

class TLettrixRegistryFixer : public TDataRequestModule<TLettrixRegistryFixerReadyParms> {
public:
    using TRegistryFixerReadyCallBack = TReadyCallBack;
    TLettrixRegistryFixer(TLettrixNotificationManager& aNotifications, TLettrixSettings& aSettings,
                          TLettrixChangeNotifier& aChangeNotifier);
    ~TLettrixRegistryFixer() override;
    const char* ClassName() const override { return "TLettrixRegistryFixer"; }
    std::string LogTag() const override { return "RegistryFixer"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void SettingsChanged() override;
    void Stop() override;
    void Unload() override;

    int32_t RequestIssueList(const TRegistryFixerReadyCallBack& aCallBack);
    // Asks the service to scan the font registry again; the reply is the new list.
    int32_t ReScanForIssues(const TRegistryFixerReadyCallBack& aCallBack);

    // Between Load and Unload.
    TRegistryFixerNotification* IssueNotification() const { return fIssueNotification.get(); }

protected:
    std::unique_ptr<TLettrixRegistryFixerReadyParms> BuildReply(uint32_t aRequestId, const uint8_t* aData,
                                                                uint32_t aSize) override;
    [[noreturn]] void RaiseNotRequested() const override;
    [[noreturn]] void RaiseNotLoaded() const override;
    std::string DeliveryName() const override { return "TLettrixRegistryFixer.RequestReady"; }

private:
    TLettrixNotificationManager& fNotifications;
    TLettrixSettings& fSettings;
    TLettrixChangeNotifier& fChangeNotifier;
    clientlib::IGlyphraneRegistryFixer* fRegistryFixer = nullptr;
    std::unique_ptr<TRegistryFixerNotification> fIssueNotification;
};

} // namespace app
