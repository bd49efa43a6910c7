/*
 * Keeps the items of a GPOS single adjustment subtable, each pairing a glyph class with layers of
 * values, and reads, edits, saves and applies them. List order matters: in shaping, the first item
 * that covers a glyph wins. An index from glyph to item position gives that answer quickly, and a
 * walk over the list replaces it when the index is absent or was built for another item count.
 * Code that adds, removes or reorders items therefore drops the index. Preparing for a font save
 * depends on sorting first, because sorting leaves the marks by which duplicates are then deleted.
 */
#include "fontengine/shaping/single.h"

#include "fontengine/layout/model/glyphclass.h"

#include "fontengine/shaping/flattoclasssingle.h"

#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

#include <algorithm>
#include <unordered_map>

namespace fontengine {

namespace {

// Compares container pointers, not glyph ids or names, in a linear search; a null class holds
// nothing.
bool Holds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    if (!aClass) return false;
    const auto& glyphs = aClass->Glyphs();
    return std::find(glyphs.begin(), glyphs.end(), aGlyph) != glyphs.end();
}

// Lives as long as the program, so ValueNoMoreUse can hand out a reference even for an item
// without layers.
const TOTGPOSValue cEmptyValue;

} // namespace

// Answers the value of the first layer only; further layers are not looked at, which also limits
// what Matches and AllValuesEqual compare.
const TOTGPOSValue& TGPOSSingle::ValueNoMoreUse() const {
    return fLayers.Count() ? fLayers.Get(0).Value() : cEmptyValue;
}

// The first match in list order is answered. Items without a class are passed over, and a null
// aClass finds nothing.
TGPOSSingle* TGPOSSingleList::FindSingle(const TGlyphClass* aClass) const {
    for (TGPOSSingle* item : fItems)
        if (item->GlyphClass() && aClass && item->GlyphClass()->Matches(aClass)) return item;
    return nullptr;
}

void TGPOSSingleList::RebuildIds() {
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->SetItemIndex(i);
}

// The class may be null, as for project items saved without one. The layers are left for the
// caller to fill through the returned item.
TGPOSSingle* TGPOSSingleLookupSub::AddItem(TGlyphClass* aClass) {
    fApplyIndex.Drop();
    auto* item = new TGPOSSingle(FeatureSet());
    item->SetGlyphClass(aClass);
    fItems.Add(item);
    return item;
}

// Joins the format bits of all items that have layers, so the result covers every field that at
// least one item uses; SplitSubTable derives its limit from it.
TValueFormats TGPOSSingleLookupSub::GetValueFormats() const {
    TValueFormats format = 0;
    for (TGPOSSingle* item : fItems)
        if (item->Layers().Count()) format |= item->Layers().GetValueFormats();
    return format;
}

void TGPOSSingleLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    fApplyIndex.Drop();
    auto& stream = aContext.Stream();
    const uint16_t format = aContext.Reader().U16At(aOffset);
    // An unknown format is skipped without an error and adds no items.
    if (format != 1 && format != 2) return;
    OTLFLog(format == 1 ? "Single Adjustment Format 1" : "Single Adjustment Format 2");
    // Both formats begin with three 16-bit fields, 6 bytes; format 2 adds the value count, which
    // makes 8. The value records start right after that.
    aContext.Require(aOffset, 1, format == 1 ? 6 : 8);
    const uint16_t coverageOffset = aContext.Reader().U16At(aOffset + 2);
    const TValueFormats valueFormat = aContext.Reader().U16At(aOffset + 4);
    const int recordSize = ValueFormatSize(valueFormat);
    TOpenTypeCoverageTable coverage;
    ReadCoverageAt(aContext, aOffset + coverageOffset, coverage);
    auto& classes = FeatureSet()->GlyphClasses();
    const int glyphs = aContext.GlyphCount();
    TValueRecordReadCache masters;
    // A glyph count of 0 disables the test, so that no glyph is then taken as lacking.
    auto lacks = [glyphs](int aGlyphId) { return glyphs > 0 && aGlyphId >= glyphs; };
    if (format == 1) {
        aContext.Require(aOffset + 6, 1, recordSize);
        // Each item reads the one record itself, so that it gets its own layers. Glyphs the font
        // lacks are left out, as the substitutions do: a range over them would only multiply
        // adjustments of glyph 0.
        for (GlyphID id : coverage) {
            if (lacks(id)) continue;
            AddItem(classes.ForceByGlyphId(id))
                ->Layers()
                .ReadValueRecord(aContext.Data() + aOffset + 6, stream, aOffset, valueFormat, &masters);
        }
        // Comes after the loop because each AddItem drops the index, and because the count given
        // here must be the final one: CurrentApplyIndex later compares it with the list.
        fApplyIndex.Want(fItems.Count());
        return;
    }
    const uint16_t valueCount = aContext.Reader().U16At(aOffset + 6);
    if (int64_t(coverage.size()) != valueCount)
        aContext.Warning("Coverage count does not match valuecount!! Ignoring missing values!");
    // The shorter side decides: 5 covered glyphs with 3 values give 3 items, and 3 glyphs with 5
    // values also give 3.
    const int64_t count = std::min<int64_t>(int64_t(coverage.size()), valueCount);
    aContext.Require(aOffset + 8, count, recordSize);
    for (int64_t k = 0; k < count; ++k) {
        // Skipping a glyph still advances k, so the records after it stay paired with their own
        // coverage entries.
        if (lacks(coverage[size_t(k)])) continue;
        TGPOSSingle* item = AddItem(classes.ForceByGlyphId(coverage[size_t(k)]));
        item->Layers().ReadValueRecord(aContext.Data() + aOffset + 8 + k * recordSize, stream, aOffset,
                                       valueFormat, &masters);
    }
    fApplyIndex.Want(fItems.Count());
}

