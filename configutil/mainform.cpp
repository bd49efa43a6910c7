#include "configutil/mainform.h"

#include "configutil/mutex.h"
#include "configutil/progress.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace configutil {

TMainForm::TMainForm(std::unique_ptr<IServiceControl> aService, const TUtilityPaths& aPaths) {
    setWindowTitle("Corvane Configuration Utility (64-bit)");
    setFixedSize(653, 419);
    bool existed = false;
    // Marks that the window is open; nobody takes it.
    fMutex.Open(kUtilityWindowMutex, 0644, existed);
    fCtrl = std::make_unique<TMainController>(std::move(aService), aPaths, static_cast<IUtilityUI&>(*this));

    fPages = new QTabWidget(this);
    fPages->addTab(BuildStatusPage(), "Status");
    fPages->addTab(BuildBackupPage(), "Backup && Restore");
    fPages->addTab(BuildSettingsPage(), "Settings");
    fMemo = new QPlainTextEdit;
    fMemo->setReadOnly(true);
    fMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    fMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fPages->addTab(fMemo, "Version info");
    // Tab texts show "&&" as one ampersand.

    auto* close = new QPushButton("Close");
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPages, 1);
    layout->addLayout(bottom);

    auto* advanced = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F8), this);
    connect(advanced, &QShortcut::activated, this, [this] { ShowAdvanced(); });

    fTimer = new QTimer(this);
    fTimer->setInterval(750);
    connect(fTimer, &QTimer::timeout, this, [this] { UpdateView(); });
    fPages->setCurrentIndex(0);
    UpdateView();
    fTimer->start();
}

TMainForm::~TMainForm() = default;

QFrame* TMainForm::NoteBar(const QString& aText) {
    auto* bar = new QFrame;
    bar->setAutoFillBackground(true);
    bar->setStyleSheet("QFrame { background: #dbe9f7; border: 1px solid #9bbbe0; }"
                       "QLabel { border: none; font-weight: bold; }");
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* text = new QLabel(aText);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    return bar;
}

QPushButton* TMainForm::Button(const QString& aText, void (TMainController::*aAction)()) {
    auto* button = new QPushButton(aText);
    connect(button, &QPushButton::clicked, this,
            [this, aAction] { Guarded([this, aAction] { (*fCtrl.*aAction)(); }); });
    return button;
}

void TMainForm::Guarded(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    UpdateView();
}

QWidget* TMainForm::BuildStatusPage() {
    auto* page = new QWidget;
    auto statusRow = [](QLabel*& aImage, QLabel*& aText) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Status:"));
        aImage = new QLabel;
        aImage->setFixedSize(16, 16);
        row->addWidget(aImage);
        aText = new QLabel;
        row->addWidget(aText, 1);
        return row;
    };
    auto* corvane = new QGroupBox(" Corvane ");
    auto* corvaneRow = statusRow(fImage1, fSvcStatus);
    fStartService = Button("Start", &TMainController::StartService);
    fStopService = Button("Stop", &TMainController::StopService);
    corvaneRow->addWidget(fStartService);
    corvaneRow->addWidget(fStopService);
    corvane->setLayout(corvaneRow);

    fAdvanced = new QGroupBox(" Advanced ");
    auto* advancedRow = new QHBoxLayout(fAdvanced);
    fUninstall = Button("Uninstall", &TMainController::Uninstall);
    fInstall = Button("Install", &TMainController::Install);
    advancedRow->addWidget(fUninstall);
    advancedRow->addWidget(fInstall);
    fAdvanced->setVisible(false);

    auto* lettrix = new QGroupBox(" Lettrix ");
    auto* lettrixRow = statusRow(fImage2, fLettrixStatus);
    fStartLettrix = Button("Start Full", &TMainController::StartLettrix);
    fStartLettrix->setVisible(false);
    fSafeMode = new QCheckBox("Safe Mode");
    connect(fSafeMode, &QCheckBox::clicked, this,
            [this](bool aOn) { Guarded([this, aOn] { fCtrl->SetSafeMode(aOn); }); });
    lettrixRow->addWidget(fStartLettrix);
    lettrixRow->addWidget(fSafeMode);
    lettrix->setLayout(lettrixRow);

    auto* pellmor = new QGroupBox(" Pellmor ");
    auto* pellmorRow = statusRow(fImage3, fPellmorStatus);
    fStartPellmor = Button("Start Full", &TMainController::StartPellmor);
    fStopPellmor = Button("Stop", &TMainController::StopPellmor);
    fStartPellmor->setVisible(false);
    fStopPellmor->setVisible(false);
    pellmorRow->addWidget(fStartPellmor);
    pellmorRow->addWidget(fStopPellmor);
    pellmor->setLayout(pellmorRow);

    fErrorReports = new QGroupBox(" Force Reports ");
    auto* reportsRow = new QHBoxLayout(fErrorReports);
    reportsRow->addWidget(Button("Error", &TMainController::ForceErrorReport));
    reportsRow->addWidget(Button("Crash", &TMainController::ForceCrashReport));
    reportsRow->addWidget(Button("Crash Pellmor", &TMainController::CrashPellmor));
    fErrorReports->setVisible(false);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(corvane);
    layout->addWidget(fAdvanced);
    layout->addWidget(new QLabel("Note: You will need to restart Lettrix if you stop and start the Corvane"));
    layout->addWidget(lettrix);
    layout->addWidget(pellmor);
    layout->addWidget(fErrorReports);
    layout->addStretch(1);
    return page;
}

