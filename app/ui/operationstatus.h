// The operation status dialog: a short history of the fonts whose operations did not simply
// succeed, shown whenever the service reports some; closing only hides it.
#pragma once

#include "app/ui/maintlistdialog.h"

class QLabel;

namespace service {
class TDBResultSet;
}

namespace app {

class TLettrixFontOperator;

class TOperationStatusForm : public TMaintListDialog {
    Q_OBJECT
public:
    // aIssuesLabel: the main window's status-bar item that tells of issues (may be null).
    TOperationStatusForm(TLettrixFontOperator* aFontOperator, TLettrixSettings* aSettings,
                         QLabel* aIssuesLabel, QWidget* aOwner);
    ~TOperationStatusForm() override;

    // The font operator's feedback (main thread).
    void Feedback(service::TDBResultSet& aFeedback);
    void Clear();
    void PrepareScreenShot();
    const TFontOperationIssues& Issues() const { return fIssues; }

    QPushButton* btnClear;

private:
    void ShowIssues();

    TLettrixFontOperator* fFontOperator;
    QLabel* fIssuesLabel;
    TFontOperationIssues fIssues;
};

} // namespace app
