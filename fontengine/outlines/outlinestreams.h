// Shared pieces of the model's own stream forms: the project form version the writers produce,
// and the property flags that choose what a copy carries between fonts.
#pragma once

#include <cstdint>

namespace fontengine {

// The project form version written. 19 is 18 with a layer's metrics as Doubles (interpolated
// masters carry fractions) followed by the stored side bearings (the model keeps them apart from
// the outline's box); 18 and earlier are still read.
constexpr int32_t cProjectStreamVersion = 19;
// Projects up to this version are of the older form: their glyphs come as names, outline records
// and property records, and their names in a section of their own.
constexpr int32_t cLastInk13ProjectVersion = 13;
// The version from which a layer's metrics are Doubles and carry the stored side bearings.
constexpr int32_t cStoredSideBearingsVersion = 19;
// The precise form version that copies and masks are read with.
constexpr int cPreciseStreamVersion = 18;

// What a glyph copy carries between fonts (a 16-bit set).
enum TGlyphPropertyFlag : uint8_t {
    gpAllLayers,
    gpActiveLayer,
    gpfName,
    gpNoteTagExport,
    gpType,
    gpOutline,
    gpOutlineDecomposed,
    gpMask,
    gpMetrics,
    gpExpressions,
    gpAnchors,
    gpOutlineColor,
    gpReservedLast
};
using TGlyphPropertyFlags = uint16_t;
constexpr TGlyphPropertyFlags GlyphPropertyBit(TGlyphPropertyFlag aFlag) {
    return TGlyphPropertyFlags(1u << aFlag);
}

// Which metrics a copy applies.
enum TMetricsPropertyFlag : uint8_t { mpLSB, mpRSB, mpAW, mpTSB, mpBSB, mpAH };
using TMetricsPropertyFlags = uint8_t;
constexpr TMetricsPropertyFlags MetricsPropertyBit(TMetricsPropertyFlag aFlag) {
    return TMetricsPropertyFlags(1u << aFlag);
}

// What a pasted glyph does with its code points: ignore them, take those no glyph maps, take them
// from the glyphs that map them (dropping its own), or take them and keep its own.
enum TCharacterPropertyFlag : uint8_t { cpfNone, cpfKeep, cpfOverrule, cpfAdd };

} // namespace fontengine
