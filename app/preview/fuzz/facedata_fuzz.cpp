// Feed font bytes as the vault hands them to the font cache: pick a face by name and make it a
// font of its own.
#include "app/preview/facedata.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline int FaceDataFuzz(const uint8_t* aData, size_t aSize) {
    const std::string data(reinterpret_cast<const char*>(aData), aSize);
    app::TExtractedFace face;
    for (const std::string& name : app::FaceNames(data))
        app::ExtractFace(data, name, "TMP1R1", face);
    app::ExtractFace(data, "Tiny Bold", "TMP1R2", face);
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return FaceDataFuzz(aData, aSize);
}
#endif
