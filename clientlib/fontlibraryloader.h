// How a host loads libvqglyphrane at run time: the seven entry points as process-wide variables,
// bound by name, each raising the not-loaded error while no library is loaded. Header only: hosts
// use it, the library itself never does.
#pragma once

#include "clientlib/glyphraneapi.h"

#include "foundation/module.h"
#include "foundation/moduleloader.h"

#include <filesystem>
#include <string>

namespace clientlib::loader {

inline constexpr const char* kLibraryFileName = "libvqglyphrane.so";

inline TGetClientInterface GetClientInterface = nullptr;
inline TFinalizeLibrary FinalizeLibrary = nullptr;
inline TBoolExport IsServiceInstalled = nullptr;
inline TBoolExport IsServiceRunning = nullptr;
inline TBoolExport IsProxyRunning = nullptr;
inline TBoolExport IsProxyConnected = nullptr;
inline TStartProxy StartProxy = nullptr;

class TFontLibraryLoader : public foundation::TModuleLoader<TFontLibraryLoader> {
public:
    static void LoadMethods() {
        Bind(GetClientInterface, "GetClientInterface");
        Bind(FinalizeLibrary, "FinalizeLibrary");
        Bind(IsServiceInstalled, "IsServiceInstalled");
        Bind(IsServiceRunning, "IsServiceRunning");
        Bind(IsProxyRunning, "IsProxyRunning");
        Bind(IsProxyConnected, "IsProxyConnected");
        Bind(StartProxy, "StartProxy");
    }
    // The library beside the program first, then the system's search order (the program's run path).
    static bool SmartLoad() {
        const std::string beside = foundation::ProgramFolder() + kLibraryFileName;
        std::error_code ec;
        return LoadLibrary(std::filesystem::exists(beside, ec) ? beside : std::string(kLibraryFileName));
    }
};

} // namespace clientlib::loader
