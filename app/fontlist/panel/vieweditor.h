// The modal dialog in which a user builds a smart view from criteria that all must hold; it shows
// the result in the font list as the fields change and saves the view on the service's side.
#pragma once

#include "app/client/viewgenerator.h"
#include "app/fontlist/panel/viewdefinition.h"

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace app {

class TSaveViewForm;

class TViewEditorForm : public QDialog {
public:
    TViewEditorForm(TLettrixViewGenerator& aViewGen, IViewTarget* aTarget, QWidget* aOwner = nullptr);
    ~TViewEditorForm() override;

    void FromIni(const std::string& aIniData);
    std::string ToIniString(bool aAddIdent) const;
    TViewFields Fields() const;
    void SetFields(const TViewFields& aFields);
    const std::string& EditingView() const { return fEditingView; }
    bool IsDirty() const { return fIsDirty; }

    void SourceReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted);
    TViewGeneratorReadyCallBack SourceCallBack() {
        return TViewGeneratorReadyCallBack::Of<&TViewEditorForm::SourceReady>(this);
    }
    void SetWaitState(bool aWait);
    void ClearForm();
    void BeginUpdate() { fUpdating = true; }
    void EndUpdate() { fUpdating = false; }
    void PrepareScreenshot();

    void btnShowResultsClick();
    void acActionsUpdate();
    void acNewViewExecute();
    void acSaveViewExecute();
    void acSaveViewAsExecute();

    // Questions and messages; tests answer them. AskSave returns QMessageBox::Yes, No or Cancel.
    std::function<int()> AskSave;
    std::function<void(const std::string&)> Inform;
    // Runs the save dialog (Execute or ExecuteAs); tests fill it and return its answer.
    std::function<bool(TSaveViewForm&, bool aSaveAs)> RunSaveDialog;

    QComboBox *cmbInstalled, *cmbLoaded, *cmbRegular, *cmbItalic, *cmbClassification;
    QComboBox *cmbWeight, *cmbWeightLeft, *cmbWeightRight, *cmbWidth, *cmbWidthLeft, *cmbWidthRight;
    QComboBox *cmbResAvail, *cmbFeature1, *cmbFeature2, *cmbFeature3, *cmbMono, *cmbSymbol, *cmbColor, *cmbVariation;
    QLabel *lblWeightAnd, *lblWidthAnd;
    QLineEdit* edNote;
    QPlainTextEdit* mmoTags;
    QCheckBox* cbAutoUpdate;
    QPushButton *btnShowResults, *btnClose;
    QProgressBar* pbLoading;
    QAction *acNewView, *acSaveView, *acSaveViewAs;

protected:
    void closeEvent(QCloseEvent* aEvent) override;
    void reject() override;

private:
    void FieldChanged();
    void RangeOpChanged(QComboBox* aOp, QComboBox* aLeft, QLabel* aAnd, QComboBox* aRight);
    // The value combos' enabling after the operators (field changes as the operators make them).
    void UpdateRangeStates();
    void RangeLeftChanged(QComboBox* aOp, QComboBox* aLeft, QComboBox* aRight);
    void RangeRightChanged(QComboBox* aLeft, QComboBox* aRight);
    void StoreView(const std::string& aName);
    bool FormCloseQuery();

    TLettrixViewGenerator& fViewGenerator;
    IViewTarget* fTarget;
    bool fIsDirty = false;
    bool fUpdating = false;
    bool fClosing = false;
    std::string fEditingView;
};

} // namespace app
