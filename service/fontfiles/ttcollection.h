// TrueType and OpenType collections: member fonts that share table objects by offset.
#pragma once

#include "service/fontfiles/sfntfont.h"

#include <memory>
#include <vector>

namespace service {

class TTrueTypeCollection;

class TTrueTypeCollectionFont : public TSFNTFont {
public:
    explicit TTrueTypeCollectionFont(TTrueTypeCollection* aParentFont) : fParentFont(aParentFont) {}
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }
    // The collection owns the tables: only the member's list is emptied.
    void Clear() override { fTables.clear(); }

    TTrueTypeCollection* ParentFont() const { return fParentFont; }
    bool ContainsCFFBasedOutlines() const { return fContainsCFFBasedOutlines; }
    void SetContainsCFFBasedOutlines(bool aValue) { fContainsCFFBasedOutlines = aValue; }
    void SetLoadFlags(TFontFormatLoadFlags aFlags) { fLoadFlags = aFlags; }

protected:
    void DoLoadFromStream(foundation::TByteReader&, int, TFontFormatLoadFlags) override {}

private:
    TTrueTypeCollection* fParentFont;
    bool fContainsCFFBasedOutlines = false;
};

class TTrueTypeCollection : public TSFNTFont {
public:
    static const TFontFormatClass& Class();
    const TFontFormatClass& FormatClass() const override { return Class(); }
    void Clear() override;

    const std::vector<std::unique_ptr<TTrueTypeCollectionFont>>& Fonts() const { return fFonts; }
    void AddFont(std::unique_ptr<TTrueTypeCollectionFont> aFont) { fFonts.push_back(std::move(aFont)); }

protected:
    void DoLoadFromStream(foundation::TByteReader& aStream, int aIndex, TFontFormatLoadFlags aFlags) override;

private:
    std::vector<std::unique_ptr<TTrueTypeCollectionFont>> fFonts;
};

class TTTCReader {
public:
    explicit TTTCReader(TTrueTypeCollection* aFont) : fFont(aFont) {}
    static bool CanLoadFromStream(const foundation::TByteReader& aStream);
    void LoadFromStream(foundation::TByteReader& aStream);

    // More members than this end the read.
    static constexpr uint32_t kMaxFonts = 0x7FFF;
    // Members with their own directories read at most the file's worth of records; one more full
    // directory allows members that share one.
    static uint64_t RecordBudget(uint64_t aFileSize) { return aFileSize / 16 + 0x10000; }

private:
    void ReadHeader();
    void CheckOffsets();

    TTrueTypeCollection* fFont;
    foundation::TByteReader* fStream = nullptr;
    std::vector<uint32_t> fOffsetTable;
    int32_t fNumFonts = 0;
    uint64_t fRecordBudget = 0;
};

class TTTCFontReader : public TSFNTFontReader {
public:
    // aRecordBudget: directory records the collection may still read; members whose
    // directories overlap could otherwise make the work grow far beyond the file.
    TTTCFontReader(TTrueTypeCollectionFont* aFont, uint64_t* aRecordBudget)
        : TSFNTFontReader(aFont), fMember(aFont), fRecordBudget(aRecordBudget) {
        fKnownChecksums = aFont->ParentFont()->KnownChecksums();
    }

protected:
    void ReadTableRecords() override;
    void LoadTables() override;

private:
    TTrueTypeCollectionFont* fMember;
    uint64_t* fRecordBudget;
};

} // namespace service
