#include "app/client/lxmodule.h"

namespace app {

void TLettrixClientModule::DependencyError(const clientlib::TGUID& aGuid) const {
    throw ELettrixClientModuleException(DependencyText(ClassName(), aGuid));
}

} // namespace app
