/*
 * Turns a view's rows into entries with sort keys read ahead, then splits them into categories and
 * families or picks out duplicate copies. Sort and SortDupes both start from FillEntries, which
 * rebuilds the entries and the pointer list over them. A stable sort returns its keys in the new
 * order, and each change of key then closes a run that becomes a category or a family. The groups
 * hold pointers into the entries, so they last only until the next fill. Large passes over the
 * rows are shared among a few threads.
 */
#include "app/fontlist/sorting.h"

#include "app/fontlist/columns.h"
#include "foundation/plainlog.h"
#include "foundation/strings.h"

#include <algorithm>
#include <future>
#include <thread>

namespace app {

namespace {

// Gives -1, 0 or 1 by comparing instead of subtracting, so values far apart can't overflow.
template <class T> int Diff(T aA, T aB) {
    return (aA > aB) - (aA < aB);
}

// Ranks copies of the same font by type, higher being preferred. A type outside 0 to 7 scores 0,
// below every listed one.
int TypeScore(int32_t aType) {
    static constexpr int kScores[] = {10, 40, 100, 80, 60, 20, 55, 50};
    return aType >= 0 && aType <= 7 ? kScores[aType] : 0;
}

// Family, weight and width come from the stored keys, so ReadSortKeys must have run before a sort
// by them; other columns are read from the row.
int32_t Int(const TSortSetEntry* aEntry, int aColumn) {
    switch (aColumn) {
    case fdFamilyId: return aEntry->Keys.FamilyId;
    case fdWeight: return aEntry->Keys.Weight;
    case fdWidth: return aEntry->Keys.Width;
    default: return ColumnInt(*aEntry->Data, aColumn);
    }
}

// Cuts the list at every change of the run key (the sort key mapped by aRun) into consecutive runs.
template <class R> void CutRuns(TDataList& aList, const std::vector<int64_t>& aKeys, R aRun, bool aFamilyGrouping,
                                std::vector<std::unique_ptr<TSortCategory>>& aOut) {
    size_t start = 0;
    // The loop runs one step past the end to close the last run, and the size test comes first so
    // that no key is read there. Keys 3, 3, 5 give the runs [0, 2) and [2, 3); an empty list gives
    // none.
    for (size_t i = 1; i <= aList.size(); ++i) {
        if (i < aList.size() && aRun(aKeys[i]) == aRun(aKeys[start])) continue;
        TDataList run;
        run.assign(aList.begin() + std::ptrdiff_t(start), aList.begin() + std::ptrdiff_t(i));
        aOut.push_back(std::make_unique<TSortCategory>(run, aFamilyGrouping));
        start = i;
    }
}

int64_t Same(int64_t aKey) {
    return aKey;
}

// Reads the keys of a stretch of entries; the fields and values are asked for a few rows ahead,
// as a view's rows are far larger than the caches.
void ReadKeys(TSortSetEntry* aFirst, size_t aCount) {
    constexpr size_t kFieldsAhead = 24, kValuesAhead = 12;
    for (size_t i = 0; i < aCount; ++i) {
        // The look-ahead stays inside this stretch, so the last rows are read without a prefetch
        // of later ones.
        if (i + kFieldsAhead < aCount) PrefetchSortKeys(*aFirst[i + kFieldsAhead].Data, false);
        if (i + kValuesAhead < aCount) PrefetchSortKeys(*aFirst[i + kValuesAhead].Data, true);
        aFirst[i].Keys = SortKeysOf(*aFirst[i].Data);
    }
}

void ReadSortKeys(std::vector<TSortSetEntry>& aEntries) {
    // Each stretch writes the keys of its own entries only, so the threads need no lock.
    InStretches(aEntries.size(), [&](size_t aFirst, size_t aCount) { ReadKeys(aEntries.data() + aFirst, aCount); });
}

} // namespace

void THeaderSort::Click(int aColumn, TSortDirection aFirst) {
    // aFirst counts only when the column changes; a click on the current column just flips the
    // direction.
    if (aColumn == fColumn)
        fDirection =
            fDirection == TSortDirection::sdAscending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    else
        Set(aColumn, aFirst);
}

size_t StretchThreads() {
    // hardware_concurrency may return 0 when the number is unknown, and the outer max turns that
    // into one thread.
    static const size_t threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    return threads;
}

void InStretches(size_t aCount, const std::function<void(size_t, size_t)>& aWork, size_t aStretch) {
    if (aCount <= aStretch) {
        // An empty range also gets here, so aWork must accept a count of 0.
        aWork(0, aCount);
        return;
    }
    const size_t stretches = std::min<size_t>((aCount + aStretch - 1) / aStretch, StretchThreads());
    if (stretches <= 1) {
        aWork(0, aCount);
        return;
    }
    // Rounded up so that the stretches cover everything, the last being shorter. With four
    // threads, 100001 items give stretches of 25001 starting at 0, 25001, 50002 and 75003, the
    // last holding 24998.
    const size_t each = (aCount + stretches - 1) / stretches;
    std::vector<std::future<void>> others;
    for (size_t first = each; first < aCount; first += each)
        others.push_back(std::async(std::launch::async, aWork, first, std::min(each, aCount - first)));
    // The calling thread does the first stretch itself. Its failure is held back until the other
    // threads are done, as they work on data the caller owns; later failures are dropped in favour
    // of the earliest stretch's.
    std::exception_ptr failure;
    try {
        aWork(0, each);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

int TSortSetEntry::CompFont(const TSortSetEntry& aOther) const {
    int r = Diff(ColumnInt(*Data, fdFamilyId), ColumnInt(*aOther.Data, fdFamilyId));
    // Each text is compared only while all before it were equal, so the first difference decides.
    for (int column : {int(fdStyle), int(fdRegular), int(fdItalic)})
        if (!r) r = CompareText(Data->GetFieldByIndex(column), aOther.Data->GetFieldByIndex(column));
    return r;
}

namespace {

// Sorts by a key read once per entry; the keys in the new order.
template <class K> std::vector<int64_t> SortByKey(TDataList& aList, K aKey) {
    std::vector<std::pair<int64_t, TSortSetEntry*>> keyed;
    keyed.reserve(aList.size());
    for (TSortSetEntry* entry : aList)
        keyed.emplace_back(aKey(entry), entry);
    // Only the keys are compared: comparing whole pairs would order equal keys by address and lose
    // the earlier order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int64_t> keys(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        aList[i] = keyed[i].second;
        keys[i] = keyed[i].first;
    }
    return keys;
}

} // namespace

std::vector<int64_t> TDataList::SortByStaticColumn(int aColumn) {
    return SortByKey(*this, [aColumn](const TSortSetEntry* e) { return int64_t(Int(e, aColumn)); });
}

std::vector<int64_t> TDataList::SortByFoundry() {
    return SortByKey(*this, [](const TSortSetEntry* e) { return int64_t(e->Info->FoundryId); });
}

std::vector<int64_t> TDataList::SortByRating() {
    return SortByKey(*this, [](const TSortSetEntry* e) { return int64_t(e->Info->Rating); });
}

void TDataList::SortByDupes() {
    std::stable_sort(begin(), end(), [](const TSortSetEntry* x, const TSortSetEntry* y) {
        int r = x->CompFont(*y);
        // The operands are swapped from here on, so the preferred copy comes first within an
        // identity. Type 2 scores 100 and type 3 scores 80, so type 2 leads; after that the larger
        // version, date or count wins.
        if (!r) r = TypeScore(Int(y, fdFontType)) - TypeScore(Int(x, fdFontType));
        for (int column : {int(fdVersion), int(fdModified), int(fdCreated), int(fdGlyphs), int(fdChars),
                           int(fdFileSize), int(fdAdded)})
            if (!r) r = Diff(Int(y, column), Int(x, column));
        return r < 0;
    });
}

int TDataList::IndexByFontId(int32_t aFontId) const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i]->Info->FontId == aFontId) return int(i);
    return -1;
}

