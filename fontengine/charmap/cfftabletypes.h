// The structures of a CFF table: INDEXes, DICTs, charset, FDSelect, the operand stack, and the
// font set with its first font, whose charstrings the interpreter turns into outlines.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/charmap/cffdatatypes.h"
#include "foundation/bytereader.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

class TCFFGlyphPen;
class TCFFOutlineSource;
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

// The part of a CFF table every structure is: it knows its font set and the font it belongs to.
class TCFFObject : public foundation::TObjectEx {
public:
    explicit TCFFObject(TCFFFont* aParent = nullptr, TCFFFontEntry* aEntry = nullptr)
        : fParent(aParent), fEntry(aEntry) {}
    FOUNDATION_CLASS(TCFFObject, FontException, "CFF");
    TCFFFont* Parent() const { return fParent; }
    TCFFFontEntry* Entry() const { return fEntry; }
    void SetParent(TCFFFont* aParent) { fParent = aParent; }
    virtual void Clear() {}
    virtual void SaveToStream(foundation::TStream& aStream) const = 0;

protected:
    TCFFFont* fParent;
    TCFFFontEntry* fEntry;
};

// The INDEX layout, shared by every kind of item list.
class TAbstractCFFIndex : public TCFFObject {
public:
    using TCFFObject::TCFFObject;
    virtual size_t Count() const { return 0; }
    virtual size_t ItemSize(size_t /*aIndex*/) const { return 0; }
    // Reads the INDEX at the reader's position (the reader holds the whole table) and leaves the
    // reader after it. Item lengths are checked against the table before anything is copied.
    void LoadFromReader(foundation::TByteReader& aReader);
    // Reads the INDEX at aOffset of aTable and answers the offset after it.
    size_t LoadFromTable(std::string_view aTable, size_t aOffset);
    void SaveToStream(foundation::TStream& aStream) const override;

protected:
    virtual void LoadItem(size_t aIndex, std::string_view aBytes, const foundation::TByteReader& aTable) = 0;
    virtual void SaveItem(size_t aIndex, foundation::TStream& aStream) const = 0;
};

// Owned byte strings, one per INDEX item.
using TMemoryStreamList = std::vector<std::string>;

// The items of an INDEX as byte strings.
class TCFFStreamIndex : public TAbstractCFFIndex {
public:
    using TAbstractCFFIndex::TAbstractCFFIndex;
    size_t Count() const override { return fItems.size(); }
    size_t ItemSize(size_t aIndex) const override { return GetItem(aIndex).size(); }
    // Raises EArgumentOutOfRangeException for an index beyond the INDEX.
    const std::string& GetItem(size_t aIndex) const;
    std::string& AddItem() { return fItems.emplace_back(); }
    void Clear() override { fItems.clear(); }

protected:
    void LoadItem(size_t aIndex, std::string_view aBytes, const foundation::TByteReader& aTable) override;
    void SaveItem(size_t aIndex, foundation::TStream& aStream) const override;
    TMemoryStreamList fItems;
};

class TCFFTopDictIndex : public TCFFStreamIndex {
public:
    using TCFFStreamIndex::TCFFStreamIndex;
};

class TCFFSubroutines : public TCFFStreamIndex {
public:
    using TCFFStreamIndex::TCFFStreamIndex;
    void CalculateBias(int aCharstringType);
    void Clear() override {
        TCFFStreamIndex::Clear();
        fBias = 0;
    }
    int fBias = 0;
};

class TCFFCharStrings : public TCFFStreamIndex {
public:
    using TCFFStreamIndex::TCFFStreamIndex;
    // Runs charstring aIndex through aPen; the result is in the interpreter's state.
    void LoadGlyph(size_t aIndex, const TCFFSubroutines& aLocal, const TCFFSubroutines& aGlobal,
                   const TCM& aMatrix, TCFFGlyphPen& aPen);
    // Encodes every glyph of the entry's outline source and writes
    // their INDEX. The charstrings read stay as they were.
    void SaveToStream(foundation::TStream& aStream) const override;

    bool IsComposite = false;
    int32_t CompositeCharacterCodeA = 0, CompositeCharacterCodeB = 0;
    int32_t CompositeCharacterCodeAOffsetX = 0, CompositeCharacterCodeAOffsetY = 0;
    std::array<double, 32> fTransientArray{};

private:
    class TInterpreter;
    friend class TInterpreter;
};

// Strings beyond the standard ones, in file order while loading.
class TCFFStringIndex : public TAbstractCFFIndex {
public:
    using TAbstractCFFIndex::TAbstractCFFIndex;
    size_t Count() const override { return fStrings.size(); }
    size_t ItemSize(size_t aIndex) const override { return AnsiBytes(aIndex).size(); }
    // The insertion number of an equal string, or of the string now added.
    int AddUnique(const std::string& aString);
    std::string GetString(int aIndex) const;
    void Clear() override { fStrings.clear(); }

protected:
    void LoadItem(size_t aIndex, std::string_view aBytes, const foundation::TByteReader& aTable) override;
    void SaveItem(size_t aIndex, foundation::TStream& aStream) const override;

private:
    std::string AnsiBytes(size_t aIndex) const;
    std::vector<std::string> fStrings;
};

