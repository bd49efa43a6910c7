#include "proxy/modules.h"

namespace proxy {

void TPellmorClientModule::DependencyError(const clientlib::TGUID& aGuid) const {
    throw EPellmorClientModuleException(DependencyText(ClassName(), aGuid));
}

} // namespace proxy
