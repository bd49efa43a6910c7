#include "fontengine/shaping/marktobase.h"

#include "fontengine/layout/model/glyphclass.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationstore.h"
#include "foundation/strings.h"

#include <algorithm>
#include <unordered_map>

namespace fontengine {

using foundation::SafeFormat;

namespace {

constexpr uint16_t cVariationIndexFormat = 0x8000;

bool Holds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    if (!aClass) return false;
    const auto& glyphs = aClass->Glyphs();
    return std::find(glyphs.begin(), glyphs.end(), aGlyph) != glyphs.end();
}

} // namespace

// ---- TGPOSXXXLookupSub --------------------------------------------------------------------------

TGlyphContainer* TGPOSXXXLookupSub::GlyphOfId(int aGlyphId) const {
    TFontContainer* font = FeatureSet()->FontContainer();
    if (!font || font->Count() == 0) return nullptr;
    return &font->Glyph(font->ValidGlyphId(aGlyphId) ? aGlyphId : 0);
}

void TGPOSXXXLookupSub::ReadAnchor(TLayoutReadContext& aContext, int64_t aAt, TGlyphContainer* aGlyph,
                                   TAnchorClass* aAnchorClass, bool aMark, int aComponentIndex) {
    if (!aGlyph) return;
    TAnchorTable own;
    const TAnchorTable* table = &own;
    if (fReadTables)
        table = &AnchorTableAt(aContext, aAt, *fReadTables);
    else
        ReadAnchorTable(aContext, aAt, own);
    PutAnchor(aContext, *table, FeatureSet()->Anchors().ForceAnchorSet(aGlyph, aAnchorClass, aMark),
              aComponentIndex);
}

namespace {

size_t SlotOf(int64_t aAt, size_t aMask) {
    return size_t((uint64_t(aAt) * 0x9E3779B97F4A7C15ull) >> 32) & aMask;
}

} // namespace

const TGPOSXXXLookupSub::TAnchorTable* TGPOSXXXLookupSub::TAnchorTables::Find(int64_t aAt) const {
    if (fSlots.empty()) return nullptr;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = SlotOf(aAt, mask);; i = (i + 1) & mask) {
        if (fSlots[i].second == 0) return nullptr;
        if (fSlots[i].first == aAt) return &fTables[fSlots[i].second - 1];
    }
}

const TGPOSXXXLookupSub::TAnchorTable& TGPOSXXXLookupSub::TAnchorTables::Add(int64_t aAt, TAnchorTable&& aTable) {
    // At most half the slots are used, so a probe always ends at an empty one.
    if (2 * (fTables.size() + 1) > fSlots.size()) Rehash(std::max<size_t>(64, 2 * fSlots.size()));
    fTables.push_back(std::move(aTable));
    const size_t mask = fSlots.size() - 1;
    size_t i = SlotOf(aAt, mask);
    while (fSlots[i].second != 0)
        i = (i + 1) & mask;
    fSlots[i] = {aAt, uint32_t(fTables.size())};
    return fTables.back();
}

void TGPOSXXXLookupSub::TAnchorTables::Reserve(size_t aCount) {
    size_t slots = 64;
    while (slots < 2 * aCount)
        slots *= 2;
    if (slots > fSlots.size()) Rehash(slots);
    fTables.reserve(aCount);
}

