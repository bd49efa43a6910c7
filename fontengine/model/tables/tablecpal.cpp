/*
 * Reads and writes the palette table as two flat lists: Palettes holds the start of each run,
 * Colors holds the colours themselves. Loading reads the header, then the palette starts, then
 * jumps to the colour block, shortening either list to what the stream still holds. Saving lays
 * the same parts out back to back.
 */
#include "fontengine/model/tables/tablecpal.h"

namespace fontengine {

TTableCPAL::TTableCPAL(const TTag& aTableTag) : TFontTable(aTableTag) {
    // Another tag is only logged, so construction goes on with it.
    if (aTableTag != "CPAL") DebugMessageFmt("Creating Fonttable %s with tag %s", {ClassName(), aTableTag});
}

// NumPaletteEntries and the version keep their values here; the next load overwrites them.
void TTableCPAL::Clear() {
    Palettes.clear();
    Colors.clear();
}

void TTableCPAL::LoadFromStream(TStream& aStream) {
    Clear();
    int64_t start = aStream.Position();
    FVersion = ReadUInt16BE(aStream);
    if (FVersion > 1) RaiseFontExceptionFmt("Unknown CPAL table version (%d)", {int(FVersion)});
    NumPaletteEntries = ReadUInt16BE(aStream);
    uint32_t paletteCount = ReadUInt16BE(aStream);
    uint32_t colorCount = ReadUInt16BE(aStream);
    uint32_t colorOffset = ReadUInt32BE(aStream);
    // Any zero count leaves both lists empty. The 64-bit product matters: 4096 palettes, 1024
    // entries and 1024 colours make 2^32, which would wrap to 0 in 32 bits.
    if (uint64_t(paletteCount) * NumPaletteEntries * colorCount == 0) return;
    if (!CheckLength(aStream, 2 * int64_t(paletteCount))) paletteCount = uint32_t(Remaining(aStream) / 2);
    TBigEndianBlock palettes(aStream, 2 * int64_t(paletteCount));
    for (uint32_t i = 0; i < paletteCount; ++i)
        Palettes.push_back({palettes.UInt16(2 * i)});
    // The offset counts from the start of the table, not of the stream.
    aStream.SetPosition(start + colorOffset);
    if (!CheckLength(aStream, 4 * int64_t(colorCount)))
        colorCount = uint32_t(std::max<int64_t>(0, Remaining(aStream) / 4));
    TBigEndianBlock colors(aStream, 4 * int64_t(colorCount));
    // Stored blue, green, red, alpha: the little-endian reading is the ARGB value.
    for (uint32_t i = 0; i < colorCount; ++i) {
        size_t at = 4 * i;
        Colors.push_back({TAlphaColor(colors.Byte(at)) | TAlphaColor(colors.Byte(at + 1)) << 8 |
                          TAlphaColor(colors.Byte(at + 2)) << 16 | TAlphaColor(colors.Byte(at + 3)) << 24});
    }
}

void TTableCPAL::SaveToStream(TStream& aStream) const {
    if (FVersion != 0) return;
    TBigEndianWriter out;
    out.UInt16(0);
    out.UInt16(NumPaletteEntries);
    out.UInt16(uint32_t(Palettes.size()));
    out.UInt16(uint32_t(Colors.size()));
    // The header takes 12 bytes and each palette start 2, so two palettes put the colours at
    // offset 16.
    out.UInt32(uint32_t(12 + 2 * Palettes.size()));
    for (auto& palette : Palettes)
        out.UInt16(uint32_t(palette.FirstColorIndex));
    out.WriteTo(aStream);
    for (auto& color : Colors) {
        uint8_t bytes[4] = {uint8_t(color.Color), uint8_t(color.Color >> 8), uint8_t(color.Color >> 16),
                            uint8_t(color.Color >> 24)};
        aStream.WriteBuffer(bytes, 4);
    }
}

} // namespace fontengine
