// Info rows arrive from the pipe: any bytes must give rows or an error.
#include "app/fontlist/nodedata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        app::TFontInfoSet set;
        set.DeSerialize(aData, uint32_t(aSize));
    } catch (const foundation::Exception&) {
    }
    return 0;
}
