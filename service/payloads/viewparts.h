// A large view's reply in parts. A client that asks for it may be answered with a run of VRDY
// packets, each laid out as a whole reply (request id, the three block sizes, the blocks) followed
// by a trailer of five uint32 (little-endian): kViewPartMark, the part's flags, the rows its font
// sets hold, the run it belongs to and its place in the run.
//   - a run's parts are numbered from 0; part 0's font sets are grids with their head, a later
//     part's carry only rows, which follow those of the part before it;
//   - the last part (vpfLast) carries the tag counts and no rows; its place is the number of
//     parts before it in its run;
//   - a run with a higher number starts the reply over: what came of a lower one is thrown away;
//   - an abandoned reply (vpfAbandoned) ends its run without a last part.
// The client may handle packets out of the order they were sent in: the numbers put them in order.
// The client acknowledges each part but the last with a VACK packet (kViewPartAckSize bytes: the
// request id, the run and the part's place, uint32 little-endian); the service sends a part only
// while few enough of the parts before it wait for theirs, so that a slow client holds it up
// rather than filling the service's memory.
// A reply without the trailer is a whole one. The service answers in parts only a client that asked:
// with TViewRequest::kInPartsFlag at TViewRequest::kFlagsAt of a fixed request, or, for a
// compilation (VCMP: request id, source length, source), in the first byte after the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace service {

constexpr uint32_t kViewPartMark = 0x54525056; // "VPRT"
constexpr uint32_t kViewPartTrailerSize = 20;
enum TViewPartFlags : uint32_t {
    vpfLast = 2,
    vpfAbandoned = 4,
};

struct TViewPartTrailer {
    uint32_t Flags = 0;
    uint32_t Rows = 0;
    uint32_t Run = 0;
    uint32_t Index = 0;
};

constexpr uint32_t kViewPartAckSize = 12;
struct TViewPartAck {
    int32_t RequestId = 0;
    uint32_t Run = 0;
    uint32_t Index = 0;
};
void WriteViewPartAck(const TViewPartAck& aAck, uint8_t* aOut);
// False when aSize is not kViewPartAckSize.
bool ReadViewPartAck(const uint8_t* aData, size_t aSize, TViewPartAck& aOut);

// Writes the trailer's kViewPartTrailerSize bytes at aOut.
void WriteViewPartTrailer(const TViewPartTrailer& aTrailer, uint8_t* aOut);
// Reads the trailer of a reply whose blocks end at aBlocksEnd of its aSize bytes; false when the
// reply has none (a whole reply).
bool ReadViewPartTrailer(const uint8_t* aData, size_t aSize, size_t aBlocksEnd, TViewPartTrailer& aOut);
// Sets the row count in the head of the grid of aSize bytes at aGrid (as the service writes grids);
// false when it is too short to have a head.
bool SetGridRowCount(char* aGrid, size_t aSize, uint32_t aRows);

} // namespace service
