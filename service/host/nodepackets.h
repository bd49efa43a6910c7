// The request record most node commands carry, and the answer every list request gets.
#pragma once

#include "service/protocol/router.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace service {

class TDBResultSet;

// The request record: id and length, then the length's bytes, which must be in the payload.
bool ReadRequestRecord(const TVQKDXCommand* aCommand, uint32_t& aRequestId, const uint8_t*& aData,
                       uint32_t& aLength);

// The answer: the request id, the length of a block, the block, and a spare byte that clients
// expect after it.
uint32_t ReplyWithBlock(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                        uint32_t aRequestId, std::string_view aBlock);
// The block is the result set as a grid; the set is freed before the answer goes out.
uint32_t ReplyWithGrid(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                       uint32_t aRequestId, std::unique_ptr<TDBResultSet> aList);

} // namespace service
