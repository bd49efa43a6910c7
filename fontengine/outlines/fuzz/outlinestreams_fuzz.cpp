// libFuzzer entry of the model's own stream readers (project, undo, precise and universal forms).
#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return fontengine::OutlineStreamsFuzzOneInput(aData, aSize);
}
