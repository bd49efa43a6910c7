// libFuzzer entry of the project-stream fuzz input.
#include "fontengine/layout/model/fuzz/projectstreamfuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return ProjectStreamFuzzOneInput(FONTENGINE_PROJECT_FUZZ_FONT, aData, aSize);
}
