// Holds the library's UNC locator, which keeps the session's network work for the service alive.
#pragma once

#include "proxy/modules.h"

namespace proxy {

FOUNDATION_EXCEPTION(EPellmorUNCLocatorException, EPellmorClientModuleException);

class TPellmorUNCLocator : public TPellmorClientModule {
public:
    ~TPellmorUNCLocator() override { ReleaseIntf(fLocator); }
    FOUNDATION_CLASS(TPellmorUNCLocator);
    std::string LogTag() const override { return "Modules.UNCLocator"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Unload() override { ReleaseIntf(fLocator); }

protected:
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;

private:
    clientlib::IGlyphraneUNCLocator* fLocator = nullptr;
};

} // namespace proxy
