/*
 * Reads, applies, edits and writes ligature substitutions, where a sequence of glyph classes
 * becomes one ligature glyph. An item whose classes hold several glyphs stands for all their
 * combinations, numbered with the first component as the most significant digit; shaping and
 * expansion both pick the output glyph by that number. Loading builds items from classes of the
 * feature set, and shaping tests them against a segment and hands it the chosen match.
 * PrepareForFontSave splits items into single combinations with an output glyph each.
 * SaveToFontStream passes on whole output classes, so an output class with one glyph per
 * combination needs that split first.
 */
#include "fontengine/shaping/gsubligature.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapingtrace.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace fontengine {

namespace {

// A null class counts as empty, so a list slot can be tested directly.
bool HasGlyphs(const TGlyphClass* aClass) {
    return aClass && aClass->Count() > 0;
}

// The number of glyph combinations of the input classes; saturates instead of overflowing.
int64_t CombinationCount(const TGSUBSimpleItem& aItem) {
    // Without this an item with no input would keep the starting product of 1 and count as one
    // combination.
    if (aItem.Input().Count() == 0) return 0;
    int64_t product = 1;
    for (const TGlyphClass* cls : aItem.Input()) {
        product *= cls ? cls->Count() : 0;
        // Checking after each factor keeps the product within int range before the next
        // multiplication, so the 64-bit result cannot overflow.
        if (product > INT_MAX) return INT_MAX;
    }
    return product;
}

// Calls aVisit with the glyphs of every combination, the first component as the outermost choice,
// so that the k-th call has combination index k.
template <class F> void ForEachCombination(const TGSUBSimpleItem& aItem, F aVisit) {
    // With no components, or with an empty class, there is no glyph to take even for digit 0.
    if (CombinationCount(aItem) == 0) return;
    const auto& input = aItem.Input();
    std::vector<int> digits(size_t(input.Count()), 0);
    std::vector<TGlyphContainer*> glyphs(digits.size());
    // Counts like an odometer with one digit per component. For classes of 2 and 3 glyphs the
    // digits run 00, 01, 02, 10, 11, 12, so digits 11 come at index 1 * 3 + 1 = 4.
    for (;;) {
        for (size_t i = 0; i < digits.size(); ++i)
            glyphs[i] = input[int(i)]->Glyphs()[size_t(digits[i])];
        // The same vector is refilled for the next call, so a visitor must copy what it wants to
        // keep.
        aVisit(glyphs);
        int i = int(digits.size()) - 1;
        while (i >= 0 && ++digits[size_t(i)] == input[i]->Count())
            digits[size_t(i--)] = 0;
        // A carry out of the first digit means the last combination has been visited.
        if (i < 0) return;
    }
}

} // namespace

// std::sort is not stable, so each entry first records its current position, which then breaks
// ties. The order within one first glyph matters because it becomes the order of the ligatures in
// the written set.
void TFlatItemListLigature::SortByGlyphId() {
    for (size_t i = 0; i < size(); ++i)
        (*this)[i]->Index = int(i);
    std::sort(begin(), end(), [](const auto& a, const auto& b) {
        if (a->Left->GlyphIndex() != b->Left->GlyphIndex())
            return a->Left->GlyphIndex() < b->Left->GlyphIndex();
        return a->Index < b->Index;
    });
}

void TGSUBLigatureLookupSub::SaveToUndoStream(TStream& aStream) {
    Items().SaveToUndoStreamClassDel(aStream);
}

