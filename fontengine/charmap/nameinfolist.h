// A free list of (language, name ID, text) triples: the custom names of layout feature
// parameters and of the project naming block. One entry per language and name ID.
#pragma once

#include "fontengine/charmap/singlenamelist.h"
#include "foundation/stream.h"

#include <string>
#include <vector>

namespace fontengine {

struct TNameInfo {
    int32_t LanguageID = 0;
    int32_t NameID = 0;
    std::string NameString;
};

class TNameInfoList {
public:
    // Both replace the text of an existing pair.
    TNameInfo& AddName(int32_t aLanguageID, int32_t aNameID, const std::string& aText);
    TNameInfo& ForceName(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
        return AddName(aLanguageID, aNameID, aText);
    }
    TNameInfo* FindByLangName(int32_t aLanguageID, int32_t aNameID);
    const TNameInfo* FindByLangName(int32_t aLanguageID, int32_t aNameID) const;
    bool Exists(int32_t aLanguageID, int32_t aNameID) const { return FindByLangName(aLanguageID, aNameID); }
    std::string DefaultName(int32_t aNameID) const;
    void SetDefaultName(int32_t aNameID, const std::string& aText) {
        ForceName(cDefaultLanguage, aNameID, aText);
    }
    void AddNonDefault(const TSingleNameList& aList, int32_t aNameID);
    void Assign(const TNameInfoList& aSource) { fItems = aSource.fItems; }
    void SortByNameId();
    void Clear() { fItems.clear(); }
    int Count() const { return int(fItems.size()); }
    const TNameInfo& Get(int aIndex) const { return fItems.at(size_t(aIndex)); }
    // Native little-endian: count, then per entry language, name ID and the text as a character
    // count and UTF-16 code units. A count the stream cannot hold raises EReadError.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const;
    // Rewrites the naming placeholders of projects older than version 5.
    void UpdateTagsToV5();

private:
    std::vector<TNameInfo> fItems;
};

} // namespace fontengine
