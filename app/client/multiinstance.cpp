#include "app/client/multiinstance.h"

#include "app/client/log.h"
#include "foundation/strings.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace app {

TMultiInstanceHandler::TMultiInstanceHandler(const std::string& aUniqueId) : fUniqueId(aUniqueId) {
    bool existed = false;
    const int error = fMutex.Open("Global\\" + fUniqueId, 0600, existed, platform::TMutexScope::User);
    fPrimary = error == 0 && !existed;
    fOtherInstanceMessage = platform::RegisterWindowMessage(fUniqueId);
}

std::string TMultiInstanceHandler::EncodeArguments(const std::vector<std::string>& aArgs) {
    std::string data(4, '\0');
    const uint32_t tag = kCopyDataArguments;
    std::memcpy(data.data(), &tag, 4);
    for (const std::string& arg : aArgs)
        data += foundation::Utf8ToUtf16LEBytes(arg) + std::string(2, '\0');
    return data + std::string(2, '\0');
}

std::optional<std::string> TMultiInstanceHandler::DecodeArguments(const std::string& aData) {
    uint32_t tag = 0;
    if (aData.size() < 4) return std::nullopt;
    std::memcpy(&tag, aData.data(), 4);
    if (tag != kCopyDataArguments) return std::nullopt;
    std::string text;
    std::u16string current;
    // A record that ends without its final NUL ends where the data ends.
    for (size_t i = 4; i + 1 < aData.size(); i += 2) {
        const char16_t unit = char16_t(uint8_t(aData[i]) | uint8_t(aData[i + 1]) << 8);
        if (unit != 0) {
            current += unit;
            continue;
        }
        if (current.empty()) break;
        text += " " + foundation::Utf16ToUtf8(current);
        current.clear();
    }
    return text;
}

namespace {
constexpr int kOtherInstanceTimeoutMs = 2000;
// The primary opens the command line's files before it answers.
constexpr int kHandOffTimeoutMs = 10000;
// The answers of the registered message: 1 no, 2 yes; a command line that was taken answers 1.
constexpr char kReplyOne = 1, kReplyTwo = 2;
} // namespace

bool TMultiInstanceHandler::AskOtherInstance(const std::string& aWindow, char aWParam) const {
    const std::optional<std::string> answer = platform::SendMessageTimeout(
        aWindow, fOtherInstanceMessage, std::string(1, aWParam), kOtherInstanceTimeoutMs);
    if (!answer) {
        Log(kLogTag, "Failed to send message: " + std::string(std::strerror(ETIMEDOUT)));
        return false;
    }
    return *answer == std::string(1, kReplyTwo);
}

TOtherInstanceList TMultiInstanceHandler::FindOtherInstances() const {
    TOtherInstanceList list;
    const std::string own = fEndpoint ? fEndpoint->Name() : std::string();
    for (const std::string& window : platform::FindClassWindows(fUniqueId)) {
        if (window == own) continue;
        Log(kLogTag, "Sending message to other window: " + window);
        auto instance = std::make_unique<TOtherInstance>();
        instance->Window = window;
        instance->Primary = AskOtherInstance(window, 1);
        list.push_back(std::move(instance));
    }
    return list;
}

bool TMultiInstanceHandler::SendArgsToPrimaryInstance(const std::vector<std::string>& aArgs) {
    Log(kLogTag, "SendArgsToPrimaryInstance");
    const TOtherInstanceList others = FindOtherInstances();
    if (others.empty()) return false;
    Log(kLogTag, "SendArgsToOtherInstance: " + std::to_string(others.size()) + " other instances found!");
    const TOtherInstance* target = others.GetPrimary();
    for (size_t i = 0; !target && i < others.size(); ++i)
        if (AskOtherInstance(others[i]->Window, 2)) target = others[i].get();
    if (!target) return false;
    Log(kLogTag, "Sending arguments to other instance!!");
    const std::optional<std::string> answer = platform::SendMessageTimeout(
        target->Window, platform::WM_COPYDATA, EncodeArguments(aArgs), kHandOffTimeoutMs);
    return answer && *answer == std::string(1, kReplyOne);
}

void TMultiInstanceHandler::HandleOtherInstanceMessage(const platform::TWindowMessage& aMessage) {
    Log(kLogTag, "Received other instance message!");
    if (aMessage.SenderUid != geteuid() || aMessage.Data.size() != 1) return;
    if (aMessage.Data[0] == 1) {
        Log(kLogTag, std::string("Being asked if I am primary: ") + (fPrimary ? "True" : "False"));
        platform::ReplyMessage(aMessage, std::string(1, fPrimary ? kReplyTwo : kReplyOne));
    } else if (aMessage.Data[0] == 2) {
        Log(kLogTag, "I'm being told to become primary!, so now I am!");
        fPrimary = true;
        platform::ReplyMessage(aMessage, std::string(1, kReplyTwo));
    }
}

void TMultiInstanceHandler::SetMainWindow() {
    if (!fEndpoint) fEndpoint = std::make_unique<platform::TMessageEndpoint>(fUniqueId);
}

int TMultiInstanceHandler::Fd() const {
    return fEndpoint && fEndpoint->Valid() ? fEndpoint->Fd() : -1;
}

void TMultiInstanceHandler::Process() {
    if (!fEndpoint) return;
    while (auto message = fEndpoint->Receive(0)) {
        if (message->Msg == platform::WM_COPYDATA) {
            // The answer is 1 for a command line this instance took.
            const bool taken = Handle(*message);
            platform::ReplyMessage(*message, std::string(1, taken ? kReplyOne : 0));
        } else if (message->Msg == fOtherInstanceMessage) {
            HandleOtherInstanceMessage(*message);
        } else if (OnOtherMessage) {
            OnOtherMessage(*message);
        }
    }
}

bool TMultiInstanceHandler::Handle(const platform::TWindowMessage& aMessage) {
    if (aMessage.Msg != platform::WM_COPYDATA || !fPrimary) return false;
    if (aMessage.SenderUid != geteuid()) {
        Log(kLogTag, "Refused a command line from user " + std::to_string(aMessage.SenderUid));
        return false;
    }
    Log(kLogTag, "Processing WM_COPYDATA");
    const std::optional<std::string> text = DecodeArguments(aMessage.Data);
    if (OnArguments) OnArguments(text.value_or(std::string()));
    return text.has_value();
}

namespace {
std::unique_ptr<platform::NamedMutex>& RunningMutex() {
    static std::unique_ptr<platform::NamedMutex> mutex;
    return mutex;
}
} // namespace

bool TAppMutex::CallerAcquired() {
    auto& mutex = RunningMutex();
    if (!mutex) {
        mutex = std::make_unique<platform::NamedMutex>();
        bool existed = false;
        if (mutex->Open("Global\\{9ACCF47C-EC34-4963-996E-8B0BC30FE833}", 0600, existed,
                        platform::TMutexScope::User) != 0)
            return false;
        mutex->TryLock();
    }
    // Held by this thread: a second TryLock only counts one more hold, which Free gives back.
    const bool held = mutex->TryLock();
    if (held) mutex->Unlock();
    return held;
}

void TAppMutex::Free() {
    auto& mutex = RunningMutex();
    if (mutex) mutex->Unlock();
    mutex.reset();
}

} // namespace app
