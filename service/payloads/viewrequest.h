// The fixed request of the view generator's tags (every tag but VCMP): 295 bytes, little-endian.
//     0  int32        the request id (the client's view id)
//     4  char16[129]  the view's name, zero after its end (a name of 129 units has no terminator)
//   262  one byte, zero
//   263  the tag's parameters: VGRP the group id (uint32) and at 267 whether sub-groups count (a
//        byte); VLST the section (a byte); the other tags none
//   290  flags: kInPartsFlag, the client takes a large reply in parts (viewparts.h)
//   ...  zero to the end
// The client library writes it and the view generator node reads it, both through this type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace service {

struct TViewRequest {
    static constexpr uint32_t kSize = 295;
    static constexpr size_t kNameChars = 129;
    static constexpr size_t kNameAt = 4;
    static constexpr size_t kParamsAt = 263;
    static constexpr size_t kFlagsAt = 290;
    static constexpr uint8_t kInPartsFlag = 1;

    int32_t RequestId = 0;
    // At most kNameChars units; read up to the first zero.
    std::u16string Name;
    // VGRP
    uint32_t GroupId = 0;
    bool Recursive = false;
    // VLST
    uint8_t Section = 0;
    // Every tag: a large reply may come in parts. An older client leaves it clear.
    bool InParts = false;
};

// The parameters a tag carries at kParamsAt.
enum class TViewRequestParams { None, Group, Section };

// Writes the request's kSize bytes; false (nothing written) when the name does not fit its field.
bool WriteViewRequest(const TViewRequest& aRequest, TViewRequestParams aParams, uint8_t* aOut);
// Reads kSize bytes; false when aSize is not kSize.
bool ReadViewRequest(const uint8_t* aData, size_t aSize, TViewRequestParams aParams, TViewRequest& aOut);

} // namespace service
