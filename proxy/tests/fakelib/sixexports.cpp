// A client library that lacks StartProxy, for the loader's tests.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t GetClientInterface(void*, void*, void**) {
    return 4;
}
EXPORT void FinalizeLibrary() {}
EXPORT bool IsServiceInstalled() {
    return true;
}
EXPORT bool IsServiceRunning() {
    return true;
}
EXPORT bool IsProxyRunning() {
    return false;
}
EXPORT bool IsProxyConnected() {
    return false;
}
