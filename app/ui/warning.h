// The warning dialog with its box "Don't show this warning again".
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Modal results as the callers compare them.
inline constexpr int mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrClose = 8;
// The message beep of a warning that asks.
inline constexpr int MB_ICONEXCLAMATION = 48;

class TWarningDialog : public QDialog {
    Q_OBJECT
public:
    explicit TWarningDialog(QWidget* aOwner);

    std::string MessageString = "Warning message";
    TMsgDlgType DlgType = mtWarning;
    int MessageBeepType = -1; // negative: no sound

    // Shows the message, the kind's icon, and fits the height to the wrapped text.
    void LayoutDialog();
    // The buttons: Yes and No beside each other, or one centred "OK".
    void ArrangeButtons(bool aYesNo);

    QLabel* imIcon;
    QLabel* lblMessage;
    QWidget* pnlBottom;
    QCheckBox* cbDontShowAgain;
    QPushButton* btnYes;
    QPushButton* btnNo;

protected:
    void showEvent(QShowEvent* aEvent) override;
};

struct TWarningResult {
    int ModalResult = mrNo;
    bool ShowAgain = true; // the box was left unticked
};

TWarningResult ShowWarningDialog(QWidget* aOwner, const std::string& aCaption, const std::string& aMessage,
                                 TMsgDlgType aDlgType, int aBeepType, bool aYesNo);

} // namespace app
