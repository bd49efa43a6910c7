/*
 * The libFuzzer entry point that feeds each input to the contour operations.
 */
#include "fontengine/geometry/fuzz/msiinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    fontengine::RunContoursMSIFuzzInput(aData, aSize);
    return 0;
}
