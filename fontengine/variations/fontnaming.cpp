/*
 * Loads a naming block in three steps: the custom names, then one default text per name ID, then
 * the custom names again, laid over the lists just filled. The block's version decides which
 * sections are present. NameListOfNameId routes each ID either to the metrics shared by the whole
 * font or to the one instance passed in, so a load writes to both objects.
 */
#include "fontengine/variations/fontnaming.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/vardatatypes.h"
#include "foundation/strings.h"

namespace fontengine {

TSingleNameList* NameListOfNameId(int aNameID, TGlobalMetrics& m, TVarInstance& i) {
    switch (aNameID) {
    case 0:
        return &m.fNameCopyright;
    case 1:
        return &i.fNameFontFamily;
    case 2:
        return &i.fNameFontSubfamily;
    case 3:
        return &i.fNameUniqueFontID;
    case 4:
        return &i.fNameFullFontName;
    case 5:
        return &i.fNameVersion;
    case 6:
        return &i.fNamePostScript;
    case 7:
        return &m.fNameTrademark;
    case 8:
        return &m.fNameVendor;
    case 9:
        return &m.fNameDesigner;
    case 10:
        return &m.fNameDescription;
    case 11:
        return &m.fNameVendorURL;
    case 12:
        return &m.fNameDesignerURL;
    case 13:
        return &m.fNameLicense;
    case 14:
        return &m.fNameLicenseURL;
    case 16:
        return &m.fFontName;
    case 17:
        return &i.fStyleName;
    case 18:
        return &i.fNameCompatibleFull;
    case 19:
        return &m.fNameSample;
    case 20:
        return &i.fNamePostScriptCIDFindfontName;
    case 21:
        return &i.fNameWWSFamily;
    case 22:
        return &i.fNameWWSSubfamily;
    case 23:
        return &m.fNamePaletteBackgroundLight;
    case 24:
        return &m.fNamePaletteBackgroundDark;
    case 25:
        return &m.fNameVarPostScriptPrefix;
    // ID 15 ends here too, so a loop over 0 to 25 has to skip it before it dereferences the
    // result.
    default:
        return nullptr;
    }
}

void TFontNaming::LoadFromStream(foundation::TStream& aStream, TGlobalMetrics& aMetrics,
                                 TVarInstance& aInstance) {
    int32_t version = ReadInteger(aStream);
    if (version >= 3) {
        fCustomNames.LoadFromStream(aStream);
        if (version <= 4) fCustomNames.UpdateTagsToV5();
    }
    // The flag is read and dropped; without the read, the texts that follow would start one field
    // too early.
    if (version >= 4) ReadBoolean(aStream);
    auto readDefault = [&](int aNameID) {
        // A character count the stream cannot hold is a broken stream.
        if (!HasBytes(aStream, 4)) throw foundation::EReadError("Stream read error");
        std::string text = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
        NameListOfNameId(aNameID, aMetrics, aInstance)->ForceName(text);
    };
    // These lists give the order of the texts in the stream, not a numeric order. Sorting them
    // would put texts under the wrong IDs.
    if (version >= 1)
        for (int id : {4, 1, 0})
            readDefault(id);
    if (version >= 2)
        for (int id : {2, 16, 17, 21, 22, 5, 3, 6, 20, 18, 19, 7, 13, 14, 8, 11, 9, 12, 10})
            readDefault(id);
    if (version >= 7)
        for (int id : {23, 24, 25})
            readDefault(id);
    // Comes after the default texts, so a custom name is the last one forced into its list.
    for (int id = 0; id <= 25; ++id)
        if (id != 15) FillFromCustom(*NameListOfNameId(id, aMetrics, aInstance), id);
}

// Names are forced in list order, so of two entries with the same ID and language the later is
// applied last.
void TFontNaming::FillFromCustom(TSingleNameList& aList, int aNameID) const {
    for (int i = 0; i < fCustomNames.Count(); ++i)
        if (fCustomNames.Get(i).NameID == aNameID)
            aList.ForceName(fCustomNames.Get(i).LanguageID, fCustomNames.Get(i).NameString);
}

} // namespace fontengine
