// A light reader and writer of one sfnt font that keeps every table as raw bytes. Its one job is to
// give a font a name of its own before the font cache loads it privately, so that the name stands
// for that cached font alone even when a font of the same name is installed.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

using foundation::Exception;

FOUNDATION_EXCEPTION(ESimpleTrueTypeFontException, Exception);

// A 16.16 value as the file holds it.
struct TFixedRec {
    uint16_t High = 0;
    uint16_t Low = 0;
};

struct TTrueTypeFontHeader {
    TFixedRec SFNTVersion;
    uint16_t numTables = 0;
    uint16_t searchRange = 0;
    uint16_t entrySelector = 0;
    uint16_t rangeShift = 0;
};

struct TTrueTypeTableEntry {
    char Tag[4] = {' ', ' ', ' ', ' '};
    uint32_t CheckSum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;

    std::string TagString() const { return std::string(Tag, 4); }
};

class TTrueTypeTableInfoList;

class TTrueTypeTableInfo : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TTrueTypeTableInfo);
    // Appends itself to aList, which owns it from then on.
    explicit TTrueTypeTableInfo(TTrueTypeTableInfoList& aList);

    int Id = 0;
    std::unique_ptr<foundation::TMemoryStream> Stream;
    TTrueTypeTableEntry Entry;
};

class TTrueTypeTableInfoList {
public:
    int Count() const { return int(fItems.size()); }
    TTrueTypeTableInfo& operator[](int aIndex) const { return *fItems.at(size_t(aIndex)); }

    // The last table tagged with the first four characters of aTag shrinks to one 16-bit zero.
    bool TruncTable(const std::string& aTag);
    void SortByIndex();
    void SortByOffset();
    int NextId() { return ++fLastId; }
    // The last table with that tag, or none.
    TTrueTypeTableInfo* Find(const std::string& aTag) const;

private:
    friend class TTrueTypeTableInfo;
    std::vector<std::unique_ptr<TTrueTypeTableInfo>> fItems;
    int fLastId = 0;
};

// The naming classes of this reader: only what renaming needs.
struct TNameField {
    uint16_t NameID = 0;
    std::u16string NameString;
};

class TNameLanguageList {
public:
    explicit TNameLanguageList(uint16_t aLanguageID) : LanguageID(aLanguageID) {}
    uint16_t LanguageID;
    TNameField& Get(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    int Count() const { return int(fItems.size()); }
    void SetNameString(uint16_t aNameID, const std::u16string& aNameString);

private:
    std::vector<std::unique_ptr<TNameField>> fItems;
};

class TNamePlatformList {
public:
    TNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID)
        : PlatformID(aPlatformID), PlatformSpecificEncodingID(aEncodingID) {}
    uint16_t PlatformID;
    uint16_t PlatformSpecificEncodingID;
    TNameLanguageList& Get(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    int Count() const { return int(fItems.size()); }
    // The last list of that language, or none.
    TNameLanguageList* GetNameLanguageList(uint16_t aLanguageID) const;
    void SetNameStringEx(uint16_t aLanguageID, uint16_t aNameID, const std::u16string& aNameString);

private:
    std::vector<std::unique_ptr<TNameLanguageList>> fItems;
};

class TNameList {
public:
    TNamePlatformList& Get(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    int Count() const { return int(fItems.size()); }
    TNamePlatformList* GetNamePlatformList(uint16_t aPlatformID, uint16_t aEncodingID) const;
    TNamePlatformList& AddPlatformList(uint16_t aPlatformID, uint16_t aEncodingID);
    void SetNameString(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameID,
                       const std::u16string& aNameString);

private:
    std::vector<std::unique_ptr<TNamePlatformList>> fItems;
};

// One name record as it will be written.
class TExtendedNameField {
public:
    TExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID, uint16_t aNameID,
                       const std::u16string& aNameString);

    const std::u16string& NameString() const { return FNameString; }
    uint16_t PlatformID() const { return FPlatformID; }
    void SetNameString(const std::u16string& aValue);
    void SetPlatformID(uint16_t aValue);
    // Bytes per character: 2 on the Unicode and Windows platforms, 1 elsewhere.
    int CharWidth() const { return (FPlatformID == 0 || FPlatformID == 3) ? 2 : 1; }
    uint16_t GetEmbeddedFieldStringOffset() const;

    uint16_t PlatformSpecificEncodingID;
    uint16_t LanguageID;
    uint16_t NameID;
    uint16_t StringLength = 0;
    uint16_t StringOffset = 0;
    TExtendedNameField* EmbeddedField = nullptr;
    uint16_t EmbeddedOffset = 0;

private:
    void UpdateStringLength();
    std::u16string FNameString;
    uint16_t FPlatformID;
};

class TExtendedNameFieldList {
public:
    explicit TExtendedNameFieldList(const TNameList& aNameList);
    void AddExtendedNameField(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aLanguageID,
                              uint16_t aNameID, const std::u16string& aNameString);
    // Shares strings when aCompressed, then orders the records as the table wants them and gives
    // every stored string its offset.
    void CalculateOffsets(bool aCompressed);
    TExtendedNameField& Get(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    int GetCount() const { return int(fItems.size()); }

private:
    std::vector<std::unique_ptr<TExtendedNameField>> fItems;
};

class TTableName : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TTableName, ESimpleTrueTypeFontException);

    TNameList NameList;
    bool FCompressTable = true;

    // Reads only the platform and encoding pairs of the records; names themselves are dropped.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStreamData) const;
};

class TSimpleTrueTypeFont : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TSimpleTrueTypeFont, ESimpleTrueTypeFontException, "SimpleTrueTypeFont");

    bool LoadFromStream(foundation::TStream& aStream);
    bool LoadFromFile(const std::string& aFileName);
    // False for a font with a style attributes table: its names are tied to its axes.
    bool CanChangeFontName() const;
    void SetFontName(const std::string& aName);
    void SaveToStream(foundation::TStream& aStream);
    void SaveToFile(const std::string& aFileName);

    TTrueTypeTableInfoList& Tables() { return fTables; }
    int64_t Size() const { return fSize; }
    const TTrueTypeFontHeader& Header() const { return fHeader; }

private:
    TTrueTypeTableInfo* fTableName = nullptr;
    TTrueTypeTableInfoList fTables;
    int64_t fSize = 0;
    TTrueTypeFontHeader fHeader;
};

// Stream helpers of the reader.
void WriteWordBE(foundation::TStream& aStream, uint16_t aValue);
void WriteLongBE(foundation::TStream& aStream, uint32_t aValue);
void WriteUTF16BE(foundation::TStream& aStream, const std::u16string& aText);
void WriteAnsiBytes(foundation::TStream& aStream, const std::string& aBytes);
// The sum of the aLength div 4 big-endian words from aPosition; the position moves.
uint32_t CalcStreamChecksum(foundation::TStream& aStream, int64_t aPosition, int64_t aLength);

} // namespace app