void TGPOSXXXLookupSub::TAnchorTables::Rehash(size_t aSlots) {
    std::vector<std::pair<int64_t, uint32_t>> slots(aSlots, {0, 0});
    const size_t mask = slots.size() - 1;
    for (const auto& slot : fSlots) {
        if (slot.second == 0) continue;
        size_t i = SlotOf(slot.first, mask);
        while (slots[i].second != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    fSlots = std::move(slots);
}

const TGPOSXXXLookupSub::TAnchorTable& TGPOSXXXLookupSub::AnchorTableAt(TLayoutReadContext& aContext, int64_t aAt,
                                                                         TAnchorTables& aTables) {
    if (const TAnchorTable* table = aTables.Find(aAt)) return *table;
    TAnchorTable table;
    ReadAnchorTable(aContext, aAt, table);
    return aTables.Add(aAt, std::move(table));
}

void TGPOSXXXLookupSub::PutAnchor(TLayoutReadContext& aContext, const TAnchorTable& aTable, TVarAnchorSet& aSet,
                                  int aComponentIndex) {
    FeatureSet()->Anchors().SetAnchorLayers(aSet, aComponentIndex, aTable.Default, aTable.Masters.data(),
                                            aTable.Masters.size());
    if (aTable.Format == 2)
        aContext.Warning("Known, but only partly supported anchor table (Format 2 - provides an index to a glyph "
                         "contour point; the AnchorPoint) found!");
    else if (aTable.Format != 1 && aTable.Format != 3)
        aContext.Warning(SafeFormat("Unknown anchor table (Format %d) found!", {int(aTable.Format)}));
}

// The default layer, and in a variable font one layer per master that a format 3 VariationIndex
// reaches.
void TGPOSXXXLookupSub::ReadAnchorTable(TLayoutReadContext& aContext, int64_t aAt, TAnchorTable& aTable) {
    aContext.Require(aAt, 1, 6);
    const uint16_t format = aContext.Reader().U16At(aAt);
    const int16_t x = int16_t(aContext.Reader().U16At(aAt + 2));
    const int16_t y = int16_t(aContext.Reader().U16At(aAt + 4));
    aTable.Format = format;
    aTable.Default = {nullptr, x, y};
    aTable.Masters.clear();
    if (format != 3) return;
    TFontContainer* font = FeatureSet()->FontContainer();
    if (!font || !font->IsVariable()) return;
    const uint16_t xDevice = aContext.Reader().U16At(aAt + 6), yDevice = aContext.Reader().U16At(aAt + 8);
    struct TIndex {
        bool Used = false;
        uint16_t Outer = 0, Inner = 0;
    } index[2];
    const TItemVariationStore& store = font->ItemVariationStore();
    const uint16_t devices[2] = {xDevice, yDevice};
    for (int axis = 0; axis < 2; ++axis) {
        if (!devices[axis] || !aContext.Fits(aAt + devices[axis], 1, 6)) continue;
        const int64_t at = aAt + devices[axis];
        index[axis].Outer = aContext.Reader().U16At(at);
        index[axis].Inner = aContext.Reader().U16At(at + 2);
        // A row outside the store is the table's fault; the default anchor stands.
        index[axis].Used = aContext.Reader().U16At(at + 4) == cVariationIndexFormat &&
                           index[axis].Outer < store.ItemVariationDataSubtables().size() &&
                           index[axis].Inner < store.Subtable(index[axis].Outer).DeltaSets.size();
    }
    auto add = [&](const TFontMaster* aMaster, int32_t aDx, int32_t aDy) {
        aTable.Masters.push_back(
            {aMaster, int16_t(ClampToInt16(int64_t(x) + aDx)), int16_t(ClampToInt16(int64_t(y) + aDy))});
    };
    // One data for both coordinates, or one coordinate varied: what the data's anchors share,
    // found once for the table.
    if (index[0].Used != index[1].Used || (index[0].Used && index[0].Outer == index[1].Outer)) {
        const uint16_t outer = index[0].Used ? index[0].Outer : index[1].Outer;
        const TLayoutReadContext::TAnchorVariations& shared = aContext.AnchorVariations(outer);
        aTable.Masters.reserve(shared.Tuples.size());
        for (size_t t = 0; t < shared.Tuples.size(); ++t) {
            const double* scalars = shared.Scalars.data() + t * shared.Regions;
            add(shared.Masters[t], index[0].Used ? store.DeltaOfScalars(scalars, outer, index[0].Inner) : 0,
                index[1].Used ? store.DeltaOfScalars(scalars, outer, index[1].Inner) : 0);
        }
        return;
    }
    if (!index[0].Used) return;
    // Each coordinate in a data of its own: the locations of both, found once for the table.
    const TLayoutReadContext::TAnchorVariationPair& shared =
        aContext.AnchorVariations(index[0].Outer, index[1].Outer);
    aTable.Masters.reserve(shared.Tuples.size());
    for (size_t t = 0; t < shared.Tuples.size(); ++t)
        add(shared.Masters[t],
            store.DeltaOfScalars(shared.ScalarsX.data() + t * shared.RegionsX, index[0].Outer, index[0].Inner),
            store.DeltaOfScalars(shared.ScalarsY.data() + t * shared.RegionsY, index[1].Outer, index[1].Inner));
}

std::unique_ptr<TVarAnchorLayerInstance> TGPOSXXXLookupSub::SegmentAnchors(const TScriptSegment& aSegment,
                                                                           const TGlyphContainer* aGlyph,
                                                                           const TAnchorClass* aClass,
                                                                           bool aMark) const {
    TOpenTypeFeatureSet* set = FeatureSet();
    if (!set || !aGlyph) return nullptr;
    return set->Anchors().InstanceNeededEx(aGlyph, aClass, aMark, aSegment.Layer());
}

const TOTGPOSAnchor* TGPOSXXXLookupSub::ValidAnchorOf(const TVarAnchorLayerInstance* aInstance,
                                                      int aComponentIndex) {
    TOTGPOSAnchor* anchor = nullptr;
    if (!aInstance || !aInstance->Layer() ||
        !aInstance->Layer()->Anchors().ValidAnchor(aComponentIndex, anchor))
        return nullptr;
    return anchor;
}

void TGPOSXXXLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    fAttachIndex.reset();
    TAbstractGPOSLookupSub::LoadFromProjectStreamInk13(aStream);
    fBases.LoadFromProjectStream(aStream);
    fMarks.LoadFromProjectStream(aStream);
}

void TGPOSXXXLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractGPOSLookupSub::SaveToProjectStreamInk14(aStream);
    fBases.SaveToProjectStream(aStream);
    fMarks.SaveToProjectStream(aStream);
}

void TGPOSXXXLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fAttachIndex.reset();
    TAbstractGPOSLookupSub::AssignInk14(aSource);
    if (auto* source = dynamic_cast<const TGPOSXXXLookupSub*>(&aSource)) {
        fBases.AssignInk14(source->fBases);
        fMarks.AssignInk14(source->fMarks);
    }
}

void TGPOSXXXLookupSub::SaveToUndoStream(TStream& aStream) {
    fBases.SaveToUndoStream(aStream);
    fMarks.SaveToUndoStream(aStream);
}

void TGPOSXXXLookupSub::LoadFromUndoStream(TStream& aStream) {
    fAttachIndex.reset();
    const auto bases = fBases.Items(), marks = fMarks.Items();
    try {
        fBases.LoadFromUndoStream(aStream);
        fMarks.LoadFromUndoStream(aStream);
    } catch (...) {
        fBases.Items() = bases;
        fMarks.Items() = marks;
        throw;
    }
}

// ---- TMarkBaseSetAnchorPairList -----------------------------------------------------------------

TAnchorClass* TMarkBaseSetAnchorPairList::FindAnchor(const TGlyphClass* aMarkClass) const {
    for (auto* pair : fItems)
        if (pair->MarkClass() == aMarkClass) return pair->AnchorClass();
    return nullptr;
}

TAnchorClass* TMarkBaseSetAnchorPairList::FindAnchorClassForGlyph(const TGlyphContainer* aGlyph) const {
    for (auto* pair : fItems)
        if (Holds(pair->MarkClass(), aGlyph)) return pair->AnchorClass();
    return nullptr;
}

TMarkBaseSetAnchorPair* TMarkBaseSetAnchorPairList::ForceAnchor(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass) {
    auto* pair = new TMarkBaseSetAnchorPair(fFeatureSet, aMarkClass, aAnchorClass);
    Add(pair);
    return pair;
}

bool TMarkBaseSetAnchorPairList::RemoveByMark(const TGlyphClass* aMarkClass, TAnchorClass*& aClass) {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)]->MarkClass() == aMarkClass) {
            aClass = fItems[size_t(i)]->AnchorClass();
            Delete(i);
            return true;
        }
    aClass = nullptr;
    return false;
}

bool TMarkBaseSetAnchorPairList::UpdateAnchor(const TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass) {
    for (auto* pair : fItems)
        if (pair->MarkClass() == aMarkClass) {
            pair->SetAnchorClass(aAnchorClass);
            return true;
        }
    return false;
}

void TMarkBaseSetAnchorPairList::DeleteMarkedPairs() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->MarkClass() && (fItems[size_t(i)]->MarkClass()->Flags() & kgfMarkedForDeletion))
            Delete(i);
}

// ---- TGPOSMarkToXXXLookupSub --------------------------------------------------------------------

int TGPOSMarkToXXXLookupSub::ParentLookupType() const {
    return Parent() ? Parent()->GetLookupType() : 3;
}

TAnchorClassReferenceList TGPOSMarkToXXXLookupSub::CollectAnchorClasses() const {
    TAnchorClassReferenceList out;
    for (auto* pair : fPairs)
        if (pair->AnchorClass() && out.IndexOf(pair->AnchorClass()) < 0) out.Add(pair->AnchorClass());
    return out;
}

void TGPOSMarkToXXXLookupSub::CreateAnchorClasses(TAnchorClassReferenceList& aList, int aCount) {
    TAnchorClassList& classes = FeatureSet()->AnchorClasses();
    for (int i = 0; i < aCount; ++i)
        aList.Add(classes.CreateUniqueClass());
}

void TGPOSMarkToXXXLookupSub::AutoClass() {
    fAttachIndex.reset();
    auto& classes = FeatureSet()->GlyphClasses();
    auto merged = [&](TGlyphClass* aClass, bool aBase) {
        if (classes.ForceByClass(aClass)) classes.CreateUniqueM2XClassName(aClass, IsMarkToBase(), aBase);
        return aClass;
    };
    auto* bases = new TGlyphClass(FeatureSet(), gcsAuto);
    for (int i = 0; i < fBases.Count();) {
        TGlyphClass* cls = fBases[i];
        if (cls && cls->IsSingleClass()) {
            bases->Glyphs().push_back(cls->PrimaryGlyph());
            fBases.Delete(i);
        } else {
            ++i;
        }
    }
    if (bases->Count() > 0) fBases.Add(merged(bases, true));
    else delete bases;

    // One class per anchor class, in the order the anchor classes are met.
    using TMarkAutoClass = std::vector<std::pair<TAnchorClass*, std::unique_ptr<TGlyphClass>>>;
    TMarkAutoClass marks;
    for (int i = 0; i < fMarks.Count();) {
        TGlyphClass* cls = fMarks[i];
        TAnchorClass* anchorClass = nullptr;
        if (!cls || !cls->IsSingleClass() || !fPairs.RemoveByMark(cls, anchorClass)) {
            ++i;
            continue;
        }
        auto it = std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.first == anchorClass; });
        if (it == marks.end()) {
            marks.emplace_back(anchorClass, std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto));
            it = marks.end() - 1;
        }
        it->second->Glyphs().push_back(cls->PrimaryGlyph());
        fMarks.Delete(i);
    }
    for (auto& [anchorClass, cls] : marks) {
        TGlyphClass* markClass = merged(cls.release(), false);
        fPairs.ForceAnchor(markClass, anchorClass);
        fMarks.Add(markClass);
    }
}

