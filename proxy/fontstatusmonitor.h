// Holds the library's font status monitor and passes the session's font-change broadcasts on to it.
#pragma once

#include "clientlib/fontchangenotifier.h"
#include "proxy/modules.h"

#include <memory>
#include <mutex>

namespace proxy {

using clientlib::TFontChangeNotifier;

FOUNDATION_EXCEPTION(ELettrixFontStatusMonitorException, EPellmorClientModuleException);

class TPellmorFontStatusMonitor : public TPellmorClientModule {
public:
    TPellmorFontStatusMonitor();
    ~TPellmorFontStatusMonitor() override;
    const char* ClassName() const override { return "TPellmorFontStatusMonitor"; }
    std::string LogTag() const override { return "Module.FontStatusMonitorModule"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override;
    void Stop() override;
    void Unload() override;

protected:
    [[noreturn]] void DependencyError(const clientlib::TGUID& aGuid) const override;

private:
    void FontChanged();

    std::unique_ptr<TFontChangeNotifier> fNotifier;
    std::mutex fLock; // the handler runs on the main thread, Unload on the proxy thread
    clientlib::IGlyphraneFontStatusMonitor* fStatusMonitor = nullptr;
};

} // namespace proxy
