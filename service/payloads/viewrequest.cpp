/*
 * Converts a view request to and from a record of fixed size, with each field at a fixed offset in
 * little-endian order. The parameter bytes hold either a group with its recursive flag or a
 * section, and nothing in the record says which, so reader and writer must be given the same
 * aParams.
 */
#include "service/payloads/viewrequest.h"

#include "foundation/bytereader.h"

#include <cstring>

namespace service {

namespace {

void PutLE32(uint8_t* aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
        aOut[i] = uint8_t(aValue >> (8 * i));
}

} // namespace

bool WriteViewRequest(const TViewRequest& aRequest, TViewRequestParams aParams, uint8_t* aOut) {
    // Checked before the memset, so a refused name leaves aOut untouched.
    if (aRequest.Name.size() > TViewRequest::kNameChars) return false;
    // The zeros end a name shorter than its field and stand for parameters and flags that are not
    // set.
    std::memset(aOut, 0, TViewRequest::kSize);
    PutLE32(aOut, uint32_t(aRequest.RequestId));
    for (size_t i = 0; i < aRequest.Name.size(); ++i) {
        aOut[TViewRequest::kNameAt + 2 * i] = uint8_t(aRequest.Name[i]);
        aOut[TViewRequest::kNameAt + 2 * i + 1] = uint8_t(aRequest.Name[i] >> 8);
    }
    uint8_t* params = aOut + TViewRequest::kParamsAt;
    if (aParams == TViewRequestParams::Group) {
        PutLE32(params, aRequest.GroupId);
        params[4] = aRequest.Recursive ? 1 : 0;
    } else if (aParams == TViewRequestParams::Section) {
        params[0] = aRequest.Section;
    }
    if (aRequest.InParts) aOut[TViewRequest::kFlagsAt] = TViewRequest::kInPartsFlag;
    return true;
}

bool ReadViewRequest(const uint8_t* aData, size_t aSize, TViewRequestParams aParams, TViewRequest& aOut) {
    if (aSize != TViewRequest::kSize) return false;
    // The size is exact, so no field below falls short.
    const foundation::TByteReader bytes(aData, aSize);
    TViewRequest request;
    uint32_t id = 0;
    bytes.ReadU32LEAt(0, id);
    request.RequestId = int32_t(id);
    for (size_t i = 0; i < TViewRequest::kNameChars; ++i) {
        uint16_t c = 0;
        // A zero ends the name; one that fills the field has none, and the loop's limit ends it.
        if (!bytes.ReadU16LEAt(TViewRequest::kNameAt + 2 * i, c) || c == 0) break;
        request.Name.push_back(char16_t(c));
    }
    if (aParams == TViewRequestParams::Group) {
        uint8_t recursive = 0;
        bytes.ReadU32LEAt(TViewRequest::kParamsAt, request.GroupId);
        bytes.ReadU8At(TViewRequest::kParamsAt + 4, recursive);
        request.Recursive = recursive != 0;
    } else if (aParams == TViewRequestParams::Section) {
        bytes.ReadU8At(TViewRequest::kParamsAt, request.Section);
    }
    uint8_t flags = 0;
    bytes.ReadU8At(TViewRequest::kFlagsAt, flags);
    // Only this bit is tested, so other bits in the byte do not matter.
    request.InParts = (flags & TViewRequest::kInPartsFlag) != 0;
    aOut = std::move(request);
    return true;
}

} // namespace service
