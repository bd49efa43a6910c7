/*
 * Loads, applies, edits and writes the two substitutions that map one glyph to a list: multiple
 * substitution puts out the whole list, alternate substitution picks one entry from it. An item's
 * output list holds one class per sequence position or per alternate, and the glyph's position in
 * the input class selects from an output class of several glyphs. Both kinds share the same table
 * layout, so ReadCoveredSets and WriteCoveredSets handle coverage and offsets while callbacks deal
 * with the items. Multiple items are expanded before they are written, which changes the item list
 * itself.
 */
#include "fontengine/shaping/gsubmultiple.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapingrandom.h"

namespace fontengine {

namespace {

bool HasGlyphs(const TGlyphClass* aClass) {
    return aClass && aClass->Count() > 0;
}

// Null stands both for an empty list and for a null first entry, so callers need one test.
TGlyphClass* FirstClass(const TGlyphClassReferenceList& aList) {
    return aList.Count() > 0 ? aList[0] : nullptr;
}

// Reads the sequences or alternate sets of a format-1 subtable at aStart; aRead gets the coverage
// glyph's class and the glyph ids of its table.
template <class F>
void ReadCoveredSets(TLayoutReadContext& aContext, int64_t aStart, TOpenTypeFeatureSet* aFeatureSet,
                     const char* aFormatError, const char* aCountError, F aRead) {
    // Coverage and offsets run in parallel: offsets[i] leads to the table of glyph coverage[i],
    // counted from aStart.
    TOpenTypeCoverageTable coverage(aFeatureSet);
    std::vector<uint16_t> offsets;
    int64_t end = TAbstractGSUBSimpleLookupSub::ReadCoveredOffsets(aContext, aStart, aFormatError,
                                                                   aCountError, coverage, offsets);
    TSubTableReadBudget budget;
    auto& classes = aFeatureSet->GlyphClasses();
    for (size_t i = 0; i < coverage.size(); ++i) {
        TGlyphClass* input = classes.ForceByGlyphId(coverage[i]);
        const int64_t at = aStart + offsets[i];
        const int count = TAbstractGSUBSimpleLookupSub::ReadField16(aContext, at);
        // The charge is made before the glyph ids are read; the extra 1 means that an empty table
        // costs something too.
        budget.Spend(1 + count);
        // Called for empty tables as well, so the callback decides what a count of 0 means.
        aRead(input, TAbstractGSUBSimpleLookupSub::ReadUInt16s(aContext, at + 2, count));
        // A table at 40 with 3 glyphs takes 2 + 6 bytes and ends at 48.
        end = at + 2 + 2 * int64_t(count);
    }
    aContext.Stream().SetPosition(end);
}

// Writes a format-1 subtable that points from each covered glyph to a table of its item, stored by
// aStoreTable; a glyph listed twice keeps its first table, so the coverage stays strictly ascending.
template <class TList, class F>
void WriteCoveredSets(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aShared,
                      TOpenTypeFeatureSet* aFeatureSet, TList& aFlat, F aStoreTable) {
    // Sorting brings entries of one glyph together, which the comparison with the last kept entry
    // below depends on.
    aFlat.SortByGlyphId();
    // Borrowed pointers into aFlat, which must not change until the tables have been stored.
    std::vector<const typename TList::value_type::element_type*> entries;
    for (const auto& entry : aFlat)
        if (entries.empty() || entries.back()->Left != entry->Left) entries.push_back(entry.get());
    TOpenTypeCoverageTable coverage(aFeatureSet);
    for (const auto* entry : entries)
        coverage.push_back(GlyphID(entry->Left->GlyphIndex()));
    TSubTableOptimizer optimizer(aStream, aShared, aFeatureSet);
    WriteUInt16BE(aStream, 1);
    optimizer->OptStoreInstantCoverage(aStream, coverage);
    // The count field has 16 bits, so a larger coverage raises an error instead of being cut off.
    if (coverage.size() > 0xFFFF) RaiseFontException("Covered glyph count does not fit in 16 bits");
    WriteUInt16BE(aStream, uint32_t(coverage.size()));
    // Same order as the coverage, because a reader finds a glyph's table by its coverage index.
    for (const auto* entry : entries)
        WriteUInt16BE(aStream, aStoreTable(*optimizer, aStream, *entry->Item));
    optimizer.Finish();
}

} // namespace

// ---- Multiple substitution -----------------------------------------------------------------------

void TGSUBMultipleLookupSub::SaveToUndoStream(TStream& aStream) {
    Items().SaveToUndoStreamClassDel(aStream);
}

// Makes one item per covered glyph, with a single-glyph output class for each position of the
// sequence. An empty sequence is logged but still gives an item, one with no output.
void TGSUBMultipleLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    auto& classes = Classes();
    ReadCoveredSets(aContext, aOffset, FeatureSet(), "ReadSubTableMultiple: Only SubstFormat 1 is supported!",
                    "Expecting coverage table to be the same size as number of Sequences",
                    [&](TGlyphClass* aInput, const std::vector<uint16_t>& aGlyphs) {
                        auto* item = new TGSUBSimpleItem(FeatureSet());
                        Items().Add(item);
                        item->Input().Add(aInput);
                        if (aGlyphs.empty())
                            OTLFLog("Invalid multiple substitution sequence found! GlyphCount = 0!");
                        for (uint16_t glyph : aGlyphs)
                            item->Output().Add(classes.ForceByGlyphId(glyph));
                    });
}

