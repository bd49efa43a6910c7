// The naming table: every name record in a tree by platform, encoding and language; strings
// are decoded on first use.
#pragma once

#include "service/fontfiles/tables.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace service {

// Rebuilds the bytes that the 16-bit units carry (a unit of 256 or more gives two bytes, high
// first) and converts them from aCodePage; empty when the conversion fails.
std::string DecodeCodePageString(std::u16string_view aText, unsigned aCodePage);

// Bytes a name table may still decode: records can share and overlap their strings, so the
// decoded text is bounded by the table's size rather than by the records' count.
struct TNameDecodeBudget {
    uint64_t Left = 0;
};

class TNameIdString {
public:
    TNameIdString(uint16_t aPlatformId, uint16_t aEncoding, uint16_t aLanguage,
                  TNameDecodeBudget* aBudget = nullptr)
        : fPlatformId(aPlatformId), fEncoding(aEncoding), fLanguage(aLanguage), fBudget(aBudget) {}
    void Clear() { fRawValue = nullptr; }
    // Keeps a view of the bytes: they belong to the font, which outlives its tables.
    void SetRawString(const uint8_t* aBuffer, uint32_t aSize);
    // The record's bytes as stored in the font (empty once decoded).
    std::string_view RawValue() const {
        return fRawValue ? std::string_view(reinterpret_cast<const char*>(fRawValue), fRawSize)
                         : std::string_view();
    }

    uint16_t PlatformId() const { return fPlatformId; }
    uint16_t EncodingId() const { return fEncoding; }
    uint16_t LanguageId() const { return fLanguage; }
    uint32_t RawSize() const { return fRawSize; }
    uint16_t NameId() const { return fNameId; }
    void SetNameId(uint16_t aNameId) { fNameId = aNameId; }
    // Decodes once, on first read (UTF-8).
    const std::string& Value() const;

private:
    uint16_t fPlatformId, fEncoding, fLanguage;
    TNameDecodeBudget* fBudget;
    mutable const uint8_t* fRawValue = nullptr;
    uint32_t fRawSize = 0;
    mutable std::string fValue;
    mutable bool fDecoded = false;
    uint16_t fNameId = 0;
};

class TLanguage {
public:
    explicit TLanguage(uint16_t aLanguageId) : fLanguageId(aLanguageId) {}
    uint16_t LanguageId() const { return fLanguageId; }
    TNameIdString* Add(std::unique_ptr<TNameIdString> aString);
    // Makes a string found by its name id once its id is set (the first one of an id wins).
    void IndexNameId(TNameIdString* aString);
    int IndexOf(uint16_t aNameId) const;
    TNameIdString* GetNameIdString(uint16_t aNameId) const;
    int Count() const { return int(fItems.size()); }
    TNameIdString* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    uint16_t fLanguageId;
    std::vector<std::unique_ptr<TNameIdString>> fItems;
    std::unordered_map<uint16_t, int> fFirstByNameId;
};

class TEncoding {
public:
    explicit TEncoding(uint16_t aEncodingId) : fEncodingId(aEncodingId) {}
    uint16_t EncodingId() const { return fEncodingId; }
    int Add(uint16_t aLanguageId);
    int IndexOf(uint16_t aLanguageId) const;
    TLanguage* GetLanguage(uint16_t aLanguageId) const;
    int Count() const { return int(fItems.size()); }
    TLanguage* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    uint16_t fEncodingId;
    std::vector<std::unique_ptr<TLanguage>> fItems;
    std::unordered_map<uint16_t, int> fIndex;
};

class TPlatform {
public:
    explicit TPlatform(uint16_t aPlatformId) : fPlatformId(aPlatformId) {}
    uint16_t PlatformId() const { return fPlatformId; }
    int Add(uint16_t aEncodingId);
    int IndexOf(uint16_t aEncodingId) const;
    int Count() const { return int(fItems.size()); }
    TEncoding* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    uint16_t fPlatformId;
    std::vector<std::unique_ptr<TEncoding>> fItems;
    std::unordered_map<uint16_t, int> fIndex;
};

class TPlatforms {
public:
    int Add(uint16_t aPlatform);
    int IndexOf(uint16_t aPlatform) const;
    int Count() const { return int(fItems.size()); }
    TPlatform* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    std::vector<std::unique_ptr<TPlatform>> fItems;
    std::unordered_map<uint16_t, int> fIndex;
};

class TSFNTNameTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeTag("name");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    const TPlatforms& Platforms() const { return fPlatforms; }
    TPlatform* GetPlatform(uint16_t aPlatformId) const;
    TEncoding* GetEncoding(uint16_t aPlatformId, uint16_t aEncodingId) const;

private:
    uint32_t fStringOffset = 0;
    TPlatforms fPlatforms;
    TNameDecodeBudget fDecodeBudget;
};

} // namespace service
