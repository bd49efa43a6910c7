/*
 * Runs a worker thread under a modal dialog and ends the dialog with the thread's outcome. Showing
 * the dialog begins the shared application progress and starts the thread; the thread's reports go
 * into that shared progress, which the dialog listens to, so label and bar follow the listener
 * methods and not the thread callbacks. Closing is gated in done(): success passes, any other
 * result needs a click on the button or a thread that has finished. Thread and application
 * progress may both be null, and neither is deleted here.
 */
#include "app/ui/progress.h"

#include "app/ui/formhelpers.h"
#include "app/ui/warning.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace app {

TProgressDialog::TProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress,
                                 foundation::TProgressThreadEx* aThread)
    : QDialog(aOwner), fApplicationProgress(aApplicationProgress), fThread(aThread) {
    setObjectName("ProgressDialog");
    setWindowTitle("Progress");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    UpdateFormThemeType(this);
    setFont(QApplication::font());
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setGeometry(8, 8, 384, 76);
    Bevel2 = new QFrame(this);
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setGeometry(8, 92, 384, 2);
    lblAction = new QLabel("Message", this);
    lblAction->setObjectName("lblAction");
    lblAction->setTextFormat(Qt::PlainText);
    lblAction->setGeometry(20, 18, 360, 20);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(20, 46, 360, 22);
    Button = new QPushButton("&Cancel", this);
    Button->setObjectName("Button");
    // Centres the 88 pixel button in the 400 pixel dialog: 400 / 2 - 44 = 156, which leaves 156 on
    // either side.
    Button->setGeometry(400 / 2 - 44, 102, 88, 28);
    connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(); });
    setFixedSize(400, 140);
    if (fApplicationProgress) fApplicationProgress->AddListener(this);
}

TProgressDialog::~TProgressDialog() {
    // The override cursor belongs to the whole application, so a dialog destroyed without passing
    // through done() would leave the wait cursor on.
    SetBusyCursor(false);
    if (fApplicationProgress) fApplicationProgress->RemoveListener(this);
    if (fThread) {
        // Both callbacks capture this dialog, so they are cleared before it goes; the thread
        // object may outlive it.
        fThread->SetOnProgress(nullptr);
        fThread->SetOnFinished(nullptr);
    }
}

void TProgressDialog::SetCaptionProgress(bool aValue) {
    // The title is captured only on the change from off to on. A repeated call with true would
    // otherwise store a title such as "Progress (40%)" as the original.
    if (aValue && !fCaptionProgress) fOrgCaption = windowTitle().toStdString();
    fCaptionProgress = aValue;
}

void TProgressDialog::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // A dialog can be shown more than once; the flag keeps a second show from starting the thread
    // again while a run is open.
    if (fInProgress) return;
    if (fApplicationProgress) fApplicationProgress->BeginProgress();
    fInProgress = true;
    if (!fThread) return;
    // Both callbacks are set before Start(), so that a thread that ends at once still reports
    // here.
    fThread->SetOnFinished([this](foundation::TProgressThreadEx*, foundation::TProgressThreadState aState,
                                  const std::string& aText) { ThreadFinished(aState, aText); });
    fThread->SetOnProgress([this](foundation::TProgressThreadEx*, const std::string& aAction,
                                  int32_t aPercentage) { ThreadProgress(aAction, aPercentage); });
    fThread->Start();
}

void TProgressDialog::ThreadProgress(const std::string& aAction, int32_t aPercentage) {
    // A negative percentage becomes 0. Cast unchanged, -1 would turn into 4294967295 and
    // Progress() would show a full bar.
    if (fApplicationProgress && fApplicationProgress->InProgress())
        fApplicationProgress->SetProgress(aAction, uint32_t(std::max(aPercentage, 0)));
}

