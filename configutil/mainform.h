// The utility's window: shows what TMainController derives and forwards the buttons to it.
#pragma once

#include "configutil/maincontroller.h"
#include "platform/sync.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QGroupBox;
class QFrame;

namespace configutil {

class TMainForm : public QWidget, private IUtilityUI {
public:
    TMainForm(std::unique_ptr<IServiceControl> aService, const TUtilityPaths& aPaths);
    ~TMainForm() override;

    TMainController& Controller() { return *fCtrl; }
    void UpdateView();
    void ShowAdvanced();
    QTabWidget* Pages() const { return fPages; }

private:
    // IUtilityUI
    void ShowError(const std::string& aText) override;
    void ShowInfo(const std::string& aText) override;
    bool Confirm(const std::string& aText) override;
    bool PickFolder(std::string& aFolder, const std::string& aTitle) override;
    bool RunProgress(foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                     bool aCaptionProgress) override;

    QWidget* BuildStatusPage();
    QWidget* BuildBackupPage();
    QWidget* BuildSettingsPage();
    QFrame* NoteBar(const QString& aText);
    QPushButton* Button(const QString& aText, void (TMainController::*aAction)());
    void SetIcon(QLabel* aImage, int aIcon);
    void Guarded(const std::function<void()>& aAction);

    platform::NamedMutex fMutex;
    std::unique_ptr<TMainController> fCtrl;
    QTimer* fTimer;
    QTabWidget* fPages;
    QLabel *fImage1, *fImage2, *fImage3, *fSvcStatus, *fLettrixStatus, *fPellmorStatus;
    QPushButton *fStartService, *fStopService, *fInstall, *fUninstall, *fStartLettrix, *fStartPellmor,
        *fStopPellmor, *fCreateBackup, *fRestoreBackup;
    QGroupBox *fAdvanced, *fErrorReports;
    QCheckBox* fSafeMode;
    QFrame *fNoteBackup, *fNoteSettings;
    std::array<QLineEdit*, 3> fPathEdits;
    std::array<QLabel*, 3> fPathImages;
    std::array<QPushButton*, 3> fSelectButtons, fMoveButtons;
    QPlainTextEdit* fMemo;
};

} // namespace configutil
