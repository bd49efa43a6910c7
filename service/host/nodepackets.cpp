/*
 * Reads and builds command payloads made of a 4-byte request id, a 4-byte length and that many
 * bytes. A grid is serialized first and then sent as such a block.
 */
#include "service/host/nodepackets.h"

#include "service/db/serialization.h"
#include "service/protocol/commands.h"

#include <cstring>
#include <string>

namespace service {

// aData points into the command and is valid only as long as its data. The id and length may
// already be set when false is returned.
bool ReadRequestRecord(const TVQKDXCommand* aCommand, uint32_t& aRequestId, const uint8_t*& aData,
                       uint32_t& aLength) {
    if (aCommand->DataSize() < 8) return false;
    std::memcpy(&aRequestId, aCommand->Data(), 4);
    std::memcpy(&aLength, aCommand->Data() + 4, 4);
    // Subtracting avoids the wrap that adding 8 to a huge length could cause. With 20 bytes,
    // lengths up to 12 pass.
    if (aLength > aCommand->DataSize() - 8) return false;
    aData = aCommand->Data() + 8;
    return true;
}

uint32_t ReplyWithBlock(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                        uint32_t aRequestId, std::string_view aBlock) {
    const uint32_t length = uint32_t(aBlock.size());
    // A 5-byte block takes 14 bytes, with the spare zero at offset 13.
    TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(length + 9));
    uint8_t* out = reply->Data();
    std::memcpy(out, &aRequestId, 4);
    std::memcpy(out + 4, &length, 4);
    if (length) std::memcpy(out + 8, aBlock.data(), length);
    out[8 + length] = 0;
    return aNode.Reply(aTag, aSource, reply.get());
}

uint32_t ReplyWithGrid(TVQKDXCommandNode& aNode, TVQKDXCommandSignature aTag, const TVQKDXCommand* aSource,
                       uint32_t aRequestId, std::unique_ptr<TDBResultSet> aList) {
    const std::string grid = TStringDBResultSet::Serialize(*aList);
    aList.reset();
    return ReplyWithBlock(aNode, aTag, aSource, aRequestId, grid);
}

} // namespace service
