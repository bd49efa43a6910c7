/*
 * Runs program start-up inside a modal dialog. Execute enters the event loop, where a zero timer
 * starts the machine, and fTimer then calls it at the interval it asks for through OnTimerChanged.
 * Its messages arrive in StarterStatus, which appends them to the log. The dialog ends in one of
 * two ways: the status ssInvalidStep accepts it, and OnTerminate rejects it.
 */
#include "app/ui/splashscreen.h"

#include "foundation/module.h"

#include "app/ui/formhelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

uint32_t SplashStatusColor(TStarterStatus aStatus, int aRandom) {
    switch (aStatus) {
    case ssOk:
        return 0x008000;
    case ssFail:
        return 0xFF0000;
    case ssPause:
        return (aRandom % 2) ? 0x800080 : 0x808000;
    case ssInfo:
    case ssOops:
    case ssInvalidStep:
        break;
    }
    return 0x000000;
}

TSplashScreen::TSplashScreen(IStarterClient& aClient, QWidget* aParent) : QDialog(aParent) {
    setObjectName("SplashScreen");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(480, 320);
    // The shared look first; the window's own colours go over it.
    UpdateFormThemeType(this);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(0x24, 0x3B, 0x5A));
    look.setColor(QPalette::WindowText, Qt::white);
    setPalette(look);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
    auto* name = new QLabel(QString::fromStdString(version.ProductName), this);
    name->setObjectName("lblAppName");
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    name->setFont(big);
    auto* copyright = new QLabel(QString::fromStdString(version.LegalCopyright), this);
    copyright->setObjectName("lblCopyright");
    auto* special = new QLabel(this);
    special->setObjectName("lblSpecialBuild");
    fLog = new QTextEdit(this);
    fLog->setObjectName("RichEdit1");
    fLog->setReadOnly(true);
    fLog->setFrameShape(QFrame::NoFrame);
    // Without focus in the log, key presses go to the dialog itself, where keyPressEvent handles
    // Escape.
    fLog->setFocusPolicy(Qt::NoFocus);
    QFont logFont = QApplication::font("QMessageBox");
    logFont.setPointSizeF(logFont.pointSizeF() + 1);
    fLog->setFont(logFont);
    layout->addWidget(name);
    layout->addWidget(copyright);
    layout->addWidget(special);
    layout->addWidget(fLog, 1);

    fStarter = std::make_unique<TLettrixStarter>(aClient, nullptr);
    fStarter->OnStatus = [this](const std::string& aText, TStarterStatus aStatus) {
        StarterStatus(aText, aStatus);
    };
    fTimer = new QTimer(this);
    connect(fTimer, &QTimer::timeout, this, [this] { fStarter->Timer(); });
    // The machine switches this repeating timer on and off; the interval is set first so that a
    // start already uses the new value.
    fStarter->OnTimerChanged = [this](bool aEnabled, uint32_t aInterval) {
        fTimer->setInterval(int(aInterval));
        if (aEnabled)
            fTimer->start();
        else
            fTimer->stop();
    };
    // Calls done directly because reject is overridden to do nothing.
    fStarter->OnTerminate = [this] { done(QDialog::Rejected); };
}

// fStarter is destroyed only after this body, so its status and timer callbacks, which use this
// object, are detached first.
TSplashScreen::~TSplashScreen() {
    fTimer->stop();
    fStarter->OnTimerChanged = nullptr;
    fStarter->OnStatus = nullptr;
}

void TSplashScreen::StarterStatus(const std::string& aText, TStarterStatus aStatus) {
    // ssInfo keeps the busy cursor that Execute set; any other status removes it. Execute restores
    // it once more at the end, which does nothing if no override is left.
    if (aStatus != ssInfo) QApplication::restoreOverrideCursor();
    // This status marks completed start-up; its text is not logged.
    if (aStatus == ssInvalidStep) {
        done(QDialog::Accepted);
        return;
    }
    const int random = Random ? Random() : int(QRandomGenerator::global()->bounded(100));
    QTextCursor cursor = fLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    // fromRgb ignores the alpha byte, so the plain 0xRRGGBB values still give opaque colours.
    format.setForeground(QColor::fromRgb(SplashStatusColor(aStatus, random)));
    // The first message goes into the empty block the document already has, which avoids a blank
    // line at the top.
    if (!fLog->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QString::fromStdString("- " + aText), format);
    fLog->setTextCursor(cursor);
    fLog->verticalScrollBar()->setValue(fLog->verticalScrollBar()->maximum());
    // Paints at once instead of waiting for the event loop, so the line is visible even if the
    // next step keeps the thread busy.
    fLog->repaint();
}

bool TSplashScreen::Execute() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The first wait is for the splash screen to show: once it has been painted, the steps begin.
    QTimer::singleShot(0, this, [this] {
        fStarter->Start();
        repaint();
        fStarter->Proceed();
    });
    const bool ok = exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    return ok;
}

void TSplashScreen::keyPressEvent(QKeyEvent* aEvent) {
    if (aEvent->key() == Qt::Key_Escape) {
        fStarter->Abort();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TSplashScreen::closeEvent(QCloseEvent* aEvent) {
    // Only the start-up machine ends the splash screen.
    if (result() == QDialog::Accepted)
        aEvent->accept();
    else
        aEvent->ignore();
}

} // namespace app
