// Holds the library's font status monitor and passes the session's font-change broadcasts on to it.
#pragma once

#include "clientlib/fontchangenotifier.h"
#include "proxy/modules.h"

namespace proxy {

FOUNDATION_EXCEPTION(ELettrixFontStatusMonitorException, EPellmorClientModuleException);

class TPellmorFontStatusMonitor : public TPellmorClientModule {
public:
    TPellmorFontStatusMonitor();
    FOUNDATION_CLASS(TPellmorFontStatusMonitor);
    std::string LogTag() const override { return "Module.FontStatusMonitorModule"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override { fForwarder.Start(); }
    void Stop() override { fForwarder.Stop(); }
    void Unload() override { fForwarder.Unload(); }

protected:
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;

private:
    clientlib::TFontStatusForwarder fForwarder;
};

} // namespace proxy
