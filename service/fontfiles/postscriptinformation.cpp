/*
 * Fills the catalogue fields of a Type 1 font, such as names, style, weight, Y/N flags and glyph
 * count, from an already loaded font object. ExtractFromFont is the way in: it passes a
 * program-only font to ExtractFromProgram, and otherwise combines the metrics header with the
 * program's values. No stream is read here, so the font must be loaded beforehand. An object that
 * is not a Type 1 font leaves the fields as they were.
 */
#include "service/fontfiles/postscriptinformation.h"

#include "service/fontfiles/postscript.h"

#include <cctype>
#include <utility>

namespace service {

namespace {

// The weight class a program's /Weight word stands for.
int WeightOfName(const std::string& aWeight) {
    // Case, spaces and hyphens are dropped before the lookup, so "Semi-Bold" and "semi bold" both
    // become "semibold". The uint8_t cast matters because tolower is undefined for negative char
    // values.
    std::string w;
    for (char c : aWeight)
        if (c != ' ' && c != '-') w += char(std::tolower(uint8_t(c)));
    static const std::pair<const char*, int> weights[] = {
        {"thin", 100},      {"hairline", 100}, {"extralight", 200}, {"ultralight", 200}, {"light", 300},
        {"book", 400},      {"regular", 400},  {"roman", 400},      {"normal", 400},     {"medium", 500},
        {"semibold", 600},  {"demibold", 600}, {"demi", 600},       {"bold", 700},       {"extrabold", 800},
        {"ultrabold", 800}, {"heavy", 900},    {"black", 900}};
    for (const auto& [name, value] : weights)
        if (w == name) return value;
    // The whole word must match, so an empty or unlisted one, such as "boldcondensed", ends up as
    // 400.
    return 400;
}

} // namespace

// A program without a PFM names itself: family and full name from its FontInfo, the style from
// what the full name adds to the family, else from its weight and slant.
void TPostScriptFontInformation::ExtractFromProgram(TPostScriptProgramFont& aFont) {
    const TPostScriptFontPFBInfo& pfb = aFont.ResourcePFBInfo;
    fFontType = ftPostScript;
    if (pfb.FontName.empty()) aFont.Integrity().Error("The font program has no /FontName");
    const std::string lowerName = foundation::LowerCase(pfb.FontName + " " + pfb.FullName);
    // One sign is enough: a name containing "Oblique" makes the font italic even when its angle is
    // 0.
    const bool italic = pfb.ItalicAngle != 0 || lowerName.find("italic") != std::string::npos ||
                        lowerName.find("oblique") != std::string::npos;
    fWeight = WeightOfName(pfb.Weight);
    fFamily = pfb.FamilyName.empty() ? pfb.FontName : pfb.FamilyName;
    std::string style;
    // Family "Foo Sans" (8) and full name "Foo Sans Bold" (13): 13 > 9, the prefix matches and
    // index 8 is a space, so the style is "Bold". "Foo Sansation" fails on the space. The size
    // test comes first because it keeps the index within the string.
    if (pfb.FullName.size() > fFamily.size() + 1 && pfb.FullName.compare(0, fFamily.size(), fFamily) == 0 &&
        pfb.FullName[fFamily.size()] == ' ')
        style = pfb.FullName.substr(fFamily.size() + 1);
    if (style.empty()) {
        // The limit agrees with the regular flag below: 500 gives "Regular", 600 gives "Bold".
        const bool bold = fWeight > 500;
        style = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
    }
    fSubFamily = style;
    fFamilyPref = fFamily;
    fSubFamilyPref = fSubFamily;
    fVersion = pfb.FontVersion;
    fJoinedCopyright = pfb.Copyright;
    fExtendedNaming->Copyright = pfb.Copyright;
    fFullFontName = pfb.FontName;
    fPostScriptName = pfb.FontName;
    // Judged by slant and weight, not by the style text: an upright "Condensed" of weight 400 is
    // still 'Y'.
    fRegular = !italic && fWeight <= 500 ? 'Y' : 'N';
    fItalic = italic ? 'Y' : 'N';
    fSymbol = pfb.StandardEncoding ? 'N' : 'Y';
    fMonospaced = pfb.IsFixedPitch ? 'Y' : 'N';
    fGlyphCount = pfb.GlyphCount;
    if (aFont.LoadFlags() & lfCharacterCount) fCharCount = pfb.GlyphCount;
}

void TPostScriptFontInformation::ExtractFromFont(TFontFormat* aFont) {
    // The program-only class derives from TPostScriptFont, so it must be tested first; the cast
    // below would accept it too and lead to the metrics header.
    if (auto* program = dynamic_cast<TPostScriptProgramFont*>(aFont)) {
        ExtractFromProgram(*program);
        return;
    }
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
    // The program's notice stands alone when it equals or contains the header's, or when the
    // header has none. So "A" with "A, B" gives "A, B", while "A" with "C" gives "A - C".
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
