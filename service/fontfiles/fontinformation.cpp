#include "service/fontfiles/fontinformation.h"

#include "service/fontfiles/postscriptinformation.h"
#include "service/fontfiles/sfntinformation.h"
#include "service/fontfiles/ttcinformation.h"

namespace service {

void TFontVariations::AddVariation(std::string aNameGen, std::string aNamePart, const std::string& aNameInst,
                                   int32_t aWeight, int32_t aWidth, char aItalic) {
    if (aNameGen.empty()) aNameGen = "Regular";
    if (aNamePart.empty()) aNamePart = "Regular";
    for (const auto& v : *this)
        if (v->fNameGen == aNameGen) return;
    auto v = std::make_unique<TFontVariation>();
    v->fNameGen = std::move(aNameGen);
    v->fNamePart = std::move(aNamePart);
    v->fNameInst = aNameInst;
    v->fWeight = aWeight;
    v->fWidth = aWidth;
    v->fItalic = aItalic;
    push_back(std::move(v));
}

TFontInformation::TFontInformation()
    : fExtendedNaming(std::make_unique<TFontExtendedNaming>()),
      fVariations(std::make_unique<TFontVariations>()) {}

TFontInformation::~TFontInformation() = default;

uint64_t TFontInformation::TextSize() const {
    const TFontExtendedNaming& x = *fExtendedNaming;
    uint64_t size = fCMAPData.size() + fFamily.size() + fFamilyPref.size() + fFoundryStr.size() +
                    fFullFontName.size() + fPostScriptName.size() + fSampleText.size() + fSubFamily.size() +
                    fSubFamilyPref.size() + 4 * fFeatures.size();
    for (const std::string* s : {&x.Copyright, &x.Trademark, &x.Description, &x.License, &x.Manufacturer,
                                 &x.Designer, &x.URLVendor, &x.URLDesigner, &x.URLLicense})
        size += s->size();
    for (const auto& v : *fVariations)
        size += v->fNameGen.size() + v->fNamePart.size() + v->fNameInst.size();
    return size;
}

void TFontInformation::ApplyVariation(const TFontVariation& aVariation) {
    fFullFontName = (fFamilyPref.empty() ? fFamily : fFamilyPref) + " " + aVariation.fNameGen;
    if (!aVariation.fNamePart.empty()) fFamily = fFamily + " " + aVariation.fNamePart;
    fSubFamily = aVariation.fNameGen;
    if (!fSubFamilyPref.empty()) fSubFamilyPref = aVariation.fNameInst;
    fWeight = aVariation.fWeight;
    fWidth = aVariation.fWidth;
    fItalic = aVariation.fItalic;
    fVariation = 'Y';
}

void TFontFormatInformation::ExtractFromFont(TFontFormat*) {}

void TFontFormatInformation::Normalize() {
    if (fWeight <= 0 || fWeight > 1000) fWeight = -1;
    if (fRegular == '-') fRegular = 'Y';
    if (fItalic == '-') fItalic = 'N';
    if (fSymbol == '-') fSymbol = 'N';
    if (fMonospaced == '-') fMonospaced = 'N';
}

void TFontFormatInformation::Assign(const TFontFormatInformation& s) {
    fFontType = s.fFontType;
    fCharCount = s.fCharCount;
    fCMAPData = s.fCMAPData;
    fCreated = s.fCreated;
    fEmbedding = s.fEmbedding;
    fEncodingId = s.fEncodingId;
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
template <class T> std::unique_ptr<TFontFormatInformation> Make() {
    return std::make_unique<T>();
}
const TInformationClass kInformationClasses[] = {
    {"TTrueTypeFont", Make<TTrueTypeFontInformation>},
    {"TOpenTypeFont", Make<TOpenTypeFontInformation>},
    {"TTrueTypeCollection", Make<TTTCInformation>},
    {"TPostScriptFont", Make<TPostScriptFontInformation>},
};

} // namespace

std::unique_ptr<TFontFormatInformation>
TFontFormatInformationFactory::CreateInstance(const std::string& aName) {
    for (const auto& c : kInformationClasses)
        if (foundation::SameText(c.FontClassName, aName)) return c.Create();
    return nullptr;
}

bool TFontFormatInformationFactory::IsRegistered(const std::string& aName) {
    for (const auto& c : kInformationClasses)
        if (foundation::SameText(c.FontClassName, aName)) return true;
    return false;
}

} // namespace service
