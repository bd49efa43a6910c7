// The Help side of the desktop program: the welcome dialog, the about dialog and the user manual.
#pragma once

#include "app/ui/richview.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace app {

class TLettrixSettings;

// The manual the build installs: "lettrixmanual.html" beside the program, else in the shared
// data folder of the installation; empty when neither exists.
std::string UserManualPath();
// The online manual of the maker's web site.
std::string OnlineManualAddress();
// What opening the manual does: the installed manual through the desktop's opener; when that
// fails (nothing registered for it) the online manual. A missing manual is an error, not a fallback.
enum class TManualOutcome { Opened, OpenedOnline, Missing, Failed };
TManualOutcome OpenUserManualWith(const std::string& aPath, const std::function<bool(const std::string&)>& aOpener);
// The error shown for an outcome; "" for one that opened something.
std::string ManualOutcomeText(TManualOutcome aOutcome);
// The same with the desktop's opener; failures are shown to the user.
void OpenUserManual(QWidget* aWindow);

// Only web and mail addresses are opened from dialog text.
bool IsOpenableLink(const std::string& aAddress);

// "%s (%s)" with the build information, else "%s (Build %d)".
std::string OSVersionText(const std::string& aFullName, const std::string& aBuildInfo, uint32_t aBuild);
// Typing the two keys in a row reveals the crash button; anything between resets.
class TCrashSequence {
public:
    // True when this key completes the sequence.
    bool Key(int aKey);

private:
    bool fFirst = false;
};

// The welcome dialog as the program knows it; the form below fills in its content.
class TAbstractWelcomeDialog : public TRichViewDialog {
public:
    explicit TAbstractWelcomeDialog(QWidget* aOwner) : TRichViewDialog(aOwner) {}
    virtual void Initialize() {}
};

class TWelcomeForm : public TAbstractWelcomeDialog {
    Q_OBJECT
public:
    TWelcomeForm(TLettrixSettings& aSettings, QWidget* aOwner);
    ~TWelcomeForm() override;
    QCheckBox* cbShowStartup;
    QPushButton* btnClose;

protected:
    std::string GetContent() override;
    void DialogCommand(const std::string& aCommand) override;
    void OpenURL(const std::string& aURL) override;

private:
    TLettrixSettings& fSettings;
};

// The about dialog as the program knows it: the credits it scrolls, and the modal showing.
class TAbstractAboutDialog : public QDialog {
public:
    // Shows the concrete about dialog modally with aCredits and frees it.
    static void ShowModalEx(const std::string& aCredits, QWidget* aParent = nullptr);

protected:
    TAbstractAboutDialog(const std::string& aCredits, QWidget* aParent)
        : QDialog(aParent), fCredits(aCredits) {}
    std::string fCredits;
};

class TAboutDialog : public TAbstractAboutDialog {
    Q_OBJECT
public:
    explicit TAboutDialog(const std::string& aCredits, QWidget* aParent = nullptr);
    QLabel *lblAppName, *lblVersion, *lblCopyright, *lblWinVersion, *lblMemory, *llblDomainName, *imgCredits;
    QPushButton *sbCrash, *btnClose;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void DrawCredits();
    TCrashSequence fCrash;
};

// The credits the about dialog scrolls.
std::string AboutCredits();

} // namespace app
