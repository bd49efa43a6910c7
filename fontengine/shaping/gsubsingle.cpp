/*
 * Reads, applies and writes one-for-one glyph substitutions. LoadFromTable turns either binary
 * format into simple items, each with its glyphs in the first input and first output class.
 * ApplyToRun looks a glyph up in those items, and SaveToFontStream flattens them into sorted glyph
 * pairs from which it picks the format. One pairing rule recurs: classes of equal size match by
 * position, otherwise the first output glyph serves. MergeItemRuns folds neighbouring items into
 * class items, which have to stay in step under that same rule.
 */
#include "fontengine/shaping/gsubsingle.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/shaping/glyphrun.h"

namespace fontengine {

namespace {

// Null stands for an empty list, so callers have to test the result before using it.
TGlyphClass* FirstClass(const TGlyphClassReferenceList& aList) {
    return aList.Count() > 0 ? aList[0] : nullptr;
}

bool HasGlyphs(const TGlyphClass* aClass) {
    return aClass && aClass->Count() > 0;
}

} // namespace

// The items follow the base's data in the stream, so whatever reads it back has to keep this
// order.
void TGSUBSingleLookupSub::SaveToUndoStream(TStream& aStream) {
    TAbstractGSUBSimpleLookupSub::SaveToUndoStream(aStream);
    Items().SaveToUndoStreamGlyphsDel(aStream);
}

void TGSUBSingleLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    const int64_t start = aOffset;
    auto& classes = Classes();
    auto addPair = [&](int aInput, int aOutput) {
        auto* item = new TGSUBSimpleItem(FeatureSet());
        // The item joins the list before its classes are looked up, so an exception there leaves
        // it reachable from the list instead of lost.
        Items().Add(item);
        item->Input().Add(classes.ForceByGlyphId(aInput));
        item->Output().Add(classes.ForceByGlyphId(aOutput));
    };
    const int format = ReadField16(aContext, start);
    if (format == 1) {
        aContext.Require(start, 3, 2);
        const int coverageOffset = aContext.Reader().U16At(start + 2);
        // The delta is signed, and sums wrap at 16 bits: glyph 10 with a stored 0xFFFE, that is
        // -2, gives 8, while glyph 1 gives 65535.
        const int delta = int16_t(aContext.Reader().U16At(start + 4));
        TOpenTypeCoverageTable coverage(FeatureSet());
        ReadCoverageAt(aContext, start + coverageOffset, coverage);
        // The coverage lies elsewhere in the table, so the stream is put back behind the three
        // header fields, six bytes from the start; the extension lookup counts on that position.
        aContext.Stream().SetPosition(start + 6);
        auto substitute = [delta](int aGlyph) { return (aGlyph + delta) & 0xFFFF; };
        if (coverage.size() < 3) {
            for (GlyphID glyph : coverage)
                if (ValidGlyphId(glyph) && ValidGlyphId(substitute(glyph))) addPair(glyph, substitute(glyph));
            return;
        }
        // Many glyphs shifted alike: one class item keeps the mapping compact.
        auto ownedInput = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
        auto ownedOutput = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
        // Both classes are filled in coverage order, because the glyph at position j of the input
        // is later replaced by the one at position j of the output.
        for (GlyphID glyph : coverage) {
            ownedInput->AddGlyphByID(glyph);
            ownedOutput->AddGlyphByID(substitute(glyph));
        }
        auto* input = ownedInput.release();
        auto* output = ownedOutput.release();
        // Looping over the addresses lets a pointer that ForceByClass may exchange reach the item
        // below. A name is made only where that call answers true.
        for (TGlyphClass** cls : {&input, &output})
            if (classes.ForceByClass(*cls)) classes.CreateUniqueAutoClassName(*cls, "SubstClass");
        auto* item = new TGSUBSimpleItem(FeatureSet());
        Items().Add(item);
        item->Input().Add(input);
        item->Output().Add(output);
    } else if (format == 2) {
        aContext.Require(start, 3, 2);
        const int coverageOffset = aContext.Reader().U16At(start + 2);
        const int count = aContext.Reader().U16At(start + 4);
        const std::vector<uint16_t> substitutes = ReadUInt16s(aContext, start + 6, count);
        TOpenTypeCoverageTable coverage(FeatureSet());
        ReadCoverageAt(aContext, start + coverageOffset, coverage);
        // Back behind the substitute array, the last field of the header: a count of 4 puts the
        // stream at start + 14.
        aContext.Stream().SetPosition(start + 6 + 2 * int64_t(count));
        // A coverage longer than the substitute array has no substitutes for the rest.
        const size_t pairs = std::min(coverage.size(), substitutes.size());
        for (size_t i = 0; i < pairs; ++i)
            if (ValidGlyphId(coverage[i]) && ValidGlyphId(substitutes[i]))
                addPair(coverage[i], substitutes[i]);
    } else {
        throw EFeatureSetException("Unknown Single Substitution Table format");
    }
}

