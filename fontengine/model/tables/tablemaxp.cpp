/*
 * Reads, writes and fills the maxp table: a version, the glyph count and thirteen limits. The
 * limits are handled as a list through Counts, which keeps loading, saving and copying in the same
 * order. GlobalMetricsImport hands the hinting limits of a loaded table to the global metrics, and
 * ExportData later rebuilds the table from those metrics and the calculated outline figures.
 * ExportData also picks the version, on which the number of bytes SaveToStream writes depends.
 */
#include "fontengine/model/tables/tablemaxp.h"

#include "fontengine/variations/fontglobalmetrics.h"

namespace fontengine {

namespace {
constexpr int cCountFields = 13;
// Major 0 and minor 0x5000. The braces of TFixedRec take the minor part first, so {0, 1} in this
// code is version 1.0.
constexpr TFixedRec cVersion05 = TFixedRec::FromValue(0x00005000);
} // namespace

TTableMaxp::TTableMaxp(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("maxp");
}

// Returns the address of a limit by its position in the version 1.0 layout. Reordering the list
// changes which bytes each field is read from and written to. The index is not checked and must
// lie between 0 and 12.
uint16_t* TTableMaxp::Counts(int aIndex) {
    uint16_t* fields[cCountFields] = {&maxPoints,
                                      &maxContours,
                                      &maxCompositePoints,
                                      &maxCompositeContours,
                                      &maxZones,
                                      &maxTwilightPoints,
                                      &maxStorage,
                                      &maxFunctionDefs,
                                      &maxInstructionDefs,
                                      &maxStackElements,
                                      &maxSizeOfInstructions,
                                      &maxComponentElements,
                                      &maxComponentDepth};
    return fields[aIndex];
}

void TTableMaxp::LoadFromStream(TStream& aStream) {
    if (!CheckLength(aStream, 6)) return;
    fVersion = ReadFixed(aStream);
    fNumGlyphs = ReadUInt16BE(aStream);
    if (fVersion.Major == 0) {
        for (int i = 0; i < cCountFields; ++i)
            *Counts(i) = 0;
    } else if (fVersion.Major == 1) {
        // The thirteen limits take 26 bytes; if they are not all there, none is read and the
        // fields keep their values.
        if (CheckLength(aStream, 2 * cCountFields))
            for (int i = 0; i < cCountFields; ++i)
                *Counts(i) = ReadUInt16BE(aStream);
    } else {
        DebugMessageFmt("Unknown maxp table version (%d,%d)", {int(fVersion.Major), int(fVersion.Minor)});
    }
    // Must come last, since the branches above test the version that was read. A loaded 0.5 table
    // is thus saved in the 32-byte form with zero limits, unless ExportData chooses the version
    // anew.
    fVersion = {0, 1};
}

void TTableMaxp::SaveToStream(TStream& aStream) const {
    WriteFixed(aStream, fVersion);
    WriteUInt16BE(aStream, fNumGlyphs);
    if (fVersion == cVersion05) return;
    if (!(fVersion == TFixedRec{0, 1}))
        RaiseFontExceptionFmt("Unknown maxp table version (%d,%d)",
                              {int(fVersion.Major), int(fVersion.Minor)});
    for (int i = 0; i < cCountFields; ++i)
        WriteUInt16BE(aStream, *const_cast<TTableMaxp*>(this)->Counts(i));
}

void TTableMaxp::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.fMaxZones = maxZones;
    aGlobalMetrics.fMaxTwilightPoints = maxTwilightPoints;
    aGlobalMetrics.fMaxStorage = maxStorage;
    aGlobalMetrics.fMaxFunctionDefs = maxFunctionDefs;
    aGlobalMetrics.fMaxInstructionDefs = maxInstructionDefs;
    aGlobalMetrics.fMaxStackElements = maxStackElements;
    aGlobalMetrics.fMaxSizeOfInstructions = maxSizeOfInstructions;
}

void TTableMaxp::ExportData(const TGlobalMetrics& aGlobalMetrics,
                            const TCalculatedProperties& aCalculatedProperties, uint16_t aGlyphCount,
                            bool aAsCFF, bool aIncludeHinting) {
    // With aAsCFF the limits below are still filled in, but SaveToStream stops after the glyph
    // count.
    fVersion = aAsCFF ? cVersion05 : TFixedRec{0, 1};
    fNumGlyphs = aGlyphCount;
    maxPoints = uint16_t(aCalculatedProperties.MaxPoints);
    maxContours = uint16_t(aCalculatedProperties.MaxContours);
    maxCompositePoints = uint16_t(aCalculatedProperties.MaxCompositePoints);
    maxCompositeContours = uint16_t(aCalculatedProperties.MaxCompositeContours);
    maxComponentElements = uint16_t(aCalculatedProperties.MaxComponentElements);
    maxComponentDepth = uint16_t(aCalculatedProperties.MaxComponentDepth);
    if (aIncludeHinting) {
        maxZones = uint16_t(aGlobalMetrics.fMaxZones);
        maxTwilightPoints = uint16_t(aGlobalMetrics.fMaxTwilightPoints);
        maxStorage = uint16_t(aGlobalMetrics.fMaxStorage);
        maxFunctionDefs = uint16_t(aGlobalMetrics.fMaxFunctionDefs);
        maxInstructionDefs = uint16_t(aGlobalMetrics.fMaxInstructionDefs);
        maxStackElements = uint16_t(aGlobalMetrics.fMaxStackElements);
        // Taken from the calculated properties, unlike the other hinting limits, so the value
        // GlobalMetricsImport stored in fMaxSizeOfInstructions is not used here.
        maxSizeOfInstructions = uint16_t(aCalculatedProperties.MaxSizeOfInstructions);
    } else {
        maxZones = 1;
        maxTwilightPoints = maxStorage = maxFunctionDefs = maxInstructionDefs = maxStackElements =
            maxSizeOfInstructions = 0;
    }
    // The imported number can be anything, such as the 0 that a loaded 0.5 table leaves; all but 1
    // and 2 become 1.
    if (maxZones != 1 && maxZones != 2) maxZones = 1;
}

void TTableMaxp::Assign(const TTableMaxp& aTable) {
    fVersion = aTable.fVersion;
    fNumGlyphs = aTable.fNumGlyphs;
    for (int i = 0; i < cCountFields; ++i)
        *Counts(i) = *const_cast<TTableMaxp&>(aTable).Counts(i);
}

} // namespace fontengine
