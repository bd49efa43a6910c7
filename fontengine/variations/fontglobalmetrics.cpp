#include "fontengine/variations/fontglobalmetrics.h"

#include "fontengine/base/streamhelpers.h"
#include "foundation/strings.h"

namespace fontengine {

namespace {
constexpr int32_t cInternalVersion = 5;

void Skip(TStream& aStream, int64_t aCount) {
    aStream.Seek(aCount, foundation::soCurrent);
}
} // namespace

std::array<const TSingleNameList*, 14> TGlobalMetrics::NameLists() const {
    return {&fFontName,
            &fNameCopyright,
            &fNameTrademark,
            &fNameDescription,
            &fNameLicense,
            &fNameLicenseURL,
            &fNameVendor,
            &fNameVendorURL,
            &fNameDesigner,
            &fNameDesignerURL,
            &fNameSample,
            &fNamePaletteBackgroundLight,
            &fNamePaletteBackgroundDark,
            &fNameVarPostScriptPrefix};
}

bool TGlobalMetrics::Equals(const TGlobalMetrics& aOther) const {
    TMemoryStream a, b;
    SaveToStream(a);
    aOther.SaveToStream(b);
    return SameStreamContent(a, b);
}

void TGlobalMetrics::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, cInternalVersion);
    WriteFixed(aStream, fFontRevision);
    WriteInteger(aStream, fUnitsPerEm);
    WriteLongDateTime(aStream, fCreated);
    WriteLongDateTime(aStream, fModified);
    WriteInteger(aStream, fLowestRecPPEM);
    WriteInteger(aStream, fFlags);
    WriteUTF16BEStringWithLength(aStream, foundation::Utf8ToUtf16(fDataDlng));
    WriteUTF16BEStringWithLength(aStream, foundation::Utf8ToUtf16(fDataSlng));
    for (int32_t value : {fMaxZones, fMaxTwilightPoints, fMaxStorage, fMaxFunctionDefs, fMaxInstructionDefs,
                          fMaxStackElements, fMaxSizeOfInstructions, fFontEmbedding})
        WriteInteger(aStream, value);
    for (uint32_t value :
         {fCodePageRange1, fCodePageRange2, fUnicodeRange1, fUnicodeRange2, fUnicodeRange3, fUnicodeRange4})
        WriteCardinal(aStream, value);
    WriteTag(aStream, fVendID);
    WriteBoolean(aStream, fUseTypoMetrics);
    WriteInteger(aStream, fLowerOpticalPointSize);
    WriteInteger(aStream, fUpperOpticalPointSize);
    for (const TSingleNameList* names : NameLists())
        names->SaveToStream(aStream);
}

void TGlobalMetrics::LoadFromStream(TStream& aStream, int32_t aVersion) {
    int32_t version = 0;
    if (aVersion >= 1 && aVersion <= 14) {
        fFontRevision = TFixedRec::FromValue(DoubleToFixed(ReadDouble(aStream)));
    } else {
        version = ReadInteger(aStream);
        fFontRevision = ReadFixed(aStream);
    }
    fUnitsPerEm = ReadInteger(aStream);
    fCreated = ReadLongDateTime(aStream);
    fModified = ReadLongDateTime(aStream);
    fLowestRecPPEM = ReadInteger(aStream);
    fFlags = ReadInteger(aStream);
    if (version < 3) Skip(aStream, 12);
    fDataDlng = foundation::Utf16ToUtf8(ReadUTF16BEStringWithLength(aStream));
    fDataSlng = foundation::Utf16ToUtf8(ReadUTF16BEStringWithLength(aStream));
    if (version >= 5) {
        for (int32_t* field : {&fMaxZones, &fMaxTwilightPoints, &fMaxStorage, &fMaxFunctionDefs,
                               &fMaxInstructionDefs, &fMaxStackElements, &fMaxSizeOfInstructions})
            *field = ReadInteger(aStream);
    } else {
        fMaxZones = 2, fMaxTwilightPoints = 500, fMaxStorage = 1000, fMaxFunctionDefs = 300;
        fMaxInstructionDefs = 0, fMaxStackElements = 10000, fMaxSizeOfInstructions = 30000;
    }
    if (version < 3) Skip(aStream, version < 2 ? 22 : 4);
    fFontEmbedding = ReadInteger(aStream);
    if (version < 3) Skip(aStream, 4);
    for (uint32_t* field : {&fCodePageRange1, &fCodePageRange2, &fUnicodeRange1, &fUnicodeRange2,
                            &fUnicodeRange3, &fUnicodeRange4})
        *field = ReadCardinal(aStream);
    fVendID = ReadTag(aStream);
    if (version >= 4) fUseTypoMetrics = ReadBoolean(aStream);
    fLowerOpticalPointSize = ReadInteger(aStream);
    fUpperOpticalPointSize = ReadInteger(aStream);
    if (version >= 2)
        for (const TSingleNameList* names : NameLists())
            const_cast<TSingleNameList*>(names)->LoadFromStream(aStream, false);
}

} // namespace fontengine
