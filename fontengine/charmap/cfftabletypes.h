// The structures of a CFF table: INDEXes, DICTs, charset, FDSelect, the operand stack, and the
// font set with its first font, whose charstrings the interpreter turns into outlines.
#pragma once

#include "fontengine/charmap/cffdatatypes.h"
#include "fontengine/model/base/fontdatatypes.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

class TBaseGlyphLayer;
class TContour;
class TOutlineContours;
class TTableCmap;
class TCFFFont;
class TCFFFontEntry;

// Up to 48 operands, taken from the bottom (in the order written) by DICT and path operators,
// plus the hint, mask and subroutine-depth counters of one charstring.
class TOperandStack {
public:
    static constexpr int kMaxOperands = 48;
    void Push(double aValue);
    double Pop();
    double Shift();
    int Count() const { return fCount; }
    double Bottom(int aIndex) const { return fItems[fStart + aIndex]; }
    void Clear() {
        fCount = 0;
        fStart = 0;
    }
    void Reset() {
        Clear();
        fHintCount = 0;
        fMaskBytes = 0;
        fDepth = 0;
    }
    // Strict raises when operands remain.
    void CheckEmpty(bool aStrict) const;

    int fHintCount = 0;
    int fMaskBytes = 0;
    int fDepth = 0;

private:
    std::array<double, kMaxOperands> fItems{};
    int fStart = 0, fCount = 0;
};

// The items of an INDEX as byte strings.
class TCFFStreamIndex {
public:
    // Reads the INDEX at aOffset of aTable and answers the offset after it. Item lengths are
    // checked against the table before anything is copied.
    size_t LoadFromTable(std::string_view aTable, size_t aOffset);
    void SaveToStream(foundation::TStream& aStream) const;
    size_t Count() const { return fItems.size(); }
    // Raises EArgumentOutOfRangeException for an index beyond the INDEX.
    const std::string& GetItem(size_t aIndex) const;
    std::string& AddItem() { return fItems.emplace_back(); }
    void Clear() { fItems.clear(); }

protected:
    std::vector<std::string> fItems;
};

class TCFFSubroutines : public TCFFStreamIndex {
public:
    void CalculateBias(int aCharstringType);
    void Clear() {
        TCFFStreamIndex::Clear();
        fBias = 0;
    }
    int fBias = 0;
};

class TCFFCharStrings : public TCFFStreamIndex {
public:
    // Runs charstring aIndex on aLayer; the result is in the interpreter's state.
    void LoadGlyph(size_t aIndex, const TCFFSubroutines& aLocal, const TCFFSubroutines& aGlobal,
                   const TCM& aMatrix, TBaseGlyphLayer& aLayer);

    bool IsComposite = false;
    int32_t CompositeCharacterCodeA = 0, CompositeCharacterCodeB = 0;
    int32_t CompositeCharacterCodeAOffsetX = 0, CompositeCharacterCodeAOffsetY = 0;
    std::array<double, 32> fTransientArray{};

private:
    class TInterpreter;
    friend class TInterpreter;
};

// Strings beyond the standard ones, in file order while loading.
class TCFFStringIndex {
public:
    void LoadFromTable(std::string_view aTable, size_t& aOffset);
    void SaveToStream(foundation::TStream& aStream) const;
    // The insertion number of an equal string, or of the string now added.
    int AddUnique(const std::string& aString);
    std::string GetString(int aIndex) const;
    int Count() const { return int(fStrings.size()); }
    void Clear() { fStrings.clear(); }

private:
    std::vector<std::string> fStrings;
};

class TCFFCharset {
public:
    std::string GetGlyphName(int aIndex) const;
    void SetGlyphName(int aIndex, const std::string& aName);
    void Add(const std::string& aValue) { fGlyphNames.push_back(aValue); }
    int Count() const { return int(fGlyphNames.size()); }
    void Clear() { fGlyphNames.clear(); }

private:
    std::vector<std::string> fGlyphNames;
};

class TCFFFDSelect {
public:
    // The Font DICT of a glyph; 0 for glyphs the table does not cover.
    int GetItem(int aIndex) const;
    std::vector<uint8_t> fEntries;
};

// A glyph as the writer encodes it: its name and advance width, and the contours of its outline
// at the instance being written.
struct TCFFSaveGlyph {
    std::string Name;
    const TOutlineContours* Contours = nullptr;
    int32_t AdvanceWidth = 0;
};

