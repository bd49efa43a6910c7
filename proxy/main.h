// The proxy thread: loads the client library, connects, watches the connection and reconnects,
// until it is terminated. The connected mutex is held from a successful connect until the
// connection is seen lost.
#pragma once

#include "foundation/threadex.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace proxy {

class TPellmorClient;

class TPellmor : public foundation::TThreadEx {
public:
    static constexpr const char* kLogTag = "Pellmor.Main";
    // The pauses of the loop; tests shorten them.
    struct TTimings {
        uint32_t StartPause = 1000, Poll = 100, Reconnect = 3000;
    };

    explicit TPellmor(TTimings aTimings);
    TPellmor() : TPellmor(TTimings{}) {}
    ~TPellmor() override;
    FOUNDATION_CLASS(TPellmor);

    void ForceCrash();

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    bool LoadLibrary();
    void FinalizeLibrary();
    void Watch();

    TTimings fTimings;
    platform::Event fTermEvent{false, false};
    std::mutex fClientLock; // ForceCrash comes from the main thread
    std::unique_ptr<TPellmorClient> fClient;
    bool fLibraryLoaded = false;
};

} // namespace proxy
