// Fuzzes the cff reader (and what builds on it) with arbitrary table bytes.
#include "fontengine/charmap/fuzz/fuzzinputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 0x400000) return 0;
    charmapfuzz::CFFInput(std::string(reinterpret_cast<const char*>(aData), aSize));
    return 0;
}
