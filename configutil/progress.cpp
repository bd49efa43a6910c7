#include "configutil/progress.h"

#include "configutil/shared.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace configutil {

TProgressDialog::TProgressDialog(QWidget* aOwner, app::TApplicationProgress& aProgress,
                                 foundation::TProgressThreadEx& aThread)
    : QDialog(aOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fState(aProgress, aThread) {
    setModal(true);
    setFixedSize(432, 159);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    fLabel = new QLabel(frame);
    fLabel->setWordWrap(true);
    fLabel->setTextFormat(Qt::PlainText);
    fLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fBar = new QProgressBar(frame);
    fBar->setRange(0, 100);
    fBar->setTextVisible(false);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(fLabel, 1);
    frameLayout->addWidget(fBar);
    fButton = new QPushButton(this);
    fButton->setAutoDefault(false);
    connect(fButton, &QPushButton::clicked, this, [this] { fState.ButtonClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    fState.OnChange = [this] { Apply(); };
    Apply();
}

TProgressDialog::~TProgressDialog() {
    fState.OnChange = nullptr;
}

void TProgressDialog::Apply() {
    setWindowTitle(QString::fromStdString(fState.Caption()));
    fLabel->setText(QString::fromStdString(fState.Label()));
    fBar->setValue(int(fState.Position()));
    // The bar's colour tells an error apart; Qt's styles have no paused or error state of their own.
    fBar->setStyleSheet(
        fState.BarState() == TBarState::bsError ? "QProgressBar::chunk { background: #c62828; }" : "");
    fButton->setText(QString::fromStdString(fState.ButtonCaption()));
    fButton->setEnabled(fState.ButtonEnabled());
    if (fState.Busy())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    if (fState.Result() != TDialogResult::drNone && isVisible()) done(int(fState.Result()));
}

TDialogResult TProgressDialog::ShowModal() {
    QTimer::singleShot(0, this, [this] { fState.Show(); });
    exec();
    fState.Close();
    return fState.Result();
}

void TProgressDialog::closeEvent(QCloseEvent* aEvent) {
    if (!fState.CanClose()) aEvent->ignore();
}

void TProgressDialog::reject() {
    // Esc is the button; nothing else closes the dialog while the work runs.
    if (fState.Result() == TDialogResult::drNone) fState.ButtonClick();
}

TProgressRunner DialogRunner(QWidget* aOwner) {
    return
        [aOwner](foundation::TProgressThreadEx& aThread, const std::string& aCaption, bool aCaptionProgress) {
            TProgressDialog dialog(aOwner, SharedModule()->ApplicationProgress(), aThread);
            dialog.SetCaption(aCaption);
            dialog.SetCaptionProgress(aCaptionProgress);
            return dialog.ShowModal() == TDialogResult::drOK;
        };
}

} // namespace configutil
