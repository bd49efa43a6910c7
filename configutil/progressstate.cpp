/*
 * Turns the events of one progress thread into the caption, label, bar and button values of a
 * dialog. Show sends the thread's progress into the shared progress object, whose listener calls
 * come back here and update the fields; the thread's end arrives in Finished, which picks the
 * result. Construction subscribes to the shared object, so destruction has to unsubscribe and
 * empty the thread's two callbacks.
 */
#include "configutil/progressstate.h"

#include <cstdio>

namespace configutil {

TProgressDialogState::TProgressDialogState(app::TApplicationProgress& aProgress,
                                           foundation::TProgressThreadEx& aThread)
    : fApplicationProgress(aProgress), fThread(aThread) {
    fApplicationProgress.AddListener(this);
}

TProgressDialogState::~TProgressDialogState() {
    fApplicationProgress.RemoveListener(this);
    // No later event of the thread may reach a freed dialog.
    fThread.SetOnFinished(nullptr);
    fThread.SetOnProgress(nullptr);
}

void TProgressDialogState::SetCaption(const std::string& aCaption) {
    fCaption = aCaption;
    Changed();
}

void TProgressDialogState::SetCaptionProgress(bool aOn) {
    // Without this return, switching it on twice would take a caption that already ends in a
    // percentage as the base: "Copy (40%)" would become "Copy (40%) (41%)".
    if (aOn == fCaptionProgress) return;
    fCaptionProgress = aOn;
    if (aOn) fOrgCaption = fCaption;
}

void TProgressDialogState::Show() {
    fApplicationProgress.BeginProgress();
    fInProgress = true;
    // Both callbacks are set before Start, so the events of even a very short run find them in
    // place.
    fThread.SetOnFinished([this](foundation::TProgressThreadEx*, foundation::TProgressThreadState aState,
                                 const std::string& aText) { Finished(aState, aText); });
    fThread.SetOnProgress(
        [this](foundation::TProgressThreadEx*, const std::string& aTitle, int32_t aPercentage) {
            // A plain cast would turn -1 into 4294967295, which Progress would show as a full bar.
            fApplicationProgress.SetProgress(aTitle, uint32_t(aPercentage < 0 ? 0 : aPercentage));
        });
    fThread.Start();
}

void TProgressDialogState::Finished(foundation::TProgressThreadState aState, const std::string& aText) {
    switch (aState) {
    case foundation::TProgressThreadState::tfCompleted:
        fResult = TDialogResult::drOK;
        break;
    case foundation::TProgressThreadState::tfAbortedByUser:
        fResult = TDialogResult::drCancel;
        break;
    case foundation::TProgressThreadState::tfError:
        // The result stays drNone here, so the dialog remains open with the error text until the
        // button is clicked.
        fApplicationProgress.SetProgress(aText, 100);
        fApplicationProgress.SetProgressState(app::apsError);
        fButtonCaption = "&Close";
        fButtonEnabled = true;
        fErrorShown = true;
        break;
    }
    Changed();
}

void TProgressDialogState::ButtonClick() {
    // This test comes first: a cancel that ended in an error has already set fButtonClicked, and
    // the check below would ignore the closing click.
    if (fErrorShown) {
        fButtonClicked = true;
        fResult = TDialogResult::drClose;
        Changed();
        return;
    }
    if (fButtonClicked || !fButtonEnabled) return;
    fButtonClicked = true;
    fButtonEnabled = false;
    fThread.Abort();
    fThread.Terminate();
    fLabel = "Cancelling...";
    Changed();
}

void TProgressDialogState::Close() {
    // The flag pairs one EndProgress with the BeginProgress of Show, however often Close is
    // called.
    if (fInProgress) {
        fInProgress = false;
        fApplicationProgress.EndProgress();
    }
}

void TProgressDialogState::BeginProgress(app::TApplicationProgress*) {
    fBarState = TBarState::bsNormal;
    fPosition = 0;
    fLabel.clear();
    fBusy = true;
    Changed();
}

void TProgressDialogState::EndProgress(app::TApplicationProgress*) {}

void TProgressDialogState::Progress(app::TApplicationProgress*, const std::string& aAction,
                                    uint32_t aPercentage) {
    fLabel = aAction;
    fPosition = aPercentage > 100 ? 100 : aPercentage;
    if (fCaptionProgress) {
        char text[32];
        std::snprintf(text, sizeof text, " (%u%%)", unsigned(aPercentage));
        fCaption = fOrgCaption + text;
    }
    Changed();
}

void TProgressDialogState::ProgressState(app::TApplicationProgress*, app::TApplicationProgressState aState) {
    if (aState == app::apsNormal) {
        fBarState = TBarState::bsNormal;
    } else {
        fBarState = aState == app::apsPause ? TBarState::bsPaused : TBarState::bsError;
        fBusy = false;
    }
    Changed();
}

} // namespace configutil
