// INI texts come from the catalogue and the pipe: loading any bytes must neither crash nor change
// what a second load of the written text gives.
#include "foundation/inifiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    foundation::TMemIniFile ini;
    ini.SetIniText(std::string_view(reinterpret_cast<const char*>(aData), aSize));
    const std::string text = ini.GetIniText();
    foundation::TMemIniFile again;
    again.LoadFromString(text);
    if (again.GetIniText() != text) std::abort();
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            ini.ReadInt64(section, key, 0);
    return 0;
}