// One font of the set; also each Font DICT of a CID-keyed font.
class TCFFFontEntry : public foundation::TObjectEx {
public:
    explicit TCFFFontEntry(TCFFFont* aParent) : fParent(aParent) { InitIdentityMatrix(Matrix2); }
    FOUNDATION_CLASS(TCFFFontEntry);

    // Reads a top DICT (or a Font DICT of the FDArray) with the table for the data it points to.
    void LoadFromTable(std::string_view aTable, std::string_view aDict, bool aFontDict);
    size_t GetGlyphCount() const { return fCharStrings.Count(); }
    // Builds glyph aIndex's outline on aLayer. A charstring that cannot be run leaves the layer
    // with an empty outline and raises.
    void GetGlyphOutline(size_t aIndex, const TTableCmap* aCmap, TBaseGlyphLayer& aLayer);

    double fBlueScale = 0.039625, fBlueShift = 7, fBlueFuzz = 1, fExpansionFactor = 0.06;
    bool fForceBold = false;
    int32_t fUnderlinePosition = -100, fUnderlineThickness = 50;
    int32_t fCharStringType = 2;
    int32_t fDefaultWidthX = 0, fNominalWidthX = 0;
    bool fIsCID = false;
    TCM Matrix2{};
    std::string fVersion, fCopyright, fFamilyName, fFontName, fFullFontName, fWeight;
    std::array<double, 4> fFontBBox{};
    TCFFCharset fCharSet;
    TCFFCharStrings fCharStrings;
    TCFFSubroutines fSubr;
    TCFFFDSelect fFDSelect;
    std::vector<std::unique_ptr<TCFFFontEntry>> fFDArray;

    uint32_t fOffsetCharSet = 0, fOffsetCharStrings = 0, fOffsetFDArray = 0, fOffsetFDSelect = 0;

    // Writing: the glyphs to encode, in glyph order (glyph 0 named ".notdef").
    std::vector<TCFFSaveGlyph> fSaveGlyphs;
    // Encodes the charset, the charstrings and the private DICT and registers the top DICT's
    // strings; then the top DICT for a table whose top DICT INDEX starts at aAssumedOffset.
    void PrepareForSave(std::string& aCharset, std::string& aCharStrings, std::string& aPrivate);
    std::string SaveDict(size_t aAssumedOffset, size_t aStringsAndSubrsSize, size_t aCharsetSize,
                         size_t aCharStringsSize, size_t aPrivateSize, uint32_t& aOffsetCharset,
                         uint32_t& aOffsetCharStrings, uint32_t& aOffsetPrivate);
    std::string SavePrivateDict() const;

private:
    void LoadPrivateDict(std::string_view aTable, size_t aOffset, size_t aSize);
    void LoadCharset(std::string_view aTable);
    void LoadFDSelect(std::string_view aTable);
    const TCFFSubroutines& LocalSubroutinesOf(size_t aGlyph) const;

    TCFFFont* fParent;
};

class TCFFFont : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TCFFFont);
    // Reads the header, the name, top DICT, string and global subroutine INDEXes and the first font.
    void LoadFromTable(std::string_view aTable);
    int Count() const { return int(fFonts.size()); }
    TCFFFontEntry* GetItem(int aIndex) const { return fFonts.at(size_t(aIndex)).get(); }
    void Clear();
    // The string of a string identifier; empty for one outside both tables.
    std::string GetStringBySID(int aSID) const;
    int SetStringBySID(const std::string& aString);
    // Writes a table of exactly one font.
    void SaveToStream(foundation::TStream& aStream);

    std::vector<std::unique_ptr<TCFFFontEntry>> fFonts;
    TCFFStringIndex fNonStdStrings;
    TCFFSubroutines fSubrsGlobal;
    int fUnitsPerEm = 1000;
};

// Number encodings of the writer.
std::string EncodeDictInteger(int32_t aValue);
std::string EncodeCharstringInteger(int32_t aValue);
std::string EncodeDictReal(double aValue);
// One glyph's Type 2 charstring, with its width when it differs from aDefaultWidthX.
std::string EncodeCharString(const TOutlineContours* aContours, int32_t aAdvanceWidth, int32_t aDefaultWidthX,
                             int32_t aNominalWidthX);

// The operator names of debug messages: "Version (0)" ..., "Out of bounds %d" beyond the table.
std::string TopDictOperatorName(int aOperator);
std::string PrivateDictOperatorName(int aOperator);

} // namespace fontengine
