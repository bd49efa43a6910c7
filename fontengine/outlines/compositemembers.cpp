#include "fontengine/outlines/compositemembers.h"

#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/model/base/warningcollector.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

bool TCompositeMember::IsScaled() const {
    return Is2By2() || std::fabs(xScale - 1) > 1e-5 || std::fabs(yScale - 1) > 1e-5;
}

uint16_t TCompositeMember::LoadFromGlyfRecord(foundation::TStream& aStream) {
    *this = TCompositeMember();
    AreXYValues = false;
    const uint16_t flags = ReadUInt16BE(aStream);
    GlyphIndexOrg = ReadUInt16BE(aStream);
    const bool words = flags & cArg1And2AreWords;
    if (flags & cArgsAreXYValues) {
        AreXYValues = true;
        offsetX = words ? ReadInt16BE(aStream) : ReadInt8(aStream);
        offsetY = words ? ReadInt16BE(aStream) : ReadInt8(aStream);
    } else {
        TWarningCollector::Add("no flagXYValues");
        Match1 = words ? ReadUInt16BE(aStream) : ReadByte(aStream);
        Match2 = words ? ReadUInt16BE(aStream) : ReadByte(aStream);
    }
    if (flags & cWeHaveAScale) {
        xScale = yScale = ReadF2Dot14(aStream);
    } else if (flags & cWeHaveAnXAndYScale) {
        xScale = ReadF2Dot14(aStream);
        yScale = ReadF2Dot14(aStream);
    } else if (flags & cWeHaveATwoByTwo) {
        xScale = ReadF2Dot14(aStream);
        scale01 = ReadF2Dot14(aStream);
        scale10 = ReadF2Dot14(aStream);
        yScale = ReadF2Dot14(aStream);
        if (std::fabs(scale01) != 1 || std::fabs(scale10) != 1)
            TWarningCollector::AddFmt("Composite glyph member with rare scale (%.2f, %.2f)", {scale01, scale10});
    }
    UseRound = flags & cRoundXYToGrid;
    UseMetrics = flags & cUseMyMetrics;
    OverlapCompound = flags & cOverlapCompound;
    ScaledComponentOffset = flags & cScaledComponentOffset;
    UnscaledComponentOffset = flags & cUnscaledComponentOffset;
    return flags;
}

void TCompositeMember::SaveToGlyfRecord(foundation::TStream& aStream, uint16_t aFlags) const {
    const int32_t x = RoundHalfUp(offsetX), y = RoundHalfUp(offsetY);
    uint16_t flags = uint16_t(aFlags | cArgsAreXYValues);
    const bool words = x < -128 || x > 127 || y < -128 || y > 127;
    if (words) flags |= cArg1And2AreWords;
    if (UseRound) flags |= cRoundXYToGrid;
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
