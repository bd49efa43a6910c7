// The proxy's client of the library: it implements the library's callback interface, connects,
// and owns the three session modules, which it loads and starts once the connection is up.
#pragma once

#include "clientlib/glyphraneapi.h"
#include "proxy/modules.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace proxy {

enum TClientStatus : uint8_t { csDisconnected, csConnecting, csConnected, csReadyToRock, csFatalError };

class TPellmorFontOperator;
class TPellmorFontStatusMonitor;
class TPellmorUNCLocator;

class TPellmorClient final : public clientlib::IGlyphraneClient {
public:
    static constexpr const char* kLogTag = "Pellmor.Client";

    TPellmorClient();
    ~TPellmorClient();
    TPellmorClient(const TPellmorClient&) = delete;
    TPellmorClient& operator=(const TPellmorClient&) = delete;

    // True once the library's client connects; the failure's text is kept as LastError otherwise.
    bool Connect();
    // Waits for the library's disconnect, then stops and unloads the modules of a connection.
    void Disconnect();
    void ForceCrash();
    void SetLastError(const std::string& aText);

    TClientStatus Status() const { return fStatus.load(); }
    std::string LastError() const;
    TPellmorClientModuleList& Modules() { return fModules; }

    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; } // the proxy thread owns the object
    int32_t _Release() override { return 1; }
    void IOnConnectFailed(uint32_t aErrorCode) override;
    void IOnConnected() override;
    void IOnReadyToRock() override;
    void IOnDisconnected() override;
    void IOnServiceStarting() override;
    void IOnServiceStopping() override;
    void IOnReceiveError(uint32_t aErrorCode, const char16_t* aMsg, uint32_t aMsgLen) override;

private:
    void ReleaseClient();

    clientlib::IVQKDXClient* fIClient = nullptr;
    TPellmorClientModuleList fModules;
    std::atomic<TClientStatus> fStatus{csDisconnected};
    mutable std::mutex fErrorLock;
    std::string fLastError;
    TPellmorFontStatusMonitor* fFontStatusMonitor = nullptr;
    TPellmorFontOperator* fFontOperator = nullptr;
    TPellmorUNCLocator* fUNCLocator = nullptr;
    std::atomic<bool> fHadConnection{false};
};

} // namespace proxy
