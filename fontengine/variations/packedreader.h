// The one reader of the packed forms of glyph variation data, point numbers and delta runs, with
// their bounds and errors. It reads from a span of bytes or from a stream and hands what it finds
// to a sink: one that keeps the values, or one that only sums them up, so that the check at a
// read-only import and the full read at first use fail on the same data with the same error.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/streamhelpers.h"
#include "foundation/stream.h"

#include <cstdint>

namespace fontengine::packed {

// Bytes read as a stream over them reads them, with its bounds.
struct TByteSpan {
    const uint8_t* Data;
    int64_t Size;
    int64_t Position;
    int64_t Remaining() const { return Position < Size ? Size - Position : 0; }
    bool Has(int64_t aCount, int aWidth) const { return aCount <= Remaining() / aWidth; }
    int64_t At() const { return Position; }
    void MoveTo(int64_t aPosition) { Position = aPosition; }
    // A byte Remaining() vouched for.
    uint8_t Byte() { return Data[Position++]; }
    // Two bytes, big-endian, Has() vouched for.
    uint16_t Word() {
        const uint16_t value = uint16_t(Data[Position] << 8 | Data[Position + 1]);
        Position += 2;
        return value;
    }
    // aCount bytes Has() vouched for, in place.
    const uint8_t* Take(int64_t aCount, uint8_t*) {
        const uint8_t* at = Data + Position;
        Position += aCount;
        return at;
    }
};

// A stream's bytes; Take reads them into the buffer given.
struct TStreamBytes {
    foundation::TStream& Stream;
    int64_t Remaining() const { return fontengine::Remaining(Stream); }
    bool Has(int64_t aCount, int aWidth) const { return HasBytes(Stream, aCount, aWidth); }
    int64_t At() const { return Stream.Position(); }
    void MoveTo(int64_t aPosition) { Stream.SetPosition(aPosition); }
    uint8_t Byte() { return ReadByte(Stream); }
    uint16_t Word() { return ReadUInt16BE(Stream); }
    const uint8_t* Take(int64_t aCount, uint8_t* aBuffer) {
        Stream.ReadBuffer(aBuffer, aCount);
        return aBuffer;
    }
};

// Packed point numbers: a count (0 for every point) and runs of byte or word differences. The sink
// hears AllPoints(), or Point(n) for each number in turn (a last run may give more than the count).
template <class TSource, class TSink> void ReadPointNumbers(TSource& aIn, TSink& aSink) {
    const auto fail = [] { RaiseFontException("Packed point numbers end before their data"); };
    if (aIn.Remaining() < 1) fail();
    const uint8_t first = aIn.Byte();
    if (first == 0) return aSink.AllPoints();
    int count = first;
    if (first & 0x80) {
        if (aIn.Remaining() < 1) fail();
        count = (first & 0x7F) * 256 + aIn.Byte();
    }
    // Crafted runs past the count can carry the sum past 31 bits: it wraps, well defined, long
    // after the numbers have passed any glyph's points.
    uint32_t point = 0;
    for (int have = 0; have < count;) {
        if (aIn.Remaining() < 1) fail();
        const uint8_t control = aIn.Byte();
        const int run = (control & 0x7F) + 1;
        const int width = control & 0x80 ? 2 : 1;
        if (!aIn.Has(run, width)) fail();
        uint8_t buffer[256];
        const uint8_t* bytes = aIn.Take(int64_t(run) * width, buffer);
        for (int i = 0; i < run; ++i) {
            point += width == 2 ? (bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
            aSink.Point(int32_t(point));
        }
        have += run;
    }
}

// Packed deltas: runs of zeros, bytes or words until aWanted values are read (a run may give more).
// The sink hears Run(first value's index, bytes, count, width) for each, width 0 for zeros.
template <class TSource, class TSink> void ReadPackedDeltas(TSource& aIn, int64_t aWanted, TSink& aSink) {
    for (int64_t have = 0; have < aWanted;) {
        if (aIn.Remaining() < 1) RaiseFontException("Packed deltas end before their data");
        const uint8_t control = aIn.Byte();
        const int count = (control & 0x3F) + 1;
        const int width = control & 0x80 ? 0 : control & 0x40 ? 2 : 1;
        const uint8_t* run = nullptr;
        uint8_t buffer[128];
        if (width > 0) {
            if (!aIn.Has(count, width)) RaiseFontException("Packed deltas end before their data");
            run = aIn.Take(int64_t(count) * width, buffer);
        }
        aSink.Run(have, run, count, width);
        have += count;
    }
}

// The value at aIndex of a run of aWidth 1 or 2.
inline int16_t RunValue(const uint8_t* aRun, int aIndex, int aWidth) {
    return aWidth == 2 ? int16_t(uint16_t(aRun[2 * aIndex] << 8 | aRun[2 * aIndex + 1]))
                       : int8_t(aRun[aIndex]);
}

} // namespace fontengine::packed
