// The fonts layer reads the faces of every file in the desktop's font folders: no file may crash it.
#include "platform/fonts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    platform::ReadFontFaces(aData, aSize);
    return 0;
}
