#include "foundation/moduleloader.h"

#include <dlfcn.h>

namespace foundation {

void* OpenModule(const std::string& aPath, std::string& aError) {
    void* handle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        aError = error ? error : "unknown error";
    }
    return handle;
}

void CloseModule(void* aHandle) {
    if (aHandle) dlclose(aHandle);
}

void* ModuleSymbol(void* aHandle, const char* aName) {
    return aHandle ? dlsym(aHandle, aName) : nullptr;
}

} // namespace foundation