namespace {

// A class of the feature set by its project id; an id outside the list reads as the read error.
TGlyphClass* ProjectClass(TOpenTypeFeatureSet* aFeatureSet, int32_t aId) {
    auto& classes = aFeatureSet->GlyphClasses();
    // -1 passes because the save methods write it for an item without a class. The upper bound is
    // exclusive: with 10 classes, 9 is the last valid id.
    if (aId < -1 || aId >= classes.Count()) throw foundation::EReadError("Stream read error");
    return classes.GetItem(aId);
}

} // namespace

void TGPOSSingleLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    fApplyIndex.Drop();
    TAbstractGPOSLookupSub::LoadFromProjectStreamInk13(aStream);
    fItems.Clear();
    const int32_t count = ReadRecordCount(aStream, 12);
    for (int32_t i = 0; i < count; ++i) {
        TGPOSSingle* item = AddItem(ProjectClass(FeatureSet(), ReadInteger(aStream)));
        // The stream's version picks the layer layout; SaveToProjectStreamInk14 writes only the
        // newer one.
        if (FeatureSet()->Version > 10)
            item->Layers().LoadFromStreamInk14(aStream);
        else
            item->Layers().LoadFromStreamInk13(aStream);
    }
}

void TGPOSSingleLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fApplyIndex.Drop();
    TAbstractGPOSLookupSub::AssignInk14(aSource);
    auto* source = dynamic_cast<const TGPOSSingleLookupSub*>(&aSource);
    // A source of another kind contributes just what the base class copies.
    if (!source) return;
    auto& classes = FeatureSet()->GlyphClasses();
    for (const TGPOSSingle* item : source->fItems) {
        // The source may belong to another feature set, so its class is looked up in this set's
        // own classes instead of sharing the pointer.
        TGPOSSingle* copy = AddItem(item->GlyphClass() ? classes.GetClass(item->GlyphClass()) : nullptr);
        copy->Layers().Assign(item->Layers());
    }
}

void TGPOSSingleLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractGPOSLookupSub::SaveToProjectStreamInk14(aStream);
    WriteInteger(aStream, fItems.Count());
    for (TGPOSSingle* item : fItems) {
        WriteInteger(aStream, item->GlyphClass() ? item->GlyphClass()->Id234() : -1);
        item->Layers().SaveToStreamInk14(aStream);
    }
}

// Records the items that DeleteMarkedGlyphs would remove, so it has to run before that deletion.
// Each index is the position in the still complete list, written in ascending order, which
// LoadFromUndoStream needs. The number of records is known only at the end, hence the callback
// that returns it.
void TGPOSSingleLookupSub::SaveToUndoStream(TStream& aStream) {
    WriteCountedRecords(aStream, [&]() {
        int32_t count = 0;
        for (int i = 0; i < fItems.Count(); ++i) {
            TGPOSSingle* item = fItems[i];
            if (!item->GlyphClass() || !(item->GlyphClass()->Flags() & kgfMarkedForDeletion)) continue;
            WriteInteger(aStream, i);
            WriteInteger(aStream, item->GlyphClass()->Id234());
            item->Layers().SaveToStreamInk14(aStream);
            ++count;
        }
        return count;
    });
}

