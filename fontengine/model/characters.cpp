// The character map of the in-memory font.
#include "fontengine/model/characters.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>

namespace fontengine {

using namespace foundation;

namespace {

[[noreturn]] void RaiseIndex(int aIndex) {
    throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aIndex));
}

// Takes out one occurrence only, since two entries may map the same code point to one glyph and
// each accounts for its own. A code point that is not listed changes nothing.
void RemoveOneCodepoint(TGlyphContainer* aGlyph, int64_t aCodepoint) {
    TGlyphCodePoints& codepoints = aGlyph->CodePoints();
    auto at = std::find(codepoints.begin(), codepoints.end(), int32_t(aCodepoint));
    if (at != codepoints.end()) codepoints.erase(at);
}

bool IsUndefinedCodepoint(int64_t aCodepoint) {
    switch (aCodepoint) {
    case 0:
    case 8:
    case 9:
    case 10:
    case 13:
    case 29:
        return false;
    default:
        break;
    }
    // Without the block table nothing can be judged, so the code point counts as defined. The
    // upper limit keeps the cast below from changing the value.
    if (!UnicodeBlocks || aCodepoint > 0x7FFFFFFF) return false;
    return UnicodeBlocks->IsControlOrUnassigned(int32_t(aCodepoint), UnicodeNames);
}

} // namespace

bool IsInvalidCodepoint(int64_t aCodepoint) {
    // The mask drops the plane and the lowest bit, so it meets the last two code points of every
    // plane: 0x1FFFE and 0x1FFFF both give 0xFFFE. A detached entry's -1 meets it too and counts
    // as invalid.
    return aCodepoint >= 0x110000 || (aCodepoint >= 0xD800 && aCodepoint <= 0xDFFF) ||
           (aCodepoint >= 0xFDD0 && aCodepoint <= 0xFDEF) || (aCodepoint & 0xFFFE) == 0xFFFE;
}

bool IsNonVisualCodepoint(int64_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
    switch (c) {
    case 0xAD:
    case 0x34F:
    case 0x115F:
    case 0x1160:
    case 0x1680:
    case 0x180E:
    case 0x2011:
    case 0x2800:
    case 0x2D7C:
    case 0x3000:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
        return true;
    default:
        break;
    }
    if ((c >= 0xFFF9 && c <= 0xFFFD) || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x2063) || (c >= 0xFE00 && c <= 0xFE0F))
        return true;
    // Consulted last, so the fixed lists above hold even when no Unicode names are loaded; then
    // other control and format characters count as visible.
    if (UnicodeNames && c <= 0x10FFFF)
        if (const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(int32_t(c)))
            return info->GeneralCategory == gcControl || info->GeneralCategory == gcFormat;
    return false;
}

// ---- TCharacterContainer ------------------------------------------------------------------------

TCharacterContainer::TCharacterContainer(int32_t aCodepoint, TGlyphContainer* aGlyph) : fGlyph(aGlyph) {
    fGlyph->CodePoints().Add(aCodepoint);
    fCodepoint = aCodepoint;
    fGlyph->TypePropertyChanged();
}

// An entry that is still attached reaches into its glyph here, so the glyph must outlive it;
// detaching with -1 lifts that need.
TCharacterContainer::~TCharacterContainer() {
    if (fCodepoint >= 0) RemoveOneCodepoint(fGlyph, fCodepoint);
}

// Going from 0x41 to 0x42 drops one 0x41 from the glyph's list and appends 0x42 at its end; going
// to -1 only drops. The character list is not told, so its order may no longer match the code
// points until it is sorted again.
void TCharacterContainer::ChangeCodepoint(int64_t aCodepoint) {
    if (aCodepoint == fCodepoint) return;
    RemoveOneCodepoint(fGlyph, fCodepoint);
    fCodepoint = aCodepoint;
    if (aCodepoint >= 0) fGlyph->CodePoints().Add(int32_t(aCodepoint));
    fGlyph->TypePropertyChanged();
    fUpdateRequired = true;
}

