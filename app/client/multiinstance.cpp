#include "app/client/multiinstance.h"

#include "app/client/log.h"
#include "foundation/strings.h"

#include <cstring>
#include <unistd.h>

namespace app {

TMultiInstanceHandler::TMultiInstanceHandler(const std::string& aUniqueId) : fUniqueId(aUniqueId) {
    bool existed = false;
    const int error = fMutex.Open("Global\\" + fUniqueId, 0600, existed, platform::TMutexScope::User);
    fPrimary = error == 0 && !existed;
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

bool TMultiInstanceHandler::SendArgsToPrimaryInstance(const std::vector<std::string>& aArgs) {
    Log(kLogTag, "SendArgsToPrimaryInstance");
    Log(kLogTag, "Sending arguments to other instance!!");
    return platform::SendClassMessage(fUniqueId, platform::WM_COPYDATA, EncodeArguments(aArgs)) > 0;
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
        if (message->Msg == platform::WM_COPYDATA)
            Handle(*message);
        else if (OnOtherMessage)
            OnOtherMessage(*message);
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