void TGPOSSingleLookupSub::LoadFromUndoStream(TStream& aStream) {
    fApplyIndex.Drop();
    const int32_t count = ReadRecordCount(aStream, 12);
    for (int32_t r = 0; r < count; ++r) {
        const int32_t index = ReadInteger(aStream);
        // An index equal to the count is valid and appends. Since records come in ascending order,
        // each insertion finds the earlier ones already back: from A B C D with B and D deleted, A
        // C becomes A B C by inserting at 1, then A B C D by inserting at 3.
        if (index < 0 || index > fItems.Count())
            throw foundation::EReadError(
                foundation::SafeFormat("Undo/Redo stream error: Single index out of bounds (%d)", {index}));
        auto* item = new TGPOSSingle(FeatureSet());
        item->SetGlyphClass(ProjectClass(FeatureSet(), ReadInteger(aStream)));
        fItems.Insert(index, item);
        item->Layers().LoadFromStreamInk14(aStream);
    }
}

// Replaces each item that uses exactly this class object by one item per glyph, every one with its
// own copy of the layers. An item at position 1 with three glyphs becomes items 1, 2 and 3; with
// an empty class the item just disappears.
void TGPOSSingleLookupSub::BreakClass(TGlyphClass* aClass) {
    fApplyIndex.Drop();
    auto& classes = FeatureSet()->GlyphClasses();
    // Runs backwards so that deleting and inserting at i does not shift the positions still to be
    // visited.
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        TGPOSSingle* item = fItems[i];
        if (item->GlyphClass() != aClass) continue;
        std::vector<TGPOSSingle*> parts;
        for (TGlyphContainer* glyph : aClass->Glyphs()) {
            auto* part = new TGPOSSingle(FeatureSet());
            part->SetGlyphClass(classes.ForceByGlyph(glyph));
            part->Layers().Assign(item->Layers());
            parts.push_back(part);
        }
        // Only now, since the parts copied their layers from this item.
        fItems.Delete(i);
        for (size_t k = 0; k < parts.size(); ++k)
            fItems.Insert(i + int(k), parts[k]);
    }
}

void TGPOSSingleLookupSub::RemoveClass(TGlyphClass* aClass) {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (fItems[i]->GlyphClass() == aClass) fItems.Delete(i);
}

// Counts glyphs, not items: classes of 3 and 5 glyphs give 8. A glyph held by two items counts
// twice.
int TGPOSSingleLookupSub::GetFullItemCount() const {
    int sum = 0;
    for (TGPOSSingle* item : fItems)
        if (item->GlyphClass()) sum += item->GlyphClass()->Count();
    return sum;
}

// Lookup flags are not looked at: a single adjustment applies to whatever glyph it covers.
struct TGPOSSingleLookupSub::TApplyIndex {
    // Maps a glyph to the position in fItems of the item that applies to it; a position is right
    // only as long as the list keeps its order.
    std::unordered_map<const TGlyphContainer*, int> First;
    // The item count the index is valid for.
    int Count = 0;
};

std::shared_ptr<const TGPOSSingleLookupSub::TApplyIndex>
TGPOSSingleLookupSub::BuildApplyIndex(bool aLastHolder) const {
    auto index = std::make_shared<TApplyIndex>();
    // The count the list had when read or sorted: a list changed since then walks.
    index->Count = aLastHolder ? fItems.Count() : fApplyIndex.WantedCount();
    for (int i = 0; i < fItems.Count(); ++i)
        if (const TGlyphClass* glyphClass = fItems[i]->GlyphClass())
            for (const TGlyphContainer* glyph : glyphClass->Glyphs()) {
                // Assignment overwrites, so the last holder stays; try_emplace keeps the first, as
                // the walk in ApplyToRun does. For a glyph in items 2 and 5 the results are 5 and
                // 2.
                if (aLastHolder)
                    index->First[glyph] = i;
                else
                    index->First.try_emplace(glyph, i);
            }
    return index;
}

// Installs an index that disagrees with the walk for glyphs held by several items. It carries the
// current item count, so CurrentApplyIndex accepts it and a test can see whether the index is
// really used.
void TGPOSSingleLookupSub::BuildWrongIndexForTest() {
    fApplyIndex.Set(BuildApplyIndex(true));
}