TSortCategory::TSortCategory(TDataList& aInput, bool aFamilyGrouping) {
    if (!aFamilyGrouping) {
        // Without grouping there is exactly one group, even for an empty input, and it keeps the
        // input's order.
        push_back(std::make_unique<TSortFamilyGroup>(aInput));
        return;
    }
    // This reorders the caller's list too. The sort is stable, so fonts of one family keep the
    // order they came in.
    const std::vector<int64_t> families = aInput.SortByStaticColumn(fdFamilyId);
    size_t start = 0;
    for (size_t i = 1; i <= aInput.size(); ++i) {
        if (i < aInput.size() && families[i] == families[start]) continue;
        auto group = std::make_unique<TSortFamilyGroup>();
        group->assign(aInput.begin() + std::ptrdiff_t(start), aInput.begin() + std::ptrdiff_t(i));
        push_back(std::move(group));
        start = i;
    }
}

void TSortSet::Clear() {
    fCategories.clear();
    // An empty input list also makes the next Sort rebuild, even with the same category and
    // grouping.
    fSortInput.clear();
    fDupes.clear();
}

void TSortSet::FillEntries() {
    Clear();
    fEntries.clear();
    if (!fFontData || !fFontInfo) return;
    fEntries.reserve(size_t(fFontData->RowCount()));
    fSortInput.reserve(fFontInfo->size());
    // More font data rows than info rows raises the list's index error; extra info rows are ignored.
    for (int row = 0; row < fFontData->RowCount(); ++row)
        fEntries.push_back({fFontData->Row(size_t(row)), &fFontInfo->Items(fEntries.size()), {}});
    ReadSortKeys(fEntries);
    // Pointers are taken only once fEntries is complete, as growing the vector could move its
    // elements.
    for (TSortSetEntry& entry : fEntries)
        fSortInput.push_back(&entry);
}

