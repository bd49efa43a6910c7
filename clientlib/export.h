// The library's entry points and its life inside a host: units register at load, initialise on
// the first call that needs them, and finalise on request. No exception leaves an entry point.
#pragma once

#include "clientlib/glyphraneapi.h"

#include "foundation/initializer.h"

#include <string>

#define GLYPHRANE_EXPORT extern "C" __attribute__((visibility("default")))

GLYPHRANE_EXPORT int32_t GetClientInterface(clientlib::PVQKDXAppInfo aAppInfo,
                                            clientlib::IGlyphraneClient* aLibClient,
                                            clientlib::IVQKDXClient** aClient);
GLYPHRANE_EXPORT void FinalizeLibrary();
GLYPHRANE_EXPORT bool IsServiceInstalled();
GLYPHRANE_EXPORT bool IsServiceRunning();
GLYPHRANE_EXPORT bool IsProxyRunning();
GLYPHRANE_EXPORT bool IsProxyConnected();
GLYPHRANE_EXPORT int32_t StartProxy();

namespace clientlib {

// The proxy's mutexes (held while a proxy runs, and while it is connected).
inline const std::string kProxyRunningMutex = "Global\\{38A8A09F-20A8-4664-A860-94EF3E5FE39B}";
inline const std::string kProxyConnectedMutex = "Global\\{38A8A09F-20A8-4664-A860-94EF3E5FE39C}";

enum class TLibraryState { Loaded, Initialized, Finalized };

// Registers a further unit with the library's own initialiser (the shared build's foundation
// services), at static start-up.
bool RegisterLibraryUnit(foundation::TInitializerProc aProc, int32_t aPriority) noexcept;
TLibraryState LibraryState();
// Initialises the units once; later calls do nothing. False once the library was finalised.
bool EnsureLibraryInitialized();
// Keeps an exception's message as an error report.
void StoreFailure(const std::string& aWhere, const std::string& aMessage);
// Makes a finalised library loadable again inside one test process.
void ResetLibraryForTests();

} // namespace clientlib
