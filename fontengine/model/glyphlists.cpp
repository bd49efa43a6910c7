// The lists that hold glyphs outside the font's own order.
#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

#include <algorithm>
#include <functional>

namespace fontengine {

namespace {

[[noreturn]] void RaiseIndex(int aIndex) {
    throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aIndex));
}

// Sorts by aKey and settles equal keys by glyph index. std::sort does not keep the order of equal
// elements, so without the second comparison glyphs of the same width could land differently from
// one sort to the next.
template <class Key> void SortByKey(TGlyphContainerList& aList, Key aKey) {
    std::sort(aList.begin(), aList.end(), [&aKey](TGlyphContainer* a, TGlyphContainer* b) {
        auto ka = aKey(*a), kb = aKey(*b);
        if (ka != kb) return ka < kb;
        return a->GlyphIndex() < b->GlyphIndex();
    });
}

} // namespace

TGlyphContainer* TGlyphContainerList::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return (*this)[size_t(aIndex)];
}

// Searches the whole list for each call and keeps the order of arrival, so AddUniqueRange takes
// time in proportion to the product of both lengths.
void TGlyphContainerList::AddUnique(TGlyphContainer* aGlyph) {
    if (std::find(begin(), end(), aGlyph) == end()) push_back(aGlyph);
}

void TGlyphContainerList::AddUniqueRange(const TGlyphContainerList& aGlyphs) {
    for (TGlyphContainer* glyph : aGlyphs)
        AddUnique(glyph);
}

void TGlyphContainerList::ClearReferences() {
    for (TGlyphContainer* glyph : *this)
        glyph->ClearReferences();
}

void TGlyphContainerList::ReferenceGlyphs() {
    for (TGlyphContainer* glyph : *this)
        glyph->Reference();
}

bool TGlyphContainerList::IsReferenced() const {
    return std::any_of(begin(), end(), [](TGlyphContainer* glyph) { return glyph->ReferenceCount() > 0; });
}

void TGlyphContainerList::SortByGlyphId() {
    // The same key for every glyph leaves the decision to SortByKey's comparison of glyph indexes.
    SortByKey(*this, [](TGlyphContainer&) { return 0; });
}

void TGlyphContainerList::SortByCodePoint() {
    SortByKey(*this, [](TGlyphContainer& g) { return g.FirstCodePoint(); });
}

void TGlyphContainerList::SortByAdvanceWidth() {
    SortByKey(*this, [](TGlyphContainer& g) { return g.DefaultMetrics()->GetIntValueAW(); });
}

void TGlyphContainerList::SortByLSB() {
    SortByKey(*this, [](TGlyphContainer& g) { return g.DefaultMetrics()->GetIntValueLSB(); });
}

void TGlyphContainerList::SortByRSB() {
    SortByKey(*this, [](TGlyphContainer& g) { return g.DefaultMetrics()->GetIntValueRSB(); });
}

// Builds each glyph's key once and stores it as its sort name, so that the comparisons only read
// strings. Clearing runs over the whole font, which leaves glyphs outside this list with an empty
// sort name.
void TGlyphContainerList::SortByGlyphName(TFontContainer& aFontContainer) {
    for (TGlyphContainer* glyph : aFontContainer)
        glyph->SetSortName({});
    // The recommended order decides first, then the name, then the index. The index is compared as
    // text: for two glyphs with equal key and name, "-10_" comes before "-9_".
    for (TGlyphContainer* glyph : *this)
        glyph->SetSortName(
            aFontContainer.RecommendedOrderKey(*glyph) +
            foundation::Utf8ToUtf16("-1-" + glyph->Name() + "-" + std::to_string(glyph->GlyphIndex()) + "_"));
    // std::u16string compares code unit by code unit.
    std::sort(begin(), end(),
              [](TGlyphContainer* a, TGlyphContainer* b) { return a->SortName() < b->SortName(); });
}

TGlyphListEx::~TGlyphListEx() {
    Clear();
}

void TGlyphListEx::RaiseIndexOutOfRange(int aIndex) {
    RaiseIndex(aIndex);
}

