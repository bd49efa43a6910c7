// One name of the font model (a family name, a version string, an axis name) in several
// languages; language 1033 is the default.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

constexpr int32_t cDefaultLanguage = 1033;

struct TSingleName {
    int32_t Language = 0;
    std::string Value;
};

class TSingleNameList {
public:
    TSingleName& AddName(int32_t aLanguage, const std::string& aValue);
    TSingleName& ForceName(int32_t aLanguage, const std::string& aValue);
    TSingleName& ForceName(const std::string& aValue) { return ForceName(cDefaultLanguage, aValue); }
    TSingleName* FindName(int32_t aLanguage);
    const TSingleName* FindName(int32_t aLanguage) const;
    std::string NameByLanguage(int32_t aLanguage) const;
    void DeleteName(int32_t aLanguage);
    void ClearNonDefault();
    void CollectLanguages(TIntegerList& aList) const;
    void Assign(const TSingleNameList& aSource) { fNames = aSource.fNames; }
    // Sorts both lists by language, then compares them entry by entry.
    bool Same(TSingleNameList& aOther);
    void Clear() { fNames.clear(); }

    std::string DefaultName() const { return NameByLanguage(cDefaultLanguage); }
    void SetDefaultName(const std::string& aValue) { ForceName(cDefaultLanguage, aValue); }
    bool ContainsDefault() const { return FindName(cDefaultLanguage) != nullptr; }
    int NonDefaultCount() const;
    int Count() const { return int(fNames.size()); }
    const TSingleName& Get(int aIndex) const;

    // Native little-endian: count, then per name the language and the text as a character count
    // and UTF-16 code units; the older form has one more int32 per name that is dropped.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream, bool aOlderForm);

private:
    std::vector<TSingleName> fNames;
};

} // namespace fontengine
