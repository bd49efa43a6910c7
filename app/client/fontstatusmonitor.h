// Passes every font-change broadcast that reaches the program on to the client library's font
// status monitor, so that the service learns of fonts added or removed in the user's session.
#pragma once

#include "app/client/lxmodule.h"
#include "clientlib/fontchangenotifier.h"
#include "clientlib/sessionapi.h"

#include <memory>
#include <mutex>

namespace app {

FOUNDATION_EXCEPTION(ELettrixFontStatusMonitorException, ELettrixClientModuleException);

class TLettrixFontStatusMonitor : public TLettrixClientModule {
public:
    TLettrixFontStatusMonitor();
    ~TLettrixFontStatusMonitor() override;
    const char* ClassName() const override { return "TLettrixFontStatusMonitor"; }
    std::string LogTag() const override { return "Module.FontStatusMonitorModule"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override;
    void Stop() override;
    void Unload() override;

protected:
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;

private:
    void FontChanged();

    std::unique_ptr<clientlib::TFontChangeNotifier> fNotifier;
    std::mutex fLock; // the forwarding runs on the main thread, Load and Start on a library thread
    clientlib::IGlyphraneFontStatusMonitor* fStatusMonitor = nullptr;
};

} // namespace app
