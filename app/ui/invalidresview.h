// The invalid font resources dialog: the files the service could not use, with their reasons and
// report, their folder opened on request, and deleted through the service.
#pragma once

#include "app/client/viewgenerator.h"
#include "app/ui/maintlistdialog.h"

#include <map>
#include <memory>

class QPlainTextEdit;
class QSplitter;

namespace app {

class TLettrixClient;

class TInvalidFontResourcesForm : public TMaintListDialog {
    Q_OBJECT
public:
    static constexpr const char* kNoSelection = "[-] No or multiple items selected";

    explicit TInvalidFontResourcesForm(TLettrixClient* aClient, QWidget* aOwner = nullptr);
    ~TInvalidFontResourcesForm() override;

    void Reload();
    void RequestReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted);
    void Delete(bool aAll);
    void DeleteDone();
    void OpenFileLocation();
    void PrepareScreenshot();
    int32_t CurrentViewId() const { return fGate.Current(); }
    QString IntegrityText() const;

    QPushButton* btnDelete;
    QPushButton* btnDeleteAll;
    QPushButton* btnOpenLocation;
    QPlainTextEdit* fraIntegrityFrame;
    // Opens a folder for the user and shows errors; tests replace them.
    std::function<void(const std::string& aFolder)> OnOpenFolder;
    std::function<void(const std::string&)> OnError;

protected:
    void UpdateControls() override;
    void SelectionChanged() override;

private:
    void ShowList(const std::vector<TFetchedRow>& aRows);
    TViewGeneratorReadyCallBack CallBack() {
        return TViewGeneratorReadyCallBack::Of<&TInvalidFontResourcesForm::RequestReady>(this);
    }

    TLettrixClient* fClient;
    std::map<int64_t, TFetchedRow> fRowsById;
    TListReplyGate fGate;
};

} // namespace app
