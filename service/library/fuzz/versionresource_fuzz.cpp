// Feeds arbitrary bytes to the reader of program images' version resources.
#include "service/library/appmetadata.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int VersionResourceFuzz(const uint8_t* aData, size_t aSize) {
    foundation::TVersionInfo info;
    service::ReadImageVersionInfo(std::string_view(reinterpret_cast<const char*>(aData), aSize), info);
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return VersionResourceFuzz(aData, aSize);
}
#endif
