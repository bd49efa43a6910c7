/*
 * Writes and reads the fixed little-endian records that accompany a view reply sent in parts, and
 * patches the row count of a grid already serialized. Writers trust the caller for room at aOut;
 * readers check sizes and fill their result only on success.
 */
#include "service/payloads/viewparts.h"

#include "foundation/bytereader.h"

#include <cstring>

namespace service {

namespace {

// Shifting makes the bytes independent of the host's order and of aOut's alignment: 0x01020304
// becomes 04 03 02 01.
void PutLE32(uint8_t* aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
        aOut[i] = uint8_t(aValue >> (8 * i));
}

// A grid's head opens with the column count (a type letter, an int32, a separator) and the row
// count's type letter: its value follows.
constexpr size_t kRowCountAt = 1 + 4 + 1 + 1;

} // namespace

void WriteViewPartAck(const TViewPartAck& aAck, uint8_t* aOut) {
    PutLE32(aOut, uint32_t(aAck.RequestId));
    PutLE32(aOut + 4, aAck.Run);
    PutLE32(aOut + 8, aAck.Index);
}

bool ReadViewPartAck(const uint8_t* aData, size_t aSize, TViewPartAck& aOut) {
    if (aSize != kViewPartAckSize) return false;
    const foundation::TByteReader bytes(aData, aSize);
    uint32_t id = 0;
    TViewPartAck ack;
    if (!bytes.ReadU32LEAt(0, id) || !bytes.ReadU32LEAt(4, ack.Run) || !bytes.ReadU32LEAt(8, ack.Index))
        return false;
    ack.RequestId = int32_t(id);
    aOut = ack;
    return true;
}

void WriteViewPartTrailer(const TViewPartTrailer& aTrailer, uint8_t* aOut) {
    PutLE32(aOut, kViewPartMark);
    PutLE32(aOut + 4, aTrailer.Flags);
    PutLE32(aOut + 8, aTrailer.Rows);
    PutLE32(aOut + 12, aTrailer.Run);
    PutLE32(aOut + 16, aTrailer.Index);
}

bool ReadViewPartTrailer(const uint8_t* aData, size_t aSize, size_t aBlocksEnd, TViewPartTrailer& aOut) {
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes, blocks ending
    // at 80 leave exactly the 20 needed, and 81 is refused.
    if (aBlocksEnd > aSize || aSize - aBlocksEnd < kViewPartTrailerSize) return false;
    const foundation::TByteReader bytes(aData, aSize);
    uint32_t mark = 0;
    TViewPartTrailer trailer;
    if (!bytes.ReadU32LEAt(aBlocksEnd, mark) || mark != kViewPartMark ||
        !bytes.ReadU32LEAt(aBlocksEnd + 4, trailer.Flags) ||
        !bytes.ReadU32LEAt(aBlocksEnd + 8, trailer.Rows) ||
        !bytes.ReadU32LEAt(aBlocksEnd + 12, trailer.Run) ||
        !bytes.ReadU32LEAt(aBlocksEnd + 16, trailer.Index))
        return false;
    aOut = trailer;
    return true;
}

bool SetGridRowCount(char* aGrid, size_t aSize, uint32_t aRows) {
    // The head needs 7 + 4 = 11 bytes. Only the value is overwritten, so the grid keeps its length
    // and nothing behind it moves.
    if (aSize < kRowCountAt + 4) return false;
    uint8_t count[4];
    PutLE32(count, aRows);
    std::memcpy(aGrid + kRowCountAt, count, 4);
    return true;
}

} // namespace service
