// One desktop program per user session: the first instance is the primary one; a later one hands
// its command line to it and ends. The hand-off travels as a copy-data message to the endpoint of
// the main window's class, which the primary opens once its main window exists, and is taken only
// from the same user.
#pragma once

#include "platform/messages.h"
#include "platform/sync.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

constexpr uint32_t kCopyDataArguments = 700000;

class TMultiInstanceHandler {
public:
    static constexpr const char* kLogTag = "MultiInstanceHandler";
    explicit TMultiInstanceHandler(const std::string& aUniqueId = "TMainFormLettrix");

    bool Primary() const { return fPrimary; }
    // Sends the arguments (without the program path) to the primary instance; false when none
    // was reached.
    bool SendArgsToPrimaryInstance(const std::vector<std::string>& aArgs);
    // The main window exists: listen for other instances.
    void SetMainWindow();
    // The endpoint to watch once the main window is set, or -1.
    int Fd() const;
    // Handles the waiting messages; a hand-off's text goes to OnArguments.
    void Process();
    // Handles one message; true when it was a hand-off that this instance took.
    bool Handle(const platform::TWindowMessage& aMessage);

    std::function<void(const std::string& aCommandLine)> OnArguments;
    // Every other message of the program's window (the font-change broadcast among them).
    std::function<void(const platform::TWindowMessage& aMessage)> OnOtherMessage;

    // The copy-data record: dwData, then each argument as UTF-16LE with a NUL unit, then a NUL unit.
    static std::string EncodeArguments(const std::vector<std::string>& aArgs);
    // The arguments joined, each after one space; none when the data is not a hand-off.
    static std::optional<std::string> DecodeArguments(const std::string& aData);

private:
    std::string fUniqueId;
    platform::NamedMutex fMutex;
    bool fPrimary = false;
    std::unique_ptr<platform::TMessageEndpoint> fEndpoint;
};

// The running mutex that other programs test to learn whether the desktop program runs.
class TAppMutex {
public:
    // Takes the mutex on first use; whether this process holds it.
    static bool CallerAcquired();
    static void Free();
};

} // namespace app
