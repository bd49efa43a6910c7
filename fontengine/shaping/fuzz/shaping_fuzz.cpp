// libFuzzer entry of the shaping fuzz input.
#include "fontengine/shaping/fuzz/shapingfuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return ShapingFuzzOneInput(aData, aSize);
}
