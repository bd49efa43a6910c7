// The answer every list request gets: the request id, the length of a block, the block, and a spare
// byte that clients expect after it.
#pragma once

#include "service/protocol/router.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace service {

class TDBResultSet;

uint32_t ReplyWithBlock(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                        uint32_t aRequestId, std::string_view aBlock);
// The block is the result set as a grid; the set is freed before the answer goes out.
uint32_t ReplyWithGrid(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                       uint32_t aRequestId, std::unique_ptr<TDBResultSet> aList);

} // namespace service