void TGSUBSingleLookupSub::GetFlatList(TFlatItemList& aList) const {
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass *input = FirstClass(item->Input()), *output = FirstClass(item->Output());
        if (!HasGlyphs(input) || !HasGlyphs(output)) continue;
        // Three inputs and three outputs pair one to one. Three inputs with one or two outputs all
        // go to output glyph 0.
        const bool byPosition = input->Count() == output->Count() && input->Count() > 1;
        for (int j = 0; j < input->Count(); ++j)
            aList.AddUnique(input->Glyphs()[size_t(j)], output->Glyphs()[size_t(byPosition ? j : 0)]);
    }
    // Sorting waits until every item is in, since AddUnique decides by list order which pair of a
    // glyph stays. The coverage written from this list needs ascending glyph ids.
    aList.SortByGlyphId();
}

void TGSUBSingleLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                            TTableOptimizer* aOptimizer) {
    TFlatItemList flat;
    GetFlatList(flat);
    auto delta = [](const TFlatListItem& aPair) {
        // Adding 65536 first keeps the remainder from going negative: 10 to 8 gives 65534, which
        // LoadFromTable reads back as -2.
        return (aPair.Right->GlyphIndex() + 65536 - aPair.Left->GlyphIndex()) % 65536;
    };
    // Format 1 needs one delta shared by all pairs. An empty list keeps it too, as the loop never
    // runs and front() is not touched; a delta of 0 is then written.
    bool format1 = true;
    for (const auto& pair : flat)
        format1 &= delta(*pair) == delta(*flat.front());
    TOpenTypeCoverageTable coverage(FeatureSet());
    for (const auto& pair : flat)
        coverage.push_back(GlyphID(pair->Left->GlyphIndex()));
    // The calls from here on follow the field order of the subtable: format, coverage offset, then
    // either the delta or the count with its substitutes. Substitute i belongs to coverage glyph
    // i, so both come from the same sorted list.
    TSubTableOptimizer optimizer(aStream, aOptimizer, FeatureSet());
    WriteUInt16BE(aStream, format1 ? 1 : 2);
    optimizer->OptStoreInstantCoverage(aStream, coverage);
    if (format1) {
        WriteUInt16BE(aStream, flat.empty() ? 0 : uint32_t(delta(*flat.front())));
    } else {
        if (coverage.size() > 0xFFFF)
            RaiseFontException("Single substitution glyph count does not fit in 16 bits");
        WriteUInt16BE(aStream, uint32_t(coverage.size()));
        for (const auto& pair : flat)
            WriteUInt16BE(aStream, uint32_t(pair->Right->GlyphIndex()));
    }
    optimizer.Finish();
}

// Counts input glyphs, not items: one item with a single glyph and one with a class of 26 make 27.
// A glyph held by two items counts twice.
int TGSUBSingleLookupSub::GetFullItemCount() const {
    int count = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (const TGlyphClass* input = FirstClass(item->Input()))
            count += input->Count();
        else
            OTLFLog("Single substitution with 0 glyphclasses in input??");
    }
    return count;
}

bool TGSUBSingleLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    if (aScriptSegment->AtBreakPoint()) return false;
    TGlyphPositioning* positioning = aScriptSegment->Get(aIndex);
    if (!positioning->IncludeGSUB) return false;
    TGlyphContainer* glyph = positioning->Glyph();
    // The last item of a glyph wins.
    const auto* candidates = ItemsOfFirstGlyph(glyph);
    // With an index, k runs over the candidates and is translated into a list place; without one
    // it runs over the whole list. Position and output are checked either way, and an item with an
    // empty output lets an earlier one have its turn.
    for (int k = (candidates ? int(candidates->size()) : Items().Count()) - 1; k >= 0; --k) {
        const TGSUBSimpleItem* item = Items()[candidates ? (*candidates)[size_t(k)].Item : k];
        const TGlyphClass *input = FirstClass(item->Input()), *output = FirstClass(item->Output());
        const int position = GlyphPosition(input, glyph);
        if (position < 0 || !HasGlyphs(output)) continue;
        const bool byPosition = output->Count() > 1 && output->Count() == input->Count();
        aScriptSegment->StoreSubstitutionSingle(aIndex, item, glyph,
                                                output->Glyphs()[size_t(byPosition ? position : 0)]);
        return true;
    }
    return false;
}

// Works backwards from substitute to source: the glyph is sought in the outputs, and the input
// glyph at the same position is offered as a name source. Each matching item adds one, and an
// output position beyond the input's end adds none.
bool TGSUBSingleLookupSub::GetSuggestedGlyphNameInfo(TGlyphNameData* aNameData) {
    bool added = false;
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass *input = FirstClass(item->Input()), *output = FirstClass(item->Output());
        if (!input || !output) continue;
        const int position = GlyphPosition(output, aNameData->Glyph);
        if (position < 0 || input->Count() <= position) continue;
        aNameData->AddFromSingle().Glyphs.push_back(input->Glyphs()[size_t(position)]);
        added = true;
    }
    return added;
}

void TGSUBSingleLookupSub::DeleteMarkedGlyphs() {
    // The base call comes first because it also drops the first-glyph index, whose stored item
    // places would no longer fit once items are removed.
    TAbstractGSUBSimpleLookupSub::DeleteMarkedGlyphs();
    Items().DeleteMarkedItems();
}

