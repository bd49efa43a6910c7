#include "foundation/hexutils.h"

#include "foundation/strings.h"

namespace foundation {

std::string FormatHexOrDecimal(int64_t aValue, bool aHex) {
    if (!aHex) return Format("%d", {aValue});
    return Format(aValue >= 256 ? "0x%.4x" : "0x%.2x", {aValue});
}

} // namespace foundation
