// The one place where a user's tag text becomes a clean list of tag names: split at commas, each
// name cut to 128 characters and trimmed, blanks and case-duplicates dropped, sorted without
// regard to case. Built from tag ids, each entry carries its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace service {

inline constexpr size_t kMaxTagNameLength = 128;

class TTagStringList {
public:
    // Cuts aText to its first 128 characters (UTF-16 code units), trims codes of 32 or less at
    // both ends and adds it in sorted position. The index of the new or equal existing entry; -1
    // for a name that is blank after trimming (nothing is added).
    int Add(const std::string& aText);
    // Replaces the content with the pieces of aValue split at every comma, each through Add.
    void SetTagString(const std::string& aValue);
    // The entries in list order joined with ", ".
    std::string GetTagString() const;
    // Entries "Tag0", "Tag1", ... whose objects are the ids at those positions.
    void FromTagIds(const std::vector<uint32_t>& aList);

    int Count() const { return int(fItems.size()); }
    const std::string& Strings(int aIndex) const { return fItems[size_t(aIndex)].Text; }
    uint32_t Objects(int aIndex) const { return fItems[size_t(aIndex)].Object; }
    // The index of the entry equal to aText without regard to case, or -1.
    int IndexOf(const std::string& aText) const;
    void Delete(int aIndex) { fItems.erase(fItems.begin() + aIndex); }
    void Clear() { fItems.clear(); }

private:
    struct TEntry {
        std::string Text;
        std::string Key; // the text in upper case, the sort key
        uint32_t Object = 0;
    };
    // Inserts in sorted position unless an equal entry exists; its index either way.
    int Insert(std::string aText, uint32_t aObject);
    // Binary search: the index of the first entry not below aKey.
    size_t LowerBound(const std::string& aKey) const;

    std::vector<TEntry> fItems;
};

} // namespace service
