// Splits a view's rows into categories and families before the tree is built, and finds the
// lesser copies of fonts that the catalogue holds more than once.
#pragma once

#include "app/fontlist/columns.h"
#include "app/fontlist/headersort.h"
#include "app/fontlist/nodedata.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

namespace app {

// Runs aWork over [0, aCount) in a few stretches side by side when the count is large: for the
// passes over a view's rows that wait on memory far more than they compute. A failure is raised
// as the first stretch that met one raises it.
// aStretch: the fewest items worth a stretch of their own.
void InStretches(size_t aCount, const std::function<void(size_t aFirst, size_t aCount)>& aWork,
                 size_t aStretch = 16384);
// The most stretches run side by side: up to four, fewer on a smaller machine. Read once, as
// asking costs a file read of the system's own.
size_t StretchThreads();

// std::stable_sort in a few stretches side by side for a long list, merged in order afterwards: the
// same order as one stable sort, as a merge takes the earlier stretch's element of equal ones.
template <class T, class L> void StableSortInStretches(std::vector<T>& aItems, L aLess) {
    constexpr size_t kStretch = 65536;
    if (aItems.size() < 2 * kStretch) {
        std::stable_sort(aItems.begin(), aItems.end(), aLess);
        return;
    }
    const size_t stretches = std::min<size_t>(aItems.size() / kStretch, StretchThreads());
    if (stretches <= 1) {
        std::stable_sort(aItems.begin(), aItems.end(), aLess);
        return;
    }
    std::vector<size_t> bounds;
    for (size_t i = 0; i <= stretches; ++i)
        bounds.push_back(aItems.size() * i / stretches);
    InStretches(stretches, [&](size_t aFirst, size_t aCount) {
        for (size_t s = aFirst; s < aFirst + aCount; ++s)
            std::stable_sort(aItems.begin() + std::ptrdiff_t(bounds[s]), aItems.begin() + std::ptrdiff_t(bounds[s + 1]),
                             aLess);
    }, 1);
    // Neighbouring stretches merged pairwise until one is left.
    std::vector<T> merged(aItems.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next;
        std::vector<std::pair<size_t, size_t>> pairs;
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            next.push_back(bounds[i]);
            pairs.push_back({i, std::min(i + 2, bounds.size() - 1)});
        }
        next.push_back(bounds.back());
        InStretches(pairs.size(), [&](size_t aFirst, size_t aCount) {
            for (size_t p = aFirst; p < aFirst + aCount; ++p) {
                const auto [from, to] = pairs[p];
                auto begin = aItems.begin();
                const auto first = begin + std::ptrdiff_t(bounds[from]);
                const auto middle = begin + std::ptrdiff_t(bounds[std::min(from + 1, to)]);
                const auto last = begin + std::ptrdiff_t(bounds[to]);
                std::merge(std::make_move_iterator(first), std::make_move_iterator(middle),
                           std::make_move_iterator(middle), std::make_move_iterator(last),
                           merged.begin() + std::ptrdiff_t(bounds[from]), aLess);
            }
        }, 1);
        aItems.swap(merged);
        bounds = std::move(next);
    }
}

struct TSortSetEntry {
    TFontRow Data;
    TFontInfoRow* Info = nullptr;
    // Read once, in the rows' own order, for the splits here and the tree's sorting.
    TSortKeys Keys;
    // The identity of duplicates: family id, then style, regular and italic texts.
    int CompFont(const TSortSetEntry& aOther) const;
};

class TDataList : public std::vector<TSortSetEntry*> {
public:
    // Each returns the sort keys in the new order.
    std::vector<int64_t> SortByStaticColumn(int aColumn);
    std::vector<int64_t> SortByFoundry();
    std::vector<int64_t> SortByRating();
    void SortByDupes();
    int IndexByFontId(int32_t aFontId) const;
};

using TSortFamilyGroup = TDataList;

class TSortCategory : public std::vector<std::unique_ptr<TSortFamilyGroup>> {
public:
    // With family grouping the input is put in family order and cut into one group per family.
    TSortCategory(TDataList& aInput, bool aFamilyGrouping);
};

using foundation::Exception;
FOUNDATION_EXCEPTION(ESortSetException, Exception);

class TSortSet {
public:
    TSortSet(TFontDataSet* aFontData, TFontInfoSet* aFontInfo) : fFontData(aFontData), fFontInfo(aFontInfo) {}

    void Sort(int aCategory, bool aFamilyGrouping);
    void SortDupes();
    bool IsDupe(int32_t aFontId) const { return fDupes.count(aFontId) != 0; }

    int GetCategoryCount() const { return int(fCategories.size()); }
    // The count getters raise the list's index error for a bad category or family.
    int GetFamilyCount(int aCategory) const;
    int GetFontCount(int aCategory, int aFamily) const;
    int GetFontCount(int aCategory) const;
    int GetRootNodeCount() const;
    // The entry at that position; none (logged) outside the counts.
    const TSortSetEntry* GetNode(int aCategory, int aFamily, int aFont) const;
    void Clear();

    int Category() const { return fCategory; }
    bool Family() const { return fFamily; }
    const TDataList& SortInput() const { return fSortInput; }
    // Every row's entry, in the rows' order, once sorted.
    std::vector<TSortSetEntry>& Entries() { return fEntries; }

private:
    void FillEntries();
    const TSortCategory& CategoryAt(int aIndex) const;

    TFontDataSet* fFontData;
    TFontInfoSet* fFontInfo;
    std::vector<TSortSetEntry> fEntries;
    TDataList fSortInput;
    std::vector<std::unique_ptr<TSortCategory>> fCategories;
    std::unordered_set<int32_t> fDupes;
    int fCategory = -1;
    bool fFamily = false;
    bool fClearEntries = false;
};

} // namespace app
