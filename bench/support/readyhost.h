// The host a benchmark hands the client library: it only hears whether the library got ready or
// the connection went.
#pragma once

#include "clientlib/glyphraneapi.h"

#include <atomic>
#include <cstdint>

namespace benchsupport {

class TReadyHost : public clientlib::IGlyphraneClient {
public:
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    void IOnConnectFailed(uint32_t) override { Gone = true; }
    void IOnConnected() override {}
    void IOnReadyToRock() override { Ready = true; }
    void IOnDisconnected() override { Gone = true; }
    void IOnServiceStarting() override {}
    void IOnServiceStopping() override {}
    void IOnReceiveError(uint32_t, const char16_t*, uint32_t) override {}
    std::atomic<bool> Ready{false}, Gone{false};
};

} // namespace benchsupport