TGlyphClass* TGPOSMarkToXXXLookupSub::ForceListClass(const std::vector<TGlyphContainer*>& aGlyphs, bool aBase) {
    auto& classes = FeatureSet()->GlyphClasses();
    if (aGlyphs.size() == 1) return classes.ForceByGlyph(aGlyphs.front());
    auto* cls = new TGlyphClass(FeatureSet(), gcsFont);
    for (TGlyphContainer* glyph : aGlyphs)
        cls->Glyphs().push_back(glyph);
    if (classes.ForceByClass(cls)) classes.CreateUniqueM2XClassName(cls, IsMarkToBase(), aBase);
    return cls;
}

void TGPOSMarkToXXXLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    fAttachIndex.reset();
    aContext.Require(aOffset, 1, 12);
    const uint16_t format = aContext.Reader().U16At(aOffset);
    if (format != 1) throw EOTLFTableReaderException(SafeFormat("Unsupported Mark To Base format %d", {int(format)}));
    const uint16_t markCoverageOffset = aContext.Reader().U16At(aOffset + 2);
    const uint16_t baseCoverageOffset = aContext.Reader().U16At(aOffset + 4);
    const int classCount = aContext.Reader().U16At(aOffset + 6);
    const uint16_t markArrayOffset = aContext.Reader().U16At(aOffset + 8);
    const uint16_t baseArrayOffset = aContext.Reader().U16At(aOffset + 10);
    TOpenTypeCoverageTable markCoverage, baseCoverage;
    ReadCoverageAt(aContext, aOffset + markCoverageOffset, markCoverage);
    ReadCoverageAt(aContext, aOffset + baseCoverageOffset, baseCoverage);
    // Anchor classes are made for the mark classes that some mark uses, in class order: a class
    // without marks can attach nothing, and a crafted count must not make thousands of them.
    TAnchorClassReferenceList anchorClasses;
    for (int c = 0; c < classCount; ++c)
        anchorClasses.Add(nullptr);
    // A variable font's tables cost their deltas: each is read once for the subtable. Without
    // variations a table is read faster than it is found again.
    TAnchorTables tables;
    TFontContainer* font = FeatureSet()->FontContainer();
    if (font && font->IsVariable()) {
        // A table per mark and per base anchor at most; room for a few classes' (more grow the index).
        tables.Reserve(markCoverage.size() + baseCoverage.size() * size_t(std::min(classCount, 4)));
        fReadTables = &tables;
    }
    struct TDone {
        TAnchorTables*& Tables;
        ~TDone() { Tables = nullptr; }
    } done{fReadTables};
    ReadMarkArray(aContext, aOffset + markArrayOffset, markCoverage, anchorClasses);
    ReadBaseArray(aContext, aOffset + baseArrayOffset, baseCoverage, anchorClasses);
    BuildAttachIndex();
}

void TGPOSMarkToXXXLookupSub::BuildAttachIndex() {
    auto index = std::make_shared<TAttachIndex>();
    for (int i = 0; i < fBases.Count(); ++i)
        if (const TGlyphClass* cls = fBases[i])
            for (const TGlyphContainer* glyph : cls->Glyphs())
                index->FirstBase.try_emplace(glyph, i);
    for (int i = 0; i < fPairs.Count(); ++i)
        if (const TGlyphClass* cls = fPairs[i]->MarkClass())
            for (const TGlyphContainer* glyph : cls->Glyphs())
                index->FirstPair.try_emplace(glyph, i);
    index->Generation = FeatureSet()->IndexGeneration();
    fAttachIndex = std::move(index);
}

void TGPOSMarkToXXXLookupSub::BuildWrongAttachIndexForTest() {
    BuildAttachIndex();
    auto wrong = std::make_shared<TAttachIndex>(*fAttachIndex);
    std::erase_if(wrong->FirstPair, [](const auto& aEntry) { return aEntry.second == 0; });
    fAttachIndex = std::move(wrong);
}