// Expands class items first, then lists one entry per input glyph. The entries point to items in
// the list, so expansion, which deletes items, has to be finished before they are collected.
void TGSUBMultipleLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                              TTableOptimizer* aOptimizer) {
    // Backwards, since an expanded item grows into several and would shift the indices after it.
    for (int i = Items().Count() - 1; i >= 0; --i)
        ExpandItem(i);
    TFlatItemListMultiple flat;
    for (TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstClass(item->Input());
        if (!HasGlyphs(input)) continue;
        int n = input->Count();
        // The sequence holds each output class's first glyph, which is right for every input
        // glyph when no output class has more than one; otherwise only as many input glyphs as
        // the first output class pairs with.
        bool singleOutputs = true;
        for (const TGlyphClass* output : item->Output())
            singleOutputs &= !output || output->Count() <= 1;
        // A false singleOutputs proves that there is at least one output class, so element 0
        // exists. With 5 input glyphs and 3 glyphs in the first output class, 3 entries are
        // written; a null first class gives none.
        if (!singleOutputs) n = std::min(n, item->Output()[0] ? item->Output()[0]->Count() : 0);
        for (int j = 0; j < n; ++j)
            flat.push_back(std::make_unique<TFlatListItemMultiple>(input->Glyphs()[size_t(j)], item));
    }
    WriteCoveredSets(aStream, aOptimizer, FeatureSet(), flat,
                     [](TTableOptimizer& aShared, TStream& aTo, const TGSUBSimpleItem& aItem) {
                         return aShared.OptStoreSequence(aTo, aTo.Position(), cOffset16, aItem);
                     });
}

// Counts input glyphs over all input classes, so an item with a class of 4 glyphs counts as 4.
int TGSUBMultipleLookupSub::GetFullItemCount() const {
    int count = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().Count() == 0) OTLFLog("Single substitution with 0 glyphclasses in input??");
        for (const TGlyphClass* input : item->Input())
            if (input) count += input->Count();
    }
    return count;
}

// Replaces the glyph at aIndex by the sequence of the first item found to hold it. The glyph's
// position in the input class is passed along, so that output classes of several glyphs can be
// resolved.
bool TGSUBMultipleLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    if (aScriptSegment->AtBreakPoint()) return false;
    TGlyphPositioning* positioning = aScriptSegment->Get(aIndex);
    if (!positioning->IncludeGSUB) return false;
    const auto* candidates = ItemsOfFirstGlyph(positioning->Glyph());
    // Walks from the last candidate to the first, so of several items for one glyph the later one
    // applies. A null candidate list means every item is tried.
    for (int k = (candidates ? int(candidates->size()) : Items().Count()) - 1; k >= 0; --k) {
        const TGSUBSimpleItem* item = Items()[candidates ? (*candidates)[size_t(k)].Item : k];
        const int position = GlyphPosition(FirstClass(item->Input()), positioning->Glyph());
        if (position < 0) continue;
        aScriptSegment->StoreSubstitutionMultiple(aIndex, item, item->Input(), item->Output(), position);
        return true;
    }
    return false;
}

void TGSUBMultipleLookupSub::DeleteMarkedGlyphs() {
    TAbstractGSUBSimpleLookupSub::DeleteMarkedGlyphs();
    Items().DeleteMarkedItems();
}

