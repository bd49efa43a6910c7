// The desktop program's client modules: each wraps one service area of the client library, asks
// for its interface when the connection is ready and offers typed operations to the program.
#pragma once

#include "clientlib/clientmodules.h"
#include "foundation/exceptions.h"

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(ELettrixClientModuleException, Exception);

class TLettrixClientModule : public clientlib::TClientModule {
protected:
    // Raises the module's exception class: the library lacks the feature aGuid.
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;
};

using TLettrixClientModuleList = clientlib::TClientModuleList;

} // namespace app
