/*
 * Moves the OS/2 table between the stream, its own fields and the font model. LoadFromStream reads
 * the 78 bytes common to all versions, then the blocks that later versions add, and SaveToStream
 * mirrors that order field by field. The three import methods distribute a loaded table over the
 * global metrics, the variation metrics and the variation instance; ExportData gathers the fields
 * from the same objects again and adds calculated values such as the character range. Version
 * controls how many blocks are written, and the Windows descent changes sign at the stream.
 */
#include "fontengine/model/tables/tableos_2.h"

#include "fontengine/charmap/generalfontinfo.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "fontengine/variations/vardatatypes.h"

namespace fontengine {

namespace {
// Bytes of the fields every version has, and of what versions 1, 2 and 5 add.
constexpr int cVersion0Size = 78;
} // namespace

TTableOS_2::TTableOS_2(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("OS/2");
}

void TTableOS_2::LoadFromStream(TStream& aStream) {
    CheckLength(aStream, cVersion0Size);
    Version = ReadUInt16BE(aStream);
    xAvgCharWidth = ReadInt16BE(aStream);
    usWeightClass = ReadUInt16BE(aStream);
    // Weights from 1 to 1000 are kept as read; 0 or 1001 becomes 400, the regular weight.
    if (usWeightClass == 0 || usWeightClass > 1000) usWeightClass = 400;
    usWidthClass = ReadUInt16BE(aStream);
    fsType = ReadUInt16BE(aStream);
    // The pointers stand in stream order, so this list and the one in SaveToStream must stay in
    // step.
    for (int16_t* v : {&ySubscriptXSize, &ySubscriptYSize, &ySubscriptXOffset, &ySubscriptYOffset,
                       &ySuperscriptXSize, &ySuperscriptYSize, &ySuperscriptXOffset, &ySuperscriptYOffset,
                       &yStrikeoutSize, &yStrikeoutPosition, &sFamilyClass})
        *v = ReadInt16BE(aStream);
    panose = ReadPanose(aStream);
    for (uint32_t* v : {&ulUnicodeRange1, &ulUnicodeRange2, &ulUnicodeRange3, &ulUnicodeRange4})
        *v = ReadUInt32BE(aStream);
    achVendID = ReadTag(aStream);
    fsSelection = ReadUInt16BE(aStream);
    usFirstCharIndex = ReadUInt16BE(aStream);
    usLastCharIndex = ReadUInt16BE(aStream);
    sTypoAscender = ReadInt16BE(aStream);
    sTypoDescender = ReadInt16BE(aStream);
    sTypoLineGap = ReadInt16BE(aStream);
    usWinAscent = ReadInt16BE(aStream);
    // The stream holds the distance below the baseline as a positive number, the model as a
    // negative one: 434 is held as -434.
    usWinDescent = -ReadInt16BE(aStream);
    // Cleared before the test, so that a version 0 table or one cut short does not keep the field
    // default or the values of an earlier load. The later blocks do the same.
    ulCodePageRange1 = ulCodePageRange2 = 0;
    if (Version >= 1 && CheckLength(aStream, 8)) {
        ulCodePageRange1 = ReadUInt32BE(aStream);
        ulCodePageRange2 = ReadUInt32BE(aStream);
    }
    sxHeight = sCapHeight = 0;
    usDefaultChar = usBreakChar = usMaxContext = 0;
    if (Version >= 2 && CheckLength(aStream, 10)) {
        sxHeight = ReadInt16BE(aStream);
        sCapHeight = ReadInt16BE(aStream);
        usDefaultChar = ReadUInt16BE(aStream);
        usBreakChar = ReadUInt16BE(aStream);
        usMaxContext = ReadUInt16BE(aStream);
    }
    usLowerPointSize = 0;
    // These limits together cover every size, which is what a table without the version 5 block
    // should mean.
    usUpperPointSize = 65535;
    if (Version >= 5 && CheckLength(aStream, 4)) {
        usLowerPointSize = ReadUInt16BE(aStream);
        usUpperPointSize = ReadUInt16BE(aStream);
    }
    // Raised only now, because the tests above need the version that was read; raising it earlier
    // would look for blocks an older table does not have. A version 1 table is then saved as
    // version 4, with zeros for the fields it lacked.
    if (Version < 4) Version = 4;
}

void TTableOS_2::SaveToStream(TStream& aStream) const {
    WriteUInt16BE(aStream, Version);
    WriteInt16BE(aStream, xAvgCharWidth);
    for (uint16_t v : {usWeightClass, usWidthClass, fsType})
        WriteUInt16BE(aStream, v);
    for (int16_t v : {ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset,
                      ySuperscriptXSize, ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset,
                      yStrikeoutSize, yStrikeoutPosition, sFamilyClass})
        WriteInt16BE(aStream, v);
    WritePanose(aStream, panose);
    for (uint32_t v : {ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4})
        WriteUInt32BE(aStream, v);
    WriteTag(aStream, achVendID);
    for (uint16_t v : {fsSelection, usFirstCharIndex, usLastCharIndex})
        WriteUInt16BE(aStream, v);
    for (int16_t v : {sTypoAscender, sTypoDescender, sTypoLineGap, usWinAscent})
        WriteInt16BE(aStream, v);
    // Undoes the sign change of the load, so a held -434 is written as 434. The ascent above is
    // written as it is held.
    WriteInt16BE(aStream, -usWinDescent);
    // The blocks build on each other: version 0 takes 78 bytes, version 1 takes 86, versions 2 to
    // 4 take 96 and version 5 takes 100.
    if (Version >= 1) {
        WriteUInt32BE(aStream, ulCodePageRange1);
        WriteUInt32BE(aStream, ulCodePageRange2);
    }
    if (Version >= 2) {
        WriteInt16BE(aStream, sxHeight);
        WriteInt16BE(aStream, sCapHeight);
        for (uint16_t v : {usDefaultChar, usBreakChar, usMaxContext})
            WriteUInt16BE(aStream, v);
    }
    if (Version >= 5) {
        WriteUInt16BE(aStream, usLowerPointSize);
        WriteUInt16BE(aStream, usUpperPointSize);
    }
}

void TTableOS_2::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.fFontEmbedding = fsType;
    aGlobalMetrics.fCodePageRange1 = ulCodePageRange1;
    aGlobalMetrics.fCodePageRange2 = ulCodePageRange2;
    aGlobalMetrics.fUnicodeRange1 = ulUnicodeRange1;
    aGlobalMetrics.fUnicodeRange2 = ulUnicodeRange2;
    aGlobalMetrics.fUnicodeRange3 = ulUnicodeRange3;
    aGlobalMetrics.fUnicodeRange4 = ulUnicodeRange4;
    aGlobalMetrics.fVendID = achVendID;
    // Bit 7 tells layout to use the typographic ascender, descender and line gap. It travels on
    // its own here, and ExportData puts it back into fsSelection.
    aGlobalMetrics.fUseTypoMetrics = IsBitSet(fsSelection, 7);
}

