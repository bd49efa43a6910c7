/*
 * Keeps glyph substitution rules as items, each mapping a sequence of input glyph classes to a
 * sequence of output classes, and lets a subtable edit, sort, store and look them up. Sorting
 * works on stamps: items are numbered in list order, sorted by input, and repeated inputs get the
 * stamp -1 for a later delete. SortItems then builds an index from first glyph to item positions,
 * which edits drop because it holds raw pointers and positions. Before saving, a subtable grown
 * too large hands its tail to a new one placed right after it.
 */
#include "fontengine/shaping/gsubsimple.h"

#include "fontengine/layout/model/glyphclass.h"

#include "fontengine/base/streamhelpers.h"

#include <algorithm>
#include <unordered_map>

namespace fontengine {

namespace {

// A position past the end and an unassigned class both give -1, so they sort ahead of glyph index
// 0 and up.
int PrimaryIndexAt(const TGlyphClassReferenceList& aList, int aPosition) {
    if (aPosition >= aList.Count()) return -1;
    const TGlyphClass* cls = aList[aPosition];
    return cls ? cls->PrimaryGlyphIndex() : -1;
}

// Negative when A's input sorts before B's, 0 for inputs that count as equal.
int CompareInput(const TGSUBSimpleItem& aA, const TGSUBSimpleItem& aB) {
    // Only the primary glyph of each class is compared: 5 against 9 gives -4, so A goes first. Two
    // classes that share a primary glyph count as equal here whatever else they hold, which is why
    // AutoClass and PrepareForFontSave break classes up before they sort and delete repeats.
    if (const int d = PrimaryIndexAt(aA.Input(), 0) - PrimaryIndexAt(aB.Input(), 0)) return d;
    const int na = aA.Input().Count(), nb = aB.Input().Count();
    if (na == 1 && nb == 1) return 0;
    // Longer sequences first, so that a ligature is tried before its own prefix.
    if (na != nb) return na > nb ? -1 : 1;
    for (int i = 1; i < na; ++i)
        if (const int d = PrimaryIndexAt(aA.Input(), i) - PrimaryIndexAt(aB.Input(), i)) return d;
    return 0;
}

bool UsesClass(const TGSUBSimpleItem& aItem, const TGlyphClass* aClass) {
    return aItem.Input().Contains(aClass) || aItem.Output().Contains(aClass);
}

} // namespace

// Finds the glyph by address and gives its first place in the class, or -1 for a null class or a
// glyph that is not in it. BuildFirstGlyphIndex has to record the same place.
int GlyphPosition(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    if (!aClass) return -1;
    const auto& glyphs = aClass->Glyphs();
    auto it = std::find(glyphs.begin(), glyphs.end(), aGlyph);
    return it == glyphs.end() ? -1 : int(it - glyphs.begin());
}

// ---- Items ---------------------------------------------------------------------------------------

TGSUBSimpleItem::TGSUBSimpleItem(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet), fInput(aFeatureSet), fOutput(aFeatureSet) {}

// The type is worked out from the class counts at each call, so editing an item can change it.
// With one input class the alternate flag is tested before the output count; otherwise an item
// with a single alternate would pass for a single substitution. One input without outputs is a
// multiple item, two inputs with one output a ligature.
TGSUBSimpleItemType TGSUBSimpleItem::ItemType() const {
    if (fInput.Count() == 1) {
        if (Flags & sifMarkedAsAlternate) return TGSUBSimpleItemType::sitAlternate;
        return fOutput.Count() == 1 ? TGSUBSimpleItemType::sitSingle : TGSUBSimpleItemType::sitMultiple;
    }
    return fOutput.Count() == 1 ? TGSUBSimpleItemType::sitLigature : TGSUBSimpleItemType::sitInvalid;
}

bool TGSUBSimpleItem::Matches(const TGSUBSimpleItem& aSingle) const {
    return MatchesInput(aSingle) && fOutput.Matches(aSingle.Output());
}

bool TGSUBSimpleItem::MatchesInput(const TGSUBSimpleItem& aSingle) const {
    return fInput.Matches(aSingle.Input());
}

// Looks for positions with no class assigned. A class that is assigned but holds no glyphs does
// not count.
bool TGSUBSimpleItem::HasEmptyClass() const {
    return fInput.Contains(nullptr) || fOutput.Contains(nullptr);
}

void TGSUBSimpleItem::ReferenceClasses(bool aIncludeSingle) {
    fInput.ReferenceClasses(aIncludeSingle);
    fOutput.ReferenceClasses(aIncludeSingle);
}

// Must read in the order SaveToProjectStreamInk14 writes: base, input, output. Undo records embed
// the same form, so a change here affects them too.
void TGSUBSimpleItem::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    fInput.LoadFromProjectStream(aStream);
    fOutput.LoadFromProjectStream(aStream);
}

