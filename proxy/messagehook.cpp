#include "proxy/messagehook.h"

#include "proxy/log.h"
#include "proxy/messages.h"

#include <cstdio>
#include <unistd.h>

namespace proxy {

bool TVQAppMessageHook::Handle(const platform::TWindowMessage& aMessage) {
    if (!fEnabled || !fOnMessage || aMessage.Msg != AppMessageId() || aMessage.Msg == 0) return false;
    if (aMessage.SenderUid != geteuid()) {
        Log(kLogTag,
            "Refused a WM_ORVENDAL_APPLICATION message from user " + std::to_string(aMessage.SenderUid));
        return false;
    }
    const auto params = DecodeAppMessage(aMessage.Data);
    if (!params) return false;
    char text[96];
    std::snprintf(text, sizeof text, "Received a WM_ORVENDAL_APPLICATION message! WParam: %.8x LParam: %.8x",
                  uint32_t(params->WParam), uint32_t(params->LParam));
    Log(kLogTag, text);
    fOnMessage(params->WParam, params->LParam);
    return true;
}

} // namespace proxy