void TProgressDialog::SetBarState(TProgressBarState aState) {
    fBarState = aState;
    // Starting from the application's palette each time drops the colour of the state before, so
    // Normal needs no colour of its own.
    QPalette palette = QApplication::palette();
    if (aState == TProgressBarState::Error) palette.setColor(QPalette::Highlight, QColor(0xC0, 0x20, 0x20));
    if (aState == TProgressBarState::Paused) palette.setColor(QPalette::Highlight, QColor(0xD0, 0xA0, 0x00));
    ProgressBar1->setPalette(palette);
}

void TProgressDialog::SetBusyCursor(bool aBusy) {
    // Qt stacks override cursors, so every set needs exactly one restore. Ignoring calls that
    // change nothing keeps the two paired.
    if (aBusy == fBusyCursor) return;
    fBusyCursor = aBusy;
    if (aBusy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TProgressDialog::BeginProgress(TApplicationProgress*) {
    SetBarState(TProgressBarState::Normal);
    ProgressBar1->setValue(0);
    lblAction->clear();
    SetBusyCursor(true);
}

void TProgressDialog::EndProgress(TApplicationProgress*) {}

void TProgressDialog::Progress(TApplicationProgress*, const std::string& aAction, uint32_t aPercentage) {
    lblAction->setText(QString::fromStdString(aAction));
    ProgressBar1->setValue(int(std::min<uint32_t>(aPercentage, 100)));
    if (fCaptionProgress)
        setWindowTitle(QString("%1 (%2%)").arg(QString::fromStdString(fOrgCaption)).arg(aPercentage));
}

void TProgressDialog::ProgressState(TApplicationProgress*, TApplicationProgressState aState) {
    switch (aState) {
    case apsNormal:
        SetBarState(TProgressBarState::Normal);
        break;
    case apsPause:
        SetBarState(TProgressBarState::Paused);
        SetBusyCursor(false);
        break;
    case apsError:
        SetBarState(TProgressBarState::Error);
        SetBusyCursor(false);
        break;
    }
}

void TProgressDialog::ThreadFinished(foundation::TProgressThreadState aState, const std::string& aText) {
    switch (aState) {
    case foundation::TProgressThreadState::tfCompleted:
        done(mrOk);
        break;
    case foundation::TProgressThreadState::tfAbortedByUser:
        done(mrCancel);
        break;
    case foundation::TProgressThreadState::tfError:
        // The error text goes out as the action, so it takes the place of the last message in the
        // label.
        if (fApplicationProgress && fApplicationProgress->InProgress()) {
            fApplicationProgress->SetProgress(aText, 100);
            fApplicationProgress->SetProgressState(apsError);
        }
        Button->setText("&Close");
        // An earlier cancel click may have disabled the button; without this the user could not
        // leave the failed dialog.
        Button->setEnabled(true);
        Button->setVisible(true);
        fPendingResult = mrClose;
        break;
    }
}

// While the thread works, a click only asks it to stop, and the dialog stays until
// ThreadFinished() reports. After a failure fPendingResult is mrClose and the same click ends the
// dialog. fButtonClicked has to be set before that, because done() refuses mrClose without it or a
// finished thread.
void TProgressDialog::ButtonClick() {
    fButtonClicked = true;
    Button->setEnabled(false);
    if (fThread) {
        fThread->Abort();
        fThread->Terminate();
    }
    lblAction->setText("Cancelling...");
    if (fPendingResult == mrClose) done(mrClose);
}

void TProgressDialog::reject() {
    // Escape and the window's close ask to cancel like the button; the dialog ends when the
    // thread has stopped.
    if (Button->isEnabled()) ButtonClick();
}

void TProgressDialog::done(int aResult) {
    // A thread that ended on its own (aborted) also lets the dialog close, or it would stay
    // open with nothing left to cancel.
    bool threadEnded = fThread && fThread->Finished();
    if (aResult != mrOk && !fButtonClicked && !threadEnded) return;
    if (fInProgress) {
        // Cleared first, so the shared progress is ended once per run and a later show starts a
        // new one.
        fInProgress = false;
        if (fApplicationProgress && fApplicationProgress->InProgress()) fApplicationProgress->EndProgress();
        SetBusyCursor(false);
    }
    QDialog::done(aResult);
}

} // namespace app
