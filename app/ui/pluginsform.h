// The plug-ins dialog: the service's add-ons for other applications, installed, updated or
// removed one at a time.
#pragma once

#include "app/client/pluginmanagertypes.h"
#include "app/ui/maintlistdialog.h"

namespace app {

class TLettrixClient;

class TPluginForm : public TMaintListDialog {
    Q_OBJECT
public:
    explicit TPluginForm(TLettrixClient* aClient, QWidget* aOwner = nullptr);
    ~TPluginForm() override;

    void RequestReady(TPluginManagerReadyParams& aParms, bool& aAccepted);
    void ListUpdated();
    // Takes the list over and shows it.
    void SetList(TPluginManagerItemList aList);
    void Install();
    void Uninstall();
    void Update();
    void PrepareScreenShot();
    bool Blocked() const { return fGUIBlocked; }

    QPushButton* btnInstall;
    QPushButton* btnUninstall;
    QPushButton* btnUpdate;

protected:
    void UpdateControls() override;

private:
    const TPluginManagerEntry* Selected() const;
    void Run(int32_t (TLettrixPluginManager::*aAction)(TPluginManagerReadyCallBack, uint32_t));
    TPluginManagerReadyCallBack CallBack() {
        return TPluginManagerReadyCallBack::Of<&TPluginForm::RequestReady>(this);
    }

    TLettrixClient* fClient;
    TPluginManagerItemList fList;
    bool fGUIBlocked = false;
    int fChangeListener = 0;
};

} // namespace app
