// The character-map table: subtables by platform and encoding, with character counts.
#pragma once

#include "service/fontfiles/tables.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace service {

// Declared ahead because an encoding points back to its platform, while the platform below owns
// its encodings.
class TCmapPlatform;

// One subtable, found by its encoding ID within a platform. Format, bytes and count stay at zero
// or empty until a load or AddResult fills them.
class TCmapEncoding {
public:
    TCmapEncoding(TCmapPlatform* aPlatform, uint16_t aEncodingID)
        : fEncodingID(aEncodingID), fPlatForm(aPlatform) {}
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                        TFontIntegrity& aIntegrity);

    uint16_t EncodingID() const { return fEncodingID; }
    TCmapPlatform* PlatForm() const { return fPlatForm; }
    uint16_t Format() const { return fFormat; }
    // The subtable's bytes (a view into the font's bytes) when lfCharacterInformation was set.
    std::string_view TableData() const { return fTableData; }
    uint32_t CharCount() const { return fCharCount; }
    // Takes the result of a subtable already read at the same offset.
    void AddResult(uint16_t aFormat, uint32_t aCharCount, std::string_view aTableData) {
        fFormat = aFormat;
        // Added, unlike the format and the view, which are replaced: on a fresh encoding the sum
        // equals aCharCount, but a second call with 100 after a first with 100 leaves 200.
        fCharCount += aCharCount;
        fTableData = aTableData;
    }

private:
    bool LoadFormat0(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                     TFontIntegrity& aIntegrity);
    bool LoadFormat2(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                     TFontIntegrity& aIntegrity);
    bool LoadFormat4(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                     TFontIntegrity& aIntegrity);
    // Of the four formats this is the one whose header holds a 32-bit length; the others hold 16
    // bits.
    bool LoadFormat12(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags,
                      TFontIntegrity& aIntegrity);
    // The subtable's window from its first byte, cut at the end of the table; copies the bytes
    // when asked to.
    foundation::TByteReader TakeWindow(foundation::TByteReader& aStream, size_t aStart, uint64_t aLength,
                                       TFontFormatLoadFlags aFlags, TFontIntegrity& aIntegrity);
    int PlatformID() const;

    uint16_t fEncodingID;
    // Not owned: the platform must outlive this encoding.
    TCmapPlatform* fPlatForm;
    uint16_t fFormat = 0;
    // Owns nothing, so it is valid only while the font keeps the buffer it points into.
    std::string_view fTableData;
    uint32_t fCharCount = 0;
};

class TCmapPlatform {
public:
    explicit TCmapPlatform(uint16_t aPlatformID) : fPlatformID(aPlatformID) {}
    uint16_t PlatformID() const { return fPlatformID; }
    int Add(uint16_t aEncodingID);
    int IndexOf(uint16_t aEncodingID) const;
    void Delete(int aIndex);
    int Count() const { return int(fItems.size()); }
    // The index must lie in 0 to Count() - 1, as nothing here checks it; a -1 would turn into a
    // huge size_t.
    TCmapEncoding* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    uint16_t fPlatformID;
    // Held by pointer, so an encoding keeps its address when the vector grows.
    std::vector<std::unique_ptr<TCmapEncoding>> fItems;
    // Positions in fItems by encoding ID; both must change together, since removing an item shifts
    // those behind it.
    std::unordered_map<uint16_t, int> fIndex;
};

class TCmapPlatforms {
public:
    int Add(uint16_t aPlatform);
    int IndexOf(uint16_t aPlatform) const;
    int Count() const { return int(fItems.size()); }
    TCmapPlatform* Items(int aIndex) const { return fItems[size_t(aIndex)].get(); }

private:
    // Held by pointer because encodings keep the raw address of their platform, which must survive
    // growth of this vector.
    std::vector<std::unique_ptr<TCmapPlatform>> fItems;
    std::unordered_map<uint16_t, int> fIndex;
};

class TSFNTCmapTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("cmap");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    const TCmapPlatforms& Platforms() const { return fPlatforms; }
    // The result is borrowed and must not be deleted; it lives no longer than this table's
    // platforms.
    TCmapEncoding* GetSubTable(uint16_t aPlatformId, uint16_t aEncodingId) const;

private:
    TCmapPlatforms fPlatforms;
};

} // namespace service
