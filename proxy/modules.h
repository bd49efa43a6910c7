// The proxy client's modules: one per session-side feature of the client library. A module asks
// for its feature when the connection is up, which is what tells the service that this session
// can do that kind of work.
#pragma once

#include "clientlib/clientmodules.h"
#include "foundation/exceptions.h"

namespace proxy {

using foundation::Exception;
FOUNDATION_EXCEPTION(EPellmorClientModuleException, Exception);

class TPellmorClientModule : public clientlib::TClientModule {
protected:
    // Raises the module's exception: the feature aGuid is missing from the library.
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;
};

using TPellmorClientModuleList = clientlib::TClientModuleList;

} // namespace proxy
