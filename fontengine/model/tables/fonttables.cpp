/*
 * Keeps an import's tables as owned objects sorted by tag and finds them by a linear search.
 * Access by name goes through IndexOf and access by index through CheckIndex, so a missing name
 * gives null or no action while a bad index raises. The offset order holds raw pointers and
 * indices taken when it is initialised, so it has to be built again after the list changes.
 */
#include "fontengine/model/tables/fonttables.h"

#include <algorithm>

namespace fontengine {

void TFontTables::Add(std::unique_ptr<TFontTable> aTable) {
    const TTag& tag = aTable->TableTag();
    auto at = fTables.begin();
    for (; at != fTables.end(); ++at) {
        if (TagsEqual((*at)->TableTag(), tag)) RaiseFontExceptionFmt("Table %s already exists!", {tag});
        // Bytes compare unsigned, and a shorter tag sorts before a longer one it starts.
        if ((*at)->TableTag().compare(tag) > 0) break;
    }
    // The first loop stops at the first greater tag, so the remaining tables are tested here,
    // before the insert, and a duplicate leaves the list as it was.
    for (auto rest = at; rest != fTables.end(); ++rest)
        if (TagsEqual((*rest)->TableTag(), tag)) RaiseFontExceptionFmt("Table %s already exists!", {tag});
    fTables.insert(at, std::move(aTable));
}

TFontTable* TFontTables::TableByName(const TTag& aTableTag) const {
    int index = IndexOf(aTableTag);
    return index < 0 ? nullptr : fTables[size_t(index)].get();
}

void TFontTables::Delete(int aIndex) {
    fTables.erase(fTables.begin() + std::ptrdiff_t(CheckIndex(aIndex)));
}

// CheckIndex raises before anything moves; the erase then removes the slot whose pointer has been
// handed over to the caller.
std::unique_ptr<TFontTable> TFontTables::Extract(int aIndex) {
    auto table = std::move(fTables[CheckIndex(aIndex)]);
    fTables.erase(fTables.begin() + aIndex);
    return table;
}

void TFontTables::DeleteTableByName(const TTag& aTableTag) {
    int index = IndexOf(aTableTag);
    if (index >= 0) Delete(index);
}

std::unique_ptr<TFontTable> TFontTables::ExtractTableByName(const TTag& aTableTag) {
    int index = IndexOf(aTableTag);
    return index < 0 ? nullptr : Extract(index);
}

void TFontTables::RemoveEmptyTables() {
    std::erase_if(fTables, [](const auto& aTable) { return aTable->IsEmpty(); });
}

void TFontTables::Clear() {
    // The order items point at the tables: drop them first.
    fPreferredTableOffsetOrder.Clear();
    fTables.clear();
}

void TFontTables::InitialisePreferredTableOffsetOrder(const std::vector<std::string>& aTags) {
    fPreferredTableOffsetOrder.Clear();
    // Marks tables already ordered, so a tag listed twice adds one item. With tables cmap, glyf,
    // head and the list head, cmap the items carry indices 2, 0, 1.
    std::vector<bool> placed(fTables.size());
    auto place = [&](size_t aIndex) {
        auto item = std::make_unique<TPreferredTableOffsetOrderItem>();
        item->FontTable = fTables[aIndex].get();
        item->OffsetTableIndex = uint16_t(aIndex);
        fPreferredTableOffsetOrder.Add(std::move(item));
        placed[aIndex] = true;
    };
    for (const std::string& tag : aTags)
        for (size_t i = 0; i < fTables.size(); ++i)
            if (!placed[i] && TagToString(fTables[i]->TableTag()) == tag) place(i);
    for (size_t i = 0; i < fTables.size(); ++i)
        if (!placed[i]) place(i);
}

size_t TFontTables::CheckIndex(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= fTables.size())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return size_t(aIndex);
}

int TFontTables::IndexOf(const TTag& aTableTag) const {
    for (size_t i = 0; i < fTables.size(); ++i)
        if (TagsEqual(fTables[i]->TableTag(), aTableTag)) return int(i);
    return -1;
}

} // namespace fontengine
