// Font information of a loaded sfnt font (TrueType, OpenType with CFF outlines, a collection
// member).
#pragma once

#include "service/fontfiles/fontinformation.h"
#include "service/fontfiles/fvar.h"
#include "service/fontfiles/name.h"
#include "service/fontfiles/sfntfont.h"
#include "service/fontfiles/stat.h"

#include <array>

namespace service {

using TPreferredLanguages = std::array<TLanguage*, 4>;

// The STAT axis values that name one instance.
class TAxisValueParts : public std::vector<TAxisValueTable*> {
public:
    // Keeps references to both axis lists, so the STAT and fvar tables must outlive the object.
    TAxisValueParts(const TAxisRecords& aAxisRecords, const TVariationAxisRecords& aVariationAxisRecords)
        : fAxisRecords(aAxisRecords), fVariationAxisRecords(aVariationAxisRecords) {}
    bool IsMatch(const TAxisValueTable& aTable, const TCoordinates& aCoordinates) const;
    // Stores the bare pointer without taking ownership; the value table has to stay alive while
    // the list is in use.
    void AddMatch(TAxisValueTable* aTable);
    void Prepare();

private:
    // STAT axes, indexed by the AxisIndex of a value table. They supply the tag and the naming
    // order.
    const TAxisRecords& fAxisRecords;
    // The fvar axes, in the order of an instance's coordinates. They are matched with the STAT
    // axes by tag.
    const TVariationAxisRecords& fVariationAxisRecords;
};

// Holds the extraction shared by both outline formats. Derived classes extend ExtractFromFont and
// ExtractNames and call the base versions at the point where their own values are ready.
class TSFNTFontInformation : public TFontFormatInformation {
public:
    FOUNDATION_CLASS(TSFNTFontInformation);
    void ExtractFromFont(TFontFormat* aFont) override;
    void Normalize() override;
    std::unique_ptr<TFontFormatInformation> CreateSibling() const override {
        return std::make_unique<TSFNTFontInformation>();
    }

    // Fills aText from the first preferred language, then English, then any language that has
    // the name; false (and aText cleared) when none has.
    bool GetName(uint16_t aNameId, std::string& aText, const TPreferredLanguages& aLanguages,
                 TEncoding* aEncoding, bool aAllowEmpty = false) const;
    // The part of GetName that ignores the preferred languages. A null encoding gives false and an
    // empty text.
    bool GetNameByEncoding(uint16_t aNameId, std::string& aText, TEncoding* aEncoding,
                           bool aAllowEmpty = false) const;

protected:
    // Called once the platform and encoding are chosen. An override must call the base version,
    // which sets the family, version and PostScript name.
    virtual void ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                              const TPreferredLanguages& aLanguages);
    void ExtractMaxp();
    void ExtractHead();
    void ExtractOS2();
    void ExtractPost();
    void ExtractNamesAndCharacterMap();
    void ExtractVariations(TEncoding* aEncoding, const TPreferredLanguages& aLanguages);
    void GetInstanceNames(const TInstanceRecord& aInstance, std::string& aNameGen, std::string& aNamePart,
                          TEncoding* aEncoding, const TPreferredLanguages& aLanguages) const;
    void ExtractFeatures();
    void ExtractKerning();
    void ExtractColor();
    // Raises the error finding in the font's log.
    [[noreturn]] void Error(std::string_view aFormat, const foundation::TVarRecs& aArgs = {}) const;

    // Borrowed from the caller of ExtractFromFont and null until a font of the right kind is
    // passed in.
    TSFNTFont* fFont = nullptr;
    TFontIntegrity* fIntegrity = nullptr;
    // False once a name id of 13 or higher has been found; the TrueType class reads it to choose
    // the font type.
    bool fTrueTypeOnly = true;
};

// Requires loca and glyf unless the font consists of bitmap glyphs only.
class TTrueTypeFontInformation : public TSFNTFontInformation {
public:
    FOUNDATION_CLASS(TTrueTypeFontInformation);
    void ExtractFromFont(TFontFormat* aFont) override;

protected:
    void ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                      const TPreferredLanguages& aLanguages) override;
};

// Requires a CFF or CFF2 table and uses the PostScript name as the full name.
class TOpenTypeFontInformation : public TSFNTFontInformation {
public:
    FOUNDATION_CLASS(TOpenTypeFontInformation);
    void ExtractFromFont(TFontFormat* aFont) override;

protected:
    void ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                      const TPreferredLanguages& aLanguages) override;
};

} // namespace service