int TGSUBSingleLookupSub::MarkGlyphFlags() {
    int flagged = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        TGlyphClass *input = FirstClass(item->Input()), *output = FirstClass(item->Output());
        if (!HasGlyphs(input) || !HasGlyphs(output)) continue;
        TGlyphContainer *in = input->PrimaryGlyph(), *out = output->PrimaryGlyph();
        if (in->IsAccessible()) {
            // If either side is a class of one, a count of 1 is passed on; otherwise the shorter
            // side counts, so 26 inputs and 20 outputs give 20.
            const bool single = input->IsSingleClass() || output->IsSingleClass() || input->Count() == 1 ||
                                output->Count() == 1;
            flagged +=
                output->MarkGlyphFlags(gfOTLFGSUB, single ? 1 : std::min(input->Count(), output->Count()));
        }
        // Types are judged by the primary glyphs alone and do not enter the returned sum. A
        // substitute already used as a ligature is not turned into a base.
        if (out->OTTypeUsed() != gotLigature && in->OTTypeCalc() == gotBase)
            output->SetOTTypeCalc(gotBase, 0);
        if (in->OTTypeUsed() == gotLigature) output->SetOTTypeCalc(gotLigature, in->LigaCompCountUsed());
    }
    return flagged;
}

void TGSUBSingleLookupSub::MoveCodepoints() {
    for (const TGSUBSimpleItem* item : Items()) {
        const TGlyphClass *input = FirstClass(item->Input()), *output = FirstClass(item->Output());
        if (!input || !HasGlyphs(output)) continue;
        for (int j = 0; j < input->Count(); ++j) {
            TGlyphContainer* from = input->Glyphs()[size_t(j)];
            TGlyphContainer* to = output->Glyphs()[size_t(j < output->Count() ? j : 0)];
            if (from == to) continue;
            // Copied before the source is cleared, since the list would otherwise be empty by the
            // time it is handed to the target.
            const TIntegerList codepoints(from->CodePoints().begin(), from->CodePoints().end());
            from->ClearCodePoints();
            to->FontContainer().AddCharacters(codepoints, to->GlyphIndex());
        }
    }
}

bool TGSUBSingleLookupSub::IncludesGlyph(const TGlyphContainer* aGlyph) const {
    for (const TGSUBSimpleItem* item : Items())
        if (GlyphPosition(FirstClass(item->Input()), aGlyph) >= 0) return true;
    return false;
}

void TGSUBSingleLookupSub::MergeItemRuns() {
    auto& items = Items();
    if (items.Count() < 3) return;
    // Answers -1 for anything but exactly one class with one glyph. The tests for >= 0 below are
    // needed because -1 + 1 would otherwise match glyph 0.
    auto glyphOf = [](const TGlyphClassReferenceList& aList) {
        const TGlyphClass* cls = aList.Count() == 1 ? aList[0] : nullptr;
        return cls && cls->Count() == 1 ? cls->PrimaryGlyphIndex() : -1;
    };
    // Does item aIndex continue into item aIndex + 1, both glyphs one higher?
    auto continues = [&](int aIndex) {
        const int in = glyphOf(items[aIndex]->Input()), out = glyphOf(items[aIndex]->Output());
        return in >= 0 && out >= 0 && glyphOf(items[aIndex + 1]->Input()) == in + 1 &&
               glyphOf(items[aIndex + 1]->Output()) == out + 1;
    };
    // Runs are taken from the back, so replacing one by a single item leaves the lower indexes
    // valid. Items 10 to 50, 11 to 51 and 12 to 52 become one class item; a run of two stays as it
    // is.
    for (int last = items.Count() - 1; last >= 0;) {
        int first = last;
        while (first > 0 && continues(first - 1))
            --first;
        if (last - first + 1 >= 3) MergeRun(first, last);
        last = first - 1;
    }
}

void TGSUBSingleLookupSub::MergeRun(int aFirst, int aLast) {
    auto& items = Items();
    auto& classes = Classes();
    auto* input = new TGlyphClass(FeatureSet(), gcsAuto);
    auto* output = new TGlyphClass(FeatureSet(), gcsAuto);
    for (int i = aFirst; i <= aLast; ++i) {
        // Relies on each item having a class on both sides, which the run test has established.
        // Ascending order keeps the two new classes in step.
        input->AddByClass(items[i]->Input()[0]);
        output->AddByClass(items[i]->Output()[0]);
    }
    for (TGlyphClass** cls : {&input, &output})
        if (classes.ForceByClass(*cls)) classes.CreateUniqueAutoClassName(*cls, "SingleClass");
    auto* merged = new TGSUBSimpleItem(FeatureSet());
    merged->Input().Add(input);
    merged->Output().Add(output);
    // Deleting from the back keeps the remaining indexes right, and the merged item then takes the
    // place of the run's first.
    for (int i = aLast; i >= aFirst; --i)
        items.Delete(i);
    items.Insert(aFirst, merged);
}

} // namespace fontengine
