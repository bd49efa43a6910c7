// The bar that shows the active in-app notification over the top of the main window's client
// area, with its buttons; clicks go back to the notification manager.
#pragma once

#include "app/client/appnotifications.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace app {

class TAppNotificationBar : public QFrame {
public:
    // aDockBelow: the control whose bottom edge is the bar's top.
    TAppNotificationBar(QWidget* aForm, QWidget* aDockBelow);
    ~TAppNotificationBar() override;

    // The manager's active-change receiver; null hides the bar.
    void SetActiveNotification(TAppNotification* aNotification);
    TAppNotification* Active() const { return fActive; }
    void StyleChanged();
    void SetDockBelow(QWidget* aDockBelow) { fDockControl = aDockBelow; }

    // Geometry at 96 DPI scaled by aScale (DPI / 96).
    static int BarWidth(int aFormWidth, double aScale);
    static int ButtonWidth(int aCaptionWidth, double aScale);
    static int BarHeight(int aTextHeight, double aScale);
    // Whether a click on the bar's body reaches the handler as the Default button.
    static bool BodyClickOffered(const TAppNotification& aNotification);

    // The pieces, for the window's tests.
    QLabel* MessageLabel() const { return fMessage; }
    QPushButton* DefaultButton() const { return fDefault; }
    QPushButton* CancelButton() const { return fCancel; }
    QToolButton* CloseButton() const { return fClose; }
    QPushButton* SettingsButton() const { return fSettings; }
    void LayoutPosition();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void enterEvent(QEnterEvent* aEvent) override;
    void leaveEvent(QEvent* aEvent) override;

private:
    void LayoutInside();
    void DrawLook(bool aHot);
    void Clicked(TAppNotificationButton aButton);
    double Scale() const;

    QWidget* fForm;
    QWidget* fDockControl;
    TAppNotification* fActive = nullptr;
    bool fMouseIsDown = false;
    QFrame* fHighlight;
    QLabel* fIcon;
    QLabel* fMessage;
    QToolButton* fClose;
    QPushButton* fDefault;
    QPushButton* fSettings;
    QPushButton* fCancel;
};

} // namespace app
