#include "app/client/taglist.h"

#include "foundation/listsupport.h"
#include "foundation/strings.h"

#include <algorithm>
#include <functional>

namespace app {

int CompareTagNames(const std::string& a, const std::string& b) {
    const std::u16string x = foundation::Utf8ToUtf16(a), y = foundation::Utf8ToUtf16(b);
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (fold(x[i]) != fold(y[i])) return fold(x[i]) < fold(y[i]) ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

std::unique_ptr<TTagListEntry> TTagListEntry::CreateFrom(const TTagListEntry& aTagListEntry) {
    auto entry = std::make_unique<TTagListEntry>();
    entry->Assign(aTagListEntry);
    return entry;
}

void TTagListEntry::Assign(const TTagListEntry& aTagListEntry) {
    TagId = aTagListEntry.TagId;
    Name = aTagListEntry.Name;
    Count = aTagListEntry.Count;
}

TTagList::~TTagList() {
    Clear();
}

TTagListEntry* TTagList::Add(TTagListEntry* aEntry) {
    fItems.push_back(aEntry);
    return aEntry;
}

TTagListEntry* TTagList::AddCreated(std::unique_ptr<TTagListEntry> aEntry) {
    TTagListEntry* entry = aEntry.get();
    fItems.push_back(entry);
    if (fOwnsObjects)
        aEntry.release();
    else
        fCreated.push_back(std::move(aEntry));
    return entry;
}

void TTagList::Clear() {
    for (TTagListEntry* entry : fItems)
        Free(entry);
    fItems.clear();
}

TTagListEntry* TTagList::ForceEntry(int32_t aTagId, const std::string& aName, int32_t aCount) {
    TTagListEntry* entry = GetItemByTagId(aTagId);
    if (!entry) {
        return AddCreated(std::make_unique<TTagListEntry>(aTagId, aName, aCount));
    }
    entry->Name = aName;
    entry->Count = aCount;
    return entry;
}

bool TTagList::FindByName(const std::string& aName, TTagListEntry*& aEntry) const {
    const std::string name = foundation::LowerCase(aName);
    for (TTagListEntry* entry : fItems)
        if (foundation::LowerCase(entry->Name) == name) {
            aEntry = entry;
            return true;
        }
    aEntry = nullptr;
    return false;
}

TTagListEntry* TTagList::GetItem(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
    return fItems[size_t(fDesc ? Count() - 1 - aIndex : aIndex)];
}

TTagListEntry* TTagList::GetItemByTagId(int32_t aTagId) const {
    for (TTagListEntry* entry : fItems)
        if (entry->TagId == aTagId) return entry;
    return nullptr;
}

void TTagList::GetItemsWithState(TTagList& aItems) const {
    for (TTagListEntry* entry : fItems)
        if (entry->State != tsNormal) {
            auto copy = TTagListEntry::CreateFrom(*entry);
            copy->State = entry->State;
            aItems.AddCreated(std::move(copy));
        }
}

namespace {
std::string Join(const std::vector<std::string>& aParts, const char* aSeparator) {
    std::string out;
    for (size_t i = 0; i < aParts.size(); ++i)
        out += (i ? aSeparator : "") + aParts[i];
    return out;
}
} // namespace

std::string TTagList::GetTagString() const {
    std::vector<std::string> names;
    for (TTagListEntry* entry : fItems)
        names.push_back(entry->Name);
    return Join(names, ", ");
}

std::string TTagList::GetTagsStateString() const {
    std::vector<std::string> parts;
    for (TTagListEntry* entry : fItems)
        if (entry->State == tsExcluded)
            parts.push_back("*" + entry->Name);
        else if (entry->State == tsIncluded)
            parts.push_back(entry->Name);
    return Join(parts, ", ");
}

std::string TTagList::GetTagsStateString(TTagState aState) const {
    std::vector<std::string> parts;
    for (TTagListEntry* entry : fItems)
        if (entry->State == aState) parts.push_back(entry->Name);
    return Join(parts, ",");
}

bool TTagList::GetStringFromTagIds(const foundation::TCardinalList& aIds, std::string& aString) const {
    std::vector<TTagListEntry*> found;
    bool missing = false;
    for (uint32_t id : aIds)
        if (TTagListEntry* entry = GetItemByTagId(int32_t(id)))
            found.push_back(entry);
        else
            missing = true;
    std::stable_sort(found.begin(), found.end(),
                     [](auto* a, auto* b) { return CompareTagNames(a->Name, b->Name) < 0; });
    std::vector<std::string> names;
    for (TTagListEntry* entry : found)
        names.push_back(entry->Name);
    aString = Join(names, ", ");
    return missing;
}

bool TTagList::HasStateItems() const {
    return std::any_of(fItems.begin(), fItems.end(), [](auto* e) { return e->State != tsNormal; });
}

void TTagList::ClearStates() {
    for (TTagListEntry* entry : fItems)
        entry->State = tsNormal;
}

void TTagList::SetStates(const foundation::TCardinalList& aList, TTagState aState) {
    for (TTagListEntry* entry : fItems)
        entry->State =
            std::find(aList.begin(), aList.end(), uint32_t(entry->TagId)) != aList.end() ? aState : tsNormal;
}

void TTagList::StoreIdsWithState(foundation::TCardinalList& aIds, TTagState aState) const {
    aIds.clear();
    for (TTagListEntry* entry : fItems)
        if (entry->State == aState) aIds.push_back(uint32_t(entry->TagId));
}

void TTagList::StoreStates() {
    StoreIdsWithState(fExcluded, tsExcluded);
    StoreIdsWithState(fIncluded, tsIncluded);
}

void TTagList::RestoreStates() {
    auto has = [](const foundation::TCardinalList& aList, int32_t aId) {
        return std::find(aList.begin(), aList.end(), uint32_t(aId)) != aList.end();
    };
    for (TTagListEntry* entry : fItems)
        entry->State = has(fIncluded, entry->TagId)   ? tsIncluded
                       : has(fExcluded, entry->TagId) ? tsExcluded
                                                      : tsNormal;
    fIncluded.clear();
    fExcluded.clear();
}

void TTagList::MarkForDelete() {
    for (TTagListEntry* entry : fItems)
        entry->Delete = true;
}

void TTagList::DeleteMarkForDelete() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Delete) {
            Free(fItems[size_t(i)]);
            fItems.erase(fItems.begin() + i);
        }
}

