// The registry fixer dialog: the font registry entries the service found broken, repaired all or
// by selection through the font operator.
#pragma once

#include "app/client/registryfixer.h"
#include "app/ui/maintlistdialog.h"

#include <map>
namespace app {

class TLettrixClient;

class TRegistryFixerForm : public TMaintListDialog {
    Q_OBJECT
public:
    // Without a client the dialog asks nothing (screenshots).
    explicit TRegistryFixerForm(TLettrixClient* aClient, QWidget* aOwner = nullptr);
    ~TRegistryFixerForm() override;

    void Reload();
    void RequestReady(TLettrixRegistryFixerReadyParms& aParms, bool& aAccepted);
    void IssuesChanged(uint32_t aLastIssueId, uint32_t aCount);
    void Repair(bool aAll);
    void Rescan();
    void RepairDone();
    void PrepareScreenshot();
    int32_t CurrentViewId() const { return fGate.Current(); }

    QPushButton* btnRepairSelected;
    QPushButton* btnRepairAll;
    QPushButton* btnRescan;
    // Tells the user of entries that cannot be repaired; tests replace it.
    std::function<void(const std::string&)> OnWarning;

protected:
    void UpdateControls() override;

private:
    void ShowList(const std::vector<TFetchedRow>& aRows);
    TRegistryFixerReadyCallBack CallBack() {
        return TRegistryFixerReadyCallBack::Of<&TRegistryFixerForm::RequestReady>(this);
    }

    TLettrixClient* fClient;
    std::map<int64_t, TFetchedRow> fRowsById;
    TListReplyGate fGate;
    uint32_t fLastIssueId = 0, fLastCount = 0;
    bool fSeenChange = false;
    bool fRepairing = false;
    int fChangeListener = 0;
};

} // namespace app
