// libFuzzer entry of the kerning class file fuzz input.
#include "fontengine/shaping/fuzz/kerningclassesfuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return KerningClassesFuzzOneInput(aData, aSize);
}
