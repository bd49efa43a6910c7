#include "proxy/fontstatusmonitor.h"

#include "clientlib/hostsupport.h"
#include "proxy/log.h"

namespace proxy {

TPellmorFontStatusMonitor::TPellmorFontStatusMonitor()
    : fForwarder([this] { Log(LogTag(), "WM_FONTCHANGE received! - Notifying Client DLL!"); }) {}

void TPellmorFontStatusMonitor::Load(clientlib::IVQKDXClient* aClient) {
    if (!fForwarder.Load(aClient)) DependencyError(clientlib::kFontStatusMonitorGuid);
}

void TPellmorFontStatusMonitor::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixFontStatusMonitorException(DependencyText(ClassName(), aGuid));
}

} // namespace proxy
