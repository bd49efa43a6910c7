/*
 * Wraps the client library's font status forwarder as a module: Load binds it to the client or
 * throws, and the constructor's callback only logs each notification it gets.
 */
#include "app/client/fontstatusmonitor.h"

#include "app/client/log.h"

namespace app {

TLettrixFontStatusMonitor::TLettrixFontStatusMonitor()
    : fForwarder([this] { Log(LogTag(), "WM_FONTCHANGE received! - Notifying Client DLL!"); }) {}

void TLettrixFontStatusMonitor::Load(clientlib::IVQKDXClient* aClient) {
    if (!fForwarder.Load(aClient)) DependencyError(clientlib::kFontStatusMonitorGuid);
}

void TLettrixFontStatusMonitor::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixFontStatusMonitorException(DependencyText(ClassName(), aGuid));
}

} // namespace app
