/*
 * Builds and runs the modal error window and records whether the program should start again.
 * Report is the usual way in: it marks the taskbar progress as failed, fills a report through
 * SetMessage and blocks until the window closes. The answer leaves through the program-wide
 * restart flag, not through a return value.
 */
#include "app/ui/errorreport.h"

#include "app/client/updatehelper.h"
#include "app/ui/shared.h"

#include "app/ui/formhelpers.h"
#include "app/ui/welcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TErrorReport::TErrorReport(QWidget* aParent) : QDialog(aParent) {
    setObjectName("ErrorReport");
    setWindowTitle("Error");
    // The shared look first; the window's own colours go over it.
    UpdateFormThemeType(this);
    // Leaves out the close button of the title bar and keeps the report above other windows, so
    // that it cannot get lost behind them.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(0xFF, 0xCC, 0xCC));
    setPalette(look);
    // The selector names this window's object name, so the red border does not spread to child
    // widgets; changing the object name would lose the border.
    setStyleSheet("QDialog#ErrorReport { border: 1px solid red; }");
    auto* layout = new QVBoxLayout(this);
    auto* oops = new QLabel("OOPS!", this);
    oops->setObjectName("Label1");
    QFont big = oops->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    oops->setFont(big);
    fMemo = new QPlainTextEdit(this);
    fMemo->setObjectName("mmoErrorMsg");
    fMemo->setReadOnly(true);
    QPalette memo = fMemo->palette();
    // The text colour is fixed to black whatever the theme has set.
    memo.setColor(QPalette::Text, Qt::black);
    fMemo->setPalette(memo);
    fHelp = new QPushButton("Help", this);
    fHelp->setObjectName("btnHelp");
    // Hidden from the start, which matches the initial ecUnknown; SetErrorCode decides from then
    // on.
    fHelp->hide();
    connect(fHelp, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    fRestart = new QCheckBox("Restart Lettrix", this);
    fRestart->setObjectName("cbRestartLettrix");
    fRestart->setChecked(true);
    fClose = new QPushButton("Close Lettrix", this);
    fClose->setObjectName("btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fHelp);
    buttons->addWidget(fRestart);
    buttons->addStretch();
    buttons->addWidget(fClose);
    layout->addWidget(oops);
    layout->addWidget(fMemo, 1);
    layout->addLayout(buttons);
    resize(460, 280);
    connect(fClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Static, so the text can be had without building a window. An unknown error keeps its message
// unchanged.
std::string TErrorReport::ReportText(TVQKDXErrorCode aCode, const std::string& aMessage) {
    if (aCode == ecUnknown) return aMessage;
    return aMessage + "\r\n\r\nClick the help button for more information about this error.";
}

void TErrorReport::SetErrorCode(TVQKDXErrorCode aCode) {
    fErrorCode = aCode;
    fHelp->setVisible(aCode == ecDiskFull);
}

void TErrorReport::SetMessage(TVQKDXErrorCode aCode, const std::string& aMessage) {
    SetErrorCode(aCode);
    fMemo->setPlainText(QString::fromStdString(ReportText(aCode, aMessage)));
}

// The flag has to be set before accept, because exec returns after that and the report is
// destroyed.
void TErrorReport::btnCloseClick() {
    // The program-wide restart flag that the program body reads once it has ended.
    SetRestartLettrix(fRestart->isChecked());
    accept();
}

void TErrorReport::Report(TVQKDXErrorCode aCode, const std::string& aMessage) {
    // An error may come before the shared module exists or has a progress handler, so both are
    // tested. This runs first because exec blocks.
    if (SharedModule && SharedModule->OnTaskbarProgress) SharedModule->OnTaskbarProgress(100, apsError);
    TErrorReport report;
    report.SetMessage(aCode, aMessage);
    report.exec();
}

} // namespace app
