// libFuzzer target over the contour, outline and selection stream readers.
#include "fontengine/geometry/fuzz/streaminput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        fontengine::ReadGeometryStreamInput(aData, aSize);
    } catch (const foundation::Exception&) {
    }
    return 0;
}
