#include "service/payloads/fontinformation.h"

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

} // namespace service
