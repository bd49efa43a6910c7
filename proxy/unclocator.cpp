/*
 * Takes the UNC locator interface from the client, releasing one held earlier, and raises the
 * module's own exception when it cannot be had.
 */
#include "proxy/unclocator.h"

#include "clientlib/hostsupport.h"

namespace proxy {

void TPellmorUNCLocator::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fLocator);
    if (!Ask(aClient, clientlib::kUNCLocatorGuid, fLocator)) DependencyError(clientlib::kUNCLocatorGuid);
}

void TPellmorUNCLocator::DependencyError(const clientlib::TGUID& aGuid) const {
    throw EPellmorUNCLocatorException(DependencyText(ClassName(), aGuid));
}

} // namespace proxy
