// Windows code pages: conversions between Unicode and the double-byte pages of legacy name
// and cmap data, and the coverage tests behind the OS/2 code-page ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

// One character code of a Windows code page (lead byte · 256 + trail byte for two bytes) as a
// Unicode code point; -1 when the page has none for it.
int32_t CodePageCharToUnicode(int32_t aCode, unsigned aCodePage);
// The code of a code point in a code page; -1 when the page cannot hold it.
int32_t UnicodeToCodePageChar(int32_t aCodePoint, unsigned aCodePage);
// The bytes of UTF-8 text in a code page; empty when the conversion gives nothing.
std::string UnicodeToCodePageString(std::string_view aText, unsigned aCodePage);
// UTF-8 text of a name-table string whose 16-bit units carry a double-byte code-page encoding;
// empty when the bytes do not decode.
std::string CodePageStringToUnicode(const std::u16string& aText, unsigned aCodePage);

bool IsWindowsLatin1Character(uint32_t aCodePoint);

// The repertoire of one code page as its resource lists it.
class TCodePageList {
public:
    // A stream that cannot be read as text gives an empty list.
    void LoadFromStream(std::string_view aBytes);
    // A missing file gives an empty list.
    void LoadFromFile(const std::string& aFileName);
    uint32_t GetUnicodeValue(size_t aIndex) const { return fValues.at(aIndex); }
    bool HasUnicodeValue(uint32_t aValue) const;
    size_t Count() const { return fValues.size(); }
    bool IgnoreLatin1 = true;

private:
    std::vector<uint32_t> fValues;
};

// Where the code-page resources ("MSWC1250.dat", ...) come from: answers false when it holds no
// resource of that name.
class ICodePageResourceGroup {
public:
    virtual ~ICodePageResourceGroup() = default;
    virtual bool SaveResourceToStream(const std::string& aName, std::string& aBytes) = 0;
};

// The resource group the host program registers; none in the desktop program.
extern ICodePageResourceGroup* CodePageResourceGroup;

// What the coverage tests ask of a font.
struct TCodePageFont {
    bool IsSymbol = false;
    uint32_t CurrentCodePageRange1 = 0;
    std::function<int32_t(int32_t)> GlyphIndexByCodepoint;
    std::function<bool(int32_t, int32_t)> SupportsCharacterRange;
};

class TCodePages {
public:
    // Whether the font maps enough of the code page's characters. A page whose resource is
    // missing or unreadable counts as not covered.
    bool HasCharacterInCodepage(const std::string& aName, const TCodePageFont& aFont) const;
    uint32_t CalculatedCodePageRange1(const TCodePageFont& aFont, uint32_t aCurrent) const;
    uint32_t CalculatedCodePageRange2(const TCodePageFont& aFont) const;
    uint64_t CalculatedCodePageRanges(const TCodePageFont& aFont) const;
};

extern TCodePages CodePages;

} // namespace fontengine
