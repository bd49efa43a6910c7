/*
 * Shows one notification at a time as a strip laid over the form, centred and directly below the
 * dock control. SetActiveNotification stores the notification that the layout and click code read
 * through fActive, then fills, sizes and shows the bar; null hides it. LayoutPosition sets the
 * width and top edge and hands over to LayoutInside, which places the buttons from the right,
 * wraps the message into the space left and derives the height. Button and body clicks meet in
 * Clicked, which passes them to the notification's manager. An event filter on the form repeats
 * the layout when the form is resized.
 */
#include "app/ui/notificationbar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int kMargin = 6;

// Buttons is a bit set indexed by the enum value, so a button with value 2 is tested with mask 4.
bool Offers(const TAppNotification& aNotification, TAppNotificationButton aButton) {
    return (aNotification.Buttons & (1u << aButton)) != 0;
}

// Rounds to the nearest pixel with halves away from zero: 7 at scale 1.5 is 10.5 and gives 11.
int Scaled(int aValue, double aScale) {
    return int(std::lround(aValue * aScale));
}

} // namespace

TAppNotificationBar::TAppNotificationBar(QWidget* aForm, QWidget* aDockBelow)
    : QFrame(aForm), fForm(aForm), fDockControl(aDockBelow) {
    setObjectName("NotificationBar");
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    fHighlight = new QFrame(this);
    fHighlight->setAutoFillBackground(true);
    fIcon = new QLabel(this);
    fMessage = new QLabel(this);
    fMessage->setObjectName("lblMessage");
    fMessage->setWordWrap(true);
    fMessage->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The message and icon let the mouse through, so a press on them reaches the bar's own
    // handlers and counts as a body click.
    fMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
    fIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont messageFont = QApplication::font("QMessageBox");
    messageFont.setPointSizeF(messageFont.pointSizeF() + 1);
    fMessage->setFont(messageFont);
    fClose = new QToolButton(this);
    fClose->setObjectName("sbBarClose");
    fClose->setText("X");
    fClose->setAutoRaise(true);
    QFont bold = fClose->font();
    bold.setBold(true);
    fClose->setFont(bold);
    fDefault = new QPushButton(this);
    fDefault->setObjectName("btnDefault");
    fDefault->setFont(bold);
    fSettings = new QPushButton(this);
    fSettings->setObjectName("btnSettings");
    fCancel = new QPushButton(this);
    fCancel->setObjectName("btnCancel");
    connect(fDefault, &QPushButton::clicked, this, [this] { Clicked(nbDefault); });
    connect(fSettings, &QPushButton::clicked, this, [this] { Clicked(nbSettings); });
    connect(fCancel, &QPushButton::clicked, this, [this] { Clicked(nbCancel); });
    connect(fClose, &QToolButton::clicked, this, [this] { Clicked(nbClose); });
    // Resizes of the form are seen only through this filter; the destructor takes it off again.
    fForm->installEventFilter(this);
    DrawLook(false);
    hide();
}

TAppNotificationBar::~TAppNotificationBar() {
    fForm->removeEventFilter(this);
}

// Both branches meet at the threshold, so the width doesn't jump: at scale 1 a form of 1000 gives
// 820, 1380 gives 1200, and wider forms stay at 1200.
int TAppNotificationBar::BarWidth(int aFormWidth, double aScale) {
    return aFormWidth < Scaled(1380, aScale) ? aFormWidth - Scaled(180, aScale) : Scaled(1200, aScale);
}

// A caption of 40 at scale 1 gives the minimum of 72, one of 100 gives 116.
int TAppNotificationBar::ButtonWidth(int aCaptionWidth, double aScale) {
    return std::max(aCaptionWidth + Scaled(16, aScale), Scaled(72, aScale));
}

// At scale 1 a text height of 16 counts as 30 and gives 52; a height of 60 gives 82.
int TAppNotificationBar::BarHeight(int aTextHeight, double aScale) {
    return std::max(aTextHeight, Scaled(30, aScale)) + Scaled(2 * kMargin + 10, aScale);
}

// A set RawEvent turns off the body click that nbDefault alone would allow; nbBar allows it in
// either case.
bool TAppNotificationBar::BodyClickOffered(const TAppNotification& aNotification) {
    return Offers(aNotification, nbBar) || (Offers(aNotification, nbDefault) && !aNotification.RawEvent);
}

double TAppNotificationBar::Scale() const {
    return logicalDpiX() / 96.0;
}

void TAppNotificationBar::SetActiveNotification(TAppNotification* aNotification) {
    fActive = aNotification;
    // A press begun on the previous notification must not complete as a click on the new one.
    fMouseIsDown = false;
    if (!aNotification) {
        hide();
        return;
    }
    fMessage->setText(QString::fromStdString(aNotification->Message));
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation,
                                                   QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxCritical};
    const int side = Scaled(24, Scale());
    // The mask keeps the index within the four icons; their order follows the numeric values of
    // Style.
    fIcon->setPixmap(style()->standardIcon(icons[aNotification->Style & 3]).pixmap(side, side));
    DrawLook(false);
    LayoutPosition();
    LayoutInside();
    show();
    raise();
    LayoutPosition();
}

void TAppNotificationBar::StyleChanged() {
    DrawLook(false);
}