const TGPOSSingleLookupSub::TApplyIndex* TGPOSSingleLookupSub::CurrentApplyIndex() const {
    const TApplyIndex* index = fApplyIndex.Get([this] { return BuildApplyIndex(); });
    // The count reveals additions and removals but not a reordering or a swapped class, so code
    // making such changes must drop the index itself.
    return index && index->Count == fItems.Count() ? index : nullptr;
}

// Answers the item's position, -1 when the index shows that no item covers the glyph, or -2 when
// there is no usable index and the caller has to walk the list.
int TGPOSSingleLookupSub::IndexedItemOf(const TGlyphContainer* aGlyph) const {
    const TApplyIndex* index = CurrentApplyIndex();
    if (!index) return -2;
    const auto found = index->First.find(aGlyph);
    return found == index->First.end() ? -1 : found->second;
}

const void* TGPOSSingleLookupSub::StartGlyphsIndex() const {
    return CurrentApplyIndex();
}

// Reports each covered glyph once, in no particular order, and answers shared ownership of the
// index used. Null means that there was no usable index and aAdd was never called, which differs
// from an index without glyphs.
std::shared_ptr<const void> TGPOSSingleLookupSub::StartGlyphs(const std::function<void(int)>& aAdd) {
    const TApplyIndex* index = CurrentApplyIndex();
    if (!index) return nullptr;
    TOpenTypeFeatureSet* set = FeatureSet();
    for (const auto& entry : index->First)
        aAdd(set->IndexedGlyphIndex(entry.first));
    return fApplyIndex.Shared();
}

bool TGPOSSingleLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    if (aScriptSegment->AtBreakPoint() || !aScriptSegment->ValidIndex(aIndex)) return false;
    TGlyphContainer* glyph = aScriptSegment->Get(aIndex)->Glyph();
    if (const int at = IndexedItemOf(glyph); at != -2) {
        // -1 is a final answer, so the walk below is needed only for -2.
        if (at < 0) return false;
        TGPOSSingle* item = fItems[at];
        aScriptSegment->StoreSingle(aIndex, item, glyph, ValueForSegment(item->Layers(), *aScriptSegment));
        return true;
    }
    // Must pick the same item as the index: the first in list order that holds the glyph.
    for (TGPOSSingle* item : fItems) {
        if (!Holds(item->GlyphClass(), glyph)) continue;
        aScriptSegment->StoreSingle(aIndex, item, glyph, ValueForSegment(item->Layers(), *aScriptSegment));
        return true;
    }
    return false;
}

// Items are compared pairwise in list order, so the same items in another order do not match. A
// subtable does not match itself, and an item without a class on either side prevents a match.
bool TGPOSSingleLookupSub::Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const {
    auto* other = dynamic_cast<const TGPOSSingleLookupSub*>(aLookupSub);
    if (!other || other == this || other->fItems.Count() != fItems.Count()) return false;
    for (int i = 0; i < fItems.Count(); ++i) {
        const TGPOSSingle* a = fItems[i];
        const TGPOSSingle* b = other->fItems[i];
        if (!a->GlyphClass() || !b->GlyphClass() || !a->GlyphClass()->Matches(b->GlyphClass())) return false;
        if (!a->ValueNoMoreUse().Matches(&b->ValueNoMoreUse())) return false;
    }
    return true;
}

// The index stays, as it stores positions and no values.
void TGPOSSingleLookupSub::ClearValues() {
    for (TGPOSSingle* item : fItems)
        item->Layers().ClearValues();
}

void TGPOSSingleLookupSub::DeleteMarkedGlyphs() {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (fItems[i]->GlyphClass() && (fItems[i]->GlyphClass()->Flags() & kgfMarkedForDeletion))
            fItems.Delete(i);
}

// Adds the glyphs of all items to aClass without clearing it; the position argument is ignored, as
// a single adjustment has just one input glyph.
bool TGPOSSingleLookupSub::GetInputClass(int, TGlyphClass* aClass) {
    for (TGPOSSingle* item : fItems)
        if (item->GlyphClass()) aClass->AddByClass(item->GlyphClass());
    return true;
}

void TGPOSSingleLookupSub::RemoveInvalidItems() {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (!fItems[i]->GlyphClass()) fItems.Delete(i);
}

