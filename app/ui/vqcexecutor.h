// Starts another program: a given program with its arguments, or a document, folder or address
// through the desktop's opener. Nothing passes through a shell: every name and the command line
// reach the started program as single arguments.
#pragma once

#include <string>

class QWidget;

namespace app {

enum class TMyVisibility {
    HIDE,
    SHOWNORMAL,
    NORMAL,
    SHOWMINIMIZED,
    SHOWMAXIMIZED,
    MAXIMIZE,
    SHOWNOACTIVATE,
    SHOW,
    MINIMIZE,
    SHOWMINNOACTIVE,
    SHOWNA,
    RESTORE,
    SHOWDEFAULT,
    MAX
};
// The show value the started program is asked for.
int MyVisibilityToShowValue(TMyVisibility aVisibility);

class TvqcExecutor {
public:
    explicit TvqcExecutor(QWidget* aOwner = nullptr) : fOwner(aOwner) {}

    // True when starting failed; ErrorMessage then says why.
    bool Execute();
    // Opens the address in the desktop's browser, without waiting.
    bool GoOnline(const std::string& aAddress);

    std::string FileName;
    std::string CommandLine;
    std::string LaunchType;
    std::string LaunchOperation;
    bool Wait = true;
    bool HideOwner = true;
    TMyVisibility Visibility = TMyVisibility::NORMAL;
    const std::string& ErrorMessage() const { return fErrorMessage; }
    int ExitCode() const { return fExitCode; }

    // The desktop's opener of documents and addresses; tests replace it.
    static std::string& Opener();

private:
    bool Start(const std::string& aProgram, const std::string& aArgument, bool aSearchPath);

    QWidget* fOwner;
    std::string fErrorMessage;
    int fExitCode = 0;
};

} // namespace app
