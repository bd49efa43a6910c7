// Feeds arbitrary bytes to the reader of program images' version resources.
#include "service/library/appmetadata.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
void ReadVersionResource(const uint8_t* aData, size_t aSize) {
    foundation::TVersionInfo info;
    service::ReadImageVersionInfo(std::string_view(reinterpret_cast<const char*>(aData), aSize), info);
}
} // namespace

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    ReadVersionResource(aData, aSize);
    return 0;
}
#endif
