// Holds the library's font operator: its node registers the session for the service's font loads,
// saves and deletes and handles their queues by itself.
#pragma once

#include "proxy/modules.h"

namespace proxy {

FOUNDATION_EXCEPTION(EPellmorFontOperatorException, EPellmorClientModuleException);

class TPellmorFontOperator : public TPellmorClientModule {
public:
    ~TPellmorFontOperator() override { ReleaseIntf(fFontOperator); }
    FOUNDATION_CLASS(TPellmorFontOperator);
    std::string LogTag() const override { return "Modules.FontOperator"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Unload() override { ReleaseIntf(fFontOperator); }

protected:
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;

private:
    clientlib::IGlyphraneFontOperator* fFontOperator = nullptr;
};

} // namespace proxy
