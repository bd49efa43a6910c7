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

// One other running instance found by the search: its main window and whether it answered that
// it is the primary one.
struct TOtherInstance {
    std::string Window;
    bool Primary = false;
};

class TOtherInstanceList : public std::vector<std::unique_ptr<TOtherInstance>> {
public:
    // The first instance that is the primary one, or none.
    TOtherInstance* GetPrimary() const {
        for (const auto& instance : *this)
            if (instance->Primary) return instance.get();
        return nullptr;
    }
};

class TMultiInstanceHandler {
public:
    static constexpr const char* kLogTag = "MultiInstanceHandler";
    explicit TMultiInstanceHandler(const std::string& aUniqueId = "TMainFormLettrix");

    bool Primary() const { return fPrimary; }
    // Sends the arguments (without the program path) to the primary instance, asking another
    // instance to become it when none is; false when none took them.
    bool SendArgsToPrimaryInstance(const std::vector<std::string>& aArgs);
    // The main windows of the other instances, each asked whether it is the primary one.
    TOtherInstanceList FindOtherInstances() const;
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
    // Sends the registered message with aWParam to aWindow; whether it answered 2.
    bool AskOtherInstance(const std::string& aWindow, char aWParam) const;
    // Answers the registered message: whether this instance is the primary one, or becomes it.
    void HandleOtherInstanceMessage(const platform::TWindowMessage& aMessage);

    std::string fUniqueId;
    uint32_t fOtherInstanceMessage = 0;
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
