// The utility's modal progress dialog: shows a progress thread at work and closes with its outcome.
#pragma once

#include "configutil/progressstate.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace configutil {

class TProgressDialog : public QDialog {
public:
    TProgressDialog(QWidget* aOwner, app::TApplicationProgress& aProgress,
                    foundation::TProgressThreadEx& aThread);
    ~TProgressDialog() override;

    void SetCaption(const std::string& aCaption) { fState.SetCaption(aCaption); }
    void SetCaptionProgress(bool aOn) { fState.SetCaptionProgress(aOn); }
    // Shows the dialog, starts the thread and returns its outcome when the dialog has closed.
    TDialogResult ShowModal();
    TProgressDialogState& State() { return fState; }

    // Esc: the same as the button; nothing else closes the dialog while the work runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void Apply();

    TProgressDialogState fState;
    QLabel* fLabel;
    QProgressBar* fBar;
    QPushButton* fButton;
};

// Runs a progress thread behind a TProgressDialog over the shared module's progress object.
TProgressRunner DialogRunner(QWidget* aOwner);

} // namespace configutil
