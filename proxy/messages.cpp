#include "proxy/messages.h"

#include "platform/messages.h"

#include <cstring>

namespace proxy {

uint32_t AppMessageId() {
    static const uint32_t id = platform::RegisterWindowMessage(kAppMessageName);
    return id;
}

std::string EncodeAppMessage(TAppMessageParams aParams) {
    std::string data(8, '\0');
    std::memcpy(data.data(), &aParams.WParam, 4);
    std::memcpy(data.data() + 4, &aParams.LParam, 4);
    return data;
}

std::optional<TAppMessageParams> DecodeAppMessage(const std::string& aData) {
    if (aData.size() != 8) return std::nullopt;
    TAppMessageParams p;
    std::memcpy(&p.WParam, aData.data(), 4);
    std::memcpy(&p.LParam, aData.data() + 4, 4);
    return p;
}

int BroadcastAppMessage(int32_t aWParam, int32_t aLParam) {
    const uint32_t id = AppMessageId();
    if (!id) return 0;
    return platform::BroadcastWindowMessage(id, EncodeAppMessage({aWParam, aLParam}));
}

} // namespace proxy
