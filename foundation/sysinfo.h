// Objects that describe the computer, created by key through one registry and written each into
// its own INI section.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/inifiles.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

FOUNDATION_EXCEPTION(ESysInfoException, Exception);

class TSystemInfoModule : public TObjectEx {
public:
    FOUNDATION_CLASS(TSystemInfoModule, ESysInfoException);
    // Writes the module's section.
    virtual void ToIni(TMemIniFile& aIniFile) const = 0;
    // Refreshes the values.
    virtual void Update() {}
};

using TSystemInfoModuleClass = std::unique_ptr<TSystemInfoModule> (*)();

// Registry of the module classes by name (names compare without regard to case). The built-in
// modules "memory", "os" and "system" are registered on first use.
class TSystemInfoFactory {
public:
    // Raises on a name that is already registered.
    static void RegisterClass(std::string_view aName, TSystemInfoModuleClass aClass);
    static void UnRegisterClass(std::string_view aName);
    static bool Registered(std::string_view aName);
    // The registered names in registration order.
    static std::vector<std::string> RegisteredNames();
    // Raises on an unknown name.
    static std::unique_ptr<TSystemInfoModule> CreateInstance(std::string_view aName);
};

} // namespace foundation
