// The naming table: every name record in a tree by platform, encoding and language; strings
// are decoded on first use.
#pragma once

#include "service/fontfiles/tables.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

// Rebuilds the bytes that the 16-bit units carry (a unit of 256 or more gives two bytes, high
// first) and converts them from aCodePage; empty when the conversion fails.
std::string DecodeCodePageString(std::u16string_view aText, unsigned aCodePage);

class TNameIdString {
public:
    TNameIdString(uint16_t aPlatformId, uint16_t aEncoding, uint16_t aLanguage)
        : fPlatformId(aPlatformId), fEncoding(aEncoding), fLanguage(aLanguage) {}
    void Clear() { fRawValue.clear(); fRawValue.shrink_to_fit(); }
    void SetRawString(const uint8_t* aBuffer, uint32_t aSize);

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
    mutable std::string fRawValue;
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
    int IndexOf(uint16_t aNameId) const;
    TNameIdString* GetNameIdString(uint16_t aNameId) const;
    int Count() const { return int(fItems.size()); }
    TNameIdString* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    uint16_t fLanguageId;
    std::vector<std::unique_ptr<TNameIdString>> fItems;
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
};

class TPlatforms {
public:
    int Add(uint16_t aPlatform);
    int IndexOf(uint16_t aPlatform) const;
    int Count() const { return int(fItems.size()); }
    TPlatform* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    std::vector<std::unique_ptr<TPlatform>> fItems;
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
};

} // namespace service