// Runs on the first query after construction or a code point change; the answers are then kept. In
// a symbol font the result depends on the symbol area alone, and no code point is reported as
// undefined.
void TCharacterContainer::UpdateClassification() {
    fIsNonVisualChar = fIsInvalid = fIsUndefined = false;
    fUpdateRequired = false;
    if (fGlyph->FontContainer().IsSymbol()) {
        // The symbol area is U+F000..U+F0FF.
        fIsInvalid = fCodepoint < 0xF000 || fCodepoint > 0xF0FF;
        fIsNonVisualChar = fCodepoint == 0xF020;
        return;
    }
    fIsInvalid = IsInvalidCodepoint(fCodepoint);
    fIsUndefined = IsUndefinedCodepoint(fCodepoint);
    fIsNonVisualChar = IsNonVisualCodepoint(fCodepoint);
}

bool TCharacterContainer::IsInvalid() {
    if (fUpdateRequired) UpdateClassification();
    return fIsInvalid;
}

bool TCharacterContainer::IsUndefined() {
    if (fUpdateRequired) UpdateClassification();
    return fIsUndefined;
}

bool TCharacterContainer::IsNonVisualChar() {
    if (fUpdateRequired) UpdateClassification();
    return fIsNonVisualChar;
}

// A visible character without outlines is incomplete, while a space without them is not. A glyph
// lacking its default layer is incomplete whatever the character, yet never overcomplete.
bool TCharacterContainer::IsIncomplete() {
    TGlyphLayerMaster* layer = fGlyph->Layers().DefaultMaster();
    if (!layer) return true;
    if (layer->Outline() && layer->Outline()->GetHasOutlines()) return false;
    return !IsNonVisualChar();
}

bool TCharacterContainer::IsOvercomplete() {
    TGlyphLayerMaster* layer = fGlyph->Layers().DefaultMaster();
    if (!layer || layer->OutlineIsEmpty()) return false;
    return IsNonVisualChar();
}

// ---- TCharacterList -----------------------------------------------------------------------------

TCharacterList::~TCharacterList() {
    // Clear empties the glyphs' lists and detaches the entries first, so their destructors need
    // not search those lists one code point at a time. The glyphs of attached entries must still
    // exist at this point.
    Clear();
}

TCharacterContainer& TCharacterList::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return *fCharacterList[size_t(aIndex)];
}

void TCharacterList::Clear() {
    // A detached entry (code point -1) is no longer in its glyph's list; that glyph may live on in
    // the font while the list of removed entries is freed elsewhere.
    for (auto& entry : fCharacterList)
        if (entry->Codepoint() >= 0) {
            // Empties the glyph's whole list, not just this entry's code point; further entries of
            // the same glyph find it empty already.
            entry->Glyph()->CodePoints().clear();
            // Nothing is left in the glyph's list for the entry to take out when it goes.
            entry->fCodepoint = -1;
        }
    // An empty list is in order, so later additions keep it sorted unless sorted mode is switched
    // off. A newly constructed list, by contrast, starts unsorted.
    fSortedByCodepoint = true;
    fCharacterList.clear();
}

int TCharacterList::Add(std::unique_ptr<TCharacterContainer> aValue) {
    // Entries arriving in ascending order are appended without a search. An empty sorted list
    // takes the path below, where Find yields index 0.
    if (!fSortedByCodepoint ||
        (!fCharacterList.empty() && fCharacterList.back()->Codepoint() < aValue->Codepoint())) {
        fCharacterList.push_back(std::move(aValue));
        return Count() - 1;
    }
    int index;
    // Find gives the insertion place even when the code point is absent: 0x42 added to 0x41, 0x43
    // gets index 1. A code point already present is not refused; the new entry goes in front of
    // the one found.
    Find(aValue->Codepoint(), index);
    fCharacterList.insert(fCharacterList.begin() + index, std::move(aValue));
    return index;
}

