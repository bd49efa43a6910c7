// The sfnt container shared by TrueType and OpenType files, and its reader.
#pragma once

#include "service/fontfiles/tables.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace service {

struct TOffsetTable {
    uint32_t sfnt_version = 0;
    uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
};

struct TTableRecord {
    uint32_t tag = 0, checkSum = 0, offset = 0, length = 0;
};

class TSFNTFont : public TFontFormat {
public:
    ~TSFNTFont() override;
    void Clear() override;
    const TSFNTTableList& Tables() const { return fTables; }
    TSFNTTableList& Tables() { return fTables; }
    // The font takes ownership and lists the table.
    void AddTable(std::unique_ptr<TSFNTTable> aTable);
    static bool IsKnownSfntExtension(const std::string& aFileExt);
    // The first owned table loaded at this offset, or nullptr.
    TSFNTTable* OwnedTableAtOffset(uint32_t aOffset) const;

protected:
    TSFNTTableList fTables;
    std::vector<std::unique_ptr<TSFNTTable>> fOwnedTables;
    std::unordered_map<uint32_t, TSFNTTable*> fFirstByOffset;
};

class TSFNTFontReader {
public:
    explicit TSFNTFontReader(TSFNTFont* aFont) : fFont(aFont), fKnownChecksums(aFont->KnownChecksums()) {}
    virtual ~TSFNTFontReader() = default;

    // Reads the font at the stream's position (0, or a collection member's offset).
    virtual void LoadFromStream(foundation::TByteReader& aStream);
    TSFNTFont* Font() const { return fFont; }
    const TOffsetTable& OffsetTable() const { return fOffsetTable; }
    const std::vector<TTableRecord>& TableRecords() const { return fTableRecordList; }

protected:
    virtual void ReadOffsetTable();
    virtual void ReadTableRecords();
    virtual void LoadTables();
    virtual void CheckOffsetTable();
    virtual void DoTableChecksumFailed(TSFNTTable& aTable, uint32_t aExpected);
    // Creates and loads one table; a table whose loader raises is freed before the error goes on.
    std::unique_ptr<TSFNTTable> LoadTable(const TTableRecord& aRecord, TFontIntegrity& aIntegrity);
    // The checksum of a left-out window, or nullptr when the bytes are there to sum.
    const uint32_t* KnownChecksum(uint32_t aTag, uint32_t aOffset, uint64_t aLength) const;

    TSFNTFont* fFont;
    // Of the tables whose bytes the font was not given (see TFontImage).
    const TKnownChecksums* fKnownChecksums;
    TOffsetTable fOffsetTable;
    foundation::TByteReader* fStream = nullptr;
    std::vector<TTableRecord> fTableRecordList;
};

class TTrueTypeFontReader : public TSFNTFontReader {
public:
    using TSFNTFontReader::TSFNTFontReader;
    static bool CanLoadFromStream(const foundation::TByteReader& aStream);
};

class TOpenTypeFontReader : public TSFNTFontReader {
public:
    using TSFNTFontReader::TSFNTFontReader;
    static bool CanLoadFromStream(const foundation::TByteReader& aStream);

protected:
    void DoTableChecksumFailed(TSFNTTable& aTable, uint32_t aExpected) override;
};

class TTrueTypeFont : public TSFNTFont {
public:
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }

protected:
    void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) override;
};

class TOpenTypeFont : public TSFNTFont {
public:
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }

protected:
    void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) override;
};

} // namespace service
