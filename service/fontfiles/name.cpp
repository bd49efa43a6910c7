/*
 * Sorts the records of a name table into a tree of platforms, encodings, languages and strings,
 * and turns their bytes into UTF-8 on demand. LoadFromStream builds the tree and gives the strings
 * a view of their bytes and a pointer to the table's cache, without decoding. Value() later asks
 * that cache, which spends an allowance set during loading and calls DecodeNameBytes for new
 * bytes. The tree levels pair a vector of owned items with a map from id to vector index, so an
 * item must keep its position once added.
 */
#include "service/fontfiles/name.h"

#include "platform/codepage.h"

#include "foundation/strings.h"

namespace service {

std::string DecodeCodePageString(std::u16string_view aText, unsigned aCodePage) {
    std::string bytes;
    bytes.reserve(aText.size() * 2);
    for (char16_t u : aText) {
        // The unit 0x8140 gives the bytes 81 40, and 0x0041 gives just 41; a zero high byte would
        // reach the converter as a character of its own.
        if (u >= 256) bytes += char(uint8_t(u >> 8));
        bytes += char(uint8_t(u));
    }
    return platform::CodePageToUtf8(bytes, aCodePage).value_or(std::string());
}

// Has to come before the first Value(): once a result is set, new bytes no longer change the text.
void TNameIdString::SetRawString(const uint8_t* aBuffer, uint32_t aSize) {
    fRawValue = aBuffer;
    fRawSize = aSize;
}

namespace {
std::string CutAtNul(std::string aText) {
    size_t nul = aText.find('\0');
    if (nul != std::string::npos) aText.resize(nul);
    return aText;
}
} // namespace

std::string DecodeNameBytes(std::string_view aBytes, uint16_t aPlatformId, uint16_t aEncodingId) {
    std::string value;
    if (aPlatformId == piUnicode || aPlatformId == piWindows) {
        // Units are stored high byte first. An odd last byte is dropped: 5 bytes give 2 units.
        std::u16string units(aBytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = char16_t((uint16_t(uint8_t(aBytes[2 * i])) << 8) | uint8_t(aBytes[2 * i + 1]));
        // The text ends at its first NUL, whatever the encoding.
        size_t nul = units.find(u'\0');
        if (nul != std::u16string::npos) units.resize(nul);
        // 0 stands for units that are UTF-16 already; the three encodings below carry code page
        // bytes inside their units instead.
        unsigned codePage = 0;
        if (aPlatformId == piWindows) {
            if (aEncodingId == 3) codePage = 936;
            if (aEncodingId == 4) codePage = 950;
            if (aEncodingId == 5) codePage = 949;
        }
        value = codePage ? DecodeCodePageString(units, codePage) : foundation::Utf16ToUtf8(units);
    } else if (aPlatformId == piMacintosh) {
        std::string bytes = CutAtNul(std::string(aBytes));
        // Encodings 0 to 3 map to the Macintosh code pages 10000 to 10003.
        unsigned codePage = aEncodingId <= 3 ? 10000 + aEncodingId : platform::kSystemCodePage;
        value = platform::CodePageToUtf8(bytes, codePage).value_or(std::string());
    }
    // The second cut is needed because rebuilt bytes can hold a NUL again: the unit 0x4100 passes
    // the first cut and becomes 41 00.
    return CutAtNul(std::move(value));
}

const std::string* TNameDecodeCache::Decode(std::string_view aBytes, uint16_t aPlatformId,
                                            uint16_t aEncodingId) {
    // The key holds the address of the bytes, not their content, so equal text stored in two
    // places is decoded and paid for twice.
    TKey key{aBytes.data(), aBytes.size(), aPlatformId, aEncodingId};
    auto it = fValues.find(key);
    if (it != fValues.end()) return &it->second;
    // Testing before subtracting keeps the unsigned allowance from wrapping. A text found above
    // costs nothing.
    if (Left < aBytes.size()) return nullptr;
    Left -= aBytes.size();
    // TNameIdString keeps this pointer; elements of an unordered_map stay in place when it
    // rehashes.
    return &fValues.emplace(key, DecodeNameBytes(aBytes, aPlatformId, aEncodingId)).first->second;
}

const std::string& TNameIdString::Value() const {
    if (fResult) return *fResult;
    std::string_view raw = RawValue();
    // The view is taken first, since RawValue() is empty once the pointer is cleared.
    fRawValue = nullptr;
    // The own, still empty text is the default, and stays the result for good when the cache's
    // allowance is spent.
    fResult = &fValue;
    if (!fCache)
        fValue = DecodeNameBytes(raw, fPlatformId, fEncoding);
    else if (const std::string* shared = fCache->Decode(raw, fPlatformId, fEncoding))
        fResult = shared;
    return *fResult;
}

// The returned pointer survives growth of the vector, which moves the owners and not the strings.
TNameIdString* TLanguage::Add(std::unique_ptr<TNameIdString> aString) {
    fItems.push_back(std::move(aString));
    return fItems.back().get();
}

// Searches from the end, where a string just added is found at the first comparison.
void TLanguage::IndexNameId(TNameIdString* aString) {
    for (size_t i = fItems.size(); i-- > 0;)
        if (fItems[i].get() == aString) {
            fFirstByNameId.emplace(aString->NameId(), int(i));
            return;
        }
}

int TLanguage::IndexOf(uint16_t aNameId) const {
    auto it = fFirstByNameId.find(aNameId);
    return it == fFirstByNameId.end() ? -1 : it->second;
}

TNameIdString* TLanguage::GetNameIdString(uint16_t aNameId) const {
    int i = IndexOf(aNameId);
    return i < 0 ? nullptr : fItems[size_t(i)].get();
}

// Does not look for an existing id: a second one would be stored but stay hidden from IndexOf, as
// emplace keeps the first index. LoadFromStream asks IndexOf first.
int TEncoding::Add(uint16_t aLanguageId) {
    fItems.push_back(std::make_unique<TLanguage>(aLanguageId));
    fIndex.emplace(aLanguageId, int(fItems.size()) - 1);
    return int(fItems.size()) - 1;
}

int TEncoding::IndexOf(uint16_t aLanguageId) const {
    auto it = fIndex.find(aLanguageId);
    return it == fIndex.end() ? -1 : it->second;
}

TLanguage* TEncoding::GetLanguage(uint16_t aLanguageId) const {
    int i = IndexOf(aLanguageId);
    return i < 0 ? nullptr : fItems[size_t(i)].get();
}

int TPlatform::Add(uint16_t aEncodingId) {
    fItems.push_back(std::make_unique<TEncoding>(aEncodingId));
    fIndex.emplace(aEncodingId, int(fItems.size()) - 1);
    return int(fItems.size()) - 1;
}

int TPlatform::IndexOf(uint16_t aEncodingId) const {
    auto it = fIndex.find(aEncodingId);
    return it == fIndex.end() ? -1 : it->second;
}

int TPlatforms::Add(uint16_t aPlatform) {
    fItems.push_back(std::make_unique<TPlatform>(aPlatform));
    fIndex.emplace(aPlatform, int(fItems.size()) - 1);
    return int(fItems.size()) - 1;
}

int TPlatforms::IndexOf(uint16_t aPlatform) const {
    auto it = fIndex.find(aPlatform);
    return it == fIndex.end() ? -1 : it->second;
}

TPlatform* TSFNTNameTable::GetPlatform(uint16_t aPlatformId) const {
    int i = fPlatforms.IndexOf(aPlatformId);
    return i < 0 ? nullptr : fPlatforms.Items(i);
}

TEncoding* TSFNTNameTable::GetEncoding(uint16_t aPlatformId, uint16_t aEncodingId) const {
    TPlatform* p = GetPlatform(aPlatformId);
    if (!p) return nullptr;
    int i = p->IndexOf(aEncodingId);
    return i < 0 ? nullptr : p->Items(i);
}

// Returns what the base class returned; problems found here go to fIntegrity and leave that result
// as it is.
bool TSFNTNameTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    uint16_t format = 0, count = 0, stringOffset = 0;
    if (!aStream.CanRead(6)) fIntegrity->Error("Unable to read nametable header!");
    aStream.ReadU16(format);
    aStream.ReadU16(count);
    aStream.ReadU16(stringOffset);
    if (format != 0 && format != 1) fIntegrity->Warning("Unknown name table format %d!", {format});
    fStringOffset = stringOffset;
    // Twice the table, plus room for the longest record: more than a real font's distinct strings.
    fDecodeCache.Left = 2 * uint64_t(aStream.Size()) + 0x10000;
    if (!aStream.CanRead(size_t(count) * 12)) fIntegrity->Error("Unable to read name table records!");
    bool winSymbol = false, winUnicode = false;
    const uint64_t tableSize = aStream.Size();
    for (unsigned i = 0; i < count; ++i) {
        uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0, length = 0, offset = 0;
        aStream.ReadU16(platformID);
        aStream.ReadU16(encodingID);
        aStream.ReadU16(languageID);
        aStream.ReadU16(nameID);
        aStream.ReadU16(length);
        aStream.ReadU16(offset);
        if (platformID == piWindows) {
            winSymbol = winSymbol || encodingID == 0;
            winUnicode = winUnicode || encodingID == 1;
        }
        int p = fPlatforms.IndexOf(platformID);
        if (p < 0) p = fPlatforms.Add(platformID);
        TPlatform* platform = fPlatforms.Items(p);
        int e = platform->IndexOf(encodingID);
        if (e < 0) e = platform->Add(encodingID);
        TEncoding* encoding = platform->Items(e);
        int l = encoding->IndexOf(languageID);
        if (l < 0) l = encoding->Add(languageID);
        TLanguage* language = encoding->Items(l);
        TNameIdString* str =
            language->Add(std::make_unique<TNameIdString>(platformID, encodingID, languageID, &fDecodeCache));
        // The id has to be set before IndexNameId, which reads it.
        str->SetNameId(nameID);
        language->IndexNameId(str);
        // A string may end exactly at the table's end: in a table of 100 bytes, start 90 with
        // length 10 passes and length 11 does not. A record out of bounds stays in the tree with
        // an empty text.
        const uint64_t start = uint64_t(fStringOffset) + offset;
        if (start > tableSize || start + length > tableSize)
            fIntegrity->Warning(
                "Name table (length %d, StringOffset %d) out of bounds! %d %d %d %d %d %d",
                {Size(), fStringOffset, platformID, encodingID, languageID, nameID, offset, length});
        else
            str->SetRawString(aStream.Memory() + start, length);
        if (platformID > 4) fIntegrity->Warning("Unknown platform \"%d\" in name table!", {platformID});
    }
    if (winSymbol && winUnicode)
        fIntegrity->Warning("Name table contains both Microsoft Symbol and Unicode subtables");
    return result;
}

} // namespace service