// With aIncludeSingle false, classes that count as single are not referenced.
void TGPOSSingleLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TGPOSSingle* item : fItems)
        if (item->GlyphClass() && (aIncludeSingle || !item->GlyphClass()->IsSingleClass()))
            item->GlyphClass()->Reference();
}

// Relies on the -1 marks set by SortItems, so that has to run first; without marks nothing is
// deleted.
void TGPOSSingleLookupSub::DeleteDuplicateItems() {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (fItems[i]->ItemIndex() == -1) fItems.Delete(i);
}

void TGPOSSingleLookupSub::ForceDefault(TFontMaster* aMaster) {
    for (TGPOSSingle* item : fItems)
        item->Layers().ForceDefault(aMaster);
}

void TGPOSSingleLookupSub::DeleteVarLayers() {
    for (TGPOSSingle* item : fItems)
        item->Layers().DeleteVarLayers();
}

void TGPOSSingleLookupSub::Reinterpolate(TFontMaster* aMaster) {
    fApplyIndex.Drop();
    // A list without layers has nothing to interpolate from: it stays empty.
    for (TGPOSSingle* item : fItems)
        if (item->Layers().Count() > 0) item->Layers().Reinterpolate(aMaster);
}

void TGPOSSingleLookupSub::DeleteMaster(TFontMaster* aFontMaster) {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        fItems[i]->Layers().DeleteMaster(aFontMaster);
        // An item that loses its last layer goes too; this is the case SaveToUndoStreamMasters
        // records as whole.
        if (fItems[i]->Layers().Count() == 0) fItems.Delete(i);
    }
}

void TGPOSSingleLookupSub::ImportMaster(TAbstractFeatureSetLookup* aLookup, TFontMaster* aMaster) {
    if (!aLookup || !aMaster) return;
    for (TGPOSSingle* item : fItems) {
        if (!item->GlyphClass()) continue;
        const TGPOSSingle* source = nullptr;
        for (TAbstractFeatureSetLookupSub* sub : aLookup->SubTables()) {
            auto* single = dynamic_cast<TGPOSSingleLookupSub*>(sub);
            if (!single) continue;
            for (const TGPOSSingle* other : single->fItems)
                if (other->GlyphClass() && other->GlyphClass()->Name == item->GlyphClass()->Name) {
                    source = other;
                    break;
                }
            // The first subtable with a matching item ends the search, even if that item turns out
            // to have no default master; the value then stays unchanged.
            if (source) break;
        }
        const auto* value = source ? source->Layers().DefaultMaster() : nullptr;
        if (value) item->Layers().ForceMaster(aMaster, false).Value().Assign(value->Value());
    }
}

void TGPOSSingleLookupSub::SaveToUndoStreamMasters(TStream& aStream) {
    WriteCountedRecords(aStream, [&]() {
        int32_t count = 0;
        for (int i = 0; i < fItems.Count(); ++i) {
            TGPOSSingle* item = fItems[i];
            const TDeleteRange range = item->Layers().ContainsMasterMarkedForDeletion();
            if (range == TDeleteRange::drNone) continue;
            // 1 tells the loader that the whole item will be gone and must be inserted again, 0
            // that the item survives and only its layers need restoring.
            WriteByte(aStream, range == TDeleteRange::drAll ? 1 : 0);
            WriteInteger(aStream, i);
            WriteInteger(aStream, item->GlyphClass() ? item->GlyphClass()->Id234() : -1);
            item->Layers().SaveToStreamInk14(aStream);
            ++count;
        }
        return count;
    });
}

