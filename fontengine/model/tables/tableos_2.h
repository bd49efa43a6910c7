// The OS/2 table, versions 0 to 5; a version below 4 is held (and written) as 4.
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TGlobalMetrics;
class TVariationMetrics;
class TVarInstance;
struct TCalculatedProperties;
struct TGeneralFontInfoItem;

// The fields are public and hold what the table stores, apart from the sign of usWinDescent. Only
// LoadFromStream corrects a weight outside 1 to 1000; a caller that sets fields directly must keep
// them in range.
class TTableOS_2 : public TFontTable {
public:
    explicit TTableOS_2(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableOS_2);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void VariationMetricsImport(TVariationMetrics& aMetrics) const;
    void VarInstanceImport(TVarInstance& aVarInstance) const;
    // Replaces most fields, so values set by hand before the call are lost. aIsSymbol selects
    // version 1 instead of 4.
    void ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                    const TVarInstance& aVarInstance, const TCalculatedProperties& aCalculatedProperties,
                    bool aIsSymbol);
    void AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const;

    // Decides which trailing fields are written: 4 ends with usMaxContext, 5 adds the two point
    // sizes.
    uint16_t Version = 4;
    int16_t xAvgCharWidth = 0;
    uint16_t usWeightClass = 400, usWidthClass = 5, fsType = 8;
    int16_t ySubscriptXSize = 1434, ySubscriptYSize = 1331, ySubscriptXOffset = 0, ySubscriptYOffset = 283;
    int16_t ySuperscriptXSize = 1434, ySuperscriptYSize = 1331, ySuperscriptXOffset = 0,
            ySuperscriptYOffset = 977;
    int16_t yStrikeoutSize = 102, yStrikeoutPosition = 530;
    int16_t sFamilyClass = 0;
    TPanose panose{};
    uint32_t ulUnicodeRange1 = 3, ulUnicodeRange2 = 0, ulUnicodeRange3 = 0, ulUnicodeRange4 = 0;
    TTag achVendID = "    ";
    // 64 is bit 6 alone, which AddGeneralFontInfo reports as regular and not italic.
    uint16_t fsSelection = 64, usFirstCharIndex = 0, usLastCharIndex = 0;
    int16_t sTypoAscender = 1491, sTypoDescender = -431, sTypoLineGap = 307;
    // Used from version 5 on; the defaults put no limit on the size.
    uint16_t usLowerPointSize = 0, usUpperPointSize = 65535;
    uint32_t ulCodePageRange2 = 0, ulCodePageRange1 = 1;
    int16_t sCapHeight = 0, sxHeight = 0;
    uint16_t usMaxContext = 0, usDefaultChar = 0, usBreakChar = 0;
    int16_t usWinAscent = 1854;
    // Held negative, like every descender of the model; the table stores it positive.
    int32_t usWinDescent = -434;
};

} // namespace fontengine