void TGPOSMarkToXXXLookupSub::ReadMarkArray(TLayoutReadContext& aContext, int64_t aAt,
                                            const TOpenTypeCoverageTable& aCoverage,
                                            TAnchorClassReferenceList& aAnchorClasses) {
    aContext.Require(aAt, 1, 2);
    const int count = aContext.Reader().U16At(aAt);
    if (count != int(aCoverage.size()))
        throw EOTLFTableReaderException("Invalid GPOS table: MarkCount does not match CoverageCount");
    aContext.Require(aAt + 2, count, 4);
    const int classCount = aAnchorClasses.Count();
    std::vector<std::vector<TGlyphContainer*>> temporary(static_cast<size_t>(classCount));
    for (int i = 0; i < count; ++i) {
        const int markClass = aContext.Reader().U16At(aAt + 2 + 4 * i);
        if (markClass >= classCount)
            throw EOTLFTableReaderException(SafeFormat("Mark class index %d out of bounds", {markClass}));
        temporary[size_t(markClass)].push_back(GlyphOfId(aCoverage[size_t(i)]));
    }
    for (int c = 0; c < classCount; ++c)
        if (!temporary[size_t(c)].empty()) {
            TAnchorClassReferenceList one;
            CreateAnchorClasses(one, 1);
            aAnchorClasses.Replace(c, one.Get(0));
        }
    for (int i = 0; i < count; ++i) {
        const int markClass = aContext.Reader().U16At(aAt + 2 + 4 * i);
        if (const uint16_t anchorOffset = aContext.Reader().U16At(aAt + 4 + 4 * i))
            ReadAnchor(aContext, aAt + anchorOffset, GlyphOfId(aCoverage[size_t(i)]),
                       aAnchorClasses.Get(markClass), true, 0);
    }
    for (int c = 0; c < classCount; ++c) {
        if (temporary[size_t(c)].empty()) continue;
        TGlyphClass* cls = ForceListClass(temporary[size_t(c)], false);
        fMarks.Add(cls);
        fPairs.ForceAnchor(cls, aAnchorClasses.Get(c));
    }
}

std::vector<TGlyphContainer*> TGPOSMarkToXXXLookupSub::AddBaseGlyphs(const TOpenTypeCoverageTable& aCoverage,
                                                                     int aCount) {
    std::vector<TGlyphContainer*> glyphs;
    for (GlyphID id : aCoverage)
        glyphs.push_back(GlyphOfId(id));
    if (aCount < 2) {
        for (TGlyphContainer* glyph : glyphs)
            fBases.Add(FeatureSet()->GlyphClasses().ForceByGlyph(glyph));
    } else {
        fBases.Add(ForceListClass(glyphs, true));
    }
    return glyphs;
}

void TGPOSMarkToXXXLookupSub::ReadBaseArray(TLayoutReadContext& aContext, int64_t aAt,
                                            const TOpenTypeCoverageTable& aCoverage,
                                            const TAnchorClassReferenceList& aAnchorClasses) {
    aContext.Require(aAt, 1, 2);
    const int count = aContext.Reader().U16At(aAt);
    if (count != int(aCoverage.size()))
        throw EOTLFTableReaderException("Invalid GPOS table: BaseCount does not match CoverageCount");
    const int classCount = aAnchorClasses.Count();
    aContext.Require(aAt + 2, int64_t(count) * classCount, 2);
    const std::vector<TGlyphContainer*> glyphs = AddBaseGlyphs(aCoverage, count);
    const std::vector<TAnchorClass*>& classes = aAnchorClasses.Items();
    TGlyphAnchors& anchors = FeatureSet()->Anchors();
    TAnchorTable own;
    for (int i = 0; i < count; ++i) {
        TGlyphContainer* glyph = glyphs[size_t(i)];
        if (!glyph) continue;
        // The glyph's sets are found once, when its first anchor is read.
        TVarAnchorSetList* sets = nullptr;
        for (int c = 0; c < classCount; ++c) {
            const uint16_t offset = aContext.Reader().U16At(aAt + 2 + 2 * (int64_t(i) * classCount + c));
            if (!offset || !classes[size_t(c)]) continue;
            const TAnchorTable* table = &own;
            if (fReadTables)
                table = &AnchorTableAt(aContext, aAt + offset, *fReadTables);
            else
                ReadAnchorTable(aContext, aAt + offset, own);
            if (!sets) sets = &anchors.ForceByGlyph(glyph);
            PutAnchor(aContext, *table, sets->ForceAnchorSet(classes[size_t(c)], false), 0);
        }
    }
}

int TGPOSMarkToXXXLookupSub::GetBaseArraySize(const TGlyphClass* aClass, int aCount) const {
    return 2 + 2 * aClass->Count() * aCount;
}

void TGPOSMarkToXXXLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    fAttachIndex.reset();
    TGPOSXXXLookupSub::LoadFromProjectStreamInk13(aStream);
    TOpenTypeFeatureSet& set = *FeatureSet();
    if (set.Version < 6) {
        const int32_t skipped = ReadRecordCount(aStream, 4);
        aStream.Seek(int64_t(skipped) * 4, foundation::soCurrent);
    }
    fPairs.Clear();
    const int32_t count = ReadRecordCount(aStream, 8);
    auto& classes = set.GlyphClasses();
    auto& anchorClasses = set.AnchorClasses();
    for (int32_t i = 0; i < count; ++i) {
        if (set.Version == 2) ReadInteger(aStream);
        const int32_t markId = ReadInteger(aStream);
        int32_t anchorId = ReadInteger(aStream);
        if (set.Version <= 10) --anchorId;
        if (markId < -1 || markId >= classes.Count() || anchorId < -1 || anchorId >= anchorClasses.Count())
            throw foundation::EReadError("Stream read error");
        TAnchorClass* anchorClass = anchorId == -1 ? anchorClasses.EntryExitClass() : anchorClasses.Get(anchorId);
        fPairs.ForceAnchor(classes.GetItem(markId), anchorClass);
    }
}

void TGPOSMarkToXXXLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TGPOSXXXLookupSub::SaveToProjectStreamInk14(aStream);
    TAnchorClassList& anchorClasses = FeatureSet()->AnchorClasses();
    WriteInteger(aStream, fPairs.Count());
    for (TMarkBaseSetAnchorPair* pair : fPairs) {
        WriteInteger(aStream, pair->MarkClass() ? pair->MarkClass()->Id234() : -1);
        int32_t anchorId = -1;
        for (int k = 0; k < anchorClasses.Count(); ++k)
            if (anchorClasses.Get(k) == pair->AnchorClass()) anchorId = k;
        WriteInteger(aStream, anchorId);
    }
}

void TGPOSMarkToXXXLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fAttachIndex.reset();
    TGPOSXXXLookupSub::AssignInk14(aSource);
    auto* source = dynamic_cast<const TGPOSMarkToXXXLookupSub*>(&aSource);
    if (!source) return;
    auto& classes = FeatureSet()->GlyphClasses();
    TAnchorClassList& anchorClasses = FeatureSet()->AnchorClasses();
    for (const TMarkBaseSetAnchorPair* pair : source->fPairs) {
        TAnchorClass* anchorClass = nullptr;
        if (pair->AnchorClass())
            anchorClass = pair->AnchorClass()->IsCursive() ? anchorClasses.EntryExitClass()
                                                            : anchorClasses.ForceClass(pair->AnchorClass()->Name());
        fPairs.ForceAnchor(pair->MarkClass() ? classes.GetClass(pair->MarkClass()) : nullptr, anchorClass);
    }
}

void TGPOSMarkToXXXLookupSub::SaveToUndoStream(TStream& aStream) {
    OTLFLogFmt("#### + MarkPair SaveUndo: Pos: %d, Size: %d", {int(aStream.Position()), int(aStream.Size())});
    TGPOSXXXLookupSub::SaveToUndoStream(aStream);
    TAnchorClassList& anchorClasses = FeatureSet()->AnchorClasses();
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < fPairs.Count(); ++i) {
            const TMarkBaseSetAnchorPair* pair = fPairs[i];
            if (!pair->MarkClass() || !(pair->MarkClass()->Flags() & kgfMarkedForDeletion)) continue;
            WriteInteger(aStream, i);
            WriteInteger(aStream, pair->MarkClass()->Id234());
            WriteInteger(aStream, anchorClasses.IndexOf(pair->AnchorClass()));
            ++count;
        }
        return count;
    });
    OTLFLogFmt("#### - MarkPair SaveUndo: Pos: %d, Size: %d", {int(aStream.Position()), int(aStream.Size())});
}

void TGPOSMarkToXXXLookupSub::LoadFromUndoStream(TStream& aStream) {
    fAttachIndex.reset();
    OTLFLogFmt("####   + MarkPair LoadUndo: Pos: %d, Size: %d",
               {int(aStream.Position()), int(aStream.Size())});
    const auto bases = fBases.Items(), marks = fMarks.Items();
    TGPOSXXXLookupSub::LoadFromUndoStream(aStream);
    try {
        auto& classes = FeatureSet()->GlyphClasses();
        TAnchorClassList& anchorClasses = FeatureSet()->AnchorClasses();
        struct TRecord {
            int32_t Position;
            TGlyphClass* Mark;
            TAnchorClass* Anchor;
        };
        std::vector<TRecord> records;
        const int32_t count = ReadRecordCount(aStream, 12);
        int have = fPairs.Count();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t position = ReadInteger(aStream);
            const int32_t markId = ReadInteger(aStream);
            const int32_t anchorId = ReadInteger(aStream);
            if (position < 0 || position > have)
                FeatureSet()->ErrorFmt("Undo/Redo stream error: Anchor Pair index out of bounds (%d)", {position});
            if (!classes.ValidIndex(markId) || anchorId < -1 || anchorId >= anchorClasses.Count())
                throw foundation::EReadError("Stream read error");
            records.push_back(
                {position, classes[markId], anchorId < 0 ? anchorClasses.EntryExitClass() : anchorClasses.Get(anchorId)});
            ++have;
        }
        for (const TRecord& record : records)
            fPairs.Insert(record.Position, new TMarkBaseSetAnchorPair(FeatureSet(), record.Mark, record.Anchor));
    } catch (...) {
        fBases.Items() = bases;
        fMarks.Items() = marks;
        throw;
    }
    OTLFLogFmt("####   - MarkPair LoadUndo: Pos: %d, Size: %d", {int(aStream.Position()), int(aStream.Size())});
}

void TGPOSMarkToXXXLookupSub::Clear() {
    fAttachIndex.reset();
    TGPOSXXXLookupSub::Clear();
    fPairs.Clear();
}