void TGSUBSimpleItem::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    fInput.SaveToProjectStream(aStream);
    fOutput.SaveToProjectStream(aStream);
}

// ---- Item lists ----------------------------------------------------------------------------------

bool TGSUBSimpleList::InputExists(const TGSUBSimpleItem& aItem) const {
    return std::any_of(begin(), end(),
                       [&](const TGSUBSimpleItem* item) { return item->MatchesInput(aItem); });
}

// aSource must be a different list, because this one is emptied before the copying starts.
void TGSUBSimpleList::AssignItems(const TGSUBSimpleList& aSource) {
    Clear();
    for (const TGSUBSimpleItem* source : aSource) {
        auto* item = new TGSUBSimpleItem(fFeatureSet);
        // Added before it is filled, so that an owning list frees the item if copying a class
        // throws.
        Add(item);
        item->Input().AssignInk14(source->Input());
        item->Output().AssignInk14(source->Output());
    }
}

// Appends to the items already here, and takes over the items themselves rather than copies.
void TGSUBSimpleList::AssignMove(TGSUBSimpleList& aItems) {
    for (TGSUBSimpleItem* item : aItems)
        Add(item);
    // Both lists point at the same items now. With ownership still on, clearing aItems would
    // delete what this list has just taken.
    aItems.SetOwnsObjects(false);
    aItems.Clear();
}

// The stamps record the present order, which decides between equal inputs when sorting.
// Renumbering also wipes any -1 marks, so marked repeats have to be deleted before the next call.
void TGSUBSimpleList::NumberItems() {
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->ItemIndex = i;
}

void TGSUBSimpleList::SortByGlyphIndex() {
    auto before = [](const TGSUBSimpleItem* a, const TGSUBSimpleItem* b) {
        const int d = CompareInput(*a, *b);
        // On equal inputs the lower stamp goes first, so items already stamped -1 stand at the
        // head of their run.
        return d != 0 ? d < 0 : a->ItemIndex < b->ItemIndex;
    };
    // A subtable read from a font lists its items in coverage order, sorted already: checking
    // costs one comparison per item, the stable sort a buffer and its merges.
    if (!std::is_sorted(fItems.begin(), fItems.end(), before))
        std::stable_sort(fItems.begin(), fItems.end(), before);
    // Of equal inputs the item with the lowest stamp stays (on equal stamps the earlier one); an
    // item marked already is not counted.
    for (size_t first = 0; first < fItems.size();) {
        size_t last = first + 1;
        // Equal inputs are neighbours after the sort, so comparing with the first item of the run
        // finds the whole run.
        while (last < fItems.size() && CompareInput(*fItems[first], *fItems[last]) == 0)
            ++last;
        bool kept = false;
        // A run stamped -1, 2, 6 shows the three cases: the first is skipped without counting as
        // kept, 2 stays, and 6 becomes -1.
        for (size_t i = first; i < last; ++i) {
            if (fItems[i]->ItemIndex == -1) continue;
            if (kept) fItems[i]->ItemIndex = -1;
            kept = true;
        }
        first = last;
    }
}

// Relies on the marks SortByGlyphIndex sets. Going from the end, Delete(i) shifts only items that
// were checked already.
void TGSUBSimpleList::DeleteDuplicates() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->ItemIndex == -1) Delete(i);
}

void TGSUBSimpleList::DeleteMarkedGlyphs() {
    for (int i = Count() - 1; i >= 0; --i) {
        TGSUBSimpleItem* item = fItems[size_t(i)];
        // The count from before the cleaning separates two cases: an item that never had outputs
        // stays, while one that has just lost its last output is deleted.
        const int outputs = item->Output().Count();
        item->Input().DeleteMarkedGlyphs();
        item->Output().DeleteMarkedGlyphs();
        if (item->Input().Count() == 0 || (item->Output().Count() == 0 && outputs > 0)) Delete(i);
    }
}

