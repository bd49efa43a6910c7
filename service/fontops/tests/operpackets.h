// The OPER payloads the font operator's tests send, and a session client's answer to a step.
#pragma once

#include "service/fontops/fontoperation.h"
#include "service/payloads/remotefontop.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace operpackets {

// An id list as the node reads it: a grid of one column of 32-bit ids.
inline std::string IdGrid(const std::vector<int32_t>& aIds) {
    foundation::TBinarySerializer out;
    out.Write(int32_t(1));
    out.Write(int32_t(aIds.size()));
    out.WriteString("");
    for (int32_t id : aIds)
        out.Write(id);
    return out.AsRawByteString();
}

// A PERF request: request id, spare, operation, item type, data length, data, spare byte.
inline std::string Perf(int32_t aRequestId, uint32_t aOperation, uint8_t aItemType,
                        const std::string& aData) {
    std::string p(17, '\0');
    std::memcpy(p.data(), &aRequestId, 4);
    std::memcpy(p.data() + 8, &aOperation, 4);
    p[12] = char(aItemType);
    const uint32_t size = uint32_t(aData.size());
    std::memcpy(p.data() + 13, &size, 4);
    return p + aData + '\0';
}

inline std::string PerfIds(int32_t aRequestId, uint32_t aOperation, const std::vector<int32_t>& aIds,
                           uint8_t aItemType = service::itFontIds) {
    return Perf(aRequestId, aOperation, aItemType, IdGrid(aIds));
}

// The session client's answer to a step: every item done.
inline std::string Answer(const std::string& aStep) {
    uint32_t length;
    std::memcpy(&length, aStep.data() + 4, 4);
    service::TRemoteFontOpList list;
    EXPECT_TRUE(list.DeSerialize(aStep.data() + 8, length));
    for (auto& item : list)
        item->fStatus = service::ifsProcessing;
    const std::string body = list.Serialize();
    const uint32_t size = uint32_t(body.size());
    std::string out = aStep.substr(0, 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + body + '\0';
}

} // namespace operpackets