void TTableOS_2::VariationMetricsImport(TVariationMetrics& aMetrics) const {
    aMetrics.f_hasc = sTypoAscender;
    aMetrics.f_hdsc = sTypoDescender;
    aMetrics.f_hlgp = sTypoLineGap;
    aMetrics.f_hcla = usWinAscent;
    // Passed on in the negative form, which ExportData expects back.
    aMetrics.f_hcld = usWinDescent;
    aMetrics.f_xhgt = sxHeight;
    aMetrics.f_cpht = sCapHeight;
    aMetrics.f_sbxs = ySubscriptXSize;
    aMetrics.f_sbys = ySubscriptYSize;
    aMetrics.f_sbxo = ySubscriptXOffset;
    aMetrics.f_sbyo = ySubscriptYOffset;
    aMetrics.f_spxs = ySuperscriptXSize;
    aMetrics.f_spys = ySuperscriptYSize;
    aMetrics.f_spxo = ySuperscriptXOffset;
    aMetrics.f_spyo = ySuperscriptYOffset;
    aMetrics.f_strs = yStrikeoutSize;
    aMetrics.f_stro = yStrikeoutPosition;
}

void TTableOS_2::VarInstanceImport(TVarInstance& aVarInstance) const {
    aVarInstance.fWidthClass = usWidthClass;
    aVarInstance.fWeightClass = usWeightClass;
    aVarInstance.fPanose = panose;
    aVarInstance.fFamilyClass = sFamilyClass;
    // Carries all the bits, including bit 7, but ExportData replaces that one with the global
    // setting.
    aVarInstance.fSelection = fsSelection;
}

