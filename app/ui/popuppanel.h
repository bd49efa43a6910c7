// The activity popup: a small panel that slides up from the main window's bottom-right corner
// while the service runs a font operation the user started or indexes the font library, and
// slides away after five quiet seconds. What it shows is decided by TPopupPanelLogic from each
// status the cycle manager delivers; the panel only draws and animates.
#pragma once

#include "app/ui/appprogress.h"
#include "foundation/exceptions.h"
#include "foundation/inifiles.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace app {

class TLettrixCycleManager;

using foundation::Exception;
FOUNDATION_EXCEPTION(EPopupPanelException, Exception);

enum class TAnimateKind { adNone, adShow, adHide };

class TPopupPanelLogic {
public:
    struct TView {
        // Texts, the icon (-1 or 0: none) and the progress (both ≥ 0: shown).
        std::function<void(const std::string& aSubject, const std::string& aMessage, int aIcon, int aMaximum,
                           int aPosition)>
            Show;
        std::function<void(TAnimateKind aKind)> StartAnimation;
        // The taskbar button's progress; a negative maximum switches it off.
        std::function<void(int aMaximum, int aPosition)> TaskbarProgress;
    };

    TPopupPanelLogic(TView aView, std::function<uint32_t()> aTickCount);

    void StatusEvent(const foundation::TMemIniFile& aStatus);
    // The user's close button.
    void Close() { fClosed = true; }
    // An animation starts: the panel may show again.
    void AnimationStarted() { fClosed = false; }

    bool InstallerActive() const { return fInstallerActive; }
    bool Closed() const { return fClosed; }

private:
    void ShowFontOperation(const foundation::TMemIniFile& aStatus);
    void ShowCycle(const foundation::TMemIniFile& aStatus, bool aCycleActive);
    void Show(const std::string& aSubject, const std::string& aMessage, int aIcon, int aMaximum,
              int aPosition);

    TView fView;
    std::function<uint32_t()> fTickCount;
    bool fClosed = false;
    bool fCycleActive = false;
    int32_t fCycleId = 0;
    int32_t fCycleDone = 0;
    int32_t fOperationId = 0;
    bool fInstallerActive = false;
    uint32_t fLastMsg = 0;
};

class TPopupPanel : public QWidget {
    Q_OBJECT
public:
    // The owner must be a window; the panel registers with the cycle manager when one is given.
    TPopupPanel(QWidget* aOwner, TLettrixCycleManager* aCycleManager,
                std::function<uint32_t()> aTickCount = nullptr);
    ~TPopupPanel() override;

    bool InstallerActive() const { return fLogic.InstallerActive(); }
    void StyleChanged();
    TPopupPanelLogic& Logic() { return fLogic; }
    TAnimateKind AnimateKind() const { return fAnimateKind; }
    // One step of the 10 ms animation timer.
    void AnimateTick();
    // The taskbar button's progress, set by the owner of the taskbar progress.
    std::function<void(int aMaximum, int aPosition)> OnTaskbarProgress;

    QLabel* lblSubject;
    QLabel* lblMessage;
    QProgressBar* pbProgress;
    QLabel* imgStatus;
    QToolButton* sbClose;
    QTimer* tmrAnimate;

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void StartAnimation(TAnimateKind aKind);
    void ShowStatus(const std::string& aSubject, const std::string& aMessage, int aIcon, int aMaximum,
                    int aPosition);
    void LayoutChildren();
    int Scaled(int aValue) const;
    int StatusBarHeight() const;

    TPopupPanelLogic fLogic;
    TAnimateKind fAnimateKind = TAnimateKind::adNone;
    TLettrixCycleManager* fCycleManager;
    int fListenerId = -1;
};

} // namespace app
