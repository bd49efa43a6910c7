// The ignored fonts dialog: the fonts the user took out of the library, given back all or by
// selection.
#pragma once

#include "app/client/ignoredfonts.h"
#include "app/ui/maintlistdialog.h"

namespace app {

class TLettrixClient;

class TIgnoredFontsForm : public TMaintListDialog {
    Q_OBJECT
public:
    // Without a client the dialog asks nothing (screenshots).
    explicit TIgnoredFontsForm(TLettrixClient* aClient, QWidget* aOwner = nullptr);
    ~TIgnoredFontsForm() override;

    void Reload();
    void RequestReady(TLettrixIgnoredFontsReadyParms& aParms, bool& aAccepted);
    void UnIgnore(bool aAll);
    void PrepareScreenShot();
    int32_t CurrentViewId() const { return fGate.Current(); }

    QPushButton* btnUnignoreSelected;
    QPushButton* btnUnignoreAll;

protected:
    void UpdateControls() override;

private:
    void ShowList(const std::vector<TFetchedRow>& aRows);
    void Detach();
    TIgnoredFontsReadyCallBack CallBack() {
        return TIgnoredFontsReadyCallBack::Of<&TIgnoredFontsForm::RequestReady>(this);
    }

    TLettrixClient* fClient;
    TListReplyGate fGate;
    int fChangeListener = 0;
};

} // namespace app
