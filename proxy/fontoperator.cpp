#include "proxy/fontoperator.h"

#include "clientlib/hostsupport.h"

namespace proxy {

void TPellmorFontOperator::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fFontOperator);
    if (!Ask(aClient, clientlib::kFontOperatorGuid, fFontOperator))
        DependencyError(clientlib::kFontOperatorGuid);
}

void TPellmorFontOperator::DependencyError(const clientlib::TGUID& aGuid) const {
    throw EPellmorFontOperatorException(DependencyText(ClassName(), aGuid));
}

} // namespace proxy
