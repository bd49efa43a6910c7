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