void TGSUBSimpleList::DeleteMarkedItems() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Flags & sifMarkedForDeletion) Delete(i);
}

void TGSUBSimpleList::RemoveInvalidItems() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->HasEmptyClass()) Delete(i);
}

void TGSUBSimpleList::ReferenceClasses(bool aIncludeSingle) {
    for (TGSUBSimpleItem* item : fItems)
        item->ReferenceClasses(aIncludeSingle);
}

// An item's project form holds at least its name, comment and two class counts.
constexpr int cMinItemRecordSize = 16;

void TGSUBSimpleList::LoadItemsFromProjectStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, cMinItemRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<TGSUBSimpleItem>(fFeatureSet);
        item->LoadFromProjectStreamInk13(aStream);
        Add(item.release());
    }
}

void TGSUBSimpleList::SaveItemsToProjectStream(TStream& aStream) {
    aStream.WriteValue<int32_t>(Count());
    for (TGSUBSimpleItem* item : fItems)
        item->SaveToProjectStreamInk14(aStream);
}

// Reverses a deletion recorded by SaveToUndoStreamDel. Positions come in ascending order and refer
// to the list before the deletion, so each insert finds its lower neighbours in place. If items 1
// and 3 of five were deleted, three remain; inserting at 1 makes four, and inserting at 3 then
// restores the old order.
void TGSUBSimpleList::LoadItemsFromUndoStream(TStream& aStream) {
    // The extra 4 bytes are the position stored ahead of each item.
    const int32_t count = ReadRecordCount(aStream, 4 + cMinItemRecordSize);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = aStream.ReadValue<int32_t>();
        // A position equal to Count() is valid and appends, which is how a deleted last item comes
        // back.
        if (position < 0 || position > Count())
            throw EFeatureSetException(
                foundation::Format("Undo/Redo stream error: Pair index out of bounds (%d)", {position}));
        auto item = std::make_unique<TGSUBSimpleItem>(fFeatureSet);
        item->LoadFromProjectStreamInk13(aStream);
        Insert(position, item.release());
    }
}

// Writes and marks, but deletes nothing, so i remains the original position for each record.
// DeleteMarkedItems removes the marked items afterwards. One shared bit between aClassFlag and the
// flags of either side is enough to select an item.
void TGSUBSimpleList::SaveToUndoStreamDel(TStream& aStream, uint8_t aClassFlag) {
    WriteCountedRecords(aStream, [&] {
        int32_t records = 0;
        for (int i = 0; i < Count(); ++i) {
            TGSUBSimpleItem* item = fItems[size_t(i)];
            if (!((item->Input().Flags() | item->Output().Flags()) & aClassFlag)) continue;
            item->Flags |= sifMarkedForDeletion;
            aStream.WriteValue<int32_t>(i);
            item->SaveToProjectStreamInk14(aStream);
            ++records;
        }
        return records;
    });
}

// ---- Flat lists ----------------------------------------------------------------------------------

void TFlatItemList::AddUnique(TGlyphContainer* aLeft, TGlyphContainer* aRight) {
    for (const auto& entry : *this)
        if (entry->Left == aLeft) return;
    push_back(std::make_unique<TFlatListItem>(aLeft, aRight));
}

void TFlatItemList::SortByGlyphId() {
    std::stable_sort(begin(), end(), [](const auto& a, const auto& b) {
        return a->Left->GlyphIndex() < b->Left->GlyphIndex();
    });
}

// ---- Reading budget ---------------------------------------------------------------------------------

void TSubTableReadBudget::Spend(int64_t aRecords) {
    // Spending the exact remainder is allowed: with 10 left, 10 records pass and one more throws.
    fLeft -= aRecords;
    if (fLeft < 0) throw EOTLFTableReaderException("Subtable refers to more records than it can hold");
}

// ---- Subtables -----------------------------------------------------------------------------------

TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                           TAbstractFeatureSetLookup* aParent)
    : TAbstractGSUBLookupSub(aFeatureSet, aParent),
      fItems(std::make_unique<TGSUBSimpleList>(aFeatureSet, true)) {}

TGlyphClassList& TAbstractGSUBSimpleLookupSub::Classes() const {
    return FeatureSet()->GlyphClasses();
}

