/*
 * Copies a resource's bytes, allocating one byte for empty input so that Data() is not null.
 */
#include "service/fontfiles/indexdata.h"

#include <cstring>

namespace service {

void TResourceInformation::SetData(const void* aData, uint32_t aSize) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[aSize ? aSize : 1]);
    if (aSize) std::memcpy(copy.get(), aData, aSize);
    SetData(std::move(copy), aSize);
}

} // namespace service
