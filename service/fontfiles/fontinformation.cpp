/*
 * Supplies the shared part of the font information: defaults for values a font left unset, a
 * field-by-field copy, and the choice of an information class for a font format. A caller passes
 * the format's class name to the factory, lets the object it gets extract from the font, then
 * normalises it. The table of names ties the two class families together.
 */
#include "service/fontfiles/fontinformation.h"

#include "service/fontfiles/postscriptinformation.h"
#include "service/fontfiles/sfntinformation.h"
#include "service/fontfiles/ttcinformation.h"

namespace service {

// The base reads nothing; the classes in the table below stand for the formats that have something
// to extract.
void TFontFormatInformation::ExtractFromFont(TFontFormat*) {}

void TFontFormatInformation::Normalize() {
    // Keeps 1 to 1000; 0 and 1001 both become -1, the mark for an unknown weight. A second run
    // changes nothing.
    if (fWeight <= 0 || fWeight > 1000) fWeight = -1;
    // A '-' means the font gave no answer. Only that mark is replaced, so a 'Y' or 'N' already set
    // survives.
    if (fRegular == '-') fRegular = 'Y';
    if (fItalic == '-') fItalic = 'N';
    if (fSymbol == '-') fSymbol = 'N';
    if (fMonospaced == '-') fMonospaced = 'N';
}

// Lists each field by hand, so a new field is lost in copies until it is added here too.
void TFontFormatInformation::Assign(const TFontFormatInformation& s) {
    fFontType = s.fFontType;
    fCharCount = s.fCharCount;
    fCMAPData = s.fCMAPData;
    fCreated = s.fCreated;
    fEmbedding = s.fEmbedding;
    fEncodingId = s.fEncodingId;
    // Copies the contents, not the pointer, so each object keeps its own naming data; both
    // pointers must be set.
    fExtendedNaming->Assign(*s.fExtendedNaming);
    fFamily = s.fFamily;
    fFamilyPref = s.fFamilyPref;
    fFoundry = s.fFoundry;
    fFoundryStr = s.fFoundryStr;
    fFullFontName = s.fFullFontName;
    fPostScriptName = s.fPostScriptName;
    fGlyphCount = s.fGlyphCount;
    fItalic = s.fItalic;
    fItalicAngle = s.fItalicAngle;
    fKerning = s.fKerning;
    fHasFeatures = s.fHasFeatures;
    fModified = s.fModified;
    fMonospaced = s.fMonospaced;
    fPanose = s.fPanose;
    fClassification = s.fClassification;
    fColor = s.fColor;
    fSampleText = s.fSampleText;
    fPlatformId = s.fPlatformId;
    fRegular = s.fRegular;
    fSubFamily = s.fSubFamily;
    fSubFamilyPref = s.fSubFamilyPref;
    fSymbol = s.fSymbol;
    fUnitsPerEM = s.fUnitsPerEM;
    fVersion = s.fVersion;
    fOS2Version = s.fOS2Version;
    fTypoAscender = s.fTypoAscender;
    fTypoDescender = s.fTypoDescender;
    fTypoLineGap = s.fTypoLineGap;
    fCapHeight = s.fCapHeight;
    fxheight = s.fxheight;
    fWeight = s.fWeight;
    fWidth = s.fWidth;
    fFeatures = s.fFeatures;
    fJoinedCopyright = s.fJoinedCopyright;
    fContainsFamilyPref = s.fContainsFamilyPref;
    fContainsSubFamilyPref = s.fContainsSubFamilyPref;
}

namespace {
struct TInformationClass {
    const char* FontClassName;
    std::unique_ptr<TFontFormatInformation> (*Create)();
};
// Gives every class a creator of the same signature, so that the table can hold plain function
// pointers.
template <class T> std::unique_ptr<TFontFormatInformation> Make() {
    return std::make_unique<T>();
}
// Names must match the ClassName of the format records. TRasterFont and TInvalidFont have no row,
// so they get no information object.
const TInformationClass kInformationClasses[] = {
    {"TTrueTypeFont", Make<TTrueTypeFontInformation>},
    {"TOpenTypeFont", Make<TOpenTypeFontInformation>},
    {"TTrueTypeCollection", Make<TTTCInformation>},
    {"TPostScriptFont", Make<TPostScriptFontInformation>},
    {"TPostScriptProgramFont", Make<TPostScriptFontInformation>},
};

} // namespace

std::unique_ptr<TFontFormatInformation>
TFontFormatInformationFactory::CreateInstance(const std::string& aName) {
    for (const auto& c : kInformationClasses)
        if (foundation::SameText(c.FontClassName, aName)) return c.Create();
    // Callers must test for null, since a recognised format may still have no row.
    return nullptr;
}

// Uses the same comparison as CreateInstance, so true means that call finds a class; nothing is
// created here.
bool TFontFormatInformationFactory::IsRegistered(const std::string& aName) {
    for (const auto& c : kInformationClasses)
        if (foundation::SameText(c.FontClassName, aName)) return true;
    return false;
}

} // namespace service
