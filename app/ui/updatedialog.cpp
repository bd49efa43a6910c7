/*
 * Leads the user from the update check through the news text to the downloaded installer, on four
 * stacked pages. Start can show a recorded installer or arm the timer that calls RunCheck; the
 * answer goes to ShowStatus, whose links return through LinkClicked and may lead to
 * DownloadInstaller and ShowDownloaded. Check and download share one thread object and one cancel
 * flag, so both join the previous run and clear the flag before starting. The worker touches no
 * widget: it fills atomics or locked fields and queues a call to the main thread, where fBusy and
 * the pages change.
 */
#include "app/ui/updatedialog.h"

#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/updatehelper.h"
#include "app/ui/formhelpers.h"
#include "app/ui/richview.h"
#include "app/ui/thememanager.h"
#include "app/ui/weblinks.h"
#include "app/ui/welcome.h"
#include "foundation/module.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace app {

namespace {

// Whole kilobytes of 1024 bytes with the locale's digit grouping: 1048576 bytes read "1,024" in an
// English locale.
QString KB(uint64_t aBytes) {
    return QLocale().toString(double(aBytes) / 1024.0, 'f', 0);
}

} // namespace

TAbstractUpdateDialog::TAbstractUpdateDialog(TLettrixSettings& aSettings, bool aInBackground,
                                             QWidget* aParent)
    : QDialog(aParent), fSettings(aSettings), fConfig(TUpdateConfig::FromSettings(aSettings)),
      fInBackground(aInBackground) {
    setObjectName("UpdateForm");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ThemeManager().SetDialogTheme(this);
    setWindowTitle("Software Update");
    auto* layout = new QVBoxLayout(this);
    // Pages are addressed by the order they are added in: 0 check, 1 news or status text, 2
    // download, 3 saved installer. Page() and the setCurrentIndex calls rely on it.
    fPages = new QStackedWidget;
    fPages->setObjectName("pcUpdate");

    auto* check = new QWidget;
    auto* checkLayout = new QVBoxLayout(check);
    lblCheckStatus = new QLabel("Connecting to update server");
    lblCheckStatus->setObjectName("lblCheckStatus");
    pbCheck = new QProgressBar;
    // An empty range makes Qt draw a busy bar without a percentage, as a check has no measurable
    // progress.
    pbCheck->setRange(0, 0);
    checkLayout->addStretch();
    checkLayout->addWidget(lblCheckStatus);
    checkLayout->addWidget(pbCheck);
    checkLayout->addStretch();
    fPages->addWidget(check);

    rvContent = new TRichViewBrowser(this);
    rvContent->setObjectName("rvContent");
    fPages->addWidget(rvContent);
    connect(rvContent, &TRichViewBrowser::Jump, this, [this](int aLink) { LinkClicked(aLink); });

    auto* download = new QWidget;
    auto* downloadLayout = new QVBoxLayout(download);
    lblDownloadStatus = new QLabel("Downloading installation file");
    lblDownloadStatus->setObjectName("lblDownloadStatus");
    lblDownloadProgress = new QLabel;
    lblDownloadProgress->setObjectName("lblDownloadProgress");
    lblDownloadProgress->hide();
    pbDownload = new QProgressBar;
    pbDownload->setObjectName("pbDownload");
    downloadLayout->addStretch();
    downloadLayout->addWidget(lblDownloadStatus);
    downloadLayout->addWidget(pbDownload);
    downloadLayout->addWidget(lblDownloadProgress);
    downloadLayout->addStretch();
    fPages->addWidget(download);

    mRestart = new QPlainTextEdit;
    mRestart->setObjectName("mRestart");
    mRestart->setReadOnly(true);
    fPages->addWidget(mRestart);
    layout->addWidget(fPages, 1);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton("&Cancel");
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // While a worker runs the button only asks it to stop; the queued result then changes the
        // page and turns the button into Close.
        if (fBusy)
            Cancel();
        else
            done(QDialog::Rejected);
    });

    fCheckTimer = new QTimer(this);
    fCheckTimer->setSingleShot(true);
    fCheckTimer->setInterval(1000);
    connect(fCheckTimer, &QTimer::timeout, this, &TAbstractUpdateDialog::RunCheck);
    fSpeedTimer = new QTimer(this);
    fSpeedTimer->setInterval(1000);
    connect(fSpeedTimer, &QTimer::timeout, this, [this] {
        // The timer fires once a second, so the difference between two readings is the speed in
        // bytes per second: 3145728 after 1048576 gives 2097152, shown as 2048 KB/s.
        const uint64_t position = fReceived;
        fDownSpeed = position - fPrevWork;
        fPrevWork = position;
    });
    UpdateFormThemeType(this);
    resize(520, 380);
    fPages->setCurrentIndex(0);
}

// The worker uses this object's members, so it must have ended before they are destroyed. Setting
// the flag first keeps the join from waiting for a whole transfer. A result still queued for this
// object is dropped by Qt.
TAbstractUpdateDialog::~TAbstractUpdateDialog() {
    fCancelled = true;
    Join();
}

