/*
 * Keeps glyph indexes in one integer list that is sorted lazily: lookups and single edits call
 * EnsureSorted first and then search by halving, while loading or assigning can leave the order
 * open until then.
 */
#include "fontengine/outlines/selectedglyphlist.h"

#include <algorithm>

namespace fontengine {

void TSelectedGlyphList::EnsureSorted() const {
    if (fSorted) return;
    std::sort(fList.begin(), fList.end());
    fSorted = true;
}

int32_t TSelectedGlyphList::Items(int aIndex) const {
    EnsureSorted();
    return fList.Get(aIndex);
}

bool TSelectedGlyphList::GetSelected(int32_t aGlyphIndex) const {
    EnsureSorted();
    return std::binary_search(fList.begin(), fList.end(), aGlyphIndex);
}

void TSelectedGlyphList::SetSelected(int32_t aGlyphIndex, bool aValue) {
    EnsureSorted();
    auto at = std::lower_bound(fList.begin(), fList.end(), aGlyphIndex);
    const bool present = at != fList.end() && *at == aGlyphIndex;
    // Inserting at the lower bound keeps the order without another sort: 5 into 2, 4, 9 goes in
    // before 9.
    if (aValue && !present)
        fList.insert(at, aGlyphIndex);
    else if (!aValue && present)
        fList.erase(at);
}

void TSelectedGlyphList::SelectSingleGlyph(int32_t aGlyphIndex) {
    Clear();
    SetSelected(aGlyphIndex, true);
}

void TSelectedGlyphList::Exclude(const TSelectedGlyphList& aSource) {
    // The loop walks a copy, since excluding a list from itself would otherwise erase entries from
    // the list being walked.
    for (int32_t index : TIntegerList(aSource.fList))
        SetSelected(index, false);
}

void TSelectedGlyphList::DeleteLast(int aCount) {
    if (aCount <= 0) return;
    fList.resize(size_t(std::max(0, Count() - aCount)));
}

void TSelectedGlyphList::Assign(const TSelectedGlyphList& aSource) {
    fList.Assign(aSource.fList);
    fSorted = aSource.fSorted;
}

void TSelectedGlyphList::LoadFromStream(foundation::TStream& aStream) {
    fList.LoadFromStream(aStream);
    fSorted = false;
}

} // namespace fontengine
