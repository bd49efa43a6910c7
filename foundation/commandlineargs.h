// Hands the program's own arguments, or a command line sent by a second instance, to one handler.
#pragma once

#include "foundation/exceptions.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

enum class TCommandLineArgsSource { casUnknown, casShell, casOtherInstance, casInternal };
// "Unknown", "Shell", "Other instance", "Internal".
const char* CommandLineArgsSourceName(TCommandLineArgsSource aSource);

using TCommandLineArgsHandler = std::function<void(TCommandLineArgsSource, const std::vector<std::string>&)>;

class TCommandLineArgsProcessor : public TObjectEx {
public:
    FOUNDATION_CLASS(TCommandLineArgsProcessor);
    int GetLogTag() const override;

    // The one process-wide handler; an empty function removes it.
    static void SetHandler(TCommandLineArgsHandler aHandler);
    // Passes the program's parameters (the program path excluded) with casShell.
    static void ProcessDefault();
    // Splits the command line and passes the arguments with the source.
    static void ProcessManually(TCommandLineArgsSource aSource, std::string_view aCommandLine);
    // Blanks and tabs outside double quotes separate arguments; a closing quote also ends one;
    // quotes are dropped; arguments are trimmed and empty ones dropped.
    static std::vector<std::string> SplitCommandLine(std::string_view aCommandLine);

private:
    static void Process(TCommandLineArgsSource aSource, const std::vector<std::string>& aArgs);
};

} // namespace foundation
