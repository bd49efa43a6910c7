// The font summary payload shared with the desktop program: the blocks a client asked for of one
// catalogued font, each behind a marker and its id, and the list of summaries a reply carries.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/serialization.h"
#include "service/payloads/fontinformation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontSummaryException, Exception);

enum TSummaryBlock : int {
    sbFontInfo = 0,
    sbFontStatus = 1,
    sbIntegrity = 2,
    sbCMAPData = 3,
    sbResources = 4,
    sbGroupInfo = 5,
    sbTagInfo = 6,
    sbExtendedNaming = 7,
    sbResBlob = 8,
    sbResPath = 9,
};
inline constexpr int kSummaryBlockCount = 10;
inline constexpr int32_t kBlockMarker = 0x12345678;

// Bit n is the block with ordinal n.
using TSummaryBlocks = uint16_t;
inline constexpr TSummaryBlocks BlockBit(TSummaryBlock aBlock) {
    return TSummaryBlocks(1u << aBlock);
}
inline bool HasBlock(TSummaryBlocks aBlocks, TSummaryBlock aBlock) {
    return (aBlocks & BlockBit(aBlock)) != 0;
}

class TFontStatus {
public:
    bool Valid = false;
    bool Installed = false, Available = false, Loaded = false;
    uint32_t CollectionId = 0;
    int32_t FileIndex = 0;
    int32_t FileSize = 0;
    uint32_t Rating = 0;
    std::string Comment;
};

class TFontSummaryResource {
public:
    int32_t PathId = 0;
    std::string Path; // two files joined by "|"
    bool Available = false;
};

class TFontSummaryResources : public std::vector<std::unique_ptr<TFontSummaryResource>> {
public:
    // By path, ignoring the case of ASCII letters.
    void SortByName();
    // Sorts, then drops a resource whose path equals the next one's exactly.
    void RemoveDuplicates();
    std::string ToString() const;
};

class TFontSummaryGroup {
public:
    uint32_t GroupId = 0;
    std::string Name;
    std::string Path; // the group's ancestors from the top and the group, joined by " > "
};

class TFontSummaryGroups : public std::vector<std::unique_ptr<TFontSummaryGroup>> {
public:
    std::string ToString() const;
};

class TFontSummary {
public:
    int32_t FontId = 0;
    TSummaryBlocks Blocks = 0;
    TFontSummaryResources Resources;
    TFontStatus FontStatus;
    foundation::TCardinalList TagIds; // the desktop program's; not on the wire
    bool HasTags = false, TagsDirty = false;
    TFontSummaryGroups Groups;
    std::string Integrity;
    std::vector<uint8_t> ResBlob1, ResBlob2;
    std::string ResPath;
    std::string TagString; // tag ids joined by ","

    TFontInformation* FontInfo() const { return fFontInfo.get(); }
    // Takes the information over.
    void SetFontInfo(std::unique_ptr<TFontInformation> aInfo) { fFontInfo = std::move(aInfo); }
    std::string CMAPData() const { return fFontInfo ? fFontInfo->fCMAPData : std::string(); }

    void Serialize(foundation::TBinarySerializer& aWriter) const;
    std::string Serialize() const;
    // Raises "Block marker expected", "Unknown block" or the reader's own error; what was read
    // before the failure stays.
    void DeSerialize(foundation::TBinaryDeSerializer& aReader);
    void DeSerialize(const void* aData, uint32_t aSize);
    // Through the wire form, then the parts that are not on it.
    void Assign(const TFontSummary& aSource);
    // Drops resources whose files are gone and marks those found available.
    void ValidateResources();

private:
    TFontInformation& EnsureFontInfo();
    void ReadBlock(foundation::TBinaryDeSerializer& aReader, int32_t aId);

    std::unique_ptr<TFontInformation> fFontInfo;
};

// Does not own its summaries.
class TFontSummaryList : public std::vector<TFontSummary*> {
public:
    std::string Serialize() const;
    // Appends the summaries read (owned by aOwned); raises at the first that does not read.
    void DeSerialize(const void* aData, uint32_t aSize, std::vector<std::unique_ptr<TFontSummary>>& aOwned);
    void ValidateResources();
};

} // namespace service
