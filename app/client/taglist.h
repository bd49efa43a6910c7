// The list of tags that the tag manager module keeps and that the tag panels fill, sort and mark
// with include, exclude or partial states. A list is used on one thread and takes no lock.
#pragma once

#include "foundation/cardinallist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

enum TTagState : uint8_t { tsNormal = 0, tsExcluded = 1, tsIncluded = 2 };

class TTagListEntry {
public:
    TTagListEntry() = default;
    TTagListEntry(int32_t aTagId, std::string aName, int32_t aCount)
        : TagId(aTagId), Name(std::move(aName)), Count(aCount) {}
    // Copies id, name and count only: a copy starts normal and unmarked.
    static std::unique_ptr<TTagListEntry> CreateFrom(const TTagListEntry& aTagListEntry);
    void Assign(const TTagListEntry& aTagListEntry);

    int32_t TagId = 0;
    std::string Name;
    TTagState State = tsNormal;
    int32_t Count = -1; // fonts that carry the tag; -1 when the entry has no count
    bool Delete = false;
};

class TTagList {
public:
    explicit TTagList(bool aOwnsObjects = true) : fOwnsObjects(aOwnsObjects) {}
    ~TTagList();
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;

    int Count() const { return int(fItems.size()); }
    bool OwnsObjects() const { return fOwnsObjects; }
    bool Desc() const { return fDesc; }
    // Appends aEntry (taken over when the list owns its entries).
    TTagListEntry* Add(TTagListEntry* aEntry);
    void Clear();

    // The first entry of aTagId gets the name and count; without one a new entry is appended.
    TTagListEntry* ForceEntry(int32_t aTagId, const std::string& aName, int32_t aCount);
    // The first entry named aName, ignoring letter case.
    bool FindByName(const std::string& aName, TTagListEntry*& aEntry) const;
    // Counted from the end when the list is shown descending; outside the list raises.
    TTagListEntry* GetItem(int aIndex) const;
    TTagListEntry* GetItemByTagId(int32_t aTagId) const;
    // Appends to aItems a copy, with its state, of every entry that has a state.
    void GetItemsWithState(TTagList& aItems) const;
    // The names in list order joined by ", ".
    std::string GetTagString() const;
    // Included names and excluded ones with "*" before them, in list order, joined by ", ".
    std::string GetTagsStateString() const;
    // The names of the entries in aState joined by ",".
    std::string GetTagsStateString(TTagState aState) const;
    // The names of the entries of aIds, sorted by name, joined by ", "; true when an id had none.
    bool GetStringFromTagIds(const foundation::TCardinalList& aIds, std::string& aString) const;
    bool HasStateItems() const;
    void ClearStates();
    void SetStates(const foundation::TCardinalList& aList, TTagState aState);
    void StoreIdsWithState(foundation::TCardinalList& aIds, TTagState aState) const;
    void StoreStates();
    void RestoreStates();
    void MarkForDelete();
    void DeleteMarkForDelete();
    // Column 0 by state, 1 by name, 2 by count; aDescending only makes GetItem count from the end.
    void Resort(int aColumn, bool aDescending);
    // Refreshes names and counts of aItems from this list; marks those this list lacks.
    void UpdateItems(TTagList& aItems) const;
    // Makes aItems mirror this list, keeping the states and order of the entries it keeps.
    void UpdateItemsFull(TTagList& aItems) const;

    // Raw order, whatever fDesc says.
    TTagListEntry* At(int aIndex) const { return fItems.at(size_t(aIndex)); }

private:
    void Free(TTagListEntry* aEntry) const {
        if (fOwnsObjects) delete aEntry;
    }
    // Appends an entry the list made itself; a list that does not own its entries keeps such
    // entries alive until it is destroyed.
    TTagListEntry* AddCreated(std::unique_ptr<TTagListEntry> aEntry);

    std::vector<TTagListEntry*> fItems;
    bool fOwnsObjects;
    bool fDesc = false;
    foundation::TCardinalList fIncluded, fExcluded;
    std::vector<std::unique_ptr<TTagListEntry>> fCreated;
};

// Names compared with the ASCII letters folded to one case, every other character by its code unit.
int CompareTagNames(const std::string& a, const std::string& b);

} // namespace app