TLookupTypeCode TAbstractGSUBSimpleLookupSub::ParentLookupType() const {
    return Parent() ? Parent()->GetLookupType() : 0;
}

// Without a feature set or a font container, no glyph id is valid.
bool TAbstractGSUBSimpleLookupSub::ValidGlyphId(int aGlyphId) const {
    const TFontContainer* font = FeatureSet() ? FeatureSet()->FontContainer() : nullptr;
    return font && font->ValidGlyphId(aGlyphId);
}

uint16_t TAbstractGSUBSimpleLookupSub::ReadField16(TLayoutReadContext& aContext, int64_t aAt) {
    aContext.Require(aAt, 1, 2);
    return aContext.Reader().U16At(aAt);
}

std::vector<uint16_t> TAbstractGSUBSimpleLookupSub::ReadUInt16s(TLayoutReadContext& aContext, int64_t aAt,
                                                                int64_t aCount) {
    // Checked before the vector is allocated, so a count the table data cannot hold costs no
    // memory.
    if (!aContext.Fits(aAt, aCount, 2)) throw EOTLFTableReaderException("Subtable exceeds its table data");
    std::vector<uint16_t> values(static_cast<size_t>(aCount));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = aContext.Reader().U16At(aAt + 2 * int64_t(i));
    return values;
}

// Reads the header shared by covered subtables: format at byte 0, coverage offset at 2, count at
// 4, offsets from 6. The coverage offset is relative to aStart. The result is the position just
// after the offsets, so a count of 3 gives aStart + 12.
int64_t TAbstractGSUBSimpleLookupSub::ReadCoveredOffsets(TLayoutReadContext& aContext, int64_t aStart,
                                                         const char* aFormatError, const char* aCountError,
                                                         TOpenTypeCoverageTable& aCoverage,
                                                         std::vector<uint16_t>& aOffsets) {
    if (ReadField16(aContext, aStart) != 1) throw EFeatureSetException(aFormatError);
    aContext.Require(aStart, 3, 2);
    const uint16_t coverageOffset = aContext.Reader().U16At(aStart + 2);
    const uint16_t count = aContext.Reader().U16At(aStart + 4);
    aOffsets = ReadUInt16s(aContext, aStart + 6, count);
    ReadCoverageAt(aContext, aStart + coverageOffset, aCoverage);
    // Coverage entry k belongs to offset k, so the two counts have to agree.
    if (int(aCoverage.size()) != count) throw EFeatureSetException(aCountError);
    return aStart + 6 + 2 * int64_t(count);
}

void TAbstractGSUBSimpleLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    // Dropped before reading, so that an error halfway through the stream cannot leave an index
    // for a list that has changed.
    fFirstGlyphIndex.reset();
    TAbstractGSUBLookupSub::LoadFromProjectStreamInk13(aStream);
    fItems->LoadItemsFromProjectStream(aStream);
}

void TAbstractGSUBSimpleLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractGSUBLookupSub::SaveToProjectStreamInk14(aStream);
    fItems->SaveItemsToProjectStream(aStream);
}

void TAbstractGSUBSimpleLookupSub::Clear() {
    fFirstGlyphIndex.reset();
    TAbstractGSUBLookupSub::Clear();
    fItems->Clear();
}

void TAbstractGSUBSimpleLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fFirstGlyphIndex.reset();
    const auto* source = dynamic_cast<const TAbstractGSUBSimpleLookupSub*>(&aSource);
    // The source's type is settled before the base part or the items are touched, so a source of
    // the wrong kind leaves both as they were.
    if (!source) throw EFeatureSetException(foundation::Format("Cannot assign %s", {aSource.ClassName()}));
    TAbstractGSUBLookupSub::AssignInk14(aSource);
    fItems->AssignItems(*source->fItems);
}

void TAbstractGSUBSimpleLookupSub::LoadFromUndoStream(TStream& aStream) {
    fFirstGlyphIndex.reset();
    TAbstractGSUBLookupSub::LoadFromUndoStream(aStream);
    fItems->LoadItemsFromUndoStream(aStream);
}

