/*
 * Keeps font names as records keyed by language and name id, and moves them to and from a stream.
 * Lookups scan the list in order and return the first match, which AddName uses to overwrite an
 * existing record instead of adding a second. Text is UTF-8 in memory and UTF-16 in the stream.
 */
#include "fontengine/charmap/nameinfolist.h"

#include "fontengine/base/streamhelpers.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

// Use the returned reference at once: sorting or loading the list puts other content behind it.
TNameInfo& TNameInfoList::AddName(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
    if (TNameInfo* info = FindByLangName(aLanguageID, aNameID)) {
        info->NameString = aText;
        return *info;
    }
    fItems.push_back({aLanguageID, aNameID, aText});
    return fItems.back();
}

TNameInfo* TNameInfoList::FindByLangName(int32_t aLanguageID, int32_t aNameID) {
    for (auto& info : fItems)
        if (info.LanguageID == aLanguageID && info.NameID == aNameID) return &info;
    return nullptr;
}

const TNameInfo* TNameInfoList::FindByLangName(int32_t aLanguageID, int32_t aNameID) const {
    return const_cast<TNameInfoList*>(this)->FindByLangName(aLanguageID, aNameID);
}

// An absent name and a stored empty one both give an empty string.
std::string TNameInfoList::DefaultName(int32_t aNameID) const {
    const TNameInfo* info = FindByLangName(cDefaultLanguage, aNameID);
    return info ? info->NameString : std::string();
}

void TNameInfoList::AddNonDefault(const TSingleNameList& aList, int32_t aNameID) {
    for (int i = 0; i < aList.Count(); ++i)
        if (aList.Get(i).Language != cDefaultLanguage)
            ForceName(aList.Get(i).Language, aNameID, aList.Get(i).Value);
}

void TNameInfoList::SortByNameId() {
    // Stability keeps records with equal keys in their order, so FindByLangName still finds the
    // same one.
    std::stable_sort(fItems.begin(), fItems.end(), [](const TNameInfo& a, const TNameInfo& b) {
        return a.NameID != b.NameID ? a.NameID < b.NameID : a.LanguageID < b.LanguageID;
    });
}

// Replaces the old content before reading, so a failed load does not bring it back. Records are
// appended without a duplicate check.
void TNameInfoList::LoadFromStream(foundation::TStream& aStream) {
    fItems.clear();
    int32_t count = ReadInteger(aStream);
    // Every entry takes at least twelve bytes.
    if (count > 0 && !HasBytes(aStream, count, 12)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        int32_t language = ReadInteger(aStream);
        int32_t nameID = ReadInteger(aStream);
        fItems.push_back({language, nameID, foundation::Utf16ToUtf8(ReadUnicodeString(aStream))});
    }
}

void TNameInfoList::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& info : fItems) {
        WriteInteger(aStream, info.LanguageID);
        WriteInteger(aStream, info.NameID);
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(info.NameString));
    }
}

void TNameInfoList::UpdateTagsToV5() {
    // Order matters, as each pair works on the result of the one before. "<Font Family>" has to
    // become the localized tag before "<Font Family Not Localized>" turns into "<Font Family>".
    // For the same reason a second run over converted names would change them again.
    static constexpr std::pair<const char*, const char*> kReplacements[] = {
        {"<Font Family>", "<Font Family Localized>"},
        {"<Font Family Not Localized>", "<Font Family>"},
        {"<Font Subfamily>", "<Localized>"},
        {"<Font Subfamily Not Localized>", "<Font Subfamily>"},
    };
    for (auto& info : fItems)
        for (const auto& [from, to] : kReplacements)
            info.NameString = foundation::Replace(info.NameString, from, to,
                                                  foundation::rfReplaceAll | foundation::rfIgnoreCase);
}

} // namespace fontengine