// Colours are taken from the application palette on each call, so StyleChanged only has to call
// this again. Hovering changes just the strip along the top.
void TAppNotificationBar::DrawLook(bool aHot) {
    QPalette bar = palette();
    const QPalette app = QApplication::palette();
    bar.setColor(QPalette::Window, app.color(QPalette::Highlight));
    bar.setColor(QPalette::WindowText, app.color(QPalette::HighlightedText));
    setPalette(bar);
    fMessage->setPalette(bar);
    QPalette strip = fHighlight->palette();
    strip.setColor(QPalette::Window, aHot ? app.color(QPalette::Light) : app.color(QPalette::Button));
    fHighlight->setPalette(strip);
}

void TAppNotificationBar::LayoutPosition() {
    if (!fActive) return;
    const double scale = Scale();
    const int width = BarWidth(fForm->width(), scale);
    // QRect::bottom() is the last row inside the control, hence the + 1: a control at 0 with
    // height 40 puts the bar at 40. With no visible dock control the bar starts at the form's top.
    const int top = fDockControl && fDockControl->isVisible() ? fDockControl->geometry().bottom() + 1 : 0;
    setGeometry((fForm->width() - width) / 2, top, width, height());
    LayoutInside();
}

void TAppNotificationBar::LayoutInside() {
    if (!fActive) return;
    const double scale = Scale();
    const int margin = Scaled(kMargin, scale);
    // offset is the space already used at the right edge. At scale 1 a close button 20 wide raises
    // it from 6 to 32, and a 72 wide button after that to 110.
    int offset = margin;
    if (Offers(*fActive, nbClose)) {
        fClose->show();
        fClose->adjustSize();
        fClose->move(width() - offset - fClose->width(), margin);
        offset += margin + fClose->width();
    } else {
        fClose->hide();
    }
    struct TItem {
        QPushButton* Button;
        TAppNotificationButton Kind;
        const std::string& Caption;
    };
    // Placed from right to left, so Cancel ends up rightmost and Default leftmost; a button not
    // offered takes no space.
    const TItem items[] = {{fCancel, nbCancel, fActive->CancelText},
                           {fSettings, nbSettings, fActive->SettingText},
                           {fDefault, nbDefault, fActive->DefaultText}};
    for (const TItem& item : items) {
        if (!Offers(*fActive, item.Kind)) {
            item.Button->hide();
            continue;
        }
        item.Button->setText(QString::fromStdString(item.Caption));
        const int w = ButtonWidth(item.Button->fontMetrics().horizontalAdvance(item.Button->text()), scale);
        item.Button->resize(w, item.Button->sizeHint().height());
        item.Button->move(width() - offset - w, 0);
        item.Button->show();
        offset += margin + w;
    }
    const int side = Scaled(24, scale);
    fIcon->setGeometry(margin * 2, 0, side, side);
    const int left = fIcon->geometry().right() + margin * 2;
    // Kept at 1 or more, since on a narrow form the buttons can use up the whole width.
    const int textWidth = std::max(1, width() - offset - left);
    const QRect text = QFontMetrics(fMessage->font())
                           .boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, fMessage->text());
    const int textHeight = std::max(text.height(), Scaled(30, scale));
    const int barHeight = BarHeight(text.height(), scale);
    resize(width(), barHeight);
    fHighlight->setGeometry(0, 0, width(), Scaled(7, scale));
    // Centres the text below the strip. With a bar of 52 and a text of 30 at scale 1, top is 7 +
    // 13 / 2 = 13.
    const int top = Scaled(7, scale) + (barHeight - Scaled(7, scale) - textHeight - 2) / 2;
    fMessage->setGeometry(left, top, textWidth, textHeight + 2);
    fIcon->move(margin * 2, top + (textHeight - side) / 2);
    // Only now is the height known: it depends on the wrapped text, whose width depends on the
    // buttons placed above.
    for (QPushButton* b : {fCancel, fSettings, fDefault})
        b->move(b->x(), barHeight - b->height() - margin);
    fClose->move(fClose->x(), barHeight - fClose->height() - margin);
}

bool TAppNotificationBar::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fForm && aEvent->type() == QEvent::Resize && isVisible()) LayoutPosition();
    return QFrame::eventFilter(aWatched, aEvent);
}

void TAppNotificationBar::mousePressEvent(QMouseEvent* aEvent) {
    fMouseIsDown = aEvent->button() == Qt::LeftButton;
}

// A click needs a left press and a left release that both happen on the bar; the press flag is
// cleared whatever the outcome.
void TAppNotificationBar::mouseReleaseEvent(QMouseEvent* aEvent) {
    const bool wasDown = fMouseIsDown;
    fMouseIsDown = false;
    if (wasDown && aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint()) &&
        fActive && BodyClickOffered(*fActive))
        Clicked(nbBar);
}

void TAppNotificationBar::enterEvent(QEnterEvent*) {
    DrawLook(true);
}

void TAppNotificationBar::leaveEvent(QEvent*) {
    fMouseIsDown = false;
    DrawLook(false);
}

void TAppNotificationBar::Clicked(TAppNotificationButton aButton) {
    if (!fActive) return;
    // The manager may close the notification, which makes another one active.
    TAppNotification* active = fActive;
    active->Manager().NotificationClicked(*active, aButton);
}

} // namespace app
