/*
 * Turns the service's status messages into a small panel that slides up from the lower right
 * corner of its window and down again when nothing happens. TPopupPanelLogic reads each status,
 * lets a font operation go before the indexing cycle, and calls the view functions it was given;
 * TPopupPanel supplies these functions and does the drawing and the movement. The two meet in
 * StartAnimation and ShowStatus, while a timer moves the panel step by step. The time of the last
 * message, kept by the logic, decides when the panel may leave.
 */
#include "app/ui/popuppanel.h"

#include "app/client/cyclemanager.h"
#include "app/ui/formhelpers.h"
#include "app/ui/resources.h"
#include "app/ui/texthelpers.h"
#include "foundation/strings.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>

namespace app {

namespace {

// The generic font picture of the icon set (the groups panel offers it as a group icon).
constexpr const char* kFontPicture = "Group-22";

// Counts from an arbitrary start and wraps after about 49.7 days, so only the difference between
// two values means anything.
uint32_t SteadyTicks() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* OperationVerb(int aOperation) {
    switch (aOperation) {
    case 0:
    case 1:
        return "Installing";
    case 2:
    case 3:
        return "Loading";
    case 4:
        return "Uninstalling";
    case 5:
        return "Ignoring";
    case 6:
    case 7:
    case 8:
        return "Deleting";
    case 11:
        return "Fixing";
    default:
        return "";
    }
}

} // namespace

// An empty aTickCount selects the steady clock; a caller that passes its own controls when the
// five seconds of silence are over.
TPopupPanelLogic::TPopupPanelLogic(TView aView, std::function<uint32_t()> aTickCount)
    : fView(std::move(aView)), fTickCount(aTickCount ? std::move(aTickCount) : SteadyTicks) {}

// An operation is reported while it is active, once more after it ends (fInstallerActive is still
// set from the status before), and when its number changes between two statuses. For example, the
// first status with number 7 is only remembered, number 8 is shown even if already finished, and a
// further inactive 8 goes on to the cycle part.
void TPopupPanelLogic::StatusEvent(const foundation::TMemIniFile& aStatus) {
    int32_t operationId = aStatus.ReadInteger("fontoperator", "operationid", 0);
    bool active = aStatus.ReadBool("fontoperator", "active", false);
    if (active || fInstallerActive || operationId != fOperationId) {
        // The first status after start only tells which operation ran last.
        if (fOperationId == 0)
            fOperationId = operationId;
        else
            ShowFontOperation(aStatus);
        // A status that concerns a font operation leaves the cycle fields untouched, so the next
        // cycle status is compared with the last one that got past this point.
        return;
    }
    int32_t cycleId = aStatus.ReadInteger("cycle", "cycleid", 0);
    bool cycleActive = aStatus.ReadBool("cycle", "cycleactive", false);
    // A cycle that started and ended between two statuses still counts as active once.
    if (!cycleActive && fCycleId != 0 && fCycleId != cycleId) cycleActive = true;
    fCycleId = cycleId;
    // The old count is kept before it is overwritten: progress since the last status, say from 40
    // to 55, is shown even if the cycle is no longer active. A previous count of 0 proves no
    // progress, since it is also what a missing value gives.
    int32_t previous = fCycleDone;
    fCycleDone = aStatus.ReadInteger("cycle", "cycledone", 0);
    if ((previous != 0 && previous < fCycleDone) || cycleActive) {
        ShowCycle(aStatus, cycleActive);
        return;
    }
    if (fView.TaskbarProgress) fView.TaskbarProgress(-1, 0);
    // Hiding needs more than 5000 ms without a message; at exactly 5000 the panel stays. The
    // request is repeated with each idle status, which is harmless because the panel ignores a
    // repeated kind.
    if (fTickCount() - fLastMsg > 5000 && fView.StartAnimation) fView.StartAnimation(TAnimateKind::adHide);
}

// The number and the active flag are stored before the operation is looked at, so an operation
// outside 0 to 8 and 11 shows nothing but is still not taken for new next time.
void TPopupPanelLogic::ShowFontOperation(const foundation::TMemIniFile& aStatus) {
    fOperationId = aStatus.ReadInteger("fontoperator", "operationid", 0);
    fInstallerActive = aStatus.ReadBool("fontoperator", "active", false);
    int operation = aStatus.ReadInteger("fontoperator", "operation", 0);
    int queued = aStatus.ReadInteger("fontoperator", "numqueued", 0);
    int succeeded = aStatus.ReadInteger("fontoperator", "numsucceeded", 0);
    int failed = aStatus.ReadInteger("fontoperator", "numfailed", 0);
    std::string lastFont = aStatus.ReadString("fontoperator", "lastfont", "");
    // Without failures this stays an empty line in the message, so the "Last:" line keeps its
    // place.
    std::string failedText = failed > 0 ? foundation::SafeFormat("%d failed", {failed}) : "";
    if (operation >= 0 && operation <= 8) {
        // The cap keeps the text from running past the queue: 8 succeeded and 3 failed out of 10
        // queued reads "10 of 10".
        int done = std::min(succeeded + failed, queued);
        Show("Processing font operation...",
             foundation::SafeFormat("%s font %d of %d\r\n%s\r\nLast: %s",
                                    {OperationVerb(operation), done, queued, failedText, lastFont}),
             aStatus.ReadInteger("fontoperator", "lasticon", 0), queued, done);
    } else if (operation == 11) {
        int done = succeeded + failed;
        Show("Fixing registry issues...",
             foundation::SafeFormat("%s issue %d of %d\r\n%s\r\nLast: %s",
                                    {OperationVerb(operation), done, queued, failedText, lastFont}),
             -1, queued, done);
    }
}

void TPopupPanelLogic::ShowCycle(const foundation::TMemIniFile& aStatus, bool) {
    fCycleActive = aStatus.ReadBool("cycle", "cycleactive", false);
    int total = aStatus.ReadInteger("cycle", "cycletotal", 0);
    // Without a total there is nothing to measure against. Returning here also leaves the time of
    // the last message as it was, so such a status does not keep the panel open.
    if (total == 0) return;
    int done = std::min(aStatus.ReadInteger("cycle", "cycledone", 0), total);
    int estimate = aStatus.ReadInteger("cycle", "cycleestimate", -1);
    bool locatorActive = aStatus.ReadBool("locator", "active", true);
    std::string estimateText;
    // While the locator is still active, an estimate below 10 seconds is held back: 5 is shown
    // only once the locator has stopped, 10 in either case. A status without a locator entry
    // counts as active.
    if (estimate > 0 && (estimate >= 10 || !locatorActive))
        estimateText = "About " + SecondsToDurationText(estimate) + " remaining";
    int known = aStatus.ReadInteger("preindexer", "known", 0) + aStatus.ReadInteger("indexer", "dupes", 0);
    Show(foundation::SafeFormat("Processed %d out of %d resources", {done, total}),
         foundation::SafeFormat("%d new resources (%d fonts)\r\n%d known resources\r\n%d invalid "
                                "resources\r\nLast font: %s\r\n%s",
                                {aStatus.ReadInteger("indexer", "newres", 0),
                                 aStatus.ReadInteger("indexer", "newfonts", 0), known,
                                 aStatus.ReadInteger("indexer", "errors", 0),
                                 aStatus.ReadString("indexer", "lastfont", ""), estimateText}),
         aStatus.ReadInteger("indexer", "lasticon", -1), total, done);
}

// A negative maximum or position means "no progress" and clears the taskbar. Once the panel is
// closed nothing reaches the view, but the time of the message is still noted.
void TPopupPanelLogic::Show(const std::string& aSubject, const std::string& aMessage, int aIcon, int aMaximum,
                            int aPosition) {
    if (!fClosed) {
        if (fView.StartAnimation) fView.StartAnimation(TAnimateKind::adShow);
        if (fView.Show) fView.Show(aSubject, aMessage, aIcon, aMaximum, aPosition);
        if (fView.TaskbarProgress) {
            if (aMaximum >= 0 && aPosition >= 0)
                fView.TaskbarProgress(aMaximum, aPosition);
            else
                fView.TaskbarProgress(-1, 0);
        }
    }
    fLastMsg = fTickCount();
}

TPopupPanel::TPopupPanel(QWidget* aOwner, TLettrixCycleManager* aCycleManager,
                         std::function<uint32_t()> aTickCount)
    : QWidget(aOwner), fLogic({[this](const std::string& s, const std::string& m, int i, int x, int p) {
                                   ShowStatus(s, m, i, x, p);
                               },
                               [this](TAnimateKind aKind) { StartAnimation(aKind); },
                               [this](int aMaximum, int aPosition) {
                                   if (OnTaskbarProgress) OnTaskbarProgress(aMaximum, aPosition);
                               }},
                              std::move(aTickCount)),
      fCycleManager(aCycleManager) {
    // Checked before any child or listener exists, because the destructor does not run after a
    // throw from here and could not take the listener back.
    if (!aOwner || !aOwner->isWindow())
        throw EPopupPanelException("A TPopupPanel can only have a TForm as owner/parent");
    setObjectName("PopupPanel");
    lblSubject = new QLabel(this);
    lblSubject->setObjectName("lblSubject");
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSubject->setTextFormat(Qt::PlainText);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName("pbProgress");
    pbProgress->setTextVisible(false);
    imgStatus = new QLabel(this);
    imgStatus->setObjectName("imgStatus");
    sbClose = new QToolButton(this);
    sbClose->setObjectName("sbClose");
    sbClose->setText("X");
    sbClose->setAutoRaise(true);
    // Closing the logic first matters: AnimateTick returns at once when it is closed, so a slide
    // still under way cannot show the panel again.
    connect(sbClose, &QToolButton::clicked, this, [this] {
        fLogic.Close();
        hide();
    });
    tmrAnimate = new QTimer(this);
    tmrAnimate->setInterval(10);
    connect(tmrAnimate, &QTimer::timeout, this, [this] { AnimateTick(); });
    LayoutChildren();
    // Parks the panel right below the visible area, where the first slide starts. LayoutChildren
    // must have run, since the position depends on the final width.
    move(aOwner->width() - width(), aOwner->height());
    hide();
    raise();
    StyleChanged();
    // Registered last, so the labels, the bar and the timer exist before a status can arrive.
    if (fCycleManager)
        fListenerId = fCycleManager->AddEventListener(
            [this](TLettrixCycleManager&, const foundation::TMemIniFile& aStatus) {
                fLogic.StatusEvent(aStatus);
            });
}

TPopupPanel::~TPopupPanel() {
    if (fCycleManager && fListenerId >= 0) fCycleManager->RemoveEventListener(fListenerId);
}

// Sizes are designed for 96 dpi: 340 becomes 510 at 144 dpi.
int TPopupPanel::Scaled(int aValue) const {
    return MulDiv(aValue, FormDpi(this), 96);
}

void TPopupPanel::LayoutChildren() {
    // The message has five lines (the indexing status): the panel grows when the font needs more
    // than the designed 80 pixels for them.
    const int message = std::max(Scaled(80), 5 * lblMessage->fontMetrics().lineSpacing() + 2);
    // Only the message part grows. At 96 dpi a line spacing of 14 needs 72 pixels and keeps the
    // designed 80, for a height of 160; a spacing of 20 needs 102 and gives 182.
    resize(Scaled(340), Scaled(160) - Scaled(80) + message);
    int w = width();
    lblSubject->setGeometry(Scaled(16), Scaled(5), w - Scaled(28), Scaled(16));
    sbClose->setGeometry(w - Scaled(20), Scaled(4), Scaled(16), Scaled(16));
    pbProgress->setGeometry(Scaled(16), Scaled(34), w - Scaled(32), Scaled(17));
    lblMessage->setGeometry(Scaled(16), Scaled(60), w - Scaled(32), message);
    imgStatus->setGeometry(w - Scaled(48), Scaled(60), Scaled(32), Scaled(32));
}

void TPopupPanel::StyleChanged() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    setPalette(palette);
    // paintEvent fills the whole background itself, so Qt need not do it beforehand.
    setAutoFillBackground(false);
    QFont bold = font();
    bold.setBold(true);
    lblSubject->setFont(bold);
    update();
}

void TPopupPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    // A one pixel outline is drawn one pixel beyond the rectangle's width and height; without the
    // -1 the right and bottom edges would fall outside the panel.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawLine(0, Scaled(23), width(), Scaled(23));
}

void TPopupPanel::ShowStatus(const std::string& aSubject, const std::string& aMessage, int aIcon,
                             int aMaximum, int aPosition) {
    // Takes the size from the panel's current font and keeps the bold set by StyleChanged.
    QFont subject = lblSubject->font();
    subject.setPointSizeF(font().pointSizeF());
    lblSubject->setFont(subject);
    lblSubject->setText(QString::fromStdString(aSubject));
    lblMessage->setText(QString::fromStdString(aMessage).replace("\r\n", "\n"));
    // The service's icon number is the font's type; the program's icon set has one picture for a
    // font, not one per type (taken as a list index, the number showed unrelated commands' icons).
    const bool icon = aIcon != -1 && aIcon != 0;
    const int index = icon && ResourceModule ? ResourceModule->ImageIndex(kFontPicture) : -1;
    imgStatus->setVisible(icon);
    if (index >= 0) imgStatus->setPixmap(ResourceModule->ilIcons32.Pixmap(index));
    bool progress = aMaximum >= 0 && aPosition >= 0;
    pbProgress->setVisible(progress);
    if (progress) {
        // A range of 0 to 0 would turn the bar into a busy indicator, hence a maximum of at least
        // 1. QProgressBar ignores a value outside its range, so position 12 of 10 is cut to 10 and
        // shows a full bar.
        pbProgress->setRange(0, std::max(aMaximum, 1));
        pbProgress->setValue(std::min(aPosition, std::max(aMaximum, 1)));
    }
}