std::shared_ptr<const void> TGPOSMarkToXXXLookupSub::StartGlyphs(const std::function<void(int)>& aAdd) {
    if (!fAttachIndex) return nullptr;
    if (fAttachIndex->Generation != FeatureSet()->IndexGeneration()) BuildAttachIndex();
    if (!fAttachIndex) return nullptr;
    TOpenTypeFeatureSet* set = FeatureSet();
    for (const auto& entry : fAttachIndex->FirstPair)
        aAdd(set->IndexedGlyphIndex(entry.first));
    return fAttachIndex;
}

bool TGPOSMarkToXXXLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    TScriptSegment& segment = *aScriptSegment;
    if (segment.AtBreakPoint() || aIndex <= 0 || !segment.ValidIndex(aIndex)) return false;
    // An edit of a class since the index was built rebuilds it.
    if (fAttachIndex && fAttachIndex->Generation != FeatureSet()->IndexGeneration()) BuildAttachIndex();
    // A glyph no pair's mark class holds attaches nowhere: most glyphs of a text end here.
    if (fAttachIndex && !fAttachIndex->FirstPair.count(segment[aIndex]->Glyph())) return false;
    TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const TGlyphClass* attach = lookup ? lookup->AttachClass() : nullptr;
    const TGlyphClass* filter = lookup ? lookup->FilterClass() : nullptr;
    if (segment.IgnoreGlyph(aIndex, flags, attach, filter)) return false;
    const int type = ParentLookupType();
    const int base = segment.GetPrecedingBaseGlyph(aIndex, flags, attach, filter, type);
    if (base < 0) return false;
    const TGlyphPositioning* attachment = segment[base];
    const TGlyphPositioning* mark = segment[aIndex];
    if (type == 4) {
        // Marks of different components of one ligature never attach to each other.
        if (attachment->LigatureIndex == mark->LigatureIndex) {
            if (mark->LigatureIndex != 0 && attachment->ComponentIndex != mark->ComponentIndex) return false;
        } else if (!(mark->ComponentIndex == 0 && (attachment->LigatureIndex > 0 || mark->LigatureIndex > 0))) {
            return false;
        }
    }
    TGlyphContainer* baseGlyph = attachment->Glyph();
    TGlyphContainer* markGlyph = mark->Glyph();
    // The first base class and the first pair that hold the glyphs decide, as in the walk below.
    int firstBase = 0, firstPair = 0, endBase = fBases.Count(), endPair = fPairs.Count();
    if (fAttachIndex) {
        const auto base = fAttachIndex->FirstBase.find(baseGlyph);
        const auto pair = fAttachIndex->FirstPair.find(markGlyph);
        if (base == fAttachIndex->FirstBase.end() || pair == fAttachIndex->FirstPair.end()) return false;
        firstBase = base->second, endBase = firstBase + 1;
        firstPair = pair->second, endPair = firstPair + 1;
    }
    for (int b = firstBase; b < endBase; ++b) {
        TGlyphClass* baseClass = fBases[b];
        if (!Holds(baseClass, baseGlyph)) continue;
        for (int p = firstPair; p < endPair; ++p) {
            TMarkBaseSetAnchorPair* pair = fPairs[p];
            if (!Holds(pair->MarkClass(), markGlyph)) continue;
            const auto baseAnchors = SegmentAnchors(segment, baseGlyph, pair->AnchorClass(), false);
            const auto markAnchors = SegmentAnchors(segment, markGlyph, pair->AnchorClass(), true);
            int component = 0;
            if (type == 6) {
                // A mark that came with the ligature's components goes on its own component; any
                // other mark on the last one.
                const int components = std::max(
                    baseGlyph->LigaCompCount(),
                    baseAnchors && baseAnchors->Layer() ? baseAnchors->Layer()->Anchors().Count() : 0);
                const bool ofThisLigature =
                    mark->LigatureIndex > 0 && mark->LigatureIndex == attachment->LigatureIndex;
                component = std::max(0, ofThisLigature ? std::min(mark->ComponentIndex, components - 1)
                                                       : components - 1);
            }
            const TOTGPOSAnchor* baseAnchor = ValidAnchorOf(baseAnchors.get(), component);
            // Without an anchor here the mark is left to the lookup's later subtables.
            if (!baseAnchor) {
                if (segment.DebugData())
                    segment.DebugData()->StoreInfo(
                        "(NULL) base anchor; the next subtable may attach the mark");
                return false;
            }
            segment.StoreMark(base, aIndex, baseClass, pair->MarkClass(), baseGlyph, markGlyph, component,
                              baseAnchor, ValidAnchorOf(markAnchors.get(), 0), false, false);
            return true;
        }
    }
    return false;
}

bool TGPOSMarkToXXXLookupSub::Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const {
    auto* other = dynamic_cast<const TGPOSMarkToXXXLookupSub*>(aLookupSub);
    if (!other || other == this || ParentLookupType() != other->ParentLookupType()) return false;
    if (!fBases.Matches(other->fBases) || !fMarks.Matches(other->fMarks)) return false;
    if (fPairs.Count() != other->fPairs.Count()) return false;
    for (int i = 0; i < fPairs.Count(); ++i)
        if (!fPairs[i]->Matches(*other->fPairs[i])) return false;
    return true;
}

