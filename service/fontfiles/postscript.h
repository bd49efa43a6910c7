// Windows PostScript Type 1 fonts: the PFM (index 0) and the PFB (index 1) read into one object.
#pragma once

#include "service/fontfiles/fontformats.h"

#include "foundation/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

#pragma pack(push, 1)
// Describes a Type 1 font as two sets of facts held by one font object: a metrics header section,
// kept with the names read beside it, and a plain struct of values taken from the font program.
// The reader works on a font it is given by pointer and does not own, and it carries its
// decryption state in its own members. The program-only font inherits both holders, but it has its
// own format class and its own loading step. Code that catalogues a font reads these holders
// afterwards, so loading has to come first.
struct TPFMSectionHeaderExt {
    uint16_t dfVersion;
    uint32_t dfSize;
    char dfCopyright[60];
    uint16_t dfType, dfPoints, dfVertRes, dfHorizRes, dfAscent, dfInternalLeading, dfExternalLeading;
    uint8_t dfItalic, dfUnderline, dfStrikeOut;
    uint16_t dfWeight;
    uint8_t dfCharSet;
    uint16_t dfPixWidth, dfPixHeight;
    uint8_t dfPitchAndFamily;
    uint16_t dfAvgWidth, dfMaxWidth;
    uint8_t dfFirstChar, dfLastChar, dfDefaultChar, dfBreakChar;
    uint16_t dfWidthBytes;
    uint32_t dfDevice, dfFace, dfBitsPointer, dfBitsOffset;
    uint16_t dfSizeFields;
    uint32_t dfExtMetricsOffset, dfExtentTable, dfOriginTable, dfPairKernTable, dfTrackKernTable,
        dfDriverInfo, dfReserved;
};
#pragma pack(pop)
// Byte packing keeps the struct equal to the layout in the file: dfSize sits at offset 2, right
// after a 16-bit field. With default alignment it would move to offset 4 and every later field
// would shift, which this check turns into a build error.
static_assert(sizeof(TPFMSectionHeaderExt) == 147, "PFM header is 147 bytes");

class TPostScriptFontSection {
public:
    explicit TPostScriptFontSection(TFontIntegrity* aFontIntegrity) : fIntegrity(aFontIntegrity) {}
    virtual ~TPostScriptFontSection() = default;
    virtual void LoadFromStream(foundation::TByteReader& aStream) = 0;
    TFontIntegrity* Integrity() const { return fIntegrity; }

protected:
    // Borrowed, not owned: the integrity log must outlive the section.
    TFontIntegrity* fIntegrity;
};

class TPostScriptFontSectionHeaderExt : public TPostScriptFontSection {
public:
    using TPostScriptFontSection::TPostScriptFontSection;
    void LoadFromStream(foundation::TByteReader& aStream) override;

    const TPFMSectionHeaderExt& Header() const { return fPFMSectionHeaderExt; }
    int Weight() const { return fPFMSectionHeaderExt.dfWeight; }
    int Width() const { return fPFMSectionHeaderExt.dfAvgWidth; }
    const std::string& WindowsName() const { return fWindowsName; }
    const std::string& PostScriptName() const { return fPostScriptName; }
    const std::string& Copyright() const { return fCopyright; }
    bool IsItalic() const { return fPFMSectionHeaderExt.dfItalic != 0; }
    // Medium still counts as regular: an upright 500 passes, while an upright 501 or an italic 400
    // does not.
    bool IsRegular() const { return !IsItalic() && Weight() <= 500; }
    // 2 is the Windows SYMBOL_CHARSET value.
    bool IsSymbol() const { return fPFMSectionHeaderExt.dfCharSet == 2; }
    std::string SubFamily() const;

private:
    std::string ReadName(foundation::TByteReader& aStream, uint32_t aOffset, const char* aInvalid,
                         const char* aJump, const char* aShort, const char* aTooLong);

    TPFMSectionHeaderExt fPFMSectionHeaderExt{};
    std::string fWindowsName, fPostScriptName, fCopyright;
};

struct TPostScriptFontPFBInfo {
    std::string FontName;
    // From the program's FontInfo: what a font without a PFM is catalogued by.
    std::string FamilyName, FullName, Weight;
    // Any value but 0 marks the font as slanted, whatever its sign: -12 counts as much as 12.
    double ItalicAngle = 0;
    // Starts as true, so a program is catalogued as a symbol font only if loading clears this.
    bool StandardEncoding = true;
    uint32_t FontVersion = 0;
    std::string Copyright;
    bool IsFixedPitch = false;
    uint32_t GlyphCount = 0;
};

class TPostScriptFont : public TFontFormat {
public:
    TPostScriptFont();
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }

    // ExtractFromFont dereferences this without a null test for a font that is not program-only,
    // so it must be set by then.
    std::unique_ptr<TPostScriptFontSectionHeaderExt> SectionHeaderExt;
    TPostScriptFontPFBInfo ResourcePFBInfo;

protected:
    void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) override;
};

// A Type 1 program on its own (.pfb, .pfa, .t1), as Linux ships them: with .afm metrics or none,
// never a PFM. The program is resource 0 and names the font itself.
class TPostScriptProgramFont : public TPostScriptFont {
public:
    static const TFontFormatClass& Class();
    // Class() is static and merely hides the base one, so this override is needed for a caller
    // holding a base pointer to get the program-only class.
    const TFontFormatClass& FormatClass() const override { return Class(); }

protected:
    void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) override;
};

class TPostScriptFontReader : public foundation::TObjectEx {
public:
    explicit TPostScriptFontReader(TPostScriptFont* aFont) : fFont(aFont) {}
    FOUNDATION_CLASS(TPostScriptFontReader);
    static bool CanLoadFromStream(const foundation::TByteReader& aStream);
    bool LoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags);
    // A segmented (PFB) or a plain (PFA) program: its first bytes tell which.
    static bool IsProgram(const foundation::TByteReader& aStream);
    void ReadProgram(foundation::TByteReader& aStream);

private:
    void ReadPFB(foundation::TByteReader& aStream);
    void ReadPFA(foundation::TByteReader& aStream);
    void ReadAsciiSegment(const uint8_t* aData, size_t aSize);
    void DecryptBinarySegment(const uint8_t* aData, size_t aSize);
    void ReadGlyphCount();

    TPostScriptFont* fFont;
    int32_t fTotalDecodedBytes = 0;
    // The key and the decrypted text are members, so they outlast a single call and depend on what
    // this reader did before; a new reader starts from the values given here.
    uint16_t fKey = 55665;
    std::string fDecrypted;
};

} // namespace service
