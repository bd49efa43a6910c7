/*
 * Reads the style attributes table in three passes: the fixed header, the design axis records,
 * then the axis value tables reached through an array of 16-bit offsets. Positions are computed in
 * 64 bits and checked against the stream before each seek. Problems go to the integrity log shared
 * with the other tables, and what was read stays in the table's public fields.
 */
#include "service/fontfiles/stat.h"

namespace service {

bool TSFNTStatTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    uint16_t majorVersion = 0, minorVersion = 0, designAxisSize = 0, designAxisCount = 0, axisValueCount = 0,
             elidedFallbackNameID = 0;
    uint32_t designAxesOffset = 0, offsetToAxisValueOffsets = 0;
    // Six 16-bit and two 32-bit fields make up these 20 bytes, so the header reads below need no
    // checks of their own.
    if (!aStream.CanRead(20)) fIntegrity->Error("Unable to read stattable header!");
    aStream.ReadU16(majorVersion);
    aStream.ReadU16(minorVersion);
    aStream.ReadU16(designAxisSize);
    aStream.ReadU16(designAxisCount);
    aStream.ReadU32(designAxesOffset);
    aStream.ReadU16(axisValueCount);
    aStream.ReadU32(offsetToAxisValueOffsets);
    aStream.ReadU16(elidedFallbackNameID);
    fAxisValueCount = axisValueCount;
    // Another major version is only a warning; the rest is still read with this layout.
    if (majorVersion != 1) fIntegrity->Warning("Unsupported stat table version %d!", {majorVersion});
    // The count comes from the file, so the reservation is capped by the table's size: in a
    // 100-byte table a count of 65535 reserves 13 entries.
    fAxisRecords.reserve(std::min<size_t>(designAxisCount, aStream.Size() / 8 + 1));
    for (unsigned i = 0; i < designAxisCount; ++i) {
        // The stride is the size stated in the header: with offset 20 and size 8, axis 2 lies at
        // 36.
        const uint64_t pos = designAxesOffset + uint64_t(i) * designAxisSize;
        if (pos > aStream.Size() || !aStream.Seek(size_t(pos)))
            fIntegrity->Error("STAT designAxesOffset %d out of range", {(unsigned long long)pos});
        TAxisRecord a;
        if (!aStream.CanRead(8)) fIntegrity->Error("Unable to read axis records!");
        aStream.ReadU32(a.axisTag);
        aStream.ReadU16(a.axisNameID);
        aStream.ReadU16(a.axisOrdering);
        fAxisRecords.push_back(a);
    }
    // Without axis values the offset array is neither checked nor read.
    if (axisValueCount == 0) return result;
    // The offset array must begin exactly where the axis records end: two 8-byte records from
    // offset 20 require 36.
    if (uint64_t(designAxisCount) * designAxisSize + designAxesOffset != offsetToAxisValueOffsets)
        fIntegrity->Error("Incorrect offsetToAxisValueOffsets offset %d!", {offsetToAxisValueOffsets});
    if (!aStream.CanRead(size_t(axisValueCount) * 2)) fIntegrity->Error("Unable to read stattable header!");
    std::vector<uint16_t> offsets(axisValueCount);
    for (uint16_t& o : offsets)
        aStream.ReadU16(o);
    for (uint16_t o : offsets) {
        // Entries count from the start of the offset array, not of the table: an array at 36 with
        // entry 4 leads to 40.
        const uint64_t pos = uint64_t(offsetToAxisValueOffsets) + o;
        if (pos > aStream.Size() || !aStream.Seek(size_t(pos)))
            fIntegrity->Error("STAT AxisValueOffset %d out of range", {(unsigned long long)pos});
        auto need = [&](bool ok) {
            if (!ok) fIntegrity->Error("Unable to read axis value table!");
        };
        uint16_t format = 0;
        need(aStream.ReadU16(format));
        if (format >= 1 && format <= 3) {
            uint16_t axisIndex = 0, flags = 0, valueNameID = 0;
            need(aStream.ReadU16(axisIndex) && aStream.ReadU16(flags) && aStream.ReadU16(valueNameID));
            // The entry joins the list before its values are read, so a failure further on leaves
            // it there partly filled.
            TAxisValueTable* t = fAxisValueTables.AddAxisValueTable();
            t->Format = format;
            t->AxisIndex = axisIndex;
            t->Flags = flags;
            t->ValueNameID = valueNameID;
            need(aStream.ReadS32(t->Value.Value));
            // Format 1 ends after Value; format 2 adds a range and format 3 a linked value.
            if (format == 2)
                need(aStream.ReadS32(t->RangeMinValue.Value) && aStream.ReadS32(t->RangeMaxValue.Value));
            if (format == 3) need(aStream.ReadS32(t->LinkedValue.Value));
        } else if (format == 4) {
            uint16_t axisCount = 0, flags = 0, valueNameID = 0;
            need(aStream.ReadU16(axisCount) && aStream.ReadU16(flags) && aStream.ReadU16(valueNameID));
        }
    }
    return result;
}

} // namespace service