// Also needed before fWorker is assigned again: assigning to a std::thread that is still joinable
// terminates the program, even when its function has already returned.
void TAbstractUpdateDialog::Join() {
    if (fWorker.joinable()) fWorker.join();
}

void TAbstractUpdateDialog::Cancel() {
    fCancelled = true;
}

int TAbstractUpdateDialog::Page() const {
    return fPages->currentIndex();
}

void TAbstractUpdateDialog::Start() {
    if (fInBackground) {
        // Consent is tested first because BackgroundCheckDue may write "last.check"; without
        // consent the settings stay untouched.
        if (fConfig.Consent && BackgroundCheckDue(fSettings, DayValueNow())) fCheckTimer->start();
        return;
    }
    std::string signature, version, path;
    // The path is filled in by the second call, which runs only when the first one returned true.
    // If either returns false, the normal check follows.
    if (RunPendingUpdate(false) && TUpdateRegistry().GetUpdateInformation(signature, version, path)) {
        ShowDownloaded(path);
        return;
    }
    if (!fConfig.Consent) {
        // Nothing leaves the machine before the user agreed once.
        const auto answer = QMessageBox::question(
            parentWidget(), "Software Update",
            QString::fromStdString("To check for updates, " + foundation::ProgramVersionInfo().ProductName +
                                   " contacts the update server " + fConfig.Server +
                                   " and sends its version. Do you allow this?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            ShowStatus(DeclinedText());
            return;
        }
        fConfig.Consent = true;
        // Stored at once, so later runs skip the question. A refusal is not stored, and the next
        // foreground start asks again.
        fSettings.WriteBool("auto.update", "consent", true);
    }
    fCheckTimer->start();
}

void TAbstractUpdateDialog::RunCheck() {
    // RunCheck can be called directly while the timer is still pending; without the stop, the
    // timeout would start a second check.
    fCheckTimer->stop();
    Join();
    fBusy = true;
    fCancelled = false;
    lblCheckStatus->setText("Checking for new versions");
    fPages->setCurrentIndex(0);
    btnCancel->setText("&Cancel");
    // The worker gets its own copy, so later changes through Config() do not race with it. The
    // virtual GetProductCode is called here, on the main thread, and not from the worker.
    TUpdateConfig config = fConfig;
    config.ProductCode = GetProductCode();
    const bool background = fInBackground;
    fWorker = std::thread([this, config, background] {
        std::string error;
        TUpdateInfo info;
        // An exception leaving a thread function would terminate the program, so the reason is
        // carried over as text; a non-empty error marks the failed check.
        try {
            info = TUpdateChecker(config).Check(background, &fCancelled);
        } catch (const std::exception& e) {
            error = e.what();
        }
        {
            std::lock_guard<std::mutex> lock(fAnswerLock);
            fAnswerInfo = std::move(info);
            fAnswerError = std::move(error);
        }
        // Queued to this object's thread, since widgets and settings are used there. The answer is
        // stored before the call is queued, so the handler finds it complete.
        QMetaObject::invokeMethod(
            this,
            [this] {
                TUpdateInfo info;
                std::string error;
                {
                    std::lock_guard<std::mutex> lock(fAnswerLock);
                    info = std::move(fAnswerInfo);
                    error = std::move(fAnswerError);
                }
                fBusy = false;
                if (!error.empty()) {
                    Log("Update", "Update check failed: " + error);
                    ShowStatus(CheckFailedText(error));
                } else {
                    fUpdateInfo = info;
                    // Written only after a successful check, so a failed one does not restart the
                    // interval. The day value is rounded to a whole day: 45000.7 is stored as
                    // 45001.
                    fSettings.WriteInteger("auto.update", "last.check", int32_t(std::lround(DayValueNow())));
                    // A background check without news changes no page. A failed one fills the
                    // status page, but the dialog is not shown for it.
                    if (info.HasUpdates() || !fInBackground) ShowStatus(info.UpdateText());
                    if (info.HasUpdates() && fInBackground && !isVisible()) show();
                }
                emit Finished();
            },
            Qt::QueuedConnection);
    });
}

// Parses bracket markup into the news page and rebuilds the link table that LinkClicked looks up
// by link number. Both server news and the local status texts pass through here.
void TAbstractUpdateDialog::ShowStatus(const std::string& aText) {
    fStatusText = aText;
    fURLs.clear();
    // Reset together with fURLs, so that the link numbers of the new text match positions in the
    // emptied list.
    rvContent->Document.LinkCounter = 0;
    TRichUBBParser parser(&rvContent->Document);
    parser.OnRegisterURL = [this](int aId, const std::string& aURL) {
        // The address goes to the position of its link number, limited to the end of the list:
        // with two entries, number 5 is inserted at position 2.
        fURLs.insert(fURLs.begin() + std::min<ptrdiff_t>(aId, ptrdiff_t(fURLs.size())), aURL);
    };
    // The text gets no embedded controls, whatever name it asks for.
    parser.OnNeedControl = [](const std::string&) -> QWidget* { return nullptr; };
    parser.LoadFromString(aText);
    try {
        // A parse error is only logged; the page is still formatted and shown, so the user is not
        // left on the check page.
        parser.Parse();
    } catch (const std::exception& e) {
        Log("Update", std::string("The news text could not be read: ") + e.what());
    }
    rvContent->Format();
    fPages->setCurrentIndex(1);
    btnCancel->setText("&Close");
}

void TAbstractUpdateDialog::LinkClicked(int aLinkNumber) {
    // Link numbers come from the view, so one without an entry in fURLs is ignored.
    if (aLinkNumber < 0 || size_t(aLinkNumber) >= fURLs.size()) return;
    const std::string target = fURLs[size_t(aLinkNumber)];
    if (target.empty()) return;
    int32_t index = -1;
    // An install target ends here even when its number is unusable: "$install$x" gives -1, and
    // when GetInstallerInfo finds no entry nothing happens.
    if (ParseInstallCommand(target, index)) {
        if (const TInstallerInfo* installer = fUpdateInfo.GetInstallerInfo(index)) DownloadInstaller(*installer);
        return;
    }
    // Install targets that ParseInstallCommand did not accept, such as a bare "$install", are
    // dropped here without a log entry.
    if (target.rfind("$install", 0) == 0 || target.rfind("$INSTALL", 0) == 0) return;
    // The server's text may only open web and mail addresses.
    if (IsOpenableLink(target))
        OpenDocument(target);
    else
        Log("Update", "Not opened from the news text: " + target);
}

void TAbstractUpdateDialog::DownloadInstaller(const TInstallerInfo& aInstaller) {
    Join();
    fBusy = true;
    fCancelled = false;
    // The counters are cleared before the worker starts, as the timers would otherwise show
    // figures of the previous download.
    fReceived = 0;
    fTotal = 0;
    fPrevWork = 0;
    fDownSpeed = 0;
    fPages->setCurrentIndex(2);
    lblDownloadStatus->setText("Downloading installation file");
    pbDownload->setRange(0, 100);
    pbDownload->setValue(0);
    btnCancel->setVisible(true);
    btnCancel->setEnabled(true);
    btnCancel->setText("&Cancel");
    fSpeedTimer->start();
    auto* progressTimer = new QTimer(this);
    progressTimer->setInterval(100);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        const uint64_t total = fTotal, received = fReceived;
        // The total stays 0 until the first progress report that knows the size; returning here
        // also avoids a division by zero.
        if (total == 0) return;
        pbDownload->setRange(0, 1000);
        // Thousandths keep the value within the bar's int range for large files: 1572864 of
        // 6291456 bytes gives 250.
        pbDownload->setValue(int(received * 1000 / total));
        lblDownloadProgress->setVisible(true);
        lblDownloadProgress->setText(
            QString("%1 of %2 KB downloaded (%3 KB/s)").arg(KB(received), KB(total), KB(fDownSpeed)));
    });
    progressTimer->start();
    TUpdateConfig config = fConfig;
    config.ProductCode = GetProductCode();
    // A copy for the worker, because aInstaller may refer into fUpdateInfo, which belongs to the
    // main thread.
    const TInstallerInfo installer = aInstaller;
    fWorker = std::thread([this, config, installer, progressTimer] {
        const TDownloadOutcome outcome = TUpdateChecker(config).DownloadAndVerify(
            installer,
            [this](uint64_t aNow, uint64_t aTotal) {
                // Called on the transfer's thread, so it only stores into atomics; progressTimer
                // reads them on the main thread.
                fReceived = aNow;
                fTotal = aTotal;
            },
            fCancelled);
        QMetaObject::invokeMethod(
            this,
            [this, outcome, progressTimer] {
                // Each download creates its own timer, so it is stopped and deleted here, on the
                // thread it belongs to; otherwise old timers would pile up on the dialog.
                progressTimer->stop();
                progressTimer->deleteLater();
                fSpeedTimer->stop();
                fBusy = false;
                switch (outcome.Result) {
                case TDownloadResult::Verified:
                    lblDownloadStatus->setText("Download complete...");
                    ShowDownloaded(outcome.Path);
                    break;
                case TDownloadResult::Cancelled:
                    ShowStatus(AbortedText());
                    break;
                // Failed transfers and failed signature checks both end here and differ only in
                // the error text.
                default:
                    ShowStatus(InstallFailedText(outcome.Error));
                    break;
                }
                emit Finished();
            },
            Qt::QueuedConnection);
    });
}

void TAbstractUpdateDialog::ShowDownloaded(const std::string& aPath) {
    mRestart->setPlainText(QString::fromStdString(DownloadedText(aPath)));
    fPages->setCurrentIndex(3);
    btnCancel->setText("&Close");
}

void TAbstractUpdateDialog::closeEvent(QCloseEvent* aEvent) {
    // A running transfer ends first; the dialog stays until it has.
    if (fBusy) {
        // Closing while busy only requests the cancel. The dialog does not close by itself
        // afterwards; the user closes it from the status page.
        Cancel();
        aEvent->ignore();
        return;
    }
    QDialog::closeEvent(aEvent);
}

} // namespace app
