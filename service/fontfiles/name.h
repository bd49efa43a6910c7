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

// The text of a record's bytes under its platform and encoding.
std::string DecodeNameBytes(std::string_view aBytes, uint16_t aPlatformId, uint16_t aEncodingId);

// Decoded strings of one name table. Records that share their bytes share one decoded text, and
// the bytes decoded in all are bounded by the table's size, so records that overlap cannot make
// the decoded text grow with their count.
class TNameDecodeCache {
public:
    struct TKey {
        const void* Data;
        size_t Size;
        uint16_t PlatformId, EncodingId;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& k) const {
            return std::hash<const void*>()(k.Data) ^ (k.Size * 31) ^ (size_t(k.PlatformId) << 20) ^
                   (size_t(k.EncodingId) << 40);
        }
    };
    uint64_t Left = 0;
    // The decoded text of the bytes; nullptr when the table's allowance is spent.
    const std::string* Decode(std::string_view aBytes, uint16_t aPlatformId, uint16_t aEncodingId);

private:
    std::unordered_map<TKey, std::string, THash> fValues;
};

class TNameIdString {
public:
    TNameIdString(uint16_t aPlatformId, uint16_t aEncoding, uint16_t aLanguage,
                  TNameDecodeCache* aCache = nullptr)
        : fPlatformId(aPlatformId), fEncoding(aEncoding), fLanguage(aLanguage), fCache(aCache) {}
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
    TNameDecodeCache* fCache;
    mutable const uint8_t* fRawValue = nullptr;
    uint32_t fRawSize = 0;
    mutable std::string fValue; // the decoded text when the record has no table's cache
    mutable const std::string* fResult = nullptr;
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
    static constexpr uint32_t Signature = MakeSfntTag("name");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    const TPlatforms& Platforms() const { return fPlatforms; }
    TPlatform* GetPlatform(uint16_t aPlatformId) const;
    TEncoding* GetEncoding(uint16_t aPlatformId, uint16_t aEncodingId) const;

private:
    uint32_t fStringOffset = 0;
    TPlatforms fPlatforms;
    TNameDecodeCache fDecodeCache;
};

} // namespace service
