// Helpers of the font reader tests: running a program, loading a font the way the indexer does.
#pragma once

#include "foundation/testing/childoutput.h"
#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/memoryfile.h"

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace testutil {

inline bool FileExists(const std::string& aPath) {
    return access(aPath.c_str(), R_OK) == 0;
}

// Reads a file into memory.
inline std::string ReadFile(const std::string& aPath) {
    service::TMemoryFile file;
    if (!file.LoadFromFile(aPath)) return {};
    return std::string(reinterpret_cast<const char*>(file.Memory()), file.Size());
}

// Recognises and loads bytes as the indexer does; nullptr when no format recognises them.
inline std::unique_ptr<service::TFontFormat>
LoadFont(const std::string& aBytes, service::TFontFormatLoadFlags aFlags = service::lfCharacterCount) {
    foundation::TByteReader stream(aBytes.data(), aBytes.size());
    const service::TFontFormatClass* cls = service::TFontFormats::FindSuitableFormat(stream);
    if (!cls) return nullptr;
    std::unique_ptr<service::TFontFormat> font = cls->Create();
    font->LoadFromStream(stream, 0, aFlags);
    return font;
}

} // namespace testutil
