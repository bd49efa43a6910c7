// The modal progress dialog: runs a progress thread, shows its action and percentage through the
// application progress, lets the user cancel, and stays open with the error when the work fails.
#pragma once

#include "app/ui/appprogress.h"
#include "foundation/progressthread.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

// The bar's look for the progress states.
enum class TProgressBarState { Normal, Paused, Error };

class TProgressDialog : public QDialog, public IApplicationProcessListener {
    Q_OBJECT
public:
    TProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress,
                    foundation::TProgressThreadEx* aThread);
    ~TProgressDialog() override;
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    bool CaptionProgress() const { return fCaptionProgress; }
    void SetCaptionProgress(bool aValue);
    TProgressBarState BarState() const { return fBarState; }

    // IApplicationProcessListener
    void BeginProgress(TApplicationProgress* aSender) override;
    void EndProgress(TApplicationProgress* aSender) override;
    void Progress(TApplicationProgress* aSender, const std::string& aAction, uint32_t aPercentage) override;
    void ProgressState(TApplicationProgress* aSender, TApplicationProgressState aState) override;

    // The thread's reports, on the main thread.
    void ThreadProgress(const std::string& aAction, int32_t aPercentage);
    void ThreadFinished(foundation::TProgressThreadState aState, const std::string& aText);
    void ButtonClick();

    void done(int aResult) override;

    QFrame* Bevel1;
    QFrame* Bevel2;
    QLabel* lblAction;
    QPushButton* Button;
    QProgressBar* ProgressBar1;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void reject() override;

private:
    void SetBarState(TProgressBarState aState);
    void SetBusyCursor(bool aBusy);

    bool fButtonClicked = false;
    bool fCaptionProgress = false;
    std::string fOrgCaption;
    TApplicationProgress* fApplicationProgress;
    foundation::TProgressThreadEx* fThread;
    bool fInProgress = false;
    TProgressBarState fBarState = TProgressBarState::Normal;
    bool fBusyCursor = false;
    int fPendingResult = 0; // the result the dialog ends with once closing is allowed
};

} // namespace app