void TSortSet::Sort(int aCategory, bool aFamilyGrouping) {
    if (aCategory == fCategory && aFamilyGrouping == fFamily && !fSortInput.empty()) return;
    FillEntries();
    fCategory = aCategory;
    fFamily = aFamilyGrouping;
    switch (aCategory) {
    case ckNone: fCategories.push_back(std::make_unique<TSortCategory>(fSortInput, aFamilyGrouping)); break;
    // The list is passed by reference and the sort in the argument finishes before CutRuns starts,
    // so list and keys line up.
    case ckFoundry: CutRuns(fSortInput, fSortInput.SortByFoundry(), Same, aFamilyGrouping, fCategories); break;
    case ckRating:
        // Sorted by the exact rating but cut by its band, so neighbouring ratings of one band
        // share a category.
        CutRuns(fSortInput, fSortInput.SortByRating(), [](int64_t aRating) { return RatingBand(int32_t(aRating)); },
                aFamilyGrouping, fCategories);
        break;
    default:
        CutRuns(fSortInput, fSortInput.SortByStaticColumn(CategoryColumn(aCategory)), Same, aFamilyGrouping,
                fCategories);
    }
}

void TSortSet::SortDupes() {
    fClearEntries = true;
    FillEntries();
    fSortInput.SortByDupes();
    TDataList kept;
    // Starting at 1 and comparing backwards leaves out the first, preferred copy of each identity.
    // For A1, A2, A3, B1 the list keeps A2 and A3.
    for (size_t i = 1; i < fSortInput.size(); ++i)
        if (fSortInput[i]->CompFont(*fSortInput[i - 1]) == 0) kept.push_back(fSortInput[i]);
    fSortInput.swap(kept);
    for (const TSortSetEntry* entry : fSortInput)
        fDupes.insert(entry->Info->FontId);
}

const TSortCategory& TSortSet::CategoryAt(int aIndex) const {
    if (aIndex < 0 || aIndex >= int(fCategories.size()))
        throw ESortSetException(foundation::SafeFormat("List index out of bounds (%d)", {aIndex}));
    return *fCategories[size_t(aIndex)];
}

int TSortSet::GetFamilyCount(int aCategory) const {
    return int(CategoryAt(aCategory).size());
}

int TSortSet::GetFontCount(int aCategory, int aFamily) const {
    const TSortCategory& category = CategoryAt(aCategory);
    if (aFamily < 0 || aFamily >= int(category.size()))
        throw ESortSetException(foundation::SafeFormat("List index out of bounds (%d)", {aFamily}));
    return int(category[size_t(aFamily)]->size());
}

int TSortSet::GetFontCount(int aCategory) const {
    int count = 0;
    for (const auto& family : CategoryAt(aCategory))
        count += int(family->size());
    return count;
}

int TSortSet::GetRootNodeCount() const {
    // Without categories the tree's top level is the families, or the fonts themselves when there
    // is no grouping either.
    if (fCategory != ckNone) return GetCategoryCount();
    if (fCategories.empty()) return 0;
    if (fFamily) return GetFamilyCount(0);
    return fCategories[0]->empty() ? 0 : GetFontCount(0, 0);
}

const TSortSetEntry* TSortSet::GetNode(int aCategory, int aFamily, int aFont) const {
    // Each index is checked before the next level is touched, and a bad one ends in the log and a
    // null result instead of an exception.
    if (aCategory >= 0 && aCategory < int(fCategories.size())) {
        const TSortCategory& category = *fCategories[size_t(aCategory)];
        if (aFamily >= 0 && aFamily < int(category.size())) {
            const TSortFamilyGroup& family = *category[size_t(aFamily)];
            if (aFont >= 0 && aFont < int(family.size())) return family[size_t(aFont)];
        }
    }
    foundation::PlainLog("FontTree", foundation::SafeFormat("Unavailable node %d, %d, %d", {aCategory, aFamily, aFont}));
    return nullptr;
}

} // namespace app