int TCharacterList::Add(int32_t aCodepoint, int32_t aGlyphIndex) {
    TGlyphContainer* glyph = fFontContainer->Items(aGlyphIndex);
    return Add(std::make_unique<TCharacterContainer>(aCodepoint, glyph));
}

// May sort the list first, so indexes obtained earlier can go stale. On a miss aIndex is the place
// where the code point would be inserted, which can equal Count().
bool TCharacterList::Find(int64_t aCodepoint, int& aIndex) {
    if (!fSortedByCodepoint) SortByCodepoint();
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int64_t code = fCharacterList[size_t(mid)]->Codepoint();
        if (code < aCodepoint) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (code == aCodepoint) {
                found = true;
                // With hi already at mid - 1 this ends the loop. Among equal code points the
                // result is the one bisection meets, not necessarily the first: in 7, 7, 7 it is
                // index 1.
                lo = mid;
            }
        }
    }
    aIndex = lo;
    return found;
}

// Entries are rebuilt by glyph index, so they refer to this font's glyphs at the same positions,
// not to the source's. Clear leaves sorted mode on, so an unsorted source arrives in order;
// deletion marks are not carried over.
void TCharacterList::Assign(const TCharacterList& aSource) {
    Clear();
    for (auto& entry : aSource.fCharacterList)
        Add(int32_t(entry->Codepoint()), entry->Glyph()->GlyphIndex());
}

TCharacterContainer& TCharacterList::First() const {
    return Items(0);
}

// On an empty list this asks for index -1 and raises, as First does for index 0.
TCharacterContainer& TCharacterList::Last() const {
    return Items(Count() - 1);
}

// Ownership passes to the caller, and the code point stays in the glyph's list until the entry is
// detached or freed. An entry not in this list yields null.
std::unique_ptr<TCharacterContainer> TCharacterList::Extract(TCharacterContainer* aEntry) {
    auto at = std::find_if(fCharacterList.begin(), fCharacterList.end(),
                           [aEntry](auto& entry) { return entry.get() == aEntry; });
    if (at == fCharacterList.end()) return nullptr;
    std::unique_ptr<TCharacterContainer> result = std::move(*at);
    fCharacterList.erase(at);
    return result;
}

void TCharacterList::Delete(int aIndex) {
    // Called for its range check only; the erase below has none.
    Items(aIndex);
    fCharacterList.erase(fCharacterList.begin() + aIndex);
}

void TCharacterList::DeleteMarkedForDeletion() {
    // Runs backwards so that a removal shifts only entries already visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (fCharacterList[size_t(i)]->MarkedForDeletion()) Delete(i);
}

// Has to run while the pending glyphs still exist, because freeing an attached entry edits its
// glyph's list.
void TCharacterList::DeleteMarkedGlyphs() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fCharacterList[size_t(i)]->Glyph()->States().Contains(gsDeletePending)) Delete(i);
}

bool TCharacterList::RemoveDuplicates() {
    if (!fSortedByCodepoint) SortByCodepoint();
    bool removed = false;
    // Starting at -1 means detached entries are removed as well and make the result true.
    int64_t previous = -1;
    for (int i = 0; i < Count();) {
        int64_t code = fCharacterList[size_t(i)]->Codepoint();
        if (code == previous) {
            // The index stays put, as the next entry has moved into this place. Which of several
            // equal entries survives is open, because the sort does not keep their order.
            Delete(i);
            removed = true;
        } else {
            previous = code;
            ++i;
        }
    }
    return removed;
}

void TCharacterList::SortByCodepoint() {
    // The flag alone decides: switching sorted mode on by hand before sorting turns this into a
    // no-op and leaves Find bisecting unordered entries.
    if (fSortedByCodepoint) return;
    fSortedByCodepoint = true;
    std::sort(fCharacterList.begin(), fCharacterList.end(),
              [](auto& a, auto& b) { return a->Codepoint() < b->Codepoint(); });
}

} // namespace fontengine
