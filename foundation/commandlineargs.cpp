/*
 * Turns a command line or the program's own argument list into strings and hands them, with their
 * source, to one handler. ProcessDefault and ProcessManually both end in Process, which logs the
 * arguments and then calls the handler that SetHandler stored. The handler is shared by all
 * threads and kept under gLock; arguments that arrive while none is set are logged and dropped.
 */
#include "foundation/commandlineargs.h"

#include "platform/system.h"

#include <mutex>

namespace foundation {

namespace {
std::mutex gLock;
TCommandLineArgsHandler gHandler;

// The functions that log here are static, so one shared instance serves them; as a local static it
// is built on first use.
const TCommandLineArgsProcessor& Logger() {
    static const TCommandLineArgsProcessor logger;
    return logger;
}
} // namespace

const char* CommandLineArgsSourceName(TCommandLineArgsSource aSource) {
    switch (aSource) {
    case TCommandLineArgsSource::casUnknown:
        return "Unknown";
    case TCommandLineArgsSource::casShell:
        return "Shell";
    case TCommandLineArgsSource::casOtherInstance:
        return "Other instance";
    case TCommandLineArgsSource::casInternal:
        return "Internal";
    }
    return "Unknown";
}

int TCommandLineArgsProcessor::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "CommandLineArgs");
}

void TCommandLineArgsProcessor::SetHandler(TCommandLineArgsHandler aHandler) {
    std::lock_guard<std::mutex> guard(gLock);
    gHandler = std::move(aHandler);
}

void TCommandLineArgsProcessor::ProcessDefault() {
    Logger().LogString("ProcessDefault");
    std::vector<std::string> args = platform::ProgramArguments();
    // Erasing from an empty list would be undefined, hence the test.
    if (!args.empty()) args.erase(args.begin());
    Process(TCommandLineArgsSource::casShell, args);
}

void TCommandLineArgsProcessor::ProcessManually(TCommandLineArgsSource aSource,
                                                std::string_view aCommandLine) {
    Logger().LogString("ProcessManually From: %s", {CommandLineArgsSourceName(aSource)});
    Process(aSource, SplitCommandLine(aCommandLine));
}

// An opening quote does not end the argument in progress, a closing one does: /f"a b"c gives "/fa
// b" and "c". With a quote left open, the rest of the line is one argument.
std::vector<std::string> TCommandLineArgsProcessor::SplitCommandLine(std::string_view aCommandLine) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        std::string arg = Trim(current);
        if (!arg.empty()) args.push_back(arg);
        current.clear();
    };
    for (char c : aCommandLine) {
        if (c == '"') {
            if (quoted) flush();
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return args;
}

void TCommandLineArgsProcessor::Process(TCommandLineArgsSource aSource,
                                        const std::vector<std::string>& aArgs) {
    std::string text;
    for (const std::string& a : aArgs)
        text += a + "\r\n";
    Logger().LogString("Processing args: \"%s\"", {text});
    TCommandLineArgsHandler handler;
    {
        std::lock_guard<std::mutex> guard(gLock);
        // Copied under the lock but called after its release, so the handler may itself call
        // SetHandler without deadlock.
        handler = gHandler;
    }
    if (handler) handler(aSource, aArgs);
}

} // namespace foundation
