// Helpers hosts of libvqglyphrane share: the 16-character text of a feature GUID, the text of a
// failed connect, and a disconnect that waits for the library's completion signal. Header only:
// hosts use it, the library never does.
#pragma once

#include "clientlib/glyphraneapi.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace clientlib {

// A feature GUID's name: its 16 bytes in the order of the text form, zero bytes as spaces.
inline std::string GuidText(const TGUID& aGuid) {
    const uint8_t bytes[16] = {uint8_t(aGuid.D1 >> 24),
                               uint8_t(aGuid.D1 >> 16),
                               uint8_t(aGuid.D1 >> 8),
                               uint8_t(aGuid.D1),
                               uint8_t(aGuid.D2 >> 8),
                               uint8_t(aGuid.D2),
                               uint8_t(aGuid.D3 >> 8),
                               uint8_t(aGuid.D3),
                               aGuid.D4[0],
                               aGuid.D4[1],
                               aGuid.D4[2],
                               aGuid.D4[3],
                               aGuid.D4[4],
                               aGuid.D4[5],
                               aGuid.D4[6],
                               aGuid.D4[7]};
    std::string text;
    for (uint8_t b : bytes)
        text += b >= 0x20 && b < 0x7F ? char(b) : ' ';
    return text;
}

// What a host tells its user when Connect fails; empty when it succeeded.
inline std::string ConnectFailureText(int32_t aResult) {
    switch (aResult) {
    case kConnectOk:
        return {};
    case kConnectNotInstalled:
        return "Service not installed";
    case kConnectNotRunning:
        return "Service not running";
    case kConnectPipeNotOpen:
        return "Pipe not open";
    default:
        return "Error: " + std::to_string(aResult);
    }
}

// Calls the client's Disconnect and waits for its completion signal. The signal's state is
// shared with the library's call, so a wait that gives up leaves nothing dangling.
class TVQKDXClientDisconnecter {
public:
    // True when the library signalled within aTimeoutMs (negative: without a limit). With
    // aWhileWaiting the wait goes in 50 ms slices, calling it after each slice without the signal
    // (the main thread serves its queued calls there, which library threads may wait for).
    static bool Disconnect(IVQKDXClient* aClient, int aTimeoutMs = -1,
                           const std::function<void()>& aWhileWaiting = nullptr) {
        if (!aClient) return true;
        auto state = std::make_shared<TState>();
        aClient->Disconnect(&Done, reinterpret_cast<uintptr_t>(new std::shared_ptr<TState>(state)));
        std::unique_lock<std::mutex> lock(state->Lock);
        if (aWhileWaiting && aTimeoutMs < 0) {
            while (!state->Cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return state->Done; })) {
                lock.unlock();
                aWhileWaiting();
                lock.lock();
            }
            return true;
        }
        if (aTimeoutMs < 0) {
            state->Cond.wait(lock, [&] { return state->Done; });
            return true;
        }
        return state->Cond.wait_for(lock, std::chrono::milliseconds(aTimeoutMs), [&] { return state->Done; });
    }

private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Cond;
        bool Done = false;
    };
    static void Done(uintptr_t aState) {
        std::unique_ptr<std::shared_ptr<TState>> state(reinterpret_cast<std::shared_ptr<TState>*>(aState));
        std::lock_guard<std::mutex> lock((*state)->Lock);
        (*state)->Done = true;
        (*state)->Cond.notify_all();
    }
};

} // namespace clientlib