// Adds one item per ligature record; the i-th coverage glyph is the first component of every
// ligature in the i-th set. Offsets nest: a set's offset counts from the subtable start, a
// ligature's from the start of its set.
void TGSUBLigatureLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    const int64_t start = aOffset;
    TOpenTypeCoverageTable coverage(FeatureSet());
    std::vector<uint16_t> setOffsets;
    int64_t end = ReadCoveredOffsets(
        aContext, start, "ReadSubTableLigature: Only SubstFormat 1 is supported!",
        "Expecting coverage table to be the same size as number of Ligature Sets", coverage, setOffsets);
    auto& classes = Classes();
    TSubTableReadBudget budget;
    for (size_t i = 0; i < coverage.size(); ++i) {
        TGlyphClass* first = classes.ForceByGlyphId(coverage[i]);
        const int64_t setStart = start + setOffsets[i];
        OTLFLogFmt("TGSUBLigatureLookupSub.ReadLigatureSets Position: %d", {setStart});
        const int count = ReadField16(aContext, setStart);
        // Charged before the offsets are read, as the components are charged below before their
        // glyph ids are read.
        budget.Spend(1 + count);
        // A set at 100 with 2 ligatures has its offsets at 102 and 104 and ends at 106.
        end = setStart + 2 + 2 * int64_t(count);
        for (uint16_t offset : ReadUInt16s(aContext, setStart + 2, count)) {
            const int64_t at = setStart + offset;
            OTLFLogFmt("TGSUBLigatureLookupSub.ReadLigature Position: %d", {at});
            const int ligature = ReadField16(aContext, at);
            // The count includes the first component, which is not stored here because the
            // coverage supplies it. A count of 3 therefore means 2 glyph ids, and the record ends
            // 8 bytes after its start.
            const int components = ReadField16(aContext, at + 2);
            budget.Spend(components);
            end = at + 4;
            auto* item = new TGSUBSimpleItem(FeatureSet());
            // The list takes the item before it is filled, so a read that fails later does not
            // leave it without an owner.
            Items().Add(item);
            item->Output().Add(classes.ForceByGlyphId(ligature));
            // Without components the item has no input and never applies.
            if (components == 0) continue;
            item->Input().Add(first);
            for (uint16_t component : ReadUInt16s(aContext, at + 4, components - 1))
                item->Input().Add(classes.ForceByGlyphId(component));
            end = at + 4 + 2 * int64_t(components - 1);
        }
    }
    // Leaves the stream behind the table read last, which need not be the one at the highest
    // offset.
    aContext.Stream().SetPosition(end);
}

// Flattens the items to one entry per combination, sorts these by first glyph, and writes one
// ligature set for each first glyph.
void TGSUBLigatureLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                              TTableOptimizer* aOptimizer) {
    auto& classes = Classes();
    TFlatItemListLigature flat;
    // The items stand sorted longest first; each ligature set is written in the order the
    // ligatures apply in, the items' own (ItemIndex).
    std::vector<const TGSUBSimpleItem*> ordered(Items().begin(), Items().end());
    // Items with a negative ItemIndex go last; the stable sort keeps their list order among
    // themselves.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TGSUBSimpleItem* a, const TGSUBSimpleItem* b) {
        return (a->ItemIndex < 0 ? INT_MAX : a->ItemIndex) < (b->ItemIndex < 0 ? INT_MAX : b->ItemIndex);
    });
    // The glyphs' own classes, looked up once each: the class list is searched glyph by glyph.
    std::unordered_map<TGlyphContainer*, TGlyphClass*> glyphClasses;
    auto classOf = [&](TGlyphContainer* aGlyph) {
        // The reference is to the map's own slot, so the assignment below also fills the cache.
        TGlyphClass*& cls = glyphClasses[aGlyph];
        if (!cls) cls = classes.ForceByGlyph(aGlyph);
        return cls;
    };
    for (const TGSUBSimpleItem* item : ordered) {
        TGlyphClass* output = item->Output().Count() > 0 ? item->Output()[0] : nullptr;
        if (!HasGlyphs(output)) continue;
        ForEachCombination(*item, [&](const std::vector<TGlyphContainer*>& aGlyphs) {
            auto entry = std::make_unique<TFlatListItemLigature>();
            entry->Left = aGlyphs.front();
            for (TGlyphContainer* glyph : aGlyphs)
                entry->Item->Input().Add(classOf(glyph));
            // The entry gets the whole output class; which combination it came from is not
            // recorded.
            entry->Item->Output().Add(output);
            flat.push_back(std::move(entry));
        });
    }
    // Has to come before the grouping, which only joins neighbouring entries, and before the
    // coverage, whose glyph ids must ascend.
    flat.SortByGlyphId();
    TOpenTypeCoverageTable coverage(FeatureSet());
    // The sets borrow items owned by flat, so flat must stay alive and unchanged until they have
    // been stored.
    std::vector<std::vector<const TGSUBSimpleItem*>> sets;
    for (size_t i = 0; i < flat.size();) {
        auto& group = sets.emplace_back();
        size_t j = i;
        for (; j < flat.size() && flat[j]->Left == flat[i]->Left; ++j)
            group.push_back(flat[j]->Item.get());
        coverage.push_back(GlyphID(flat[i]->Left->GlyphIndex()));
        i = j;
    }
    TSubTableOptimizer optimizer(aStream, aOptimizer, FeatureSet());
    WriteUInt16BE(aStream, 1);
    optimizer->OptStoreInstantCoverage(aStream, coverage);
    // Checked before the count is written, since the field has only 16 bits.
    if (sets.size() > 0xFFFF) RaiseFontException("LigatureSet count does not fit in 16 bits");
    WriteUInt16BE(aStream, uint32_t(sets.size()));
    for (const auto& group : sets)
        WriteUInt16BE(aStream, optimizer->OptStoreLigatureSet(aStream, aStream.Position(), cOffset16, group));
    optimizer.Finish();
}