// Owned font entries: the Font DICTs of a CID-keyed font, or the fonts of a font set.
using TCFFFontEntryList = std::vector<std::unique_ptr<TCFFFontEntry>>;

// The Font DICTs of a CID-keyed font, each read into an entry of its own.
class TCFFFDArray : public TAbstractCFFIndex {
public:
    using TAbstractCFFIndex::TAbstractCFFIndex;
    size_t Count() const override { return fEntries.size(); }
    TCFFFontEntry& GetItem(size_t aIndex) const { return *fEntries.at(aIndex); }
    void Clear() override { fEntries.clear(); }
    void SetParent(TCFFFont* aParent);

protected:
    void LoadItem(size_t aIndex, std::string_view aBytes, const foundation::TByteReader& aTable) override;
    // Raises "Not supported!".
    void SaveItem(size_t aIndex, foundation::TStream& aStream) const override;

private:
    TCFFFontEntryList fEntries;
};

class TAbstractCFFDict : public TCFFObject {
public:
    using TCFFObject::TCFFObject;
    virtual size_t CalculateDictSize() const { return 0; }
};

// The top DICT (or a Font DICT of the FDArray) of an entry.
class TCFFTopDICT : public TAbstractCFFDict {
public:
    using TAbstractCFFDict::TAbstractCFFDict;
    // Reads aDict into the entry, with the table for the data it points to.
    void LoadFromReader(const foundation::TByteReader& aTable, std::string_view aDict);
    // The DICT for a table whose top DICT INDEX begins at aAssumedOffset, followed by
    // aStringsAndSubrsSize bytes of strings and global subroutines and then the entry's charset,
    // charstrings and private DICT; the offsets it plans are kept in the v fields.
    std::string Save(size_t aAssumedOffset, size_t aStringsAndSubrsSize, size_t aCharsetSize,
                     size_t aFDSelectSize, size_t aCharStringsSize, size_t aPrivateSize);
    // The DICT as last saved.
    void SaveToStream(foundation::TStream& aStream) const override;

    uint32_t fOffsetCharSet = 0, fOffsetCharStrings = 0, fOffsetFDArray = 0, fOffsetFDSelect = 0;
    uint32_t vOffsetCharset = 0, vOffsetCharStrings = 0, vOffsetPrivate = 0;
    // CID-keyed: where the FDSelect and the FDArray go, and the FDArray's one Font DICT.
    uint32_t vOffsetFDSelect = 0, vOffsetFDArray = 0;
    const std::string& SavedFDArray() const { return fSavedFDArray; }

private:
    std::string fSaved, fSavedFDArray;
};

class TCFFPrivateDICT : public TAbstractCFFDict {
public:
    using TAbstractCFFDict::TAbstractCFFDict;
    // Reads the aSize bytes at aOffset of the table into the entry, with its local subroutines.
    void LoadFromReader(const foundation::TByteReader& aTable, size_t aOffset, size_t aSize);
    void SaveToStream(foundation::TStream& aStream) const override;
    size_t fStartOfPrivateDict = 0;
};

// The encoding is never read; written, it is format 0 without codes.
class TCFFEncoding : public TCFFObject {
public:
    using TCFFObject::TCFFObject;
    void SaveToStream(foundation::TStream& aStream) const override;
};

class TCFFCharset : public TCFFObject {
public:
    using TCFFObject::TCFFObject;
    std::string GetGlyphName(int aIndex) const;
    void SetGlyphName(int aIndex, const std::string& aName);
    void Add(const std::string& aValue) { fGlyphNames.push_back(aValue); }
    int Count() const { return int(fGlyphNames.size()); }
    void Clear() override { fGlyphNames.clear(); }
    // Format 0: the SID of every name after the first (glyph 0 is .notdef). A CID-keyed entry
    // writes format 2 with one range: glyph i is CID i.
    void SaveToStream(foundation::TStream& aStream) const override;

private:
    std::vector<std::string> fGlyphNames;
};

class TCFFFDSelect : public TCFFObject {
public:
    using TCFFObject::TCFFObject;
    // The Font DICT of a glyph; 0 for glyphs the table does not cover.
    int GetItem(int aIndex) const;
    void Clear() override { fEntries.clear(); }
    // A CID-keyed entry writes format 3 with one range: every glyph uses the one Font DICT.
    void SaveToStream(foundation::TStream& aStream) const override;
    std::vector<uint8_t> fEntries;
};

// The encoder of one glyph: its cubic contours (none for a glyph without an outline) as a Type 2
// charstring, with the width when it is not the entry's default.
class TCFFCharString : public TCFFObject {
public:
    TCFFCharString(TCFFFont* aParent, TCFFFontEntry* aEntry, const TOutlineContours* aContours,
                   int32_t aAdvanceWidth)
        : TCFFObject(aParent, aEntry), fContours(aContours), fAdvanceWidth(aAdvanceWidth) {}
    void SaveToStream(foundation::TStream& aStream) const override;

private:
    const TOutlineContours* fContours;
    int32_t fAdvanceWidth;
};

