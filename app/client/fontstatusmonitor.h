// Passes every font-change broadcast that reaches the program on to the client library's font
// status monitor, so that the service learns of fonts added or removed in the user's session.
#pragma once

#include "app/client/lxmodule.h"
#include "clientlib/fontchangenotifier.h"

namespace app {

FOUNDATION_EXCEPTION(ELettrixFontStatusMonitorException, ELettrixClientModuleException);

class TLettrixFontStatusMonitor : public TLettrixClientModule {
public:
    TLettrixFontStatusMonitor();
    const char* ClassName() const override { return "TLettrixFontStatusMonitor"; }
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

} // namespace app