void TTagList::Resort(int aColumn, bool aDescending) {
    fDesc = aDescending;
    auto byName = [](const TTagListEntry* a, const TTagListEntry* b) { return CompareTagNames(a->Name, b->Name); };
    std::function<int(const TTagListEntry*, const TTagListEntry*)> compare;
    switch (aColumn) {
    case 0:
        compare = [&](auto* a, auto* b) { return a->State != b->State ? (a->State > b->State ? -1 : 1) : byName(a, b); };
        break;
    case 1:
        compare = byName;
        break;
    case 2:
        compare = [&](auto* a, auto* b) {
            if ((a->Count == -1) != (b->Count == -1)) return a->Count == -1 ? 1 : -1;
            if (a->Count == -1) return a->State != b->State ? (a->State > b->State ? -1 : 1) : 0;
            if (a->Count != b->Count) return a->Count < b->Count ? -1 : 1;
            return -byName(a, b);
        };
        break;
    default:
        return;
    }
    std::stable_sort(fItems.begin(), fItems.end(), [&](auto* a, auto* b) { return compare(a, b) < 0; });
}

void TTagList::UpdateItems(TTagList& aItems) const {
    for (TTagListEntry* item : aItems.fItems)
        if (TTagListEntry* own = GetItemByTagId(item->TagId)) {
            item->Name = own->Name;
            item->Count = own->Count;
        } else {
            item->Delete = true;
        }
}

void TTagList::UpdateItemsFull(TTagList& aItems) const {
    aItems.MarkForDelete();
    for (TTagListEntry* own : fItems)
        if (TTagListEntry* item = aItems.GetItemByTagId(own->TagId)) {
            item->Delete = false;
            item->Name = own->Name;
            item->Count = own->Count;
        } else {
            aItems.AddCreated(TTagListEntry::CreateFrom(*own));
        }
    aItems.DeleteMarkForDelete();
}

} // namespace app
