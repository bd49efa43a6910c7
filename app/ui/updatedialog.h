// The update dialog: the check, the server's news, the installer download and where the verified
// installer was saved. The work runs on a thread of its own; results come back to the main thread.
#pragma once

#include "app/ui/updatecheck.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace app {

class TRichViewBrowser;

class TAbstractUpdateDialog : public QDialog {
    Q_OBJECT
public:
    TAbstractUpdateDialog(TLettrixSettings& aSettings, bool aInBackground, QWidget* aParent = nullptr);
    ~TAbstractUpdateDialog() override;
    // Background: a check when one is due and the user agreed once; the dialog shows itself only
    // for an update. Foreground: the recorded installer when one waits, else (after asking the
    // first time) a check.
    void Start();
    // Runs the check at once (the timer's work).
    void RunCheck();
    void ShowStatus(const std::string& aText);
    void LinkClicked(int aLinkNumber);
    void DownloadInstaller(const TInstallerInfo& aInstaller);
    void ShowDownloaded(const std::string& aPath);
    int Page() const;
    bool InBackground() const { return fInBackground; }
    const std::string& StatusText() const { return fStatusText; }
    const TUpdateInfo& UpdateInfo() const { return fUpdateInfo; }
    // The checker with its configuration (tests point it at their own server).
    TUpdateConfig& Config() { return fConfig; }
    // The product code sent to the server.
    virtual std::string GetProductCode() const = 0;

    QLabel *lblCheckStatus, *lblDownloadStatus, *lblDownloadProgress;
    QProgressBar *pbCheck, *pbDownload;
    TRichViewBrowser* rvContent;
    QPlainTextEdit* mRestart;
    QPushButton* btnCancel;

signals:
    // A check or a download ended and its page is shown.
    void Finished();

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void Join();
    void Cancel();

    TLettrixSettings& fSettings;
    TUpdateConfig fConfig;
    bool fInBackground;
    TUpdateInfo fUpdateInfo;
    std::vector<std::string> fURLs;
    std::string fStatusText;
    std::atomic<bool> fCancelled{false};
    std::atomic<uint64_t> fReceived{0}, fTotal{0};
    uint64_t fPrevWork = 0, fDownSpeed = 0;
    bool fBusy = false;
    std::thread fWorker;
    // The worker's answer, handed to the main thread under a lock of our own (the event that
    // announces it carries nothing).
    std::mutex fAnswerLock;
    TUpdateInfo fAnswerInfo;
    std::string fAnswerError;
    QStackedWidget* fPages;
    QTimer *fCheckTimer, *fSpeedTimer;
};

// The program's update form: the dialog for this program's product.
class TUpdateForm : public TAbstractUpdateDialog {
    Q_OBJECT
public:
    using TAbstractUpdateDialog::TAbstractUpdateDialog;
    std::string GetProductCode() const override { return "lx"; }
};

} // namespace app
