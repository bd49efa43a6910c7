// The small dialog that asks under which name a smart view is saved; it lists the custom views
// to pick one to overwrite and proposes a new name. The caller saves.
#pragma once

#include "app/client/viewgenerator.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace app {

class TSaveViewForm : public QDialog {
public:
    explicit TSaveViewForm(TLettrixViewGenerator& aViewGen, QWidget* aOwner = nullptr);
    ~TSaveViewForm() override;

    bool Execute();
    bool ExecuteAs();
    const std::string& ViewName() const { return fViewName; }

    void btnSaveClick();
    // Asks before overwriting; tests answer it.
    std::function<bool(const std::string&)> AskOverwrite;
    // Shows the dialog modally; tests drive it and return its result.
    std::function<int(QDialog&)> RunModal;

    QListWidget* lbViews = nullptr;
    QLineEdit* edViewName = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* pbLoading = nullptr;

private:
    void ViewListReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted);
    TViewGeneratorReadyCallBack ListCallBack() {
        return TViewGeneratorReadyCallBack::Of<&TSaveViewForm::ViewListReady>(this);
    }
    void UpdateCaption();

    TLettrixViewGenerator& fViewGen;
    bool fSaveAs = false;
    std::string fViewName;
};

} // namespace app
