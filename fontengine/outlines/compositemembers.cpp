/*
 * Converts one composite member between its fields and the binary component record of a glyf
 * table, and maps boxes through its placement. Both load overloads feed one template reader, so a
 * stream and a byte buffer are parsed by the same rules. Saving derives the flag word from the
 * field values first, then lets those flags decide which numbers follow.
 */
#include "fontengine/outlines/compositemembers.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

bool TCompositeMember::IsScaled() const {
    return Is2By2() || std::fabs(xScale - 1) > 1e-5 || std::fabs(yScale - 1) > 1e-5;
}

namespace {

struct TStreamRecordReader {
    foundation::TStream& Stream;
    uint8_t Byte() { return ReadByte(Stream); }
    uint16_t UInt16() { return ReadUInt16BE(Stream); }
};

// The cast restores the sign: 0xC000 becomes -16384 and so -1.0, while 0x4000 gives 1.0.
double F2Dot14Of(uint16_t aValue) {
    return F2Dot14ToDouble(int16_t(aValue));
}

template <class TReader> uint16_t ReadGlyfRecord(TCompositeMember& aMember, TReader& aReader) {
    aMember = TCompositeMember();
    // The field defaults to true, so it has to be cleared for records that place the member by
    // matching points.
    aMember.AreXYValues = false;
    const uint16_t flags = aReader.UInt16();
    aMember.GlyphIndexOrg = aReader.UInt16();
    const bool words = flags & cArg1And2AreWords;
    if (flags & cArgsAreXYValues) {
        aMember.AreXYValues = true;
        // Offsets are signed in both widths, so the byte 0xFE reads as -2. In the branch below the
        // same byte is a point number and stays 254.
        aMember.offsetX = words ? int16_t(aReader.UInt16()) : int8_t(aReader.Byte());
        aMember.offsetY = words ? int16_t(aReader.UInt16()) : int8_t(aReader.Byte());
    } else {
        TWarningCollector::Add("no flagXYValues");
        aMember.Match1 = words ? aReader.UInt16() : aReader.Byte();
        aMember.Match2 = words ? aReader.UInt16() : aReader.Byte();
    }
    if (flags & cWeHaveAScale) {
        aMember.xScale = aMember.yScale = F2Dot14Of(aReader.UInt16());
    } else if (flags & cWeHaveAnXAndYScale) {
        aMember.xScale = F2Dot14Of(aReader.UInt16());
        aMember.yScale = F2Dot14Of(aReader.UInt16());
    } else if (flags & cWeHaveATwoByTwo) {
        aMember.xScale = F2Dot14Of(aReader.UInt16());
        aMember.scale01 = F2Dot14Of(aReader.UInt16());
        aMember.scale10 = F2Dot14Of(aReader.UInt16());
        aMember.yScale = F2Dot14Of(aReader.UInt16());
        // Only the warning depends on this test. Off-diagonal values of 1 and -1, as in a quarter
        // turn, pass without one, and other values are kept as read.
        if (std::fabs(aMember.scale01) != 1 || std::fabs(aMember.scale10) != 1)
            TWarningCollector::AddFmt("Composite glyph member with rare scale (%.2f, %.2f)",
                                      {aMember.scale01, aMember.scale10});
    }
    aMember.UseRound = flags & cRoundXYToGrid;
    aMember.UseMetrics = flags & cUseMyMetrics;
    aMember.OverlapCompound = flags & cOverlapCompound;
    aMember.ScaledComponentOffset = flags & cScaledComponentOffset;
    aMember.UnscaledComponentOffset = flags & cUnscaledComponentOffset;
    return flags;
}

} // namespace

uint16_t TCompositeMember::LoadFromGlyfRecord(foundation::TStream& aStream) {
    TStreamRecordReader reader{aStream};
    return ReadGlyfRecord(*this, reader);
}

uint16_t TCompositeMember::LoadFromGlyfRecord(TGlyfRecordBytes& aBytes) {
    return ReadGlyfRecord(*this, aBytes);
}

void TCompositeMember::SaveToGlyfRecord(foundation::TStream& aStream, uint16_t aFlags) const {
    const int32_t x = RoundHalfUp(offsetX), y = RoundHalfUp(offsetY);
    uint16_t flags = uint16_t(aFlags | cArgsAreXYValues);
    // One flag sets the width of both offsets, so x = 5 with y = 200 writes two words. The test
    // uses the rounded values: 127.6 becomes 128 and no longer fits a byte.
    const bool words = x < -128 || x > 127 || y < -128 || y > 127;
    if (words) flags |= cArg1And2AreWords;
    if (UseRound) flags |= cRoundXYToGrid;
    // The 2x2 form is tested first because it alone stores scale01 and scale10. Otherwise the
    // shortest form wins: 1 and 1 write no scale, 0.5 and 0.5 write one value, 0.5 and 0.75 write
    // two.
    if (!SameValueStrict(scale01, 0) || !SameValueStrict(scale10, 0))
        flags |= cWeHaveATwoByTwo;
    else if (SameValueStrict(xScale, 1) && SameValueStrict(yScale, 1))
        ;
    else if (SameValueStrict(xScale, yScale))
        flags |= cWeHaveAScale;
    else
        flags |= cWeHaveAnXAndYScale;
    if (UseMetrics) flags |= cUseMyMetrics;
    if (OverlapCompound) flags |= cOverlapCompound;
    if (ScaledComponentOffset) flags |= cScaledComponentOffset;
    if (UnscaledComponentOffset) flags |= cUnscaledComponentOffset;

    WriteUInt16BE(aStream, flags);
    // Just the low 16 bits of the index are stored, so 70000 would be written as 4464.
    WriteUInt16BE(aStream, uint32_t(GlyphIndexOrg) & 0xFFFF);
    if (words) {
        WriteInt16BE(aStream, ClampToInt16(x));
        WriteInt16BE(aStream, ClampToInt16(y));
    } else {
        WriteShortInt(aStream, x);
        WriteShortInt(aStream, y);
    }
    if (flags & cWeHaveAScale) {
        WriteF2Dot14(aStream, xScale);
    } else if (flags & cWeHaveAnXAndYScale) {
        WriteF2Dot14(aStream, xScale);
        WriteF2Dot14(aStream, yScale);
    } else if (flags & cWeHaveATwoByTwo) {
        WriteF2Dot14(aStream, xScale);
        WriteF2Dot14(aStream, scale01);
        WriteF2Dot14(aStream, scale10);
        WriteF2Dot14(aStream, yScale);
    }
}

TDoubleRect TCompositeMember::MapAxisAlignedBox(const TDoubleRect& aBox) const {
    // A negative scale swaps the edges, hence the min and max: with scale -1 and offset 10, the
    // edges 0 and 4 map to 10 and 6 and are stored as 6 and 10.
    auto span = [](double aLo, double aHi, double aScale, double aOffset, double& aToLo, double& aToHi) {
        const double lo = aScale * aLo + aOffset, hi = aScale * aHi + aOffset;
        aToLo = std::min(lo, hi);
        aToHi = std::max(lo, hi);
    };
    TDoubleRect mapped;
    span(aBox.Left, aBox.Right, xScale, offsetX, mapped.Left, mapped.Right);
    span(aBox.Top, aBox.Bottom, yScale, offsetY, mapped.Top, mapped.Bottom);
    return mapped;
}

} // namespace fontengine
