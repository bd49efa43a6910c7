// Font information of a collection: one object per member font.
#pragma once

#include "service/fontfiles/sfntinformation.h"

namespace service {

// A collection member with TrueType outlines.
class TTTC_TFFontInformations : public TTrueTypeFontInformation {
public:
    FOUNDATION_CLASS(TTTC_TFFontInformations);
    void ExtractFromFont(TFontFormat* aFont) override;
};

// A collection member with CFF outlines.
class TTTC_OTFontInformations : public TOpenTypeFontInformation {
public:
    FOUNDATION_CLASS(TTTC_OTFontInformations);
    void ExtractFromFont(TFontFormat* aFont) override;

protected:
    // A member of a collection is told apart from its siblings by its full name, not its
    // PostScript name; the PostScript name stays where the member has no full name.
    void ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                      const TPreferredLanguages& aLanguages) override;
};

class TTTCInformation : public TFontFormatInformation {
public:
    FOUNDATION_CLASS(TTTCInformation);
    void ExtractFromFont(TFontFormat* aFont) override;
    void Normalize() override;
    // The per-font objects; the caller may take them over.
    std::vector<std::unique_ptr<TSFNTFontInformation>>& FontInfo() { return fInfos; }

private:
    std::vector<std::unique_ptr<TSFNTFontInformation>> fInfos;
};

} // namespace service