// Counts combinations, not items: input classes of 2 and 3 glyphs add 6. An item without input is
// logged and adds 0. The sum is kept in 64 bits and capped at INT_MAX at the end.
int TGSUBLigatureLookupSub::GetFullItemCount() const {
    int64_t count = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().Count() == 0) OTLFLog("Single substitution with 0 glyphclasses in input??");
        count += CombinationCount(*item);
    }
    return int(std::min<int64_t>(count, INT_MAX));
}

// Searches the items that can start at aIndex and keeps the best match in a local record. The
// segment is altered by one call after the search, so a return of false means that no substitution
// was stored.
bool TGSUBLigatureLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    if (aScriptSegment->AtBreakPoint()) return false;
    const TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const TGlyphClass* attachClass = lookup ? lookup->AttachClass() : nullptr;
    const TGlyphClass* filterClass = lookup ? lookup->FilterClass() : nullptr;
    const TGlyphPositioning* first = aScriptSegment->Get(aIndex);
    // The items stand sorted longest first; the font's own order (the reading order, ItemIndex)
    // decides which matching ligature applies.
    struct TMatch {
        const TGSUBSimpleItem* Item = nullptr;
        TGlyphPositioningList Components;
        // True when every matched component acts as a mark.
        bool AllMarks = false;
        TGlyphContainer* Output = nullptr;
    } best;
    // The glyphs a ligature could take, from glyph aIndex on, collected only as far as a
    // candidate needs them: every candidate takes the same ones (the lookup's flags decide what
    // is skipped), so each is found once however many candidates are tried. The collection ends
    // before a glyph that belongs to another ligature's component, and at the segment's end.
    TGlyphPositioningList chain{aScriptSegment->Get(aIndex)};
    int chainAt = aIndex;
    bool chainEnded = false;
    // Extends the chain to aLength glyphs if possible and tells whether it got there. Once
    // chainEnded is set it stays set, so a longer request from a later candidate fails without
    // another search.
    const auto reach = [&](int aLength) {
        while (!chainEnded && int(chain.size()) < aLength) {
            chainAt = aScriptSegment->GetNextCompGlyph(chainAt, flags, attachClass, filterClass);
            if (chainAt < 0) {
                chainEnded = true;
                break;
            }
            TGlyphPositioning* glyph = aScriptSegment->Get(chainAt);
            // If the first glyph lacks a ligature or component number, the chain stops at a glyph
            // that has both and belongs to a different ligature. Otherwise both numbers must
            // agree: starting from ligature 3, component 1, a glyph of ligature 3, component 2
            // ends the chain.
            const bool stopped = (first->LigatureIndex < 1 || first->ComponentIndex < 1)
                                     ? glyph->LigatureIndex > 0 && glyph->ComponentIndex > 0 &&
                                           glyph->LigatureIndex != first->LigatureIndex
                                     : glyph->LigatureIndex != first->LigatureIndex ||
                                           glyph->ComponentIndex != first->ComponentIndex;
            if (stopped) {
                chainEnded = true;
                break;
            }
            chain.push_back(glyph);
        }
        return int(chain.size()) >= aLength;
    };
    // Only the items whose first class holds the glyph can match, in list order.
    const auto* candidates = ItemsOfFirstGlyph(first->Glyph());
    // A null candidate list means there is no index to use, so all items are tried by position.
    const int total = candidates ? int(candidates->size()) : Items().Count();
    if (!first->IncludeGSUB) return false;
    const bool firstActsAsMark = first->ActsAsMark();
    for (int k = 0; k < total; ++k) {
        const TGSUBSimpleItem* item = Items()[candidates ? (*candidates)[size_t(k)].Item : k];
        // Once a match is held, only an item with a smaller, non-negative ItemIndex can replace
        // it; with 4 held, 2 is tried while 7 and -1 are passed over.
        if (best.Item && (item->ItemIndex < 0 || item->ItemIndex >= best.Item->ItemIndex)) continue;
        const int n = item->Input().Count();
        // Nested in a contextual rule, a ligature may take glyphs past the rule's input (marks the
        // rule skipped and its own filtering set takes), as OpenType applies nested lookups.
        if (n < 1 || aIndex + n > aScriptSegment->Count()) continue;
        // Most candidates fail at their second glyph: one that is not the one glyph of the second
        // class, while that class still holds only it, passes the candidate over at a look.
        if (candidates && n >= 2) {
            const TGlyphContainer* second = (*candidates)[size_t(k)].Second;
            const TGlyphClass* secondClass = item->Input()[1];
            // reach(2) must be tested first, because chain[1] exists only after it has succeeded.
            // The remembered glyph is a hint, so the class itself is looked at again before the
            // candidate is dropped.
            if (second && (!reach(2) || chain[1]->Glyph() != second) && secondClass &&
                secondClass->Count() == 1 && secondClass->Glyphs()[0] == second)
                continue;
        }
        const TGlyphClass* output = item->Output().Count() > 0 ? item->Output()[0] : nullptr;
        if (!HasGlyphs(output)) continue;
        // Each component checked against its class as it is reached.
        int64_t combination = 0, product = 1;
        bool matches = true, allMarks = true;
        int j = 0;
        // The index's place of the first glyph, while its class still holds it there.
        const TGlyphClass* firstClass = item->Input()[0];
        const int place = candidates ? (*candidates)[size_t(k)].Position : -1;
        // If the class has changed since the place was noted, j stays 0 and the loop checks the
        // first component like the others.
        if (place >= 0 && firstClass && place < firstClass->Count() &&
            firstClass->Glyphs()[size_t(place)] == first->Glyph()) {
            combination = place;
            product = firstClass->Count();
            allMarks = firstActsAsMark;
            j = 1;
        }
        for (; j < n && matches; ++j) {
            if (!reach(j + 1)) {
                matches = false;
                break;
            }
            const TGlyphPositioning* glyph = chain[size_t(j)];
            const TGlyphClass* cls = item->Input()[j];
            const int position = GlyphPosition(cls, glyph->Glyph());
            matches = glyph->IncludeGSUB && position >= 0;
            if (!matches) break;
            // Capping both values at INT_MAX keeps the next multiplication within 64 bits however
            // many components follow.
            combination = std::min<int64_t>(combination * cls->Count() + position, INT_MAX);
            product = std::min<int64_t>(product * cls->Count(), INT_MAX);
            allMarks &= glyph->ActsAsMark();
        }
        if (!matches) continue;
        // A single output glyph serves every combination. With several, the number is a valid
        // index only if there are exactly as many outputs as combinations; otherwise the first
        // glyph is used.
        if (output->Count() == 1) {
            combination = 0;
        } else if (product != output->Count()) {
            combination = 0;
            if (aScriptSegment->DebugData())
                aScriptSegment->DebugData()->StoreWarning(
                    "Ligature number of input and output items mismatch; using first output glyph");
        }
        best.Item = item;
        // An earlier candidate may have extended the chain beyond this item's length, so only the
        // first n glyphs are copied.
        best.Components.assign(chain.begin(), chain.begin() + n);
        best.AllMarks = allMarks;
        best.Output = output->Glyphs()[size_t(combination)];
    }
    if (!best.Item) return false;
    aScriptSegment->StoreSubstitutionLigature(aIndex, best.Item, best.Components, best.AllMarks, best.Output);
    return true;
}