// The index returned holds only until the next Find, ExistsEx or AddUnique, since these may sort
// the list by address.
int TGlyphListEx::Add(TGlyphContainer* aGlyph) {
    fItems.push_back(aGlyph);
    fSorted = false;
    return Count() - 1;
}

void TGlyphListEx::Insert(int aIndex, TGlyphContainer* aGlyph) {
    // An index equal to Count() is allowed and appends.
    if (aIndex < 0 || aIndex > Count()) RaiseIndex(aIndex);
    fItems.insert(fItems.begin() + aIndex, aGlyph);
    fSorted = false;
}

int TGlyphListEx::IndexOf(const TGlyphContainer* aGlyph) const {
    auto at = std::find(fItems.begin(), fItems.end(), aGlyph);
    return at == fItems.end() ? -1 : int(at - fItems.begin());
}

// Hands the glyph back without deleting it, even when the list owns its objects. Taking one out
// leaves the others in order, so fSorted can stay as it is.
TGlyphContainer* TGlyphListEx::Extract(int aIndex) {
    TGlyphContainer* glyph = Items(aIndex);
    fItems.erase(fItems.begin() + aIndex);
    return glyph;
}

void TGlyphListEx::Delete(int aIndex) {
    TGlyphContainer* glyph = Extract(aIndex);
    if (fOwnsObjects) delete glyph;
}

// aNewIndex is a position in the list after the glyph has been taken out. Move(0, 2) on A, B, C
// first leaves B, C and then inserts at 2, giving B, C, A.
void TGlyphListEx::Move(int aCurIndex, int aNewIndex) {
    if (aCurIndex == aNewIndex) return;
    TGlyphContainer* glyph = Extract(aCurIndex);
    if (aNewIndex < 0 || aNewIndex > Count()) {
        // Puts the glyph back before raising, so a bad target index neither loses it nor changes
        // the order.
        fItems.insert(fItems.begin() + aCurIndex, glyph);
        RaiseIndex(aNewIndex);
    }
    fItems.insert(fItems.begin() + aNewIndex, glyph);
}

void TGlyphListEx::Exchange(int aIndex1, int aIndex2) {
    // The results are dropped; both indexes go through Items before either slot is touched.
    Items(aIndex1), Items(aIndex2);
    std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
}

void TGlyphListEx::Clear() {
    // The list is emptied before the first delete, so code reached from a glyph's destructor finds
    // no half-deleted entries in it.
    std::vector<TGlyphContainer*> items;
    items.swap(fItems);
    if (fOwnsObjects)
        for (TGlyphContainer* glyph : items)
            delete glyph;
}

void TGlyphListEx::SortNeeded() {
    if (fSorted) return;
    // Orders by address, which replaces the order the glyphs were added in. std::less is used
    // because a plain < between unrelated pointers has no guaranteed order.
    std::sort(fItems.begin(), fItems.end(), std::less<TGlyphContainer*>());
    fSorted = true;
}

// Binary search by address, sorting first if needed. aIndex receives the first match or, when
// there is none, the place where the glyph would keep the list sorted; AddUnique inserts there.
bool TGlyphListEx::Find(const TGlyphContainer* aGlyphContainer, int& aIndex) {
    SortNeeded();
    std::less<const TGlyphContainer*> before;
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (before(fItems[size_t(mid)], aGlyphContainer)) {
            lo = mid + 1;
        } else {
            // A match also moves the upper bound down, so the search goes on to the first of
            // several equal entries.
            hi = mid - 1;
            if (fItems[size_t(mid)] == aGlyphContainer) found = true;
        }
    }
    aIndex = lo;
    return found;
}

bool TGlyphListEx::ExistsEx(const TGlyphContainer* aGlyphContainer) {
    int index;
    return Find(aGlyphContainer, index);
}

bool TGlyphListEx::AddUnique(TGlyphContainer* aGlyphContainer) {
    int index;
    if (Find(aGlyphContainer, index)) return false;
    // Inserting at the index from Find keeps the address order, so no new sort is needed.
    fItems.insert(fItems.begin() + index, aGlyphContainer);
    fSorted = true;
    return true;
}

} // namespace fontengine