struct TCFFFontSaveStreams {
    foundation::TMemoryStream fNonStdStringStream, fSubrsGlobalStream;
    void Clear();
    void Rewind();
};

class TCFFFontEntrySaveStreams : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TCFFFontEntrySaveStreams);
    foundation::TMemoryStream& CharSetStream() { return fCharSetStream; }
    foundation::TMemoryStream& CharStringStream() { return fCharStringStream; }
    foundation::TMemoryStream& EncodingStream() { return fEncodingStream; }
    foundation::TMemoryStream& SubroutineStream() { return fSubroutineStream; }
    foundation::TMemoryStream& PrivateDictStream() { return fPrivateDictStream; }
    void Rewind();

private:
    foundation::TMemoryStream fCharSetStream, fCharStringStream, fEncodingStream, fSubroutineStream,
        fPrivateDictStream;

public:
    // The FDSelect of a CID-keyed entry.
    foundation::TMemoryStream fFDSelectStream;
};

// One font of the set; also each Font DICT of a CID-keyed font.
class TCFFFontEntry : public TCFFObject {
public:
    explicit TCFFFontEntry(TCFFFont* aParent);
    ~TCFFFontEntry() override;
    // Makes the entry, its parts and its Font DICTs answer to aParent.
    void SetParent(TCFFFont* aParent);
    FOUNDATION_CLASS(TCFFFontEntry, FontException, "CFF");

    // Reads a top DICT (or a Font DICT of the FDArray) with the table for the data it points to.
    void LoadFromReader(const foundation::TByteReader& aTable, std::string_view aDict, bool aFontDict);
    size_t GetGlyphCount() const { return fCharStrings.Count(); }
    // Draws glyph aIndex's outline through aPen. A charstring that cannot be run leaves the glyph
    // with an empty outline and raises.
    void GetGlyphOutline(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen& aPen);
    void GetGlyphOutline(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen&& aPen) {
        GetGlyphOutline(aIndex, aCmap, aPen);
    }

    double fBlueScale = 0.039625, fBlueShift = 7, fBlueFuzz = 1, fExpansionFactor = 0.06;
    bool fForceBold = false;
    int32_t fUnderlinePosition = -100, fUnderlineThickness = 50;
    int32_t fCharStringType = 2;
    int32_t fDefaultWidthX = 0, fNominalWidthX = 0;
    bool fIsCID = false;
    // The ROS of a CID-keyed font, written back with it.
    std::string fRegistry = "Adobe", fOrdering = "Identity";
    int32_t fSupplement = 0;
    bool IsCIDFont() const { return fIsCID; }
    TCM Matrix2{};
    std::string fVersion, fCopyright, fFamilyName, fFontName, fFullFontName, fWeight;
    std::array<double, 4> fFontBBox{};
    TCFFTopDICT fTopDict;
    TCFFPrivateDICT fPrivateDict;
    TCFFCharset fCharSet;
    TCFFCharStrings fCharStrings;
    TCFFEncoding fEncoding;
    TCFFSubroutines fSubr;
    TCFFFDSelect fFDSelect;
    TCFFFDArray fFDArray;

    // Writing: the glyphs the charstrings and the charset come from (a font at one location).
    std::shared_ptr<const TCFFOutlineSource> fOutlineSource;
    std::unique_ptr<TCFFFontEntrySaveStreams> fSaveStreams;
    uint32_t fOffsetCharset = 0, fOffsetCharStrings = 0, fOffsetPrivate = 0;
    // Writes the charset, the charstrings, the local subroutines and the private DICT into the
    // save streams and registers the strings the top DICT needs.
    void PrepareForSave();
    // The top DICT for a table whose top DICT INDEX begins at aAssumedOffset, with
    // aStringsAndSubrsSize bytes of strings and global subroutines before the entry's data.
    std::string SaveDict(size_t aAssumedOffset, size_t aStringsAndSubrsSize);
    std::string SavePrivateDict() const;
    // The charset, charstrings and private DICT at their planned offsets; aTable holds what is
    // written before them.
    void SaveToTable(std::string& aTable) const;
    void SaveToStream(foundation::TStream& aStream) const override;

private:
    friend class TCFFTopDICT;
    friend class TCFFPrivateDICT;
    void LoadCharset(const foundation::TByteReader& aTable);
    void LoadFDSelect(const foundation::TByteReader& aTable);
    const TCFFSubroutines& LocalSubroutinesOf(size_t aGlyph) const;
};

class TCFFFont : public foundation::TObjectEx {
public:
    TCFFFont();
    ~TCFFFont() override;
    // A moved font set takes its fonts along: they answer to the new set.
    TCFFFont(TCFFFont&& aSource) noexcept;
    TCFFFont& operator=(TCFFFont&& aSource) noexcept;
    FOUNDATION_CLASS(TCFFFont, FontException, "CFF");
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

    TCFFFontEntryList fFonts;
    TCFFStringIndex fNonStdStrings;
    TCFFSubroutines fSubrsGlobal;
    int fUnitsPerEm = 1000;
    std::unique_ptr<TCFFFontSaveStreams> fSaveStreams;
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
