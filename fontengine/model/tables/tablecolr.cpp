/*
 * Reads a version 0 COLR table into two record lists and writes them back in a fixed layout.
 * Loading empties both lists first, then follows the two offsets from the table's start. Saving
 * computes its own offsets from the list sizes, so the offsets read are not kept.
 */
#include "fontengine/model/tables/tablecolr.h"

namespace fontengine {

// Another tag is only reported; the object is still constructed with it.
TTableCOLR::TTableCOLR(const TTag& aTableTag) : TFontTable(aTableTag) {
    if (aTableTag != "COLR") DebugMessageFmt("Creating Fonttable %s with tag %s", {ClassName(), aTableTag});
}

void TTableCOLR::Clear() {
    BaseGlyphs.clear();
    GlyphLayers.clear();
}

void TTableCOLR::LoadFromStream(TStream& aStream) {
    Clear();
    int64_t start = aStream.Position();
    FVersion = ReadUInt16BE(aStream);
    // Version 1 leaves both lists empty and FVersion at 1, so SaveToStream later writes nothing;
    // any version other than 0 and 1 raises.
    if (FVersion == 1) {
        DebugMessageFmt("Unsupported COLR table version (%d)", {int(FVersion)});
        return;
    }
    if (FVersion != 0) RaiseFontExceptionFmt("Unknown COLR table version (%d)", {int(FVersion)});
    uint32_t baseCount = ReadUInt16BE(aStream);
    uint32_t baseOffset = ReadUInt32BE(aStream);
    uint32_t layerOffset = ReadUInt32BE(aStream);
    uint32_t layerCount = ReadUInt16BE(aStream);
    // Records beyond the table's bytes are not there to read.
    if (baseCount > 0) {
        aStream.SetPosition(start + baseOffset);
        // The count falls to the whole records that remain: 32 bytes left hold 5 of 6 bytes each,
        // and nothing left gives 0.
        if (!CheckLength(aStream, 6 * int64_t(baseCount)))
            baseCount = uint32_t(std::max<int64_t>(0, Remaining(aStream) / 6));
        TBigEndianBlock block(aStream, 6 * int64_t(baseCount));
        for (uint32_t i = 0; i < baseCount; ++i)
            BaseGlyphs.push_back({block.UInt16(6 * i), block.UInt16(6 * i + 2), block.UInt16(6 * i + 4)});
    }
    if (layerCount > 0) {
        aStream.SetPosition(start + layerOffset);
        if (!CheckLength(aStream, 4 * int64_t(layerCount)))
            layerCount = uint32_t(std::max<int64_t>(0, Remaining(aStream) / 4));
        TBigEndianBlock block(aStream, 4 * int64_t(layerCount));
        for (uint32_t i = 0; i < layerCount; ++i)
            GlyphLayers.push_back({block.UInt16(4 * i), block.UInt16(4 * i + 2)});
    }
}

void TTableCOLR::SaveToStream(TStream& aStream) const {
    if (FVersion != 0) return;
    // The header takes 14 bytes, base records follow at 14 and layers right after them: two base
    // records put the layers at 26.
    TBigEndianWriter out(14 + 6 * BaseGlyphs.size() + 4 * GlyphLayers.size());
    out.UInt16(0);
    out.UInt16(uint32_t(BaseGlyphs.size()) & 0xFFFF);
    out.UInt32(14);
    out.UInt32(uint32_t(14 + 6 * BaseGlyphs.size()));
    out.UInt16(uint32_t(GlyphLayers.size()) & 0xFFFF);
    for (auto& base : BaseGlyphs) {
        out.UInt16(uint32_t(base.GlyphIndex));
        out.UInt16(uint32_t(base.FirstLayerIndex));
        out.UInt16(uint32_t(base.NumLayers));
    }
    for (auto& layer : GlyphLayers) {
        out.UInt16(uint32_t(layer.GlyphIndex));
        out.UInt16(uint32_t(layer.PaletteIndex));
    }
    out.WriteTo(aStream);
}

} // namespace fontengine
