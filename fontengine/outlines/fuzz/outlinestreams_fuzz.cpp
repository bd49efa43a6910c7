// libFuzzer entry of the model's own stream readers (project, undo, precise and universal forms).
// The program's crash handlers end the process quietly, so an exception other than the expected
// ones is named here before the process goes.
#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        return fontengine::OutlineStreamsFuzzOneInput(aData, aSize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected %s: %s\n", typeid(e).name(), e.what());
        std::fflush(stderr);
        std::abort();
    }
}
