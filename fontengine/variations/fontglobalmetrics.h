// The font-wide values that do not vary across the design space: head, maxp, OS/2 and meta
// fields and the font-wide names.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/charmap/singlenamelist.h"
#include "foundation/stream.h"

#include <array>

namespace fontengine {

class TGlobalMetrics {
public:
    TFixedRec fFontRevision;
    int32_t fUnitsPerEm = 0;
    int64_t fCreated = 0, fModified = 0;
    int32_t fLowestRecPPEM = 7;
    int32_t fFlags = 0;
    std::string fDataDlng, fDataSlng;
    int32_t fMaxZones = 0, fMaxTwilightPoints = 0, fMaxStorage = 0, fMaxFunctionDefs = 0,
            fMaxInstructionDefs = 0, fMaxStackElements = 0, fMaxSizeOfInstructions = 0;
    int32_t fFontEmbedding = 0;
    uint32_t fCodePageRange1 = 0, fCodePageRange2 = 0;
    uint32_t fUnicodeRange1 = 0, fUnicodeRange2 = 0, fUnicodeRange3 = 0, fUnicodeRange4 = 0;
    TTag fVendID;
    bool fUseTypoMetrics = false;
    int32_t fLowerOpticalPointSize = 0, fUpperOpticalPointSize = 0;
    TSingleNameList fFontName, fNameCopyright, fNameTrademark, fNameDescription, fNameLicense,
        fNameLicenseURL, fNameVendor, fNameVendorURL, fNameDesigner, fNameDesignerURL, fNameSample,
        fNamePaletteBackgroundLight, fNamePaletteBackgroundDark, fNameVarPostScriptPrefix;

    void Assign(const TGlobalMetrics& aSource) { *this = aSource; }
    // Equal when both write the same project bytes.
    bool Equals(const TGlobalMetrics& aOther) const;
    // Project form, internal version 5; aVersion is the enclosing project stream's version, and
    // versions 1 to 14 carry the older layouts without an internal version.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream, int32_t aVersion);
    // The 14 name lists in field order.
    std::array<const TSingleNameList*, 14> NameLists() const;
    bool LastResort() const { return IsBitSet(uint32_t(fFlags), 14); }
    void SetLastResort(bool aValue) { fFlags = int32_t(SetBitState(uint32_t(fFlags), 14, aValue)); }
};

} // namespace fontengine
