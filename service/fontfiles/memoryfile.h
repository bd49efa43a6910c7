// A whole file read into one buffer for the font readers.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EMemoryFileException, Exception);

class TMemoryFile : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TMemoryFile);
    bool LoadFromFile(const std::string& aFileName);
    bool LoadFromMemory(const void* aData, size_t aSize);
    // The whole stream from its start; false (and empty) when it cannot be read.
    bool LoadFromStream(foundation::TStream& aStream);
    [[noreturn]] void SaveToFile(const std::string& aFileName);
    void Clear();
    // Hands the buffer to the caller; the object is left empty.
    std::unique_ptr<uint8_t[]> ReleaseMemory() {
        fSize = 0;
        return std::move(fMemory);
    }

    const uint8_t* Memory() const { return fMemory.get(); }
    uint32_t Size() const { return fSize; }

private:
    std::unique_ptr<uint8_t[]> fMemory;
    uint32_t fSize = 0;
};

} // namespace service
