// What the utility's progress dialog shows and allows, apart from its widgets, and the way long
// file work is run behind it.
#pragma once

#include "app/ui/appprogress.h"
#include "foundation/progressthread.h"

#include <cstdint>
#include <functional>
#include <string>

namespace configutil {

// Runs a suspended progress thread to its end behind a modal progress display; true when the work
// completed (the dialog's OK result).
using TProgressRunner = std::function<bool(foundation::TProgressThreadEx& aThread,
                                           const std::string& aCaption, bool aCaptionProgress)>;

enum class TDialogResult { drNone, drOK, drCancel, drClose };
enum class TBarState { bsNormal, bsPaused, bsError };

// The dialog's state machine: listens to the shared progress object and follows one thread.
class TProgressDialogState : public app::IApplicationProcessListener {
public:
    TProgressDialogState(app::TApplicationProgress& aProgress, foundation::TProgressThreadEx& aThread);
    ~TProgressDialogState() override;

    // Switching it on keeps the caption as it is then; the percentage is shown after it.
    void SetCaption(const std::string& aCaption);
    void SetCaptionProgress(bool aOn);

    // The dialog is shown: begins the progress and starts the thread.
    void Show();
    // The button (or Esc): asks the thread to stop, or closes after an error.
    void ButtonClick();
    // Whether the dialog may close now (neither keys nor the system close it while work runs).
    bool CanClose() const { return fResult == TDialogResult::drOK || fButtonClicked; }
    // The dialog closes: ends the progress.
    void Close();

    const std::string& Caption() const { return fCaption; }
    const std::string& Label() const { return fLabel; }
    uint32_t Position() const { return fPosition; }
    TBarState BarState() const { return fBarState; }
    const std::string& ButtonCaption() const { return fButtonCaption; }
    bool ButtonEnabled() const { return fButtonEnabled; }
    bool Busy() const { return fBusy; }
    // drNone while the dialog stays open.
    TDialogResult Result() const { return fResult; }

    // Told whenever something shown changed.
    std::function<void()> OnChange;

    void BeginProgress(app::TApplicationProgress* aSender) override;
    void EndProgress(app::TApplicationProgress* aSender) override;
    void Progress(app::TApplicationProgress* aSender, const std::string& aAction,
                  uint32_t aPercentage) override;
    void ProgressState(app::TApplicationProgress* aSender, app::TApplicationProgressState aState) override;

private:
    void Finished(foundation::TProgressThreadState aState, const std::string& aText);
    void Changed() {
        if (OnChange) OnChange();
    }

    app::TApplicationProgress& fApplicationProgress;
    foundation::TProgressThreadEx& fThread;
    bool fInProgress = false;
    bool fButtonClicked = false;
    bool fCaptionProgress = false;
    std::string fOrgCaption;
    std::string fCaption = "Progress";
    std::string fLabel = "Message";
    uint32_t fPosition = 0;
    TBarState fBarState = TBarState::bsNormal;
    std::string fButtonCaption = "&Cancel";
    bool fButtonEnabled = true;
    bool fBusy = false;
    bool fErrorShown = false;
    TDialogResult fResult = TDialogResult::drNone;
};

} // namespace configutil
