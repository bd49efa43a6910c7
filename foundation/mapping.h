// The properties of one Unicode code point as the character data keeps them.
#pragma once

#include <cstdint>
#include <string>

namespace foundation {

enum TGeneralCategory : uint8_t {
    gcUppercaseLetter,
    gcLowercaseLetter,
    gcTitlecaseLetter,
    gcModifierLetter,
    gcOtherLetter,
    gcNonspacingMark,
    gcSpacingMark,
    gcEnclosingMark,
    gcDecimalNumber,
    gcLetterNumber,
    gcOtherNumber,
    gcConnectorPunctuation,
    gcDashPunctuation,
    gcOpenPunctuation,
    gcClosePunctuation,
    gcInitialPunctuation,
    gcFinalPunctuation,
    gcOtherPunctuation,
    gcMathSymbol,
    gcCurrencySymbol,
    gcModifierSymbol,
    gcOtherSymbol,
    gcSpaceSeparator,
    gcLineSeparator,
    gcParagraphSeparator,
    gcControl,
    gcFormat,
    gcSurrogate,
    gcPrivateUse,
    gcUnassigned,
};

enum TBidiClass : uint8_t {
    bcUnknown,
    bcLeftToRight,
    bcRightToLeft,
    bcArabicLetter,
    bcEuropeanNumber,
    bcEuropeanSeparator,
    bcEuropeanTerminator,
    bcArabicNumber,
    bcCommonSeparator,
    bcNonspacingMark,
    bcBoundaryNeutral,
    bcParagraphSeparator,
    bcSegmentSeparator,
    bcWhiteSpace,
    bcOtherNeutral,
    bcLeftToRightEmbedding,
    bcLeftToRightOverride,
    bcRightToLeftEmbedding,
    bcRightToLeftOverride,
    bcPopDirectionalFormat,
    bcLeftToRightIsolate,
    bcRightToLeftIsolate,
    bcFirstStrongIsolate,
    bcPopDirectionalIsolate,
};

enum TDecompositionType : uint8_t {
    dtNone,
    dtCanonical,
    dtFont,
    dtNoBreak,
    dtInitial,
    dtMedial,
    dtFinal,
    dtIsolated,
    dtCircle,
    dtSuperscript,
    dtSubscript,
    dtVertical,
    dtWide,
    dtNarrow,
    dtSmall,
    dtSquare,
    dtFraction,
    dtCompatibility,
};

// Created zero-filled.
class TUnicodeMapping {
public:
    int32_t UnicodeValue = 0;
    std::string UnicodeName;
    int32_t CanonicalCombiningClass = 0;
    TGeneralCategory GeneralCategory = gcUppercaseLetter;
    TBidiClass BidiClass = bcUnknown;
    TDecompositionType DecompositionType = dtNone;
    int32_t DecompositionMapping1 = 0, DecompositionMapping2 = 0, DecompositionMapping3 = 0,
            DecompositionMapping4 = 0;
    int32_t UppercaseMapping = 0, LowercaseMapping = 0;

    bool IsControl() const { return GeneralCategory == gcControl; }
    bool IsLowerCase() const { return GeneralCategory == gcLowercaseLetter; }
    // The glyph's advance width must be zero.
    bool RequiresZeroAW() const { return GeneralCategory == gcNonspacingMark; }
    // The glyph must have a positive advance width.
    bool RequiresPositiveAW() const;
};

struct TGlyphIndexAndCharMapping {
    int32_t GlyphIndex = 0;
    int64_t CharMapping = 0;
};

} // namespace foundation