void TTableOS_2::ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& m,
                            const TVarInstance& aVarInstance,
                            const TCalculatedProperties& aCalculatedProperties, bool aIsSymbol) {
    // Version 1 for a symbol font means that SaveToStream leaves out everything from sxHeight on,
    // although those fields are still set below. The version 5 point sizes are not touched, as
    // neither version writes them.
    Version = aIsSymbol ? 1 : 4;
    xAvgCharWidth = int16_t(aCalculatedProperties.AvgCharWidth);
    usWeightClass = uint16_t(aVarInstance.fWeightClass);
    usWidthClass = uint16_t(aVarInstance.fWidthClass);
    sFamilyClass = int16_t(aVarInstance.fFamilyClass);
    panose = aVarInstance.fPanose;
    fsType = uint16_t(aGlobalMetrics.fFontEmbedding);
    ySubscriptXSize = int16_t(m.f_sbxs);
    ySubscriptYSize = int16_t(m.f_sbys);
    ySubscriptXOffset = int16_t(m.f_sbxo);
    ySubscriptYOffset = int16_t(m.f_sbyo);
    ySuperscriptXSize = int16_t(m.f_spxs);
    ySuperscriptYSize = int16_t(m.f_spys);
    ySuperscriptXOffset = int16_t(m.f_spxo);
    ySuperscriptYOffset = int16_t(m.f_spyo);
    yStrikeoutSize = int16_t(m.f_strs);
    yStrikeoutPosition = int16_t(m.f_stro);
    ulUnicodeRange1 = aGlobalMetrics.fUnicodeRange1;
    ulUnicodeRange2 = aGlobalMetrics.fUnicodeRange2;
    ulUnicodeRange3 = aGlobalMetrics.fUnicodeRange3;
    ulUnicodeRange4 = aGlobalMetrics.fUnicodeRange4;
    ulCodePageRange1 = aGlobalMetrics.fCodePageRange1;
    ulCodePageRange2 = aGlobalMetrics.fCodePageRange2;
    achVendID = aGlobalMetrics.fVendID;
    // The global setting overrides the instance's own bit 7 in both directions: 0x40 becomes 0xC0
    // when it is on, and 0xC0 becomes 0x40 when it is off.
    fsSelection = uint16_t(SetBitState(uint32_t(aVarInstance.fSelection), 7, aGlobalMetrics.fUseTypoMetrics));
    // Clamped before the cast, since characters can lie beyond 16 bits: a bare cast would turn
    // 0x1F600 into 0xF600, an unrelated character.
    usFirstCharIndex = uint16_t(ClampToUInt16(aCalculatedProperties.FirstCharacter));
    usLastCharIndex = uint16_t(ClampToUInt16(aCalculatedProperties.LastCharacter));
    sTypoAscender = int16_t(m.f_hasc);
    sTypoDescender = int16_t(m.f_hdsc);
    sTypoLineGap = int16_t(m.f_hlgp);
    usWinAscent = int16_t(m.f_hcla);
    // Already negative in the metrics, so the sign must not be changed here; SaveToStream does
    // that.
    usWinDescent = m.f_hcld;
    sxHeight = int16_t(m.f_xhgt);
    sCapHeight = int16_t(m.f_cpht);
    usDefaultChar = 0;
    usBreakChar = uint16_t(aCalculatedProperties.BreakChar);
    usMaxContext = 0;
}

void TTableOS_2::AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const {
    aItem.Weight = usWeightClass;
    aItem.FontSelection = fsSelection;
    // Bit 6 marks a regular face and bit 0 an italic one. They are read independently, so neither
    // result is derived from the other.
    aItem.IsRegular = IsBitSet(fsSelection, 6);
    aItem.Italic = IsBitSet(fsSelection, 0) ? 1 : 0;
    // Bit 31 of the first code page range stands for the symbol character set. The flag is only
    // ever raised here, so a true value set earlier survives a table without the bit.
    if (Version >= 1 && IsBitSet(ulCodePageRange1, 31)) aItem.IsSymbol = true;
}

} // namespace fontengine