// The longest input of any item, or 0 for an empty subtable.
int TGSUBLigatureLookupSub::GetMaxContext() const {
    int context = 0;
    for (const TGSUBSimpleItem* item : Items())
        context = std::max(context, item->Input().Count());
    return context;
}

// Looks for items whose output class has the wanted glyph as its primary glyph, and records the
// primary glyphs of their components as a source for its name. Empty input classes are left out of
// the record.
bool TGSUBLigatureLookupSub::GetSuggestedGlyphNameInfo(TGlyphNameData* aNameData) {
    bool added = false;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().Count() == 0 || item->Output().Count() == 0) continue;
        const TGlyphClass* output = item->Output()[0];
        if (!HasGlyphs(output) || output->PrimaryGlyph() != aNameData->Glyph) continue;
        TGNDSubst& record = aNameData->AddFromLigature();
        for (const TGlyphClass* input : item->Input())
            if (HasGlyphs(input)) record.Glyphs.push_back(input->PrimaryGlyph());
        added = true;
    }
    return added;
}

void TGSUBLigatureLookupSub::DeleteMarkedGlyphs() {
    TAbstractGSUBSimpleLookupSub::DeleteMarkedGlyphs();
    Items().DeleteMarkedItems();
    Items().DeleteMarkedGlyphs();
}

