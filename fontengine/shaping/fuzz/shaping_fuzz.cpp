// libFuzzer entry of the shaping fuzz input.
#include "fontengine/shaping/fuzz/shapingfuzzinput.h"

// The character data and the fuzz font are built once, before the first unit: otherwise their half
// a second counts against whichever input comes first in each fork and reads as its timeout.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const uint8_t text[] = {0, 'a', 0};
    const uint8_t context[] = {'C', 'X', 0, 0, 0};
    ShapingFuzzOneInput(text, sizeof text);
    ShapingFuzzOneInput(context, sizeof context);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return ShapingFuzzOneInput(aData, aSize);
}