void TAbstractGSUBSimpleLookupSub::BreakClass(TGlyphClass* aClass) {
    fFirstGlyphIndex.reset();
    int i = 0;
    while (i < fItems->Count()) {
        if (!UsesClass(*(*fItems)[i], aClass)) {
            ++i;
            continue;
        }
        // The expansion holds single-glyph classes only, or is the item left as it was: either
        // way it is not visited again.
        const int before = fItems->Count();
        ExpandItem(i);
        // An item expanded into three raises the count from 5 to 7, so i moves on by 3. ExpandItem
        // can be overridden; the minimum of 1 keeps the loop advancing whatever happens to the
        // count.
        i += std::max(1, fItems->Count() - before + 1);
    }
}

// An item goes as a whole, even if the class fills just one of its input or output positions.
void TAbstractGSUBSimpleLookupSub::RemoveClass(TGlyphClass* aClass) {
    fFirstGlyphIndex.reset();
    for (int i = fItems->Count() - 1; i >= 0; --i)
        if (UsesClass(*(*fItems)[i], aClass)) fItems->Delete(i);
}

// Answers for the first item alone; the lengths of later items are not looked at.
int TAbstractGSUBSimpleLookupSub::GetContextInputCount() const {
    if (fItems->Count() == 0) throw EFeatureSetException("GetContextInputCount: No input items!");
    return (*fItems)[0]->Input().Count();
}

// A subtable does not match itself, so a search for an equal one can include it. Items are
// compared position by position, so the same items in another order do not match.
bool TAbstractGSUBSimpleLookupSub::Matches(const TAbstractFeatureSetLookupSub* aSubTable) const {
    if (aSubTable == this) return false;
    const auto* other = dynamic_cast<const TAbstractGSUBSimpleLookupSub*>(aSubTable);
    if (!other || !Parent() || !other->Parent()) return false;
    if (Parent()->GetLookupType() != other->Parent()->GetLookupType()) return false;
    if (fItems->Count() != other->fItems->Count()) return false;
    for (int i = 0; i < fItems->Count(); ++i)
        if (!(*fItems)[i]->Matches(*(*other->fItems)[i])) return false;
    return true;
}

// The order of steps matters. Classes are broken up first because sorting sees only primary
// glyphs, and numbering comes before the sort so that the earliest of equal inputs survives.
// Repeats are gone before runs are merged, and the final SortItems renumbers the merged items and
// indexes them.
void TAbstractGSUBSimpleLookupSub::AutoClass() {
    fFirstGlyphIndex.reset();
    BreakReferencedClasses();
    fItems->NumberItems();
    fItems->SortByGlyphIndex();
    fItems->DeleteDuplicates();
    MergeItemRuns();
    SortItems();
}

// Adds to aClass, once per glyph, what the items have at input position aIndex. Items that are too
// short or have no class there are passed over, and the result is true even if nothing was added.
bool TAbstractGSUBSimpleLookupSub::GetInputClass(int aIndex, TGlyphClass* aClass) {
    for (TGSUBSimpleItem* item : *fItems)
        if (item->Input().Count() > aIndex && item->Input()[aIndex])
            for (TGlyphContainer* glyph : item->Input()[aIndex]->Glyphs())
                aClass->AddUniqueByGlyph(glyph);
    return true;
}

void TAbstractGSUBSimpleLookupSub::ReferenceClasses(bool aIncludeSingle) {
    TAbstractGSUBLookupSub::ReferenceClasses(aIncludeSingle);
    fItems->ReferenceClasses(aIncludeSingle);
}

void TAbstractGSUBSimpleLookupSub::PrepareForFontSave() {
    BreakReferencedClasses();
    fItems->SortByGlyphIndex();
    fItems->DeleteDuplicates();
}

// The index stores list positions, so it is built last. Repeated inputs are marked -1 here but
// stay in the list.
void TAbstractGSUBSimpleLookupSub::SortItems() {
    fItems->NumberItems();
    fItems->SortByGlyphIndex();
    BuildFirstGlyphIndex();
}

// Maps each glyph to the items whose first input class holds it, in list order, so that longer
// sequences are still met before their prefixes.
struct TAbstractGSUBSimpleLookupSub::TFirstGlyphIndex {
    std::unordered_map<const TGlyphContainer*, std::vector<TFirstGlyphItem>> Glyphs;
    // What the list held when the index was built.
    int Count = 0;
    // Both pointers serve for comparison only and are not followed, so they may outlive their
    // items.
    const TGSUBSimpleItem* Front = nullptr;
    const TGSUBSimpleItem* Back = nullptr;
};

