// The preview payload shared with the desktop program: per collection either the font file's
// bytes or a path to a file that can be loaded.
#pragma once

#include "foundation/serialization.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontPreviewException, Exception);

class TFontPreview {
public:
    int32_t CollectionId = 0;
    std::vector<uint8_t> ResBlob;
    std::string ResPath;
    bool ByPath = false;

    int32_t ResSize() const { return int32_t(ResBlob.size()); }
    void Serialize(foundation::TBinarySerializer& aWriter) const;
    std::string Serialize() const;
    // Raises on bytes that do not hold a preview; a size beyond the bytes left allocates nothing.
    void DeSerialize(foundation::TBinaryDeSerializer& aReader);
    void DeSerialize(const void* aData, uint32_t aSize);
};

class TFontPreviewList : public std::vector<std::unique_ptr<TFontPreview>> {
public:
    std::string Serialize() const;
    // Appends the previews read; raises at the first that does not read, keeping those before it.
    void DeSerialize(const void* aData, uint32_t aSize);
};

} // namespace service