void TGPOSSingleLookupSub::LoadFromUndoStreamMasters(TStream& aStream) {
    fApplyIndex.Drop();
    // Every record is read and checked before the first one changes the items.
    struct TRecord {
        bool Whole;
        int32_t Index;
        TGlyphClass* Class;
        std::unique_ptr<TGPOSValueLayers> Layers;
    };
    std::vector<TRecord> records;
    int32_t items = fItems.Count();
    const int32_t count = ReadRecordCount(aStream, 13);
    for (int32_t r = 0; r < count; ++r) {
        // Covers the flag byte and the two 4-byte integers read next.
        RequireBytes(aStream, 9);
        // The braces matter: they guarantee evaluation from left to right, so the flag is read
        // before the index.
        TRecord record{ReadByte(aStream) == 1, ReadInteger(aStream), nullptr, nullptr};
        // A whole record may append, while the other kind needs an existing item. The variable
        // items follows the growth the earlier records will cause: with 3 items, a whole record at
        // 3 is valid and raises it to 4, after which a layers-only record at 3 is valid too.
        if (record.Index < 0 || record.Index > items - (record.Whole ? 0 : 1))
            throw foundation::EReadError(foundation::SafeFormat(
                "Undo/Redo stream error: Single index out of bounds (%d)", {record.Index}));
        items += record.Whole;
        record.Class = ProjectClass(FeatureSet(), ReadInteger(aStream));
        record.Layers = std::make_unique<TGPOSValueLayers>(FeatureSet());
        RequireValueLayers(aStream);
        record.Layers->LoadFromStreamInk14(aStream);
        records.push_back(std::move(record));
    }
    for (TRecord& record : records) {
        // Records are applied in stream order, as each index counts on the insertions before it.
        TGPOSSingle* item = record.Whole ? new TGPOSSingle(FeatureSet()) : fItems[record.Index];
        if (record.Whole) fItems.Insert(record.Index, item);
        item->SetGlyphClass(record.Class);
        item->Layers().Assign(*record.Layers);
    }
}

// Sorting brings items with equal primary glyphs together so that duplicates are gone before the
// converter forms classes; the second sort orders what the converter leaves.
void TGPOSSingleLookupSub::AutoClass() {
    fApplyIndex.Drop();
    BreakReferencedClasses();
    SortItems();
    DeleteDuplicateItems();
    TAdvancedSingleToClassKernConverter(FeatureSet()).ConvertSingleLookupSub(*this);
    SortItems();
}

void TGPOSSingleLookupSub::SortItems() {
    fApplyIndex.Drop();
    // Gives every item a fresh index, which clears -1 marks from an earlier sort; otherwise
    // DeleteDuplicateItems could remove an item that is no longer a duplicate.
    fItems.RebuildIds();
    // Equal primary glyphs: the later items are marked as duplicates and sort first.
    auto key = [](const TGPOSSingle* a) {
        return a->GlyphClass() ? a->GlyphClass()->PrimaryGlyphIndex() : -1;
    };
    // Stability decides which duplicate survives: the one that was first in the list, which is
    // also the one shaping applies. Keys 7, 3, 7 become 3, 7, 7, and only the last item is marked.
    std::stable_sort(fItems.Items().begin(), fItems.Items().end(),
                     [&](const TGPOSSingle* a, const TGPOSSingle* b) { return key(a) < key(b); });
    for (int i = 1; i < fItems.Count(); ++i)
        if (key(fItems[i]) == key(fItems[i - 1])) fItems[i]->SetItemIndex(-1);
    fApplyIndex.Want(fItems.Count());
}

// The order counts: items without a class would share the key -1 and be taken for duplicates of
// each other, and duplicates can only be deleted once the sort has marked them. The result is
// ordered by primary glyph index, with no index occurring twice.
void TGPOSSingleLookupSub::PrepareForFontSave() {
    fApplyIndex.Drop();
    BreakReferencedClasses();
    RemoveInvalidItems();
    SortItems();
    DeleteDuplicateItems();
}

// An empty list answers false, a single item true.
bool TGPOSSingleLookupSub::AllValuesEqual() const {
    for (int i = 1; i < fItems.Count(); ++i)
        if (!fItems[i]->ValueNoMoreUse().Matches(&fItems[0]->ValueNoMoreUse())) return false;
    return fItems.Count() > 0;
}

void TGPOSSingleLookupSub::SplitSubTable() {
    fApplyIndex.Drop();
    // Equal values need no split, since format 1 stores one value record for all covered glyphs.
    if (AllValuesEqual() || !Parent()) return;
    const int limit = SplitLimit(GetValueFormats());
    if (fItems.Count() < limit) return;
    auto& subTables = Parent()->SubTables();
    auto* next = static_cast<TGPOSSingleLookupSub*>(Parent()->CreateSubTable());
    // Placed directly after this subtable, so the moved items keep their place in the order in
    // which subtables are tried.
    subTables.Insert(subTables.IndexOf(this) + 1, next);
    for (int i = limit; i < fItems.Count(); ++i)
        next->fItems.Add(fItems[i]);
    // Shortens the pointer list without destroying the items cut off, which now belong to next.
    // With a limit of 100 and 250 items, 100 stay here and 150 move.
    fItems.Items().resize(size_t(limit));
    next->PrepareForFontSave();
}

} // namespace fontengine