void TAbstractGSUBSimpleLookupSub::BuildFirstGlyphIndex() {
    auto index = std::make_shared<TFirstGlyphIndex>();
    const TGSUBSimpleList& items = *fItems;
    index->Count = items.Count();
    if (items.Count() > 0) {
        index->Front = items[0];
        index->Back = items[items.Count() - 1];
    }
    for (int i = 0; i < items.Count(); ++i) {
        const TGlyphClassReferenceList& input = items[i]->Input();
        if (input.Count() == 0 || !input[0]) continue;
        const auto& glyphs = input[0]->Glyphs();
        // Set only if the second input class holds exactly one glyph. Null therefore covers an
        // item with no second class as well as one with several glyphs to choose from.
        const TGlyphContainer* second =
            input.Count() >= 2 && input[1] && input[1]->Count() == 1 ? input[1]->Glyphs()[0] : nullptr;
        for (size_t k = 0; k < glyphs.size(); ++k) {
            // Items are visited in ascending order, so an entry for item i can only be the last in
            // the list. For a class a, b, a the second a is skipped and a keeps place 0.
            auto& list = index->Glyphs[glyphs[k]];
            // GlyphPosition answers a glyph's first place in the class.
            if (list.empty() || list.back().Item != i) list.push_back({i, int(k), second});
        }
    }
    fFirstGlyphIndex = std::move(index);
}

// Null means there is no usable index, and the caller has to search the items itself; an empty
// list means that no item starts with the glyph. The count and the two end items are a
// constant-time test for a changed list. An edit that leaves all three alone has to reset
// fFirstGlyphIndex itself.
const std::vector<TAbstractGSUBSimpleLookupSub::TFirstGlyphItem>*
TAbstractGSUBSimpleLookupSub::ItemsOfFirstGlyph(const TGlyphContainer* aGlyph) const {
    static const std::vector<TFirstGlyphItem> cNone;
    const TFirstGlyphIndex* index = fFirstGlyphIndex.get();
    const TGSUBSimpleList& items = *fItems;
    if (!index || index->Count != items.Count()) return nullptr;
    if (index->Count > 0 && (index->Front != items[0] || index->Back != items[items.Count() - 1]))
        return nullptr;
    const auto found = index->Glyphs.find(aGlyph);
    return found == index->Glyphs.end() ? &cNone : &found->second;
}

const void* TAbstractGSUBSimpleLookupSub::StartGlyphsIndex() const {
    const TFirstGlyphIndex* index = fFirstGlyphIndex.get();
    const TGSUBSimpleList& items = *fItems;
    if (!index || index->Count != items.Count()) return nullptr;
    if (index->Count > 0 && (index->Front != items[0] || index->Back != items[items.Count() - 1]))
        return nullptr;
    return index;
}

// Null means no current index, in which case aAdd is not called. Glyphs are reported in no
// particular order. While the caller holds the returned pointer the index stays alive, so a newer
// index cannot appear at the same address in StartGlyphsIndex.
std::shared_ptr<const void> TAbstractGSUBSimpleLookupSub::StartGlyphs(const std::function<void(int)>& aAdd) {
    if (!StartGlyphsIndex()) return nullptr;
    TOpenTypeFeatureSet* set = FeatureSet();
    for (const auto& [glyph, items] : fFirstGlyphIndex->Glyphs)
        if (!items.empty()) aAdd(set->IndexedGlyphIndex(glyph));
    return fFirstGlyphIndex;
}

// Returns how many items stay, judged by an estimated size; the full count means no split. An item
// with one input and one output counts (1 + 1 + 2) * 2 = 8 bytes, so 8125 of them reach 65000
// exactly and the next one causes a split at 8125. An oversized first item gives 0.
int TAbstractGSUBSimpleLookupSub::GetSplitIndex() const {
    int64_t size = 0;
    for (int i = 0; i < fItems->Count(); ++i) {
        const TGSUBSimpleItem* item = (*fItems)[i];
        size += (int64_t(item->Input().Count()) + item->Output().Count() + 2) * 2;
        if (size > 65000) return i;
    }
    return fItems->Count();
}