// Flags the outputs only when every input class has glyphs and its primary glyph is in use; one
// empty input class rules the item out. Returns the sum of what the flagging calls report.
int TGSUBMultipleLookupSub::MarkGlyphFlags() {
    int flagged = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().Count() == 0) continue;
        bool used = true;
        for (const TGlyphClass* input : item->Input())
            used &= HasGlyphs(input) && input->PrimaryGlyph()->IsUsed();
        if (!used) continue;
        for (TGlyphClass* output : item->Output())
            if (HasGlyphs(output)) flagged += output->MarkGlyphFlags(gfOTLFGSUB, 1);
    }
    return flagged;
}

// Splits an item into one per input glyph when there is one input class and exactly one output
// class of several glyphs, equal to it in size. Input {a, b} with outputs {x, y} and {z} becomes a
// to x z and b to y z. Any other shape is left alone.
void TGSUBMultipleLookupSub::ExpandItem(int aIndex) {
    TGSUBSimpleItem* item = Items().Get(aIndex);
    if (item->Input().Count() != 1 || !item->Input()[0]) return;
    const TGlyphClass* input = item->Input()[0];
    if (input->Count() < 2) return;
    int several = 0;
    bool sameCount = false;
    // sameCount is overwritten by each larger class, but it is used only when several is 1 and
    // then speaks for that one class.
    for (const TGlyphClass* output : item->Output())
        if (output && output->Count() > 1) ++several, sameCount = output->Count() == input->Count();
    if (several != 1 || !sameCount) return;
    auto& classes = Classes();
    for (int k = 0; k < input->Count(); ++k) {
        auto* created = new TGSUBSimpleItem(FeatureSet());
        created->Input().Add(classes.ForceByGlyph(input->Glyphs()[size_t(k)]));
        for (const TGlyphClass* output : item->Output())
            created->Output().Add(
                output->Count() == 0
                    ? const_cast<TGlyphClass*>(output)
                    : classes.ForceByGlyph(output->Glyphs()[size_t(output->Count() < 2 ? 0 : k)]));
        // Inserting at aIndex + k keeps the order of the input class and pushes the original back
        // by one each time.
        Items().Insert(aIndex + k, created);
    }
    // After the insertions the original stands right behind the new items: with 3 input glyphs at
    // index 5, it is now at 8.
    Items().Delete(aIndex + input->Count());
}

// ---- Alternate substitution ----------------------------------------------------------------------

void TGSUBAlternateLookupSub::SaveToUndoStream(TStream& aStream) {
    auto& items = Items();
    WriteCountedRecords(aStream, [&] {
        int32_t records = 0;
        for (int i = 0; i < items.Count(); ++i) {
            TGSUBSimpleItem* item = items[i];
            const uint8_t flags = item->Input().Flags() | item->Output().Flags();
            if (!(flags & kgfMarkedForDeletion)) continue;
            // Changes the item as well as the stream: one with a fully marked class is itself
            // marked for deletion here.
            if (flags & kgfMarkedForDeletionFull) item->Flags |= sifMarkedForDeletion;
            aStream.WriteValue<int32_t>(i);
            aStream.WriteValue<uint8_t>((item->Flags & sifMarkedForDeletion) ? 1 : 0);
            item->SaveToProjectStreamInk14(aStream);
            ++records;
        }
        return records;
    });
}

// Puts back recorded items, inserting those deleted whole and reloading the others in place.
// Ascending positions make this work: if B and D were removed from A B C D E, inserting at 1 gives
// A B C E, and inserting at 3 restores the full list.
void TGSUBAlternateLookupSub::LoadFromUndoStream(TStream& aStream) {
    auto& items = Items();
    const int32_t count = ReadRecordCount(aStream, 5);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = aStream.ReadValue<int32_t>();
        const bool created = aStream.ReadValue<uint8_t>() == 1;
        // A record that names an existing item needs one at that position.
        if (position < 0 || position > items.Count() - (created ? 0 : 1))
            throw EFeatureSetException(
                foundation::Format("Undo/Redo stream error: Pair index out of bounds (%d)", {position}));
        if (created) {
            // Held by a unique_ptr while it loads, so an exception frees it; the list takes it
            // over only when complete.
            auto item = std::make_unique<TGSUBSimpleItem>(FeatureSet());
            item->LoadFromProjectStreamInk13(aStream);
            items.Insert(position, item.release());
        } else {
            items[position]->LoadFromProjectStreamInk13(aStream);
        }
    }
}

void TGSUBAlternateLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    auto& classes = Classes();
    ReadCoveredSets(aContext, aOffset, FeatureSet(),
                    "ReadSubTableAlternate: Only SubstFormat 1 is supported!",
                    "Expecting coverage table to be the same size as number of Ligature Sets",
                    [&](TGlyphClass* aInput, const std::vector<uint16_t>& aGlyphs) {
                        // A glyph without alternates gets no item, whereas an empty multiple
                        // sequence does.
                        if (aGlyphs.empty()) return;
                        auto* item = new TGSUBSimpleItem(FeatureSet());
                        Items().Add(item);
                        item->Flags = sifMarkedAsAlternate;
                        item->Input().Add(aInput);
                        for (uint16_t glyph : aGlyphs)
                            item->Output().Add(classes.ForceByGlyphId(glyph));
                    });
}

// Lists one entry per glyph of the first input class, all pointing to the same item, so each glyph
// of the class is written with that item's set of alternates.
void TGSUBAlternateLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                               TTableOptimizer* aOptimizer) {
    TFlatItemListAlternate flat;
    for (TGSUBSimpleItem* item : Items())
        if (const TGlyphClass* input = FirstClass(item->Input()))
            for (TGlyphContainer* glyph : input->Glyphs())
                flat.push_back(std::make_unique<TFlatListItemAlternate>(glyph, item));
    WriteCoveredSets(aStream, aOptimizer, FeatureSet(), flat,
                     [](TTableOptimizer& aShared, TStream& aTo, const TGSUBSimpleItem& aItem) {
                         return aShared.OptStoreAlternateSet(aTo, aTo.Position(), cOffset16, aItem);
                     });
}

// Counts the glyphs of each item's first input class; items without such a class are logged and
// add nothing.
int TGSUBAlternateLookupSub::GetFullItemCount() const {
    int count = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (const TGlyphClass* input = FirstClass(item->Input()))
            count += input->Count();
        else
            OTLFLog("Alternate substitution with 0 glyphclasses in input??");
    }
    return count;
}

// Replaces the glyph at aIndex by one alternate, chosen by aAlternateIndex or at random for -1. An
// item that cannot supply that alternate is passed over and the search goes on, from the last
// candidate to the first.
bool TGSUBAlternateLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) {
    if (aScriptSegment->AtBreakPoint()) return false;
    TGlyphPositioning* positioning = aScriptSegment->Get(aIndex);
    if (!positioning->IncludeGSUB) return false;
    TGlyphContainer* glyph = positioning->Glyph();
    const auto* candidates = ItemsOfFirstGlyph(glyph);
    for (int k = (candidates ? int(candidates->size()) : Items().Count()) - 1; k >= 0; --k) {
        const TGSUBSimpleItem* item = Items()[candidates ? (*candidates)[size_t(k)].Item : k];
        if (!aScriptSegment->ValidInputCountExact(item->Input().Count())) continue;
        const int position = GlyphPosition(FirstClass(item->Input()), glyph);
        if (position < 0) continue;
        const int alternates = item->Output().Count();
        // Drawn anew for each item that holds the glyph, since the number of alternates differs
        // between items.
        const int alternate = aAlternateIndex == -1 ? ShapingRandom(alternates) : aAlternateIndex;
        // Also rejects an item without outputs, because no index is below 0 alternates.
        if (alternate < 0 || alternate >= alternates) continue;
        const TGlyphClass* output = item->Output()[alternate];
        if (!HasGlyphs(output)) continue;
        TGlyphContainer* substitute = nullptr;
        // One glyph serves the whole input class; otherwise the output is taken at the input
        // glyph's position. For position 2, a class of 3 gives its third glyph, while a class of 2
        // is too short and the item is skipped.
        if (output->Count() == 1)
            substitute = output->Glyphs()[0];
        else if (output->Count() > position)
            substitute = output->Glyphs()[size_t(position)];
        else
            continue;
        aScriptSegment->StoreSubstitutionSingle(aIndex, item, glyph, substitute);
        return true;
    }
    return false;
}

// The primary glyph of the first input class decides whether the item is in use. If it is, every
// alternate is flagged, as any of them may be chosen.
int TGSUBAlternateLookupSub::MarkGlyphFlags() {
    int flagged = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass* input = FirstClass(item->Input());
        if (!HasGlyphs(input) || !input->PrimaryGlyph()->IsUsed()) continue;
        for (TGlyphClass* output : item->Output())
            if (output) flagged += output->MarkGlyphFlagsAll(gfOTLFGSUB);
    }
    return flagged;
}

} // namespace fontengine
