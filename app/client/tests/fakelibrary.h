// What the client modules' tests control of the client library: a client that hands out fake
// feature interfaces by GUID, replies delivered from threads of the test's choosing, and a main
// thread that serves synchronised calls while it waits.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "foundation/mainthread.h"
#include "foundation/serialization.h"
#include "platform/sync.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace app::testing {

// Interfaces whose lifetime the test owns: reference counts are ignored.
template <class I> class TFakeInterface : public I {
public:
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
};

class TFakeClient final : public TFakeInterface<clientlib::IVQKDXClient> {
public:
    void Offer(const clientlib::TGUID& aGuid, clientlib::IInterface* aIntf) { fIntfs.emplace_back(aGuid, aIntf); }
    bool GetInterface(clientlib::TGUID aGUID, clientlib::IInterface** aIntf) override {
        for (auto& [guid, intf] : fIntfs)
            if (guid == aGUID) {
                *aIntf = intf;
                return true;
            }
        return false;
    }
    bool SupportsInterface(clientlib::TGUID aGUID) override {
        clientlib::IInterface* intf = nullptr;
        return GetInterface(aGUID, &intf);
    }
    int32_t Connect() override { return clientlib::kConnectOk; }
    int32_t Disconnect(clientlib::TThunkMethod, uintptr_t) override { return 0; }
    void ForceCrash() override {}

private:
    std::vector<std::pair<clientlib::TGUID, clientlib::IInterface*>> fIntfs;
};

// Makes the calling thread the main thread for the test's life.
inline void BecomeMainThread() {
    foundation::TMainThread::SetId(platform::CurrentThreadId());
}

// Serves synchronised calls on the (main) calling thread until aDone holds or the time is up.
inline bool ServeUntil(const std::function<bool()>& aDone, int aTimeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!foundation::TMainThread::CheckSynchronize())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A result grid as the service writes it: integer and text columns by their C++ type.
class TGridWriter {
public:
    explicit TGridWriter(std::vector<std::string> aColumns, uint32_t aRows) {
        fWriter.Write(int32_t(aColumns.size()));
        fWriter.Write(aRows);
        for (const auto& c : aColumns)
            fWriter.WriteString(c);
    }
    TGridWriter& operator<<(int32_t aValue) {
        fWriter.Write(aValue);
        return *this;
    }
    TGridWriter& operator<<(const char* aValue) {
        fWriter.WriteString(aValue);
        return *this;
    }
    TGridWriter& operator<<(const std::string& aValue) {
        fWriter.WriteString(aValue);
        return *this;
    }
    std::string Bytes() { return fWriter.AsRawByteString(); }

private:
    foundation::TBinarySerializer fWriter;
};

} // namespace app::testing
