/*
 * Builds a message dialog from widgets placed by hand and runs it modally. ShowWarningDialog is
 * the way in: it fills the public fields, calls LayoutDialog, which reads them to set text, icon
 * and height, then ArrangeButtons, and only then exec. After exec it reads the check box, whose
 * state also decides whether No can be pressed. The bottom panel carries the box and the buttons,
 * so moving the panel moves them together.
 */
#include "app/ui/warning.h"

#include "app/ui/formhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace app {

namespace {
constexpr int kClientWidth = 420;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kBottomHeight = 72;
} // namespace

TWarningDialog::TWarningDialog(QWidget* aOwner) : QDialog(aOwner) {
    setObjectName("WarningDialog");
    setWindowTitle("Warning");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    UpdateFormThemeType(this);
    imIcon = new QLabel(this);
    imIcon->setObjectName("imIcon");
    imIcon->setGeometry(kMargin, kMargin, kIconSize, kIconSize);
    lblMessage = new QLabel("Warning message", this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the constants above the label starts at x 56 and is 352 wide. Its height of 40 goes
    // with the dialog's initial 150: LayoutDialog takes it off again and adds the height the text
    // needs.
    lblMessage->setGeometry(kMargin * 2 + kIconSize, kMargin, kClientWidth - kMargin * 3 - kIconSize, 40);
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setAutoFillBackground(true);
    cbDontShowAgain = new QCheckBox("Don't show this warning again", pnlBottom);
    cbDontShowAgain->setObjectName("cbDontShowAgain");
    cbDontShowAgain->setGeometry(kMargin, 6, kClientWidth - 2 * kMargin, 24);
    btnYes = new QPushButton("&Yes", pnlBottom);
    btnYes->setObjectName("btnYes");
    btnYes->setDefault(true);
    btnNo = new QPushButton("&No", pnlBottom);
    btnNo->setObjectName("btnNo");
    // The x of 0 is provisional, as ArrangeButtons places the buttons across the width.
    for (auto* button : {btnYes, btnNo})
        button->setGeometry(0, 36, 88, 28);
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    // No stays a way out exactly while the warning is still to be shown again.
    connect(cbDontShowAgain, &QCheckBox::toggled, this,
            [this](bool aChecked) { btnNo->setEnabled(!aChecked); });
    resize(kClientWidth, 150);
}

void TWarningDialog::ArrangeButtons(bool aYesNo) {
    int half = width() / 2;
    if (aYesNo) {
        // At a width of 420 the 88 wide buttons land at 118 and 214, which leaves a gap of 8
        // around the middle.
        btnYes->move(half - btnYes->width() - 4, btnYes->y());
        btnNo->move(half + 4, btnNo->y());
    } else {
        // The single button is still btnYes, so "OK" ends the dialog with mrYes, not mrOk.
        btnYes->setText("OK");
        btnNo->hide();
        CenterHorizontally(btnYes, width());
    }
}

void TWarningDialog::LayoutDialog() {
    lblMessage->setText(QString::fromStdString(MessageString));
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (DlgType) {
    case mtWarning:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        icon = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        icon = QStyle::SP_MessageBoxQuestion;
        break;
    case mtCustom:
        break;
    }
    // SP_CustomBase stands for no icon here, which is how mtCustom ends up with an empty icon
    // label.
    if (icon != QStyle::SP_CustomBase)
        imIcon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kIconSize, kIconSize));
    else
        imIcon->clear();
    int oldHeight = lblMessage->height();
    int newHeight = std::max(lblMessage->heightForWidth(lblMessage->width()), kIconSize);
    lblMessage->resize(lblMessage->width(), newHeight);
    // At 96 dpi a short message needs 32, so 150 - 40 + 32 = 142 and the minimum of 150 wins; a
    // message 200 high gives 310. The old height is subtracted so that a repeated call does not
    // add the text twice.
    int height = std::max(MulDiv(150, FormDpi(this), 96), this->height() - oldHeight + newHeight);
    // The bottom panel needs room below the message however short it is.
    height = std::max(height, kMargin * 2 + newHeight + kBottomHeight);
    setFixedSize(width(), height);
    pnlBottom->setGeometry(0, height - kBottomHeight, width(), kBottomHeight);
}

void TWarningDialog::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // The number only switches the sound on or off: 0 and 48 give the same beep.
    if (MessageBeepType >= 0) QApplication::beep();
}

TWarningResult ShowWarningDialog(QWidget* aOwner, const std::string& aCaption, const std::string& aMessage,
                                 TMsgDlgType aDlgType, int aBeepType, bool aYesNo) {
    TWarningDialog dialog(aOwner);
    dialog.setWindowTitle(QString::fromStdString(aCaption));
    dialog.MessageString = aMessage;
    dialog.DlgType = aDlgType;
    dialog.MessageBeepType = aBeepType;
    dialog.LayoutDialog();
    dialog.ArrangeButtons(aYesNo);
    TWarningResult result;
    // Leaving by Escape gives 0, which is neither mrYes nor mrNo.
    result.ModalResult = dialog.exec();
    result.ShowAgain = !dialog.cbDontShowAgain->isChecked();
    return result;
}

} // namespace app