QWidget* TMainForm::BuildBackupPage() {
    auto* page = new QWidget;
    fNoteBackup = NoteBar("Backup and restore is only available if the corvane is not running");
    auto* group = new QGroupBox(" Backup && Restore ");
    auto* row = new QHBoxLayout(group);
    fCreateBackup = Button("Create backup", &TMainController::CreateBackup);
    fRestoreBackup = Button("Restore backup", &TMainController::RestoreBackup);
    row->addWidget(fCreateBackup);
    row->addWidget(fRestoreBackup);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fNoteBackup);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget* TMainForm::BuildSettingsPage() {
    auto* page = new QWidget;
    fNoteSettings = NoteBar("These options can only be changed if the Corvane is not running");
    auto* group = new QGroupBox(" Service Settings ");
    auto* grid = new QGridLayout(group);
    const char* const captions[] = {"Databases:", "Vault:", "Cache:"};
    for (int i = 0; i < 3; ++i) {
        const auto kind = TFolderKind(i);
        grid->addWidget(new QLabel(captions[i]), i, 0);
        fPathEdits[size_t(i)] = new QLineEdit;
        fPathEdits[size_t(i)]->setReadOnly(true);
        grid->addWidget(fPathEdits[size_t(i)], i, 1);
        fPathImages[size_t(i)] = new QLabel;
        fPathImages[size_t(i)]->setFixedSize(16, 16);
        grid->addWidget(fPathImages[size_t(i)], i, 2);
        fSelectButtons[size_t(i)] = new QPushButton("Select...");
        fMoveButtons[size_t(i)] = new QPushButton("Move...");
        fSelectButtons[size_t(i)]->setEnabled(false);
        fMoveButtons[size_t(i)]->setEnabled(false);
        connect(fSelectButtons[size_t(i)], &QPushButton::clicked, this,
                [this, kind] { Guarded([this, kind] { fCtrl->SelectPath(kind); }); });
        connect(fMoveButtons[size_t(i)], &QPushButton::clicked, this,
                [this, kind] { Guarded([this, kind] { fCtrl->MovePath(kind); }); });
        grid->addWidget(fSelectButtons[size_t(i)], i, 3);
        grid->addWidget(fMoveButtons[size_t(i)], i, 4);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fNoteSettings);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

void TMainForm::SetIcon(QLabel* aImage, int aIcon) {
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical};
    aImage->setPixmap(style()->standardIcon(icons[aIcon]).pixmap(16, 16));
}

void TMainForm::UpdateView() {
    const bool versionsChanged = fCtrl->Refresh();
    const TMainView& view = fCtrl->View();
    fSvcStatus->setText(QString::fromStdString(view.ServiceText));
    fSvcStatus->setStyleSheet(view.ServiceTextRed ? "color: red;" : "");
    SetIcon(fImage1, view.ServiceIcon);
    fStartService->setEnabled(view.StartEnabled);
    fStopService->setEnabled(view.StopEnabled);
    fInstall->setEnabled(view.InstallEnabled);
    fUninstall->setEnabled(view.UninstallEnabled);
    SetIcon(fImage2, view.LettrixIcon);
    fLettrixStatus->setText(QString::fromStdString(view.LettrixText));
    fStartLettrix->setEnabled(view.StartLettrixEnabled);
    fSafeMode->setChecked(view.SafeMode);
    fSafeMode->setText(view.SafeMode ? "Safe Mode" : "Normal");
    SetIcon(fImage3, view.PellmorIcon);
    fPellmorStatus->setText(QString::fromStdString(view.PellmorText));
    fStartPellmor->setEnabled(view.StartPellmorEnabled);
    fStopPellmor->setEnabled(view.StopPellmorEnabled);
    fNoteSettings->setVisible(view.SettingsNoteVisible);
    for (size_t i = 0; i < 3; ++i) {
        fPathEdits[i]->setText(QString::fromStdString(view.Paths[i]));
        SetIcon(fPathImages[i], view.PathIcons[i]);
        fSelectButtons[i]->setEnabled(view.SelectEnabled);
        fMoveButtons[i]->setEnabled(view.MoveEnabled[i]);
    }
    fNoteBackup->setVisible(view.BackupNoteVisible);
    fCreateBackup->setEnabled(view.BackupEnabled);
    fRestoreBackup->setEnabled(view.BackupEnabled);
    // Rewritten only on a change, so the memo keeps its scroll position and selection.
    if (versionsChanged || fMemo->toPlainText().isEmpty())
        fMemo->setPlainText(QString::fromStdString(view.VersionText));
}

void TMainForm::ShowAdvanced() {
    fAdvanced->setVisible(true);
    fErrorReports->setVisible(true);
    fStartLettrix->setVisible(true);
    fStartPellmor->setVisible(true);
    fStopPellmor->setVisible(true);
}

void TMainForm::ShowError(const std::string& aText) {
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(aText));
}

void TMainForm::ShowInfo(const std::string& aText) {
    QMessageBox::information(this, windowTitle(), QString::fromStdString(aText));
}

bool TMainForm::Confirm(const std::string& aText) {
    return QMessageBox::question(this, windowTitle(), QString::fromStdString(aText),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TMainForm::PickFolder(std::string& aFolder, const std::string& aTitle) {
    QString folder = QFileDialog::getExistingDirectory(this, QString::fromStdString(aTitle),
                                                       QString::fromStdString(aFolder));
    if (folder.isEmpty()) return false;
    aFolder = folder.toStdString();
    return true;
}

bool TMainForm::RunProgress(foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                            bool aCaptionProgress) {
    return DialogRunner(this)(aThread, aCaption, aCaptionProgress);
}

} // namespace configutil
