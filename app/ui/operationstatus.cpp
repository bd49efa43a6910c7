/*
 * Keeps the dialog in step with the font operator's feedback. The constructor hooks OnFeedback,
 * each report goes into fIssues, and ShowIssues rebuilds the rows and the count from there. The
 * main window's issue label appears with a report and goes away on Clear.
 */
#include "app/ui/operationstatus.h"

#include "app/client/fontoperator.h"
#include "service/db/db.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

namespace app {

TOperationStatusForm::TOperationStatusForm(TLettrixFontOperator* aFontOperator, TLettrixSettings* aSettings,
                                           QLabel* aIssuesLabel, QWidget* aOwner)
    : TMaintListDialog(aOwner, aSettings, "fontstatus", "fontstatus", {"Name", "Operation", "Reason"},
                       {TColumnAlign::Left, TColumnAlign::Left, TColumnAlign::Right}, {false, false, false}),
      fFontOperator(aFontOperator), fIssuesLabel(aIssuesLabel) {
    setObjectName("OperationStatusForm");
    setWindowTitle("Font Operation Status");
    setModal(false);
    // Newest first, always: the history has no other order.
    vstView->header()->setSectionsClickable(false);
    vstView->header()->setSortIndicatorShown(false);
    btnClear = AddButton("C&lear", "btnClear", [this] { Clear(); });
    SetGuiEnabled(true);
    ShowIssues();
    // The callback holds this dialog's pointer, which is why the destructor resets it.
    if (fFontOperator)
        fFontOperator->OnFeedback = [this](service::TVirtualResultSet& aFeedback) { Feedback(aFeedback); };
}

TOperationStatusForm::~TOperationStatusForm() {
    SaveSettings();
    if (fFontOperator) fFontOperator->OnFeedback = nullptr;
}

// Opens the dialog and shows the label before the result set is read, so both happen whatever
// fIssues takes from it.
void TOperationStatusForm::Feedback(service::TDBResultSet& aFeedback) {
    if (isHidden()) show();
    if (fIssuesLabel) fIssuesLabel->show();
    fIssues.Add(aFeedback);
    ShowIssues();
}

// Replaces all rows in the order of fIssues, so any change to fIssues must be followed by this
// call.
void TOperationStatusForm::ShowIssues() {
    std::vector<TListRow> rows;
    for (size_t i = 0; i < fIssues.Count(); ++i) {
        const TFontOperationIssue& issue = fIssues.Row(i);
        TListRow row;
        row.Texts = {issue.FontName, OperationStatusName(issue.Operation), WorkItemStatusText(issue.Status)};
        rows.push_back(std::move(row));
    }
    Model().SetRows(std::move(rows));
    FitColumns();
    sbStatusBarLabel->setText(QString::fromStdString(CountCaption(fIssues.Count(), "Issue")));
}

void TOperationStatusForm::Clear() {
    fIssues.Clear();
    ShowIssues();
    if (fIssuesLabel) fIssuesLabel->hide();
}

// Fills in two sample rows directly, without Feedback, so neither the dialog nor the issue label
// is shown by it.
void TOperationStatusForm::PrepareScreenShot() {
    fIssues.Add({"Ostrander Serif Italic", service::foLoad, service::ifsSimilarLoaded});
    fIssues.Add({"Calibrant Sans", service::foUninstall, service::ifsSysProtected});
    ShowIssues();
    btnClose->setFocus();
}

} // namespace app
