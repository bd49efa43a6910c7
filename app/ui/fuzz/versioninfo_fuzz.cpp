// Feed the update server's version-information document as it arrives from the network.
#include "app/ui/updatecheck.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    app::TUpdateInfo info;
    try {
        info.LoadFromStream(std::string(reinterpret_cast<const char*>(aData), aSize));
    } catch (const std::exception&) {
        return 0;
    }
    // What the dialog reads of an accepted document.
    for (const app::TInstallerInfo& installer : info.Installers()) {
        int32_t index = 0;
        app::ParseInstallCommand(installer.URL, index);
        app::TUpdateChecker::ExtractURLFileName(installer.URL);
    }
    return 0;
}
