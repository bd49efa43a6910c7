/*
 * Converts the loca table between its stream form and a list of glyf byte offsets. The list holds
 * full byte offsets in both forms; the short form's halving is done only while reading and
 * writing. NumGlyphs and indexToLocFormat steer both directions, so they must be set before a
 * load, and UpdateIndexToLocFormat must run after offsets change and before the save.
 */
#include "fontengine/model/tables/tableloca.h"

namespace fontengine {

void TTableLoca::LoadFromStream(TStream& aStream) {
    IndexToLocationList.clear();
    if (NumGlyphs == 0) return;
    if (indexToLocFormat != 0 && indexToLocFormat != 1)
        RaiseFontExceptionFmt("Wrong indexToLocFormat value %d", {int(indexToLocFormat)});
    const int width = indexToLocFormat == 1 ? 4 : 2;
    // One more than the glyphs, because a glyph's record ends where the next offset begins and the
    // last glyph needs an end too.
    const int count = NumGlyphs + 1;
    // A short table reads its missing offsets as zero.
    CheckLength(aStream, int64_t(count) * width);
    const TBigEndianBlock block(aStream, int64_t(count) * width);
    IndexToLocationList.resize(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        uint32_t offset = width == 4 ? block.UInt32(4 * i) : uint32_t(block.UInt16(2 * i)) * 2;
        if (offset % 4 != 0) DebugMessageFmt("TheIndexToLocation.Offset mod 4 <> 0", {});
        IndexToLocationList[i].Offset = offset;
    }
}

void TTableLoca::SaveToStream(TStream& aStream) const {
    if (NumGlyphs == 0) RaiseFontException("Can't save loca table to stream when numglyphs is zero!");
    if (indexToLocFormat != 0 && indexToLocFormat != 1)
        RaiseFontExceptionFmt("Wrong indexToLocFormat value %d", {int(indexToLocFormat)});
    TBigEndianWriter out((size_t(NumGlyphs) + 1) * (indexToLocFormat == 1 ? 4 : 2));
    for (int i = 0; i <= NumGlyphs; ++i) {
        uint32_t offset = Get(i).Offset;
        if (indexToLocFormat == 1)
            out.UInt32(offset);
        else
            out.UInt16(offset >> 1);
    }
    out.WriteTo(aStream);
}

void TTableLoca::UpdateIndexToLocFormat() {
    uint32_t largest = 0;
    bool allEven = true;
    for (const auto& entry : IndexToLocationList) {
        largest = std::max(largest, entry.Offset);
        allEven = allEven && entry.Offset % 2 == 0;
    }
    // The short form stores half of each offset in 16 bits: 0x1FFFE becomes 0xFFFF and still fits,
    // while 0x20000 would need 0x10000. An odd offset would lose its lowest bit.
    indexToLocFormat = allEven && largest < 0x20000 ? 0 : 1;
}

const TIndexToLocation& TTableLoca::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return IndexToLocationList[size_t(aIndex)];
}

} // namespace fontengine
