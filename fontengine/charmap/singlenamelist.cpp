/*
 * Keeps the texts of one name in several languages as a flat vector searched from the front, and
 * stores that list in a stream. ForceName looks for the language first and replaces its text,
 * while AddName, which the loader uses, appends without looking, so a language can occur twice and
 * lookups then give its first entry. References and pointers handed out point into the vector and
 * hold only until the next addition, removal or sort.
 */
#include "fontengine/charmap/singlenamelist.h"

#include "fontengine/base/streamhelpers.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

TSingleName& TSingleNameList::AddName(int32_t aLanguage, const std::string& aValue) {
    fNames.push_back({aLanguage, aValue});
    return fNames.back();
}

TSingleName& TSingleNameList::ForceName(int32_t aLanguage, const std::string& aValue) {
    if (TSingleName* name = FindName(aLanguage)) {
        name->Value = aValue;
        return *name;
    }
    return AddName(aLanguage, aValue);
}

TSingleName* TSingleNameList::FindName(int32_t aLanguage) {
    for (auto& name : fNames)
        if (name.Language == aLanguage) return &name;
    return nullptr;
}

const TSingleName* TSingleNameList::FindName(int32_t aLanguage) const {
    return const_cast<TSingleNameList*>(this)->FindName(aLanguage);
}

// A missing language and a stored empty text both give an empty string; FindName tells them apart.
std::string TSingleNameList::NameByLanguage(int32_t aLanguage) const {
    const TSingleName* name = FindName(aLanguage);
    return name ? name->Value : std::string();
}

void TSingleNameList::DeleteName(int32_t aLanguage) {
    std::erase_if(fNames, [&](const TSingleName& aName) { return aName.Language == aLanguage; });
}

void TSingleNameList::ClearNonDefault() {
    std::erase_if(fNames, [](const TSingleName& aName) { return aName.Language != cDefaultLanguage; });
}

void TSingleNameList::CollectLanguages(TIntegerList& aList) const {
    for (const auto& name : fNames)
        aList.AddUnique(name.Language);
}

// The new order stays in both lists, even when the sizes differ. Entries of one language keep
// their relative order, so duplicates in another sequence compare as different.
bool TSingleNameList::Same(TSingleNameList& aOther) {
    auto byLanguage = [](const TSingleName& a, const TSingleName& b) { return a.Language < b.Language; };
    std::stable_sort(fNames.begin(), fNames.end(), byLanguage);
    std::stable_sort(aOther.fNames.begin(), aOther.fNames.end(), byLanguage);
    if (fNames.size() != aOther.fNames.size()) return false;
    for (size_t i = 0; i < fNames.size(); ++i)
        if (fNames[i].Language != aOther.fNames[i].Language || fNames[i].Value != aOther.fNames[i].Value)
            return false;
    return true;
}

int TSingleNameList::NonDefaultCount() const {
    return int(std::count_if(fNames.begin(), fNames.end(),
                             [](const TSingleName& aName) { return aName.Language != cDefaultLanguage; }));
}

const TSingleName& TSingleNameList::Get(int aIndex) const {
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return fNames[size_t(aIndex)];
}

void TSingleNameList::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& name : fNames) {
        WriteInteger(aStream, name.Language);
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(name.Value));
    }
}

void TSingleNameList::LoadFromStream(foundation::TStream& aStream, bool aOlderForm) {
    fNames.clear();
    int32_t count = ReadInteger(aStream);
    // Every name takes at least eight bytes: a count beyond them is a broken stream.
    if (count > 0 && !HasBytes(aStream, count, 8)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        int32_t language = ReadInteger(aStream);
        if (aOlderForm) ReadInteger(aStream);
        AddName(language, foundation::Utf16ToUtf8(ReadUnicodeString(aStream)));
    }
}

} // namespace fontengine