void TAbstractGSUBSimpleLookupSub::PrepareForSave() {
    fFirstGlyphIndex.reset();
    if (fItems->Count() == 0 || !Parent()) return;
    // One item too large for a subtable of its own stays here: moving it on would split forever.
    const int split = std::max(1, GetSplitIndex());
    if (split >= fItems->Count()) return;
    auto& subTables = Parent()->SubTables();
    std::unique_ptr<TAbstractFeatureSetLookupSub> created(Parent()->CreateSubTable());
    auto* sub = dynamic_cast<TAbstractGSUBSimpleLookupSub*>(created.get());
    if (!sub) return;
    // Placed directly after this subtable, so that the moved items still follow the ones that
    // stay. One call splits at most once; the new subtable is sorted below but not split further
    // here.
    subTables.Insert(subTables.IndexOf(this) + 1, created.release());
    MoveItemsToSubTable(*sub, split);
    sub->PrepareForFontSave();
}

// An aIndex equal to the item count is valid and moves nothing.
void TAbstractGSUBSimpleLookupSub::MoveItemsToSubTable(TAbstractGSUBSimpleLookupSub& aSubTable, int aIndex) {
    fFirstGlyphIndex.reset();
    auto& items = fItems->Items();
    if (aIndex < 0 || aIndex > int(items.size())) RaiseListIndexError(aIndex);
    fItems->SetOwnsObjects(false);
    for (size_t i = size_t(aIndex); i < items.size(); ++i)
        aSubTable.fItems->Add(items[i]);
    // Drops the pointers only; the items now belong to the other subtable's list.
    items.erase(items.begin() + aIndex, items.end());
    fItems->SetOwnsObjects(true);
}

// Replaces one item by n items made of single-glyph classes. With several glyphs on both sides
// they are paired by place: inputs a, b to outputs x, y become a to x and b to y. With several on
// one side, the single glyph of the other side is repeated, so a, b to x becomes a to x and b to
// x.
void TAbstractGSUBSimpleLookupSub::ExpandItem(int aIndex) {
    fFirstGlyphIndex.reset();
    TGSUBSimpleItem* item = fItems->Get(aIndex);
    auto several = [](const TGlyphClassReferenceList& aList, int& aLast) {
        int count = 0;
        for (int i = 0; i < aList.Count(); ++i)
            if (aList[i] && aList[i]->Count() > 1) ++count, aLast = i;
        return count;
    };
    int inputAt = -1, outputAt = -1;
    const int inputs = several(item->Input(), inputAt), outputs = several(item->Output(), outputAt);
    int n = 1;
    if (inputs <= 1 && outputs <= 1) {
        if (inputs == 1 && outputs == 1)
            n = std::min(item->Input()[inputAt]->Count(), item->Output()[outputAt]->Count());
        else if (outputs == 1)
            n = item->Output()[outputAt]->Count();
        else if (inputs == 1)
            n = item->Input()[inputAt]->Count();
    }
    auto& classes = Classes();
    // Only the class at aAt varies with aK; every other class gives its first glyph. aAt is -1
    // when no class on that side has several glyphs, so no position matches it.
    auto fill = [&](const TGlyphClassReferenceList& aSource, int aAt, int aK,
                    TGlyphClassReferenceList& aTarget) {
        for (int i = 0; i < aSource.Count(); ++i) {
            TGlyphClass* cls = aSource[i];
            // An empty or unassigned class has no glyph to take; it stays as it is.
            if (!cls || cls->Count() == 0)
                aTarget.Add(cls);
            else
                aTarget.Add(classes.ForceByGlyph(cls->Glyphs()[size_t(i == aAt ? aK : 0)]));
        }
    };
    for (int k = 0; k < n; ++k) {
        auto created = std::make_unique<TGSUBSimpleItem>(FeatureSet());
        // The alternate flag has to be carried over because ItemType depends on it. Other flags,
        // such as a deletion mark, are left behind.
        created->Flags = item->Flags & sifMarkedAsAlternate;
        fill(item->Input(), inputAt, k, created->Input());
        fill(item->Output(), outputAt, k, created->Output());
        fItems->Insert(aIndex, created.release());
    }
    // The old item was needed as the source for each copy, so it goes last. Every insert at aIndex
    // pushed it one place down: from 4, three inserts bring it to 7.
    fItems->Delete(aIndex + n);
}

} // namespace fontengine
