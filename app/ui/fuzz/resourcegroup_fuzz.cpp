// Feed stored "Data" of a resource group, then look names up in what it accepted.
#include "app/ui/vqcresourcegroupinline.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    std::string_view data(reinterpret_cast<const char*>(aData), aSize);
    app::TvqcResourceGroupInline group;
    try {
        group.ReadData(data);
    } catch (const app::EResourceException&) {
        return 0;
    }
    foundation::TMemoryStream target;
    for (const char* name : {"UnicodeData.txt", "icons.txt", "a", ""}) {
        try {
            group.SaveResourceToStream(name, target);
        } catch (const app::EResourceException&) {
        }
    }
    return 0;
}