void TGPOSMarkToXXXLookupSub::BreakClass(TGlyphClass* aClass) {
    fAttachIndex.reset();
    auto& classes = FeatureSet()->GlyphClasses();
    auto& bases = fBases.Items();
    for (int i = int(bases.size()) - 1; i >= 0; --i) {
        if (bases[size_t(i)] != aClass) continue;
        bases.erase(bases.begin() + i);
        int at = i;
        for (TGlyphContainer* glyph : aClass->Glyphs())
            bases.insert(bases.begin() + at++, classes.ForceByGlyph(glyph));
    }
    auto& marks = fMarks.Items();
    for (int i = int(marks.size()) - 1; i >= 0; --i) {
        if (marks[size_t(i)] != aClass) continue;
        TAnchorClass* anchorClass = nullptr;
        if (!fPairs.RemoveByMark(aClass, anchorClass)) break;
        marks.erase(marks.begin() + i);
        int at = i;
        for (TGlyphContainer* glyph : aClass->Glyphs()) {
            TGlyphClass* single = classes.ForceByGlyph(glyph);
            marks.insert(marks.begin() + at++, single);
            fPairs.ForceAnchor(single, anchorClass);
        }
    }
}

void TGPOSMarkToXXXLookupSub::RemoveClass(TGlyphClass* aClass) {
    fAttachIndex.reset();
    fBases.RemoveAll(aClass);
    if (fMarks.RemoveAll(aClass)) {
        TAnchorClass* ignored = nullptr;
        while (fPairs.RemoveByMark(aClass, ignored)) {}
    }
}

void TGPOSMarkToXXXLookupSub::DeleteMarkedGlyphs() {
    fAttachIndex.reset();
    fBases.DeleteMarkedGlyphs();
    fMarks.DeleteMarkedGlyphs();
    fPairs.DeleteMarkedPairs();
}

bool TGPOSMarkToXXXLookupSub::GetInputClass(int, TGlyphClass* aClass) {
    for (auto* pair : fPairs)
        if (pair->MarkClass()) aClass->AddByClass(pair->MarkClass());
    return true;
}

void TGPOSMarkToXXXLookupSub::RemoveInvalidItems() {
    fAttachIndex.reset();
    fBases.RemoveAll(nullptr);
    fMarks.RemoveAll(nullptr);
    for (int i = fPairs.Count() - 1; i >= 0; --i)
        if (!fPairs[i]->MarkClass()) fPairs.Delete(i);
}

void TGPOSMarkToXXXLookupSub::RemoveAnchorClass(TAnchorClass* aAnchorClass) {
    for (int i = fPairs.Count() - 1; i >= 0; --i)
        if (fPairs[i]->AnchorClass() == aAnchorClass) {
            fMarks.RemoveAll(fPairs[i]->MarkClass());
            fPairs.Delete(i);
        }
}

int TGPOSMarkToXXXLookupSub::MarkGlyphFlags() {
    for (TGlyphClass* base : fBases)
        if (base) base->MarkGlyphFlagsAll(gfOTLFGPOS);
    for (TGlyphClass* mark : fMarks) {
        if (!mark) continue;
        mark->SetOTTypeCalc(gotMark, 0);
        mark->MarkGlyphFlagsAll(gfOTLFGPOS);
    }
    return 0;
}

void TGPOSMarkToXXXLookupSub::ReferenceAnchors() {
    TGlyphAnchors& anchors = FeatureSet()->Anchors();
    for (auto* pair : fPairs) {
        if (!pair->AnchorClass()) continue;
        pair->AnchorClass()->Reference();
        if (pair->MarkClass())
            for (TGlyphContainer* glyph : pair->MarkClass()->Glyphs())
                anchors.ReferenceAnchors(glyph, pair->AnchorClass(), true);
    }
    // The base glyphs once each. Referencing only counts, so their order does not matter and a
    // sort finds the repeats of a long base list without a node per glyph.
    std::vector<const TGlyphContainer*> bases;
    for (const TGlyphClass* cls : fBases)
        bases.insert(bases.end(), cls->Glyphs().begin(), cls->Glyphs().end());
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    // Collecting them into a class of the model counted as an edit of its classes.
    if (!bases.empty()) FeatureSet()->ClassesEdited();
    const TAnchorClassReferenceList anchorClasses = CollectAnchorClasses();
    for (const TGlyphContainer* glyph : bases)
        for (TAnchorClass* anchorClass : anchorClasses.Items())
            anchors.ReferenceAnchors(glyph, anchorClass, false);
}

void TGPOSMarkToXXXLookupSub::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
    for (auto* pair : fPairs)
        if (pair->AnchorClass() == aOld) pair->SetAnchorClass(aNew);
}

// ---- Lookups ------------------------------------------------------------------------------------

TLookupTypeCode TGPOSMarkToXXXLookup::GetLookupType() const {
    switch (fMarkType) {
    case mtMarkToBase: return 3;
    case mtMarkToMark: return 4;
    case mtMarkToLigature: return 6;
    }
    throw EFeatureSetException("Unknown lookup type");
}

} // namespace fontengine
