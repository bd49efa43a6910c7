/*
 * Runs the proxy's connection to the client library and keeps its session modules in step with it.
 * Connect describes the program to the library, obtains an interface and starts connecting; the
 * library then reports progress through the IOn... callbacks, which move the status on.
 * IOnConnected loads and starts the modules, and Disconnect takes them down again. Status and
 * connection flag are atomic and the error text has its own lock, so they can be read from other
 * threads.
 */
#include "proxy/client.h"

#include "clientlib/fontlibraryloader.h"
#include "clientlib/hostsupport.h"
#include "foundation/module.h"
#include "foundation/strings.h"
#include "proxy/fontoperator.h"
#include "proxy/fontstatusmonitor.h"
#include "proxy/log.h"
#include "proxy/unclocator.h"

#include <algorithm>
#include <cstdio>

namespace proxy {

namespace {
constexpr clientlib::TGUID kPellmorAppGuid{
    0xFBAE6761, 0x2E31, 0x4A95, {0xAB, 0xFB, 0xC8, 0x8E, 0x59, 0x4A, 0xDF, 0x60}};

// Pads to eight lowercase digits: 5 becomes "00000005".
std::string Hex8(uint32_t aValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8x", aValue);
    return text;
}
} // namespace

// The list takes ownership of the modules; the member pointers only refer to them.
TPellmorClient::TPellmorClient() {
    Log(kLogTag, "+ Creating modules");
    fUNCLocator = fModules.AddModule(std::make_unique<TPellmorUNCLocator>());
    fFontStatusMonitor = fModules.AddModule(std::make_unique<TPellmorFontStatusMonitor>());
    fFontOperator = fModules.AddModule(std::make_unique<TPellmorFontOperator>());
    Log(kLogTag, "+ Modules created");
}

TPellmorClient::~TPellmorClient() {
    ReleaseClient();
}

void TPellmorClient::ReleaseClient() {
    if (fIClient) fIClient->_Release();
    // Clearing the pointer makes a repeated call harmless, as when the destructor runs after
    // Disconnect.
    fIClient = nullptr;
}

bool TPellmorClient::Connect() {
    clientlib::TVQKDXAppInfo info{};
    info.Size = clientlib::kAppInfoSize;
    info.Valid = 0;
    std::copy_n(u"KDXP", 4, info.Id);
    const foundation::TVersionRec v = foundation::ProgramVersionInfo().FileVersionEx;
    info.Version = {v.Major, v.Minor, v.Release, v.Build};
    const std::u16string name = u"Orvendal Pellmor";
    std::copy(name.begin(), name.end(), info.Name);
    info.AppGUID = kPellmorAppGuid;
    // Gives up the interface of an earlier attempt first, because the call below overwrites the
    // pointer and that reference would be lost.
    ReleaseClient();

    // Passing this object registers it as the receiver of the callbacks.
    const int32_t result = clientlib::loader::GetClientInterface(&info, this, &fIClient);
    if (result != 0 || !fIClient) {
        SetLastError("Failed to get client interface, errorcode: " + Hex8(uint32_t(result)));
        return false;
    }
    // Set before the call, so that it cannot overwrite a newer status from a callback that arrives
    // while connecting.
    fStatus = csConnecting;
    const std::string failure = clientlib::ConnectFailureText(fIClient->Connect());
    if (failure.empty()) return true;
    SetLastError(failure);
    return false;
}

void TPellmorClient::Disconnect() {
    // Comes first, so the connection has ended before the modules are taken down. The interface
    // they were loaded with is released after them.
    if (fIClient) clientlib::TVQKDXClientDisconnecter::Disconnect(fIClient);
    // Modules are loaded only in IOnConnected, so without a connection there is nothing to stop.
    if (fHadConnection) {
        fModules.Stop();
        fModules.Unload();
    }
    ReleaseClient();
    fStatus = csDisconnected;
}

void TPellmorClient::ForceCrash() {
    if (fIClient) fIClient->ForceCrash();
}

void TPellmorClient::SetLastError(const std::string& aText) {
    {
        // The lock covers only the assignment and is released before logging, so readers of the
        // error do not wait for the log.
        std::lock_guard<std::mutex> lock(fErrorLock);
        fLastError = aText;
    }
    Log(kLogTag, "SetLastError: " + aText);
}

std::string TPellmorClient::LastError() const {
    std::lock_guard<std::mutex> lock(fErrorLock);
    return fLastError;
}

void TPellmorClient::IOnConnectFailed(uint32_t aErrorCode) {
    Log(kLogTag, "IOnConnectFailed");
    SetLastError("Got IOnConnectFailed on the interface, errorcode: " + Hex8(aErrorCode));
    fStatus = csDisconnected;
}

void TPellmorClient::IOnConnected() {
    Log(kLogTag, "IOnConnected");
    // Load comes before Start, and the status changes last: whoever sees csConnected finds the
    // modules already started.
    fModules.Load(fIClient);
    fModules.Start();
    fHadConnection = true;
    fStatus = csConnected;
}

void TPellmorClient::IOnReadyToRock() {
    Log(kLogTag, "IOnReadyToRock");
    fStatus = csReadyToRock;
}

void TPellmorClient::IOnDisconnected() {
    Log(kLogTag, "IOnDisconnected");
    // Only the status changes here. The modules stay loaded until Disconnect is called.
    fStatus = csDisconnected;
}

void TPellmorClient::IOnServiceStarting() {
    Log(kLogTag, "IOnServiceStarting");
    fStatus = csDisconnected;
}

void TPellmorClient::IOnServiceStopping() {
    Log(kLogTag, "IOnServiceStopping");
    fStatus = csDisconnected;
}

void TPellmorClient::IOnReceiveError(uint32_t, const char16_t*, uint32_t) {
    Log(kLogTag, "IOnReceiveError");
    fStatus = csFatalError;
}

} // namespace proxy