// Each message asks for adShow again; the early return keeps a panel that has arrived from being
// started anew. A change of kind in mid-slide simply reverses the movement from where the panel
// is.
void TPopupPanel::StartAnimation(TAnimateKind aKind) {
    if (aKind == fAnimateKind) return;
    fAnimateKind = aKind;
    fLogic.AnimationStarted();
    tmrAnimate->start();
}

int TPopupPanel::StatusBarHeight() const {
    auto* main = qobject_cast<QMainWindow*>(parentWidget());
    if (!main) return 0;
    // Searched for among the direct children because QMainWindow::statusBar() would create a bar
    // if there were none.
    QStatusBar* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    return bar && bar->isVisible() ? bar->height() : 0;
}

// Moves 5 pixels per 10 ms tick and works out the target anew each time, so a resized window or a
// status bar that appears is followed during the slide. In a window 600 high, with a panel of 160
// and a bar of 20, the target is 420, reached from 600 in 36 ticks.
void TPopupPanel::AnimateTick() {
    if (fLogic.Closed() || !parentWidget()) return;
    int parentHeight = parentWidget()->height();
    move(parentWidget()->width() - width(), y());
    if (fAnimateKind == TAnimateKind::adShow) {
        int target = parentHeight - height() - StatusBarHeight();
        if (target < y()) {
            show();
            raise();
            // The larger value wins, so the last step stops at the target instead of passing it.
            move(x(), std::max(target, y() - 5));
        }
        if (y() <= target) tmrAnimate->stop();
    } else if (fAnimateKind == TAnimateKind::adHide) {
        // Goes one step past the window's lower edge before hiding: from 420 in a window 600 high
        // the panel moves to 605, and the next tick hides it and stops the timer.
        if (y() <= parentHeight) {
            move(x(), y() + 5);
        } else {
            hide();
            tmrAnimate->stop();
        }
    } else {
        tmrAnimate->stop();
    }
}

} // namespace app
