#include "proxy/fontstatusmonitor.h"

#include "clientlib/hostsupport.h"
#include "proxy/log.h"

namespace proxy {

TPellmorFontStatusMonitor::TPellmorFontStatusMonitor()
    : fNotifier(std::make_unique<TFontChangeNotifier>([this] { FontChanged(); })) {}

TPellmorFontStatusMonitor::~TPellmorFontStatusMonitor() {
    fNotifier.reset();
    ReleaseIntf(fStatusMonitor);
}

void TPellmorFontStatusMonitor::Load(clientlib::IVQKDXClient* aClient) {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fStatusMonitor);
    if (!Ask(aClient, clientlib::kFontStatusMonitorGuid, fStatusMonitor))
        DependencyError(clientlib::kFontStatusMonitorGuid);
}

void TPellmorFontStatusMonitor::Start() {
    fNotifier->SetEnabled(true);
    std::lock_guard<std::mutex> lock(fLock);
    if (fStatusMonitor) fStatusMonitor->SupportWMFontChange();
}

void TPellmorFontStatusMonitor::Stop() {
    fNotifier->SetEnabled(false);
}

void TPellmorFontStatusMonitor::Unload() {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fStatusMonitor);
}

void TPellmorFontStatusMonitor::FontChanged() {
    Log(LogTag(), "WM_FONTCHANGE received! - Notifying Client DLL!");
    std::lock_guard<std::mutex> lock(fLock);
    if (fStatusMonitor) fStatusMonitor->WMFontChangeReceived();
}

void TPellmorFontStatusMonitor::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixFontStatusMonitorException("GUID dependency error. \"" + std::string(ClassName()) +
                                             "\" requires \"" + clientlib::GuidText(aGuid) + "\"");
}

} // namespace proxy
