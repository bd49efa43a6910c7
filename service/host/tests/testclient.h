// A client of the service's pipe for the tests: a client router that records every status packet.
#pragma once

#include "service/protocol/handshake.h"
#include "service/protocol/protocolconstants.h"
#include "service/protocol/router.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

using namespace service;

struct TStatusSeen {
    TVQKDXStatusCode Status;
    TVQKDXErrorCode ErrCode;
    std::string Message;
};

// The client library's identity, as the desktop program speaks it.
inline void SetClientIdentity() {
    TVQKDXCommandSocketHandshake::SetLibIdent(
        MakeIdentInfo("KDXL", {1, 0, 0, 0}, "Orvendal Corvane Library", kClientLibraryIdentGUID));
    TVQKDXCommandSocketHandshake::SetAppIdent(MakeIdentInfo("LXCL", {11, 0, 0, 0}, "Test", TVQKDXGuid{}));
}

class TTestClient {
public:
    TTestClient() {
        fRouter = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 4u, 0);
        fRouter->SetOnRouterStatus(
            [this](TVQKDXStatusCode aStatus, TVQKDXErrorCode aErrCode, const std::string& aMsg) {
                std::lock_guard<std::mutex> g(fLock);
                fStatuses.push_back({aStatus, aErrCode, aMsg});
                fCond.notify_all();
            });
        fRouter->RegisterSocketEvent(this, [this](TVQKDXCommandSocket*, TVQKDXSocketEventType aType) {
            std::lock_guard<std::mutex> g(fLock);
            if (aType == setRemove) fRemoved = true;
            fCond.notify_all();
        });
    }
    ~TTestClient() {
        fRouter->UnRegisterSocketEvent(this);
        fRouter.reset();
    }
    bool Connect(const std::string& aPipe = kServicePipeName) {
        auto pipe = std::make_unique<TNamedPipeClientSocket>();
        for (int i = 0; i < 400 && !pipe->Connect(aPipe); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!pipe->Connected()) return false;
        fRouter->AddSocket(foundation::TThreadEx::Create<TVQKDXCommandSocket>(0u, std::move(pipe)));
        return true;
    }
    // Waits for the n-th status packet (1-based).
    bool WaitStatuses(size_t aCount, int aTimeoutMs = 10000) {
        std::unique_lock<std::mutex> g(fLock);
        return fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs),
                              [&] { return fStatuses.size() >= aCount; });
    }
    bool WaitRemoved(int aTimeoutMs = 10000) {
        std::unique_lock<std::mutex> g(fLock);
        return fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs), [&] { return fRemoved; });
    }
    std::vector<TStatusSeen> Statuses() {
        std::lock_guard<std::mutex> g(fLock);
        return fStatuses;
    }
    bool Removed() {
        std::lock_guard<std::mutex> g(fLock);
        return fRemoved;
    }
    TVQKDXCommandRouter& Router() { return *fRouter; }

private:
    foundation::TThreadExPtr<TVQKDXCommandRouter> fRouter;
    std::mutex fLock;
    std::condition_variable fCond;
    std::vector<TStatusSeen> fStatuses;
    bool fRemoved = false;
};

} // namespace hosttest
