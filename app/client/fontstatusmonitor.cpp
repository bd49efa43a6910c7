#include "app/client/fontstatusmonitor.h"

#include "app/client/log.h"
#include "clientlib/hostsupport.h"

namespace app {

TLettrixFontStatusMonitor::TLettrixFontStatusMonitor()
    : fNotifier(std::make_unique<clientlib::TFontChangeNotifier>([this] { FontChanged(); })) {}

TLettrixFontStatusMonitor::~TLettrixFontStatusMonitor() {
    fNotifier.reset();
    ReleaseIntf(fStatusMonitor);
}

void TLettrixFontStatusMonitor::Load(clientlib::IVQKDXClient* aClient) {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fStatusMonitor);
    if (!Ask(aClient, clientlib::kFontStatusMonitorGuid, fStatusMonitor))
        DependencyError(clientlib::kFontStatusMonitorGuid);
}

void TLettrixFontStatusMonitor::Start() {
    fNotifier->SetEnabled(true);
    std::lock_guard<std::mutex> lock(fLock);
    if (fStatusMonitor) fStatusMonitor->SupportWMFontChange();
}

void TLettrixFontStatusMonitor::Stop() {
    fNotifier->SetEnabled(false);
}

void TLettrixFontStatusMonitor::Unload() {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fStatusMonitor);
}

void TLettrixFontStatusMonitor::FontChanged() {
    Log(LogTag(), "WM_FONTCHANGE received! - Notifying Client DLL!");
    std::lock_guard<std::mutex> lock(fLock);
    if (fStatusMonitor) fStatusMonitor->WMFontChangeReceived();
}

void TLettrixFontStatusMonitor::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixFontStatusMonitorException(DependencyText(ClassName(), aGuid));
}

} // namespace app
