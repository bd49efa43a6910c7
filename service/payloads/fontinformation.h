// What the catalogue stores of one font: names, flags, metrics, classification, features and
// variation instances. The font summary carries it to the clients.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

struct TPanose {
    uint8_t FamilyType = 0, SerifStyle = 0, Weight = 0, Proportion = 0, Contrast = 0, StrokeVariation = 0,
            ArmStyle = 0, Letterform = 0, Midline = 0, XHeight = 0;
};

// Fixed to 32 bits: a value read from the wire that names no type is still a valid value.
enum TFontType : int32_t {
    ftUnknown = 0,
    ftTrueType_Obsolete = 1,
    ftOpenTypeTT = 2,
    ftOpenTypeCFF = 3,
    ftTrueTypeCollection_Obsolete = 4,
    ftPostScript = 5,
    ftOpenTypeCollectionTT = 6,
    ftOpenTypeCollectionCFF = 7,
};

class TFontVariation {
public:
    std::string fNameGen;  // the instance's style name
    std::string fNamePart; // the part of it that extends the family name
    std::string fNameInst; // the instance's own subfamily name
    int32_t fWeight = -1;
    int32_t fWidth = -1;
    char fItalic = '-';
};

class TFontVariations : public std::vector<std::unique_ptr<TFontVariation>> {
public:
    // Adds an instance unless one with the same style name is present; empty names read "Regular".
    void AddVariation(std::string aNameGen, std::string aNamePart, const std::string& aNameInst,
                      int32_t aWeight, int32_t aWidth, char aItalic);
};

class TFontExtendedNaming {
public:
    std::string Copyright, Trademark, Description, License, Manufacturer, Designer, URLVendor, URLDesigner,
        URLLicense;
    void Assign(const TFontExtendedNaming& aSource) { *this = aSource; }
};

class TFontInformation {
public:
    TFontInformation();
    TFontInformation(const TFontInformation&) = delete;
    TFontInformation& operator=(const TFontInformation&) = delete;
    virtual ~TFontInformation();

    // Makes the object describe one named instance.
    void ApplyVariation(const TFontVariation& aVariation);
    std::string FullFontNameGenerated() const { return fFamilyPref + " " + fSubFamilyPref; }
    // Bytes of text the object holds.
    uint64_t TextSize() const;

    TFontType fFontType = ftUnknown;
    uint32_t fCharCount = 0;
    std::string fCMAPData;
    uint64_t fCreated = 0;
    int32_t fEmbedding = -1;
    int32_t fEncodingId = -1;
    std::unique_ptr<TFontExtendedNaming> fExtendedNaming;
    std::string fFamily;
    std::string fFamilyPref;
    std::string fFoundry = "    ";
    std::string fFoundryStr;
    std::string fFullFontName;
    std::string fPostScriptName;
    uint32_t fGlyphCount = 0;
    char fItalic = '-';
    int32_t fItalicAngle = 0;
    char fKerning = 'N';
    char fHasFeatures = 'N';
    uint32_t fModified = 0;
    char fMonospaced = '-';
    TPanose fPanose;
    int32_t fClassification = 0;
    int32_t fColor = 0;
    std::string fSampleText;
    int32_t fPlatformId = -1;
    char fRegular = '-';
    std::string fSubFamily;
    std::string fSubFamilyPref;
    char fSymbol = '-';
    uint16_t fUnitsPerEM = 0;
    uint32_t fVersion = 0;
    int32_t fOS2Version = 0;
    int32_t fTypoAscender = 0, fTypoDescender = 0, fTypoLineGap = 0, fCapHeight = 0, fxheight = 0;
    int32_t fWeight = -1;
    int32_t fWidth = -1;
    char fVariation = 'N';
    std::unique_ptr<TFontVariations> fVariations;
    std::vector<uint32_t> fFeatures; // distinct layout feature tags
};

} // namespace service
