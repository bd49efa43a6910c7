// The SREQ payload of the summary generator node: request id, the blocks asked for, the length of
// the id list, the list and one spare byte.
#pragma once

#include "foundation/cardinallist.h"
#include "service/payloads/fontsummary.h"

#include <cstring>
#include <string>

namespace service::testing {

inline std::string SummaryRequestRecord(int32_t aId, TSummaryBlocks aBlocks, const foundation::TCardinalList& aIds) {
    const std::string data = aIds.Serialize();
    const uint32_t size = uint32_t(data.size());
    std::string payload(10, '\0');
    std::memcpy(payload.data(), &aId, 4);
    std::memcpy(payload.data() + 4, &aBlocks, 2);
    std::memcpy(payload.data() + 6, &size, 4);
    return payload + data + '\0';
}

} // namespace service::testing
