// The window shown when the program must end because of an error; it offers a restart.
#pragma once

#include "app/client/client.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace app {

class TErrorReport : public QDialog {
public:
    explicit TErrorReport(QWidget* aParent = nullptr);

    // Shows the report modally; afterwards RestartLettrix tells whether the user wants a restart.
    static void Report(TVQKDXErrorCode aCode, const std::string& aMessage);
    static void Report(const std::string& aMessage) { Report(ecUnknown, aMessage); }
    // The message as the report shows it.
    static std::string ReportText(TVQKDXErrorCode aCode, const std::string& aMessage);

    void SetErrorCode(TVQKDXErrorCode aCode);
    void SetMessage(TVQKDXErrorCode aCode, const std::string& aMessage);
    void btnCloseClick();

    QPushButton* HelpButton() const { return fHelp; }
    QCheckBox* RestartBox() const { return fRestart; }
    QPlainTextEdit* Memo() const { return fMemo; }

private:
    TVQKDXErrorCode fErrorCode = ecUnknown;
    QPlainTextEdit* fMemo;
    QPushButton* fHelp;
    QCheckBox* fRestart;
    QPushButton* fClose;
};

} // namespace app
