// Catches the application control message among the messages of the program's window and hands
// its parameters to a handler. Only the program's own user may send it: the kernel's credentials
// of the sender are checked, so another user's message is refused.
#pragma once

#include "platform/messages.h"

#include <cstdint>
#include <functional>

namespace proxy {

using TVQAppMessageEvent = std::function<void(int32_t aWParam, int32_t aLParam)>;

class TVQAppMessageHook {
public:
    static constexpr const char* kLogTag = "TVQAppMessageHook";
    explicit TVQAppMessageHook(TVQAppMessageEvent aOnMessage) : fOnMessage(std::move(aOnMessage)) {}

    void Enable() { fEnabled = true; }
    void Disable() { fEnabled = false; }
    // True when the message was the control message and reached the handler.
    bool Handle(const platform::TWindowMessage& aMessage);

private:
    TVQAppMessageEvent fOnMessage;
    bool fEnabled = false;
};

} // namespace proxy
