// Loads a shared library at run time and binds its entry points by name. The state is held per
// loader class (there are no loader objects): the derived class T binds its entry-point variables
// in a static LoadMethods through Bind, which also turns each into a stub that raises while
// nothing is loaded, so that a call after an unload never jumps into freed code.
#pragma once

#include "foundation/exceptions.h"

#include <string>

namespace foundation {

FOUNDATION_EXCEPTION(EModuleLoaderException, Exception);

// dlopen with the library's symbols kept to itself; null and aError set on failure.
void* OpenModule(const std::string& aPath, std::string& aError);
void CloseModule(void* aHandle);
void* ModuleSymbol(void* aHandle, const char* aName);

template <class T> class TModuleLoader {
public:
    // Loads the file and binds the entry points; false when it cannot be loaded (LastError says
    // why) or an entry point is missing, in which case the library stays loaded.
    static bool LoadLibrary(const std::string& aPath) {
        if (fHandle) throw EModuleLoaderException("Library has already been loaded!");
        std::string error;
        fHandle = OpenModule(aPath, error);
        if (!fHandle) {
            fLastError = "LoadLibrary " + aPath + " failed: [" + error + "]";
            return false;
        }
        try {
            T::LoadMethods();
        } catch (const std::exception& e) {
            fLastError = e.what();
            return false;
        }
        fLastError.clear();
        return true;
    }
    static void UnLoadLibrary() {
        if (!fHandle) return;
        CloseModule(fHandle);
        fHandle = nullptr;
        T::LoadMethods();
    }
    // Binds every entry point to the not-loaded stub without loading anything.
    static void Initialize() {
        if (!fHandle) T::LoadMethods();
    }
    static bool Loaded() { return fHandle != nullptr; }
    static const std::string& LastError() { return fLastError; }

protected:
    static void LoadMethods() {}

    template <class R, class... A> static void Bind(R (*&aVariable)(A...), const char* aName) {
        if (!fHandle) {
            aVariable = &NotLoaded<R, A...>;
            return;
        }
        void* address = ModuleSymbol(fHandle, aName);
        if (!address)
            throw EModuleLoaderException(std::string("LoadMethod: Failed to find entrypoint for \"") + aName +
                                         "\"");
        aVariable = reinterpret_cast<R (*)(A...)>(address);
    }

private:
    template <class R, class... A> static R NotLoaded(A...) {
        throw EModuleLoaderException(": Module not loaded, call .LoadModule first");
    }

    static inline void* fHandle = nullptr;
    static inline std::string fLastError;
};

} // namespace foundation
