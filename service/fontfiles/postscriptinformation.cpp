#include "service/fontfiles/postscriptinformation.h"

#include "service/fontfiles/postscript.h"

namespace service {

void TPostScriptFontInformation::ExtractFromFont(TFontFormat* aFont) {
    auto* font = dynamic_cast<TPostScriptFont*>(aFont);
    if (!font) return;
    const TPostScriptFontSectionHeaderExt& pfm = *font->SectionHeaderExt;
    const TPostScriptFontPFBInfo& pfb = font->ResourcePFBInfo;
    fFontType = ftPostScript;
    if (pfm.PostScriptName() != pfb.FontName) font->Integrity().Error("PFB PFM Mismatch!");
    fFamily = pfm.WindowsName();
    fSubFamily = pfm.SubFamily();
    fFamilyPref = fFamily;
    fSubFamilyPref = fSubFamily;
    fVersion = pfb.FontVersion;
    const std::string& pfmCopyright = pfm.Copyright();
    const std::string& pfbCopyright = pfb.Copyright;
    if (pfmCopyright == pfbCopyright || pfmCopyright.empty() ||
        pfbCopyright.find(pfmCopyright) != std::string::npos)
        fJoinedCopyright = pfbCopyright;
    else
        fJoinedCopyright = pfmCopyright + " - " + pfbCopyright;
    fExtendedNaming->Copyright = pfbCopyright.empty() ? pfmCopyright : pfbCopyright;
    fFullFontName = pfm.PostScriptName();
    fPostScriptName = fFullFontName;
    fWeight = pfm.Weight();
    fRegular = pfm.IsRegular() ? 'Y' : 'N';
    fItalic = pfm.IsItalic() ? 'Y' : 'N';
    fSymbol = pfm.IsSymbol() ? 'Y' : 'N';
    fMonospaced = pfb.IsFixedPitch ? 'Y' : 'N';
    fGlyphCount = pfb.GlyphCount;
    if (font->LoadFlags() & lfCharacterCount) fCharCount = pfb.GlyphCount;
}

} // namespace service