// Flags the outputs of ligatures whose components are all in use, judging each class by its
// primary glyph, and derives the output's glyph type from the component types. The return value
// sums what the flagging calls report, and the type is set even when a component is unused.
int TGSUBLigatureLookupSub::MarkGlyphFlags() {
    int flagged = 0;
    for (const TGSUBSimpleItem* item : Items()) {
        if (item->Input().Count() == 0 || item->Output().Count() == 0) continue;
        TGlyphClass* output = item->Output()[0];
        if (!HasGlyphs(output)) continue;
        bool used = true;
        int bases = 0, marks = 0;
        for (const TGlyphClass* input : item->Input()) {
            if (!HasGlyphs(input)) {
                used = false;
                // Goes on instead of stopping, so that the remaining components still count
                // towards bases and marks.
                continue;
            }
            const TGlyphContainer* glyph = input->PrimaryGlyph();
            used &= glyph->IsUsed();
            const TGlyphOpenTypeType type = glyph->OTTypeUsed();
            if (type == gotBase || type == gotLigature) ++bases;
            if (type == gotMark) ++marks;
        }
        if (used) flagged += output->MarkGlyphFlags(gfOTLFGSUB, 1);
        if (marks > 0) output->SetOTTypeCalc(gotMark, 0);
        // The calls run in the order mark, base, ligature. A base with a mark can get the first
        // two, while two bases get the last, with 2 as the component count.
        if (output->PrimaryGlyph()->OTTypeCalc() != gotLigature && bases == 1)
            output->SetOTTypeCalc(gotBase, 0);
        if (bases > 1) output->SetOTTypeCalc(gotLigature, bases);
    }
    return flagged;
}

// Runs backwards because ExpandItem puts several items in place of one; the indices still to be
// visited lie below and do not shift.
void TGSUBLigatureLookupSub::PrepareForFontSave() {
    for (int i = Items().Count() - 1; i >= 0; --i)
        ExpandItem(i);
    Items().PrepareForFontSave();
}

// Replaces an item by one item per combination. Items with fewer than two combinations stay as
// they are.
void TGSUBLigatureLookupSub::ExpandItem(int aIndex) {
    TGSUBSimpleItem* item = Items().Get(aIndex);
    const int64_t combinations = CombinationCount(*item);
    if (combinations < 2) return;
    const TGlyphClass* output = item->Output().Count() > 0 ? item->Output()[0] : nullptr;
    const int outputs = output ? output->Count() : 0;
    // Taken out of the list but kept alive to the end of the method, since its classes are still
    // being enumerated while the new items go in.
    std::unique_ptr<TGSUBSimpleItem> old(Items().Extract(item));
    auto& classes = Classes();
    int k = 0;
    ForEachCombination(*old, [&](const std::vector<TGlyphContainer*>& aGlyphs) {
        auto* created = new TGSUBSimpleItem(FeatureSet());
        for (TGlyphContainer* glyph : aGlyphs)
            created->Input().Add(classes.ForceByGlyph(glyph));
        // With 2 * 3 = 6 combinations and 6 outputs, combination k gets output k; with any other
        // number of outputs all of them get the first glyph.
        if (outputs > 0)
            created->Output().Add(
                classes.ForceByGlyph(output->Glyphs()[size_t(combinations == outputs ? k : 0)]));
        // Every new item goes in at the same index, so later combinations end up before earlier
        // ones.
        Items().Insert(aIndex, created);
        ++k;
    });
}

} // namespace fontengine
