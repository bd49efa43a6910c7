/*
 * Reads both pair adjustment formats into one flat list of class pairs, then applies, edits,
 * streams and splits that list. A format 1 glyph pair and a format 2 matrix cell both end as two
 * glyph classes with value layers for each side. ApplyToRun finds pairs through an index of list
 * positions; changes to the list drop that index, and SortItems, which also removes unusable
 * pairs, asks for it again. Without a current index the list is walked instead, and in both cases
 * the first matching pair in list order wins.
 */
#include "fontengine/shaping/pair.h"

#include "fontengine/layout/model/glyphclass.h"

#include "fontengine/shaping/flattoclass.h"

#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <unordered_map>

namespace fontengine {

namespace {

// Stands in for the value of a side without layers, so that ValueFirstObsolete and ValueSecond can
// return a reference in that case too.
const TOTGPOSValue cEmptyValue;

// A null class holds nothing. ForEachHeld must follow the same rule for one-glyph classes, or the
// index and the list walk would find different pairs.
bool Holds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    if (!aClass) return false;
    const auto& glyphs = aClass->Glyphs();
    if (aClass->IsSingleClass()) return !glyphs.empty() && glyphs.front() == aGlyph;
    return std::find(glyphs.begin(), glyphs.end(), aGlyph) != glyphs.end();
}

// The pointer test also makes two null classes equal; a null class never equals a real one.
bool SameClass(const TGlyphClass* a, const TGlyphClass* b) {
    return a == b || (a && b && a->Matches(b));
}

TValueFormats FormatsOf(const TGPOSValueLayers& aLayers) {
    return aLayers.Count() ? aLayers.GetValueFormats() : 0;
}

// Names of split subtables count over the whole program.
std::atomic<int> gAutoSplitCounter{0};

} // namespace

// ---- TGPOSPair ----------------------------------------------------------------------------------

TGPOSPair::TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aLeftClass, TGlyphClass* aRightClass)
    : TAbstractFeatureSetObject(aFeatureSet), fClassFirst(aLeftClass), fClassSecond(aRightClass),
      fLayersFirst(aFeatureSet), fLayersSecond(aFeatureSet) {}

// Only layer 0 is copied, and only on a side that already has a layer here. A side that is empty
// in aPair copies the empty value. AssignLayers is the method that takes over all layers.
void TGPOSPair::AssignValues(const TGPOSPair& aPair) {
    if (fLayersFirst.Count()) fLayersFirst.Get(0).Value().Assign(aPair.ValueFirstObsolete());
    if (fLayersSecond.Count()) fLayersSecond.Get(0).Value().Assign(aPair.ValueSecond());
}

bool TGPOSPair::HasEqualValues(const TGPOSPair& aPair, int aMaxDiff) const {
    return ValueFirstObsolete().HasEqualValues(aPair.ValueFirstObsolete(), aMaxDiff) &&
           ValueSecond().HasEqualValues(aPair.ValueSecond(), aMaxDiff);
}

// Tells whether the pair is plain horizontal kerning in every layer. Left to right, the placement
// must be 0. Right to left, it must equal the advance, so advance -50 with placement -50 is basic
// there but not left to right. A pair without layers counts as basic.
bool TGPOSPair::IsBasic(bool aRightToLeft) const {
    if (GetValueFormatsSecond() != 0) return false;
    for (int i = 0; i < fLayersFirst.Count(); ++i) {
        const TOTGPOSValue& value = fLayersFirst.Get(i).Value();
        if (value.YAdvance() || value.YPlacement()) return false;
        if (aRightToLeft ? value.XPlacement() != value.XAdvance() : value.XPlacement() != 0) return false;
    }
    return true;
}

const TOTGPOSValue& TGPOSPair::ValueFirstObsolete() const {
    return fLayersFirst.Count() ? fLayersFirst.Get(0).Value() : cEmptyValue;
}

const TOTGPOSValue& TGPOSPair::ValueSecond() const {
    return fLayersSecond.Count() ? fLayersSecond.Get(0).Value() : cEmptyValue;
}

// Values are compared in layer 0 only: pairs that differ just in a later layer still match.
bool TGPOSPair::Matches(const TGPOSPair& aPair) const {
    return SameClass(fClassFirst, aPair.fClassFirst) && SameClass(fClassSecond, aPair.fClassSecond) &&
           ValueFirstObsolete().Matches(&aPair.ValueFirstObsolete()) &&
           ValueSecond().Matches(&aPair.ValueSecond());
}

TValueFormats TGPOSPair::GetValueFormatsFirst() const {
    return FormatsOf(fLayersFirst);
}

TValueFormats TGPOSPair::GetValueFormatsSecond() const {
    return FormatsOf(fLayersSecond);
}

// The classes stay as they are, which lets a new pair with other classes take the values of the
// pair it is made from.
void TGPOSPair::AssignLayers(const TGPOSPair& aPair) {
    fLayersFirst.Assign(aPair.fLayersFirst);
    fLayersSecond.Assign(aPair.fLayersSecond);
}

// ---- TGPOSPairList ------------------------------------------------------------------------------

TGPOSPair* TGPOSPairList::FindPair(const TGlyphClass* aFirst, const TGlyphClass* aSecond) const {
    // Identical class pointers are looked for in the whole list before classes of equal content,
    // so an exact pair further down beats a merely equal one further up.
    for (TGPOSPair* pair : fItems)
        if (pair->ClassFirst() == aFirst && pair->ClassSecond() == aSecond) return pair;
    for (TGPOSPair* pair : fItems)
        if (SameClass(pair->ClassFirst(), aFirst) && SameClass(pair->ClassSecond(), aSecond)) return pair;
    return nullptr;
}

// One subtable has a single value format per side for all its records, so the fields of all pairs
// are joined: one pair with XPlacement (1) and one with XAdvance (4) give 5.
TValueFormats TGPOSPairList::GetValueFormatsLeft() const {
    TValueFormats format = 0;
    for (TGPOSPair* pair : fItems)
        format |= pair->GetValueFormatsFirst();
    return format;
}

TValueFormats TGPOSPairList::GetValueFormatsRight() const {
    TValueFormats format = 0;
    for (TGPOSPair* pair : fItems)
        format |= pair->GetValueFormatsSecond();
    return format;
}

// Fresh numbers also wipe the -1 marks that SortByGlyphIndex leaves on duplicates, so this must
// not run between that sort and RemoveDuplicates.
void TGPOSPairList::RebuildIds() {
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->SetItemIndex(i);
}

// SortByGlyphIndex reads both classes of each pair without a null test, so this has to run before
// it. Going from the end keeps the positions still to be visited unchanged by a delete.
void TGPOSPairList::RemoveInvalidItems() {
    for (int i = Count() - 1; i >= 0; --i)
        if (!fItems[size_t(i)]->ClassFirst() || !fItems[size_t(i)]->ClassSecond() ||
            fItems[size_t(i)]->ClassFirst()->Count() == 0 || fItems[size_t(i)]->ClassSecond()->Count() == 0)
            Delete(i);
}

// Relies on the -1 marks set by SortByGlyphIndex; without that sort just before it, the marks say
// nothing about the current list.
void TGPOSPairList::RemoveDuplicates() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->ItemIndex() == -1) Delete(i);
}

void TGPOSPairList::SortByGlyphIndex() {
    // The keys are taken once: a read subtable holds many pairs, and usually comes sorted.
    std::vector<std::pair<std::pair<int, int>, TGPOSPair*>> keyed;
    keyed.reserve(fItems.size());
    for (TGPOSPair* pair : fItems)
        keyed.emplace_back(
            std::pair(pair->ClassFirst()->PrimaryGlyphIndex(), pair->ClassSecond()->PrimaryGlyphIndex()),
            pair);
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The sort is stable, so pairs with equal keys keep their order and the one that won before
    // still comes first.
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) {
        std::stable_sort(keyed.begin(), keyed.end(), byKey);
        for (size_t i = 0; i < keyed.size(); ++i)
            fItems[i] = keyed[i].second;
    }
    // In a run of equal keys all but the first pair are marked: (3,7), (3,7), (3,9) marks the
    // second. Only the primary glyph indices are compared here, and nothing is deleted yet.
    for (size_t i = 1; i < keyed.size(); ++i)
        if (keyed[i].first == keyed[i - 1].first) keyed[i].second->SetItemIndex(-1);
}

// Brings pairs of similar value next to each other for HarmonizeValues, with the first side's
// XAdvance as the leading key. The item index comes last to settle ties, so RebuildIds should have
// run before.
void TGPOSPairList::SortByValue() {
    auto key = [](const TGPOSPair* a) {
        const TOTGPOSValue &f = a->ValueFirstObsolete(), &s = a->ValueSecond();
        return std::tuple(f.XAdvance(), f.YAdvance(), f.XPlacement(), f.YPlacement(), s.XAdvance(),
                          s.YAdvance(), s.XPlacement(), s.YPlacement(), a->ItemIndex());
    };
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](const TGPOSPair* a, const TGPOSPair* b) { return key(a) < key(b); });
}

// ---- Reading ------------------------------------------------------------------------------------

TGPOSPair* TGPOSPairLookupSub::AddPair(TGlyphClass* aFirst, TGlyphClass* aSecond) {
    // The index stores positions in the list, which stop being right once the list changes.
    fApplyIndex.Drop();
    auto* pair = new TGPOSPair(FeatureSet(), aFirst, aSecond);
    fItems.Add(pair);
    return pair;
}

// Pairs are added to those already in the list. A format other than 1 or 2 adds none and raises no
// error.
void TGPOSPairLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    fApplyIndex.Drop();
    const uint16_t format = aContext.Reader().U16At(aOffset);
    if (format == 1)
        ReadFormat1(aContext, aOffset);
    else if (format == 2)
        ReadFormat2(aContext, aOffset);
}

void TGPOSPairLookupSub::ReadFormat1(TLayoutReadContext& aContext, int64_t aOffset) {
    OTLFLog("Pair Adjustment Format 1");
    // The header is five 16-bit fields, 10 bytes, and the PairSet offsets follow at once.
    aContext.Require(aOffset, 1, 10);
    const uint16_t coverageOffset = aContext.Reader().U16At(aOffset + 2);
    const TValueFormats format1 = aContext.Reader().U16At(aOffset + 4);
    const TValueFormats format2 = aContext.Reader().U16At(aOffset + 6);
    const uint16_t setCount = aContext.Reader().U16At(aOffset + 8);
    aContext.Require(aOffset + 10, setCount, 2);
    TOpenTypeCoverageTable coverage;
    ReadCoverageAt(aContext, aOffset + coverageOffset, coverage);
    // Entry k of the coverage table belongs to PairSet k. With fewer glyphs than sets, the loops
    // below would read past the end of the coverage.
    if (int64_t(coverage.size()) != setCount)
        throw EOTLFTableReaderException(
            "Expecting coverage table to be the same size as number of kerning pairs");
    auto& classes = FeatureSet()->GlyphClasses();
    auto& stream = aContext.Stream();
    const int64_t size1 = ValueFormatSize(format1);
    // A record is the second glyph's id and the fields of both sides. With only XAdvance on the
    // first side that makes 2 + 2 + 0 = 4 bytes. It is never below 2, so dividing by it further
    // down is always possible.
    const int64_t recordSize = 2 + size1 + ValueFormatSize(format2);
    const uint8_t* data = aContext.Data();
    bool invalidRead = false;
    int64_t total = 0;
    TValueRecordReadCache masters;
    // The list grows once: the PairSets' counts are known before any pair is made. Shared sets
    // may promise far more pairs than a damaged table holds: the room stays within the data's size.
    int64_t announced = 0;
    for (int k = 0; k < setCount; ++k) {
        const int64_t setAt = aOffset + aContext.Reader().U16At(aOffset + 10 + 2 * k);
        // This pass only estimates the room needed, so a set that lies outside the data is passed
        // over here; the strict test comes when the set is read.
        if (aContext.Fits(setAt, 1, 2)) announced += aContext.Reader().U16At(setAt);
    }
    // With 1,000,000 pairs announced, 60,000 bytes of data and 4-byte records, room is made for
    // 15,000 pairs only.
    fItems.Items().reserve(fItems.Items().size() + size_t(std::min(announced, aContext.Size() / recordSize)));
    for (int k = 0; k < setCount; ++k) {
        // Ids outside the font all become glyph 0; its pairs are read once.
        if (!aContext.ValidGlyphId(coverage[size_t(k)])) {
            if (invalidRead) continue;
            invalidRead = true;
        }
        TGlyphClass* first = classes.ForceByGlyphId(coverage[size_t(k)]);
        const int64_t setAt = aOffset + aContext.Reader().U16At(aOffset + 10 + 2 * k);
        // The count has to be proven inside the data before it is read, and the records before the
        // in-place reads below, which test no bounds of their own.
        aContext.Require(setAt, 1, 2);
        const uint16_t count = aContext.Reader().U16At(setAt);
        aContext.Require(setAt + 2, count, recordSize);
        // Shared PairSets let a small table name very many pairs; no real kerning comes near this.
        aContext.Spend(count);
        total += count;
        // The limit holds for the whole subtable, not for one set, and is tested before any pair
        // of the current set is made.
        if (total > cMaxReadPairs)
            throw EOTLFTableReaderException("Pair adjustment subtable lists too many pairs");
        // The records lie inside the table (required above): their fields are read in place.
        for (int r = 0; r < count; ++r) {
            // A record starts with the second glyph's id, high byte first: 01 2C is glyph 300. The
            // first side's fields start at byte 2, the second side's right after them.
            const uint8_t* record = data + setAt + 2 + r * recordSize;
            // The list's index was dropped when the read began.
            auto* pair =
                new TGPOSPair(FeatureSet(), first, classes.ForceByGlyphId(record[0] << 8 | record[1]));
            fItems.Add(pair);
            // Offsets inside a value record count from the PairSet in format 1, hence setAt as the
            // base. ReadFormat2 passes the start of the subtable instead.
            pair->LayersFirst().ReadValueRecord(record + 2, stream, setAt, format1, &masters);
            // The second side has no bytes to read, so it is set up from the masters cache. That
            // cache is handed to the first side's read, which therefore has to come first.
            if (format2 == 0)
                pair->LayersSecond().ReadEmptyValueRecord(masters);
            else
                pair->LayersSecond().ReadValueRecord(record + 2 + size1, stream, setAt, format2, &masters);
        }
    }
}

void TGPOSPairLookupSub::ReadFormat2(TLayoutReadContext& aContext, int64_t aOffset) {
    OTLFLog("Pair Adjustment Format 2");
    // The header is eight 16-bit fields, and the class matrix starts right after it at byte 16.
    aContext.Require(aOffset, 1, 16);
    const uint16_t coverageOffset = aContext.Reader().U16At(aOffset + 2);
    const TValueFormats format1 = aContext.Reader().U16At(aOffset + 4);
    const TValueFormats format2 = aContext.Reader().U16At(aOffset + 6);
    const uint16_t classDef1Offset = aContext.Reader().U16At(aOffset + 8);
    const uint16_t classDef2Offset = aContext.Reader().U16At(aOffset + 10);
    const int class1Count = aContext.Reader().U16At(aOffset + 12);
    const int class2Count = aContext.Reader().U16At(aOffset + 14);
    TOpenTypeCoverageTable coverage;
    ReadCoverageAt(aContext, aOffset + coverageOffset, coverage);
    auto& stream = aContext.Stream();
    TOTClassDef classDef1, classDef2;
    const int64_t classWork = TOTClassDef::WorkLimit(aContext.Size(), aContext.GlyphCount());
    if (classDef1Offset) {
        stream.SetPosition(aOffset + classDef1Offset);
        classDef1.LoadFromStream(stream, classWork);
        // Trailing classes may have no glyphs and so not show up in the class table. With 5
        // classes declared and 3 the highest listed, forcing class 4 brings the count to 5, and
        // the comparison below holds.
        if (class1Count > 0) classDef1.ForceClass(class1Count - 1);
        // Class 0 is every covered glyph that no other class lists.
        std::vector<bool> listed(size_t(1) << 16);
        for (int c = 1; c < classDef1.ClassCount(); ++c)
            for (GlyphID id : classDef1.GetClass(c))
                listed[id] = true;
        TOTGlyphClass& zero = classDef1.GetClass(0);
        // Whatever the class table put into class 0 is replaced. Coverage 5, 6, 7, 8 with 6 in
        // class 1 and 8 in class 2 leaves 5 and 7 here.
        zero.clear();
        for (GlyphID id : coverage)
            if (!listed[id]) zero.push_back(id);
    }
    // A class value at or above the declared count leaves the subtable empty.
    if (classDef1.ClassCount() != class1Count) return;
    // The coverage table names first glyphs only, so class 0 of the second side is not filled up
    // from it.
    if (classDef2Offset) {
        stream.SetPosition(aOffset + classDef2Offset);
        classDef2.LoadFromStream(stream, classWork);
        if (class2Count > 0) classDef2.ForceClass(class2Count - 1);
    }
    if (classDef2.ClassCount() != class2Count) return;
    aContext.Spend(classDef1.Size() + classDef2.Size());
    // Records without value fields (no format bits, or only bits that name no field) carry
    // nothing, however many the counts promise.
    const int64_t size1 = ValueFormatSize(format1), size2 = ValueFormatSize(format2);
    const int64_t recordSize = size1 + size2;
    // Leaving here also keeps the matrix loop from making classes for a subtable that has nothing
    // to say about them.
    if (recordSize == 0) return;
    // The product is taken in 64 bits because two 16-bit counts can exceed an int: 65535 * 65535
    // is over 4 billion.
    aContext.Require(aOffset + 16, int64_t(class1Count) * class2Count, recordSize);
    const uint8_t* data = aContext.Data();

    auto& classes = FeatureSet()->GlyphClasses();
    // ForceByGlyphIds hands the class back through cls; only when it returns true does the class
    // get an automatic name, so other classes keep theirs.
    auto classFor = [&](TOTGlyphClass& aIds) {
        TGlyphClass* cls = nullptr;
        if (classes.ForceByGlyphIds(aIds, cls)) classes.CreateUniqueAutoClassName(cls, "KernClass");
        return cls;
    };
    // Second classes are made when a record first needs them and kept by class number. A column
    // with nothing but empty records thus adds no class to the feature set.
    std::vector<TGlyphClass*> seconds(static_cast<size_t>(class2Count), nullptr);
    TGPOSPair scratch(FeatureSet(), nullptr, nullptr);
    TValueRecordReadCache masters;
    // Records of a class without glyphs make no pair and are not read.
    std::vector<int> filled;
    for (int j = 0; j < class2Count; ++j)
        if (!classDef2.GetClass(j).empty()) filled.push_back(j);
    for (int i = 0; i < class1Count; ++i) {
        TOTGlyphClass& ids1 = classDef1.GetClass(i);
        if (ids1.empty()) continue;
        aContext.Spend(int64_t(ids1.size() + filled.size()));
        TGlyphClass* class1 = classFor(ids1);
        // The matrix runs row by row, one row per first class. With 3 second classes and 4-byte
        // records, the record for classes 2 and 1 starts at 16 + 2 * 3 * 4 + 4 = 44 bytes into the
        // subtable.
        const uint8_t* row = data + aOffset + 16 + int64_t(i) * class2Count * recordSize;
        for (int j : filled) {
            // Most records of a class matrix are empty: each is read into the one scratch pair,
            // and only a record with a value gets a pair of its own.
            const uint8_t* record = row + int64_t(j) * recordSize;
            // All its bytes zero, a record reads as the empty value on both sides, with no
            // device table to vary it.
            uint8_t any = 0;
            for (int64_t b = 0; b < recordSize; ++b)
                any |= record[b];
            if (!any) continue;
            scratch.LayersFirst().ReadValueRecord(record, stream, aOffset, format1, &masters);
            scratch.LayersSecond().ReadValueRecord(record + size1, stream, aOffset, format2, &masters);
            // The byte test above is just a quick way out; this one decides on the values as read,
            // since bytes other than zero need not give a value.
            if (scratch.AllEmpty()) continue;
            if (!seconds[size_t(j)]) seconds[size_t(j)] = classFor(classDef2.GetClass(j));
            // The layers are copied out of the scratch pair, which the next record overwrites.
            AddPair(class1, seconds[size_t(j)])->AssignLayers(scratch);
        }
    }
}

// ---- Project streams ----------------------------------------------------------------------------

namespace {

// Turns a stored id into a class of this feature set. The save methods write -1 for a missing
// class, so with 10 classes the accepted ids run from -1 to 9. The lookup happens at once, so the
// glyph classes must be loaded before the pairs.
TGlyphClass* ProjectClass(TOpenTypeFeatureSet* aFeatureSet, int32_t aId) {
    auto& classes = aFeatureSet->GlyphClasses();
    if (aId < -1 || aId >= classes.Count()) throw foundation::EReadError("Stream read error");
    return classes.GetItem(aId);
}

} // namespace

// Only the count and the pairs' ids are written. The pairs themselves, with classes and values,
// are saved by their subtable.
void TGPOSPairReferenceList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const TGPOSPair* pair : *this)
        WriteInteger(aStream, pair->Id234());
}

void TGPOSPairLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    fApplyIndex.Drop();
    TAbstractGPOSLookupSub::LoadFromProjectStreamInk13(aStream);
    // This is the bit that PrepareInternalFlags sets. It is taken after the base class has loaded
    // its part.
    fPairPosFormat1 = InternalFlags & 2;
    fItems.Clear();
    // The smallest record is 16 bytes: two class ids of 4 bytes each, which leaves 8 for the
    // layers of both sides.
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i) {
        // The two ids are read in separate statements because C++ does not fix the order in which
        // function arguments are evaluated; two reads in one call could swap the classes.
        TGlyphClass* first = ProjectClass(FeatureSet(), ReadInteger(aStream));
        TGPOSPair* pair = AddPair(first, ProjectClass(FeatureSet(), ReadInteger(aStream)));
        for (TGPOSValueLayers* layers : {&pair->LayersFirst(), &pair->LayersSecond()}) {
            // The project version decides how the layers are stored, while the class ids before
            // them are the same in both cases.
            if (FeatureSet()->Version > 10)
                layers->LoadFromStreamInk14(aStream);
            else
                layers->LoadFromStreamInk13(aStream);
        }
    }
}

void TGPOSPairLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fApplyIndex.Drop();
    TAbstractGPOSLookupSub::AssignInk14(aSource);
    auto* source = dynamic_cast<const TGPOSPairLookupSub*>(&aSource);
    // A source of another kind has no pairs to give, and only the base class part is taken over.
    if (!source) return;
    fPairPosFormat1 = source->fPairPosFormat1;
    auto& classes = FeatureSet()->GlyphClasses();
    // The source may belong to another feature set, so its classes are not used directly: GetClass
    // of this set's own class list supplies the class for each copy. A missing class stays
    // missing.
    for (const TGPOSPair* pair : source->fItems) {
        TGPOSPair* copy = AddPair(pair->ClassFirst() ? classes.GetClass(pair->ClassFirst()) : nullptr,
                                  pair->ClassSecond() ? classes.GetClass(pair->ClassSecond()) : nullptr);
        copy->LayersFirst().Assign(pair->LayersFirst());
        copy->LayersSecond().Assign(pair->LayersSecond());
    }
}

void TGPOSPairLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractGPOSLookupSub::SaveToProjectStreamInk14(aStream);
    WriteInteger(aStream, fItems.Count());
    // The order of fields must stay that of LoadFromProjectStreamInk13: first id, second id, first
    // layers, second layers.
    for (TGPOSPair* pair : fItems) {
        WriteInteger(aStream, pair->ClassFirst() ? pair->ClassFirst()->Id234() : -1);
        WriteInteger(aStream, pair->ClassSecond() ? pair->ClassSecond()->Id234() : -1);
        pair->LayersFirst().SaveToStreamInk14(aStream);
        pair->LayersSecond().SaveToStreamInk14(aStream);
    }
}

// ---- Applying -----------------------------------------------------------------------------------

bool TGPOSPairLookupSub::HasClassPairs() const {
    // The format 1 flag outweighs the classes: such a subtable never ends the lookup for a glyph
    // that is covered but has no pair.
    if (fPairPosFormat1) return false;
    for (TGPOSPair* pair : fItems)
        if ((pair->ClassFirst() && !pair->ClassFirst()->IsSingleClass()) ||
            (pair->ClassSecond() && !pair->ClassSecond()->IsSingleClass()))
            return true;
    return false;
}

namespace {

// A class holds a glyph as Holds answers: a one-glyph class by its first glyph only.
template <class F> void ForEachHeld(const TGlyphClass* aClass, F aDo) {
    if (!aClass) return;
    const auto& glyphs = aClass->Glyphs();
    if (aClass->IsSingleClass()) {
        if (!glyphs.empty()) aDo(glyphs.front());
    } else {
        for (const TGlyphContainer* glyph : glyphs)
            aDo(glyph);
    }
}

} // namespace

// Replaces the list walk by hash lookups. A first glyph leads to the slots of its classes, and
// each slot's map leads from the second glyph to a position in the list. The positions hold only
// for the list as it was when the index was built.
struct TGPOSPairLookupSub::TApplyIndex {
    struct TFirst {
        // The distinct first classes that hold the glyph, as slots of Seconds.
        std::vector<int> Slots;
        // The last pair whose first class holds the glyph (the trace's class-based match).
        int LastPair = -1;
    };
    std::unordered_map<const TGlyphContainer*, TFirst> Firsts;
    // Per distinct first class: second glyph -> the first pair (list order) of that class holding it.
    std::vector<std::unordered_map<const TGlyphContainer*, int>> Seconds;
    bool ClassMode = false;
    // Whether any pair has a value for its second glyph (a walk over every pair's layers).
    bool SecondValues = false;
    // CurrentApplyIndex compares this with the present length of the list.
    int Count = 0;
};

std::shared_ptr<const TGPOSPairLookupSub::TApplyIndex> TGPOSPairLookupSub::BuildApplyIndex() const {
    auto index = std::make_shared<TApplyIndex>();
    index->ClassMode = HasClassPairs();
    index->SecondValues = GetValueFormatsRight() != 0;
    // The count the list had when sorted: a list changed since then fails the check and walks.
    index->Count = fApplyIndex.WantedCount();
    std::unordered_map<const TGlyphClass*, int> slots;
    for (int i = 0; i < fItems.Count(); ++i) {
        const TGPOSPair* pair = fItems[i];
        // Without a first class a pair can never match, just as Holds answers false for a null
        // class in the walk.
        if (!pair->ClassFirst()) continue;
        // Slots go by class pointer: all pairs with the same first class share one map, while two
        // classes of equal content get a slot each.
        const auto [slot, added] = slots.try_emplace(pair->ClassFirst(), int(index->Seconds.size()));
        if (added) index->Seconds.emplace_back();
        const int at = slot->second;
        ForEachHeld(pair->ClassFirst(), [&](const TGlyphContainer* aGlyph) {
            TApplyIndex::TFirst& first = index->Firsts[aGlyph];
            // Later pairs overwrite earlier ones, so the last covering pair stays, the same one
            // that ApplyWalk ends up with.
            first.LastPair = i;
            // The same first class usually comes back in many pairs, and each slot should be
            // searched only once per lookup.
            if (std::find(first.Slots.begin(), first.Slots.end(), at) == first.Slots.end())
                first.Slots.push_back(at);
        });
        auto& seconds = index->Seconds[size_t(at)];
        // An entry already present is kept, so the earliest pair wins. With pair 0 as A before {V,
        // W} and pair 1 as A before {W, Y}, W stays with pair 0 and Y goes to pair 1.
        ForEachHeld(pair->ClassSecond(),
                    [&](const TGlyphContainer* aGlyph) { seconds.try_emplace(aGlyph, i); });
    }
    return index;
}

// A null result is normal and means that the list has to be walked. The count test catches pairs
// added or removed without the index being dropped.
const TGPOSPairLookupSub::TApplyIndex* TGPOSPairLookupSub::CurrentApplyIndex() const {
    const TApplyIndex* index = fApplyIndex.Get([this] { return BuildApplyIndex(); });
    return index && index->Count == fItems.Count() ? index : nullptr;
}

const void* TGPOSPairLookupSub::StartGlyphsIndex() const {
    return CurrentApplyIndex();
}

// A null result means that the first glyphs are not known, not that there are none, and aAdd has
// then not been called. Otherwise the returned pointer shares ownership, so the index lives at
// least as long as the caller holds it.
std::shared_ptr<const void> TGPOSPairLookupSub::StartGlyphs(const std::function<void(int)>& aAdd) {
    const TApplyIndex* index = CurrentApplyIndex();
    if (!index) return nullptr;
    TOpenTypeFeatureSet* set = FeatureSet();
    for (const auto& entry : index->Firsts)
        aAdd(set->IndexedGlyphIndex(entry.first));
    return fApplyIndex.Shared();
}

bool TGPOSPairLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    TScriptSegment& segment = *aScriptSegment;
    TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const TGlyphClass* attach = lookup ? lookup->AttachClass() : nullptr;
    const TGlyphClass* filter = lookup ? lookup->FilterClass() : nullptr;
    // The last glyph has nothing to its right to pair with: in a run of 5, index 4 is refused. An
    // empty run is refused the same way, as 0 >= -1.
    if (segment.AtBreakPoint() || aIndex < 0 || aIndex >= segment.Count() - 1) return false;
    if (segment.IgnoreGlyph(aIndex, flags, attach, filter)) return false;
    // A pair needs two glyphs, so an active range of one leaves no room for it.
    if (segment.OperateRangeActive() && segment.OperateRangeLength < 2) return false;
    // The partner is the next glyph the lookup flags do not skip, so it can lie further on than
    // aIndex + 1.
    const int next = segment.GetNextCompGlyph(aIndex, flags, attach, filter);
    if (next < 0) return false;
    const TApplyIndex* index = CurrentApplyIndex();
    if (!index) return ApplyWalk(segment, aIndex, next);
    TGlyphContainer* glyph1 = segment[aIndex]->Glyph();
    TGlyphContainer* glyph2 = segment[next]->Glyph();
    const auto first = index->Firsts.find(glyph1);
    if (first == index->Firsts.end()) return false;
    int match = -1;
    // The glyph may be in several first classes. The lowest position over all of them is the pair
    // a walk would meet first: 12 from one slot and 5 from another give pair 5.
    for (const int slot : first->second.Slots) {
        const auto& seconds = index->Seconds[size_t(slot)];
        const auto found = seconds.find(glyph2);
        if (found != seconds.end() && (match < 0 || found->second < match)) match = found->second;
    }
    if (match >= 0) {
        TGPOSPair* pair = fItems[match];
        const TPositioningValue value1 = ValueForSegment(pair->LayersFirst(), segment);
        const TPositioningValue value2 = ValueForSegment(pair->LayersSecond(), segment);
        segment.StorePair(aIndex, next, pair, glyph1, glyph2, value1, value2, index->SecondValues);
        return true;
    }
    // A glyph pair subtable without a match reports false. A class subtable that covers the first
    // glyph reports true without storing a value, because its matrix has a cell for that
    // combination too, an empty one.
    if (!index->ClassMode) return false;
    // The trace names the class of the last covering pair so that it reads the same as after a
    // list walk.
    const TGlyphClass* coveredFirst = fItems[first->second.LastPair]->ClassFirst();
    if (TOTLFDebugData* trace = segment.DebugData())
        trace->StoreInfo(foundation::SafeFormat(
            "Class based match for first %s - Index %d : %s",
            {coveredFirst->DisplayName(), aIndex, glyph1 ? glyph1->Name() : std::string()}));
    return true;
}

// The list walk: a subtable changed since it was last sorted.
bool TGPOSPairLookupSub::ApplyWalk(TScriptSegment& segment, int aIndex, int next) {
    TGlyphContainer* glyph1 = segment[aIndex]->Glyph();
    TGlyphContainer* glyph2 = segment[next]->Glyph();
    // The mode is worked out while walking, so a match found early does not cost a look at the
    // whole list.
    bool classMode = false;
    TGlyphClass* coveredFirst = nullptr;
    for (TGPOSPair* pair : fItems) {
        if (!fPairPosFormat1 && !classMode)
            classMode = (pair->ClassFirst() && !pair->ClassFirst()->IsSingleClass()) ||
                        (pair->ClassSecond() && !pair->ClassSecond()->IsSingleClass());
        if (!Holds(pair->ClassFirst(), glyph1)) continue;
        // Set again by each covering pair until the walk ends; BuildApplyIndex keeps LastPair to
        // give the same answer.
        coveredFirst = pair->ClassFirst();
        if (!Holds(pair->ClassSecond(), glyph2)) continue;
        const TPositioningValue value1 = ValueForSegment(pair->LayersFirst(), segment);
        const TPositioningValue value2 = ValueForSegment(pair->LayersSecond(), segment);
        segment.StorePair(aIndex, next, pair, glyph1, glyph2, value1, value2, GetValueFormatsRight() != 0);
        return true;
    }
    if (!classMode) classMode = HasClassPairs();
    if (classMode && coveredFirst) {
        // A covered first glyph of a class subtable ends the lookup here, without a value.
        if (TOTLFDebugData* trace = segment.DebugData())
            trace->StoreInfo(foundation::SafeFormat(
                "Class based match for first %s - Index %d : %s",
                {coveredFirst->DisplayName(), aIndex, glyph1 ? glyph1->Name() : std::string()}));
        return true;
    }
    return false;
}

TValueFormats TGPOSPairLookupSub::GetValueFormatsLeft() const {
    const TValueFormats left = fItems.GetValueFormatsLeft();
    // A subtable without any value can still end the lookup for the first glyphs it covers. Unless
    // it is the last one, it therefore reports an XAdvance field: with no field on either side its
    // records would have no size, and ReadFormat2 skips such a subtable.
    if (left == 0 && fItems.GetValueFormatsRight() == 0 && Parent()) {
        const auto& subs = Parent()->SubTables();
        if (subs.Count() > 1 && subs.IndexOf(this) != subs.Count() - 1) return ValueFormatBit(vfXAdvance);
    }
    return left;
}

// ---- Editing ------------------------------------------------------------------------------------

void TGPOSPairLookupSub::BreakClass(TGlyphClass* aClass) {
    fApplyIndex.Drop();
    auto& classes = FeatureSet()->GlyphClasses();
    // The parts are collected here and go to the end of the list after the loop, so pairs that
    // stay whole come before them until the next sort.
    std::vector<TGPOSPair*> broken;
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems[i];
        // Classes are compared by pointer. A pair that is broken needs both its classes, as their
        // glyphs are read without a null test.
        if (pair->ClassFirst() != aClass && pair->ClassSecond() != aClass) continue;
        const auto& firsts = pair->ClassFirst()->Glyphs();
        const auto& seconds = pair->ClassSecond()->Glyphs();
        for (auto a = firsts.rbegin(); a != firsts.rend(); ++a)
            for (auto b = seconds.rbegin(); b != seconds.rend(); ++b) {
                auto* part = new TGPOSPair(FeatureSet(), classes.ForceByGlyph(*a), classes.ForceByGlyph(*b));
                // Each part gets its own copy of all layers, taken while the pair is still in the
                // list; the delete comes after both loops.
                part->AssignLayers(*pair);
                broken.push_back(part);
            }
        fItems.Delete(i);
    }
    for (TGPOSPair* part : broken)
        fItems.Add(part);
}

void TGPOSPairLookupSub::BreakAllItems() {
    fApplyIndex.Drop();
    auto& classes = FeatureSet()->GlyphClasses();
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems[i];
        if (pair->ClassFirst()->IsSingleClass() && pair->ClassSecond()->IsSingleClass()) continue;
        std::vector<TGPOSPair*> parts;
        for (TGlyphContainer* a : pair->ClassFirst()->Glyphs())
            for (TGlyphContainer* b : pair->ClassSecond()->Glyphs()) {
                auto* part = new TGPOSPair(FeatureSet(), classes.ForceByGlyph(a), classes.ForceByGlyph(b));
                part->AssignLayers(*pair);
                parts.push_back(part);
            }
        // The parts take the place of the pair, in order. {A, B} with {X, Y} at position 3 becomes
        // AX, AY, BX, BY at 3 to 6. As the loop runs downwards, the new pairs are not visited
        // again.
        fItems.Delete(i);
        for (size_t k = 0; k < parts.size(); ++k)
            fItems.Insert(i + int(k), parts[k]);
    }
}

void TGPOSPairLookupSub::RemoveClass(TGlyphClass* aClass) {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (fItems[i]->ClassFirst() == aClass || fItems[i]->ClassSecond() == aClass) fItems.Delete(i);
}

// Gives the number of glyph pairs that the class pairs stand for: 3 first and 4 second glyphs
// count 12. A glyph pair named by two class pairs counts twice, and a pair with a missing class
// adds nothing.
int TGPOSPairLookupSub::GetFullItemCount() const {
    int sum = 0;
    for (TGPOSPair* pair : fItems)
        if (pair->ClassFirst() && pair->ClassSecond())
            sum += pair->ClassFirst()->Count() * pair->ClassSecond()->Count();
    return sum;
}

// Pairs are compared position by position, so two subtables with the same pairs in a different
// order do not match.
bool TGPOSPairLookupSub::Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const {
    auto* other = dynamic_cast<const TGPOSPairLookupSub*>(aLookupSub);
    if (!other || other->fItems.Count() != fItems.Count()) return false;
    for (int i = 0; i < fItems.Count(); ++i)
        if (!fItems[i]->Matches(*other->fItems[i])) return false;
    return true;
}

void TGPOSPairLookupSub::CleanByValue(int aLimit) {
    fApplyIndex.Drop();
    const bool rtl = Parent() && (Parent()->Flags() & RightToLeft);
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        const TGPOSPair* pair = fItems[i];
        // Right to left, the kerning is looked for on the second glyph. Only the XAdvance of layer
        // 0 decides, and the limit itself is included: a limit of 5 removes -5 to 5 and keeps 6.
        const int advance = rtl ? pair->ValueSecond().XAdvance() : pair->ValueFirstObsolete().XAdvance();
        if (std::abs(advance) <= aLimit) fItems.Delete(i);
    }
}

void TGPOSPairLookupSub::HarmonizeValues(int aMaxDiff) {
    fApplyIndex.Drop();
    if (fItems.Count() == 0) return;
    // The numbers are the last key of the value sort, so they have to be fresh before it.
    fItems.RebuildIds();
    fItems.SortByValue();
    auto firstValue = [](TGPOSPair* aPair) -> TOTGPOSValue* {
        return aPair->LayersFirst().Count() ? &aPair->LayersFirst().Get(0).Value() : nullptr;
    };
    // The limit itself is not included: with aMaxDiff 3 an advance of 2 becomes 0 and 3 stays.
    // Only a group's reference goes through this; the other members copy its value.
    auto dropSmall = [&](TGPOSPair* aPair) {
        if (TOTGPOSValue* value = firstValue(aPair); value && std::abs(value->XAdvance()) < aMaxDiff)
            value->SetXAdvance(0);
    };
    // The reference stays at the first pair of a group and does not move along with it, so small
    // steps cannot add up. For advances 10, 12, 14 and aMaxDiff 3, 12 becomes 10, while 14 is 4
    // away and starts a new group.
    TGPOSPair* reference = fItems[0];
    dropSmall(reference);
    for (int i = 1; i < fItems.Count(); ++i) {
        TGPOSPair* pair = fItems[i];
        const bool equal =
            pair->ValueFirstObsolete().HasEqualValues(reference->ValueFirstObsolete(), aMaxDiff) &&
            pair->ValueSecond().HasEqualValues(reference->ValueSecond(), aMaxDiff);
        if (equal) {
            if (TOTGPOSValue* value = firstValue(pair)) value->Assign(reference->ValueFirstObsolete());
            if (pair->LayersSecond().Count())
                pair->LayersSecond().Get(0).Value().Assign(reference->ValueSecond());
        } else {
            dropSmall(pair);
            reference = pair;
        }
    }
    // The list is in value order at this point; this brings back glyph order and asks for the
    // index again.
    SortItems();
}

void TGPOSPairLookupSub::SaveToUndoStream(TStream& aStream) {
    auto marked = [](const TGlyphClass* aClass) {
        return aClass && (aClass->Flags() & kgfMarkedForDeletion);
    };
    WriteCountedRecords(aStream, [&]() {
        int32_t count = 0;
        for (int i = 0; i < fItems.Count(); ++i) {
            TGPOSPair* pair = fItems[i];
            // This is the test DeleteMarkedGlyphs uses, so the stream gets the same pairs that
            // method removes, provided it is written first.
            if (!marked(pair->ClassFirst()) && !marked(pair->ClassSecond())) continue;
            // Positions are written in rising order. If pairs 2 and 5 go, putting 2 back first
            // makes 5 the right place for the other.
            WriteInteger(aStream, i);
            WriteInteger(aStream, pair->ClassFirst() ? pair->ClassFirst()->Id234() : -1);
            WriteInteger(aStream, pair->ClassSecond() ? pair->ClassSecond()->Id234() : -1);
            pair->LayersFirst().SaveToStreamInk14(aStream);
            pair->LayersSecond().SaveToStreamInk14(aStream);
            ++count;
        }
        return count;
    });
}

void TGPOSPairLookupSub::LoadFromUndoStream(TStream& aStream) {
    fApplyIndex.Drop();
    const int32_t count = ReadRecordCount(aStream, 20);
    for (int32_t r = 0; r < count; ++r) {
        const int32_t index = ReadInteger(aStream);
        // An index equal to the count is allowed and appends the pair, which is how a deleted last
        // pair returns.
        if (index < 0 || index > fItems.Count())
            throw foundation::EReadError(
                foundation::SafeFormat("Undo/Redo stream error: Pair index out of bounds (%d)", {index}));
        TGlyphClass* first = ProjectClass(FeatureSet(), ReadInteger(aStream));
        auto* pair = new TGPOSPair(FeatureSet(), first, ProjectClass(FeatureSet(), ReadInteger(aStream)));
        // The pair joins the list before its layers are read, so a read that throws does not leave
        // it without an owner.
        fItems.Insert(index, pair);
        pair->LayersFirst().LoadFromStreamInk14(aStream);
        pair->LayersSecond().LoadFromStreamInk14(aStream);
    }
}

void TGPOSPairLookupSub::ClearValues() {
    fApplyIndex.Drop();
    for (TGPOSPair* pair : fItems) {
        pair->LayersFirst().ClearValues();
        pair->LayersSecond().ClearValues();
    }
}

void TGPOSPairLookupSub::DeleteMarkedGlyphs() {
    fApplyIndex.Drop();
    auto marked = [](const TGlyphClass* aClass) {
        return aClass && (aClass->Flags() & kgfMarkedForDeletion);
    };
    for (int i = fItems.Count() - 1; i >= 0; --i)
        if (marked(fItems[i]->ClassFirst()) || marked(fItems[i]->ClassSecond())) fItems.Delete(i);
}

bool TGPOSPairLookupSub::GetInputClass(int aIndex, TGlyphClass* aClass) {
    // 0 asks for the first glyphs and 1 for the second. Any other index leaves aClass untouched,
    // while true is returned for these two even if no pair had a class to add.
    if (aIndex != 0 && aIndex != 1) return false;
    for (TGPOSPair* pair : fItems)
        if (TGlyphClass* cls = aIndex == 0 ? pair->ClassFirst() : pair->ClassSecond())
            aClass->AddUniqueByClass(cls);
    return true;
}

void TGPOSPairLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (TGPOSPair* pair : fItems)
        for (TGlyphClass* cls : {pair->ClassFirst(), pair->ClassSecond()})
            if (cls && (aIncludeSingle || !cls->IsSingleClass())) cls->Reference();
}

void TGPOSPairLookupSub::ForceDefault(TFontMaster* aMaster) {
    fApplyIndex.Drop();
    for (TGPOSPair* pair : fItems) {
        pair->LayersFirst().ForceDefault(aMaster);
        pair->LayersSecond().ForceDefault(aMaster);
    }
}

void TGPOSPairLookupSub::DeleteVarLayers() {
    fApplyIndex.Drop();
    for (TGPOSPair* pair : fItems) {
        pair->LayersFirst().DeleteVarLayers();
        pair->LayersSecond().DeleteVarLayers();
    }
}

void TGPOSPairLookupSub::Reinterpolate(TFontMaster* aMaster) {
    fApplyIndex.Drop();
    // A side without layers has nothing to interpolate from: it stays empty.
    for (TGPOSPair* pair : fItems)
        for (TGPOSValueLayers* layers : {&pair->LayersFirst(), &pair->LayersSecond()})
            if (layers->Count() > 0) layers->Reinterpolate(aMaster);
}

void TGPOSPairLookupSub::DeleteMaster(TFontMaster* aFontMaster) {
    fApplyIndex.Drop();
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems[i];
        pair->LayersFirst().DeleteMaster(aFontMaster);
        pair->LayersSecond().DeleteMaster(aFontMaster);
        // One side without layers is enough to remove the pair, even if the other still has some.
        if (pair->LayersFirst().Count() == 0 || pair->LayersSecond().Count() == 0) fItems.Delete(i);
    }
}

void TGPOSPairLookupSub::ImportMaster(TAbstractFeatureSetLookup* aLookup, TFontMaster* aMaster) {
    if (!aLookup || !aMaster) return;
    fApplyIndex.Drop();
    // The other lookup may come from another feature set, where pointers to the same class differ,
    // so classes are matched by name.
    auto name = [](const TGlyphClass* aClass) { return aClass ? aClass->Name : std::string(); };
    for (TGPOSPair* pair : fItems) {
        if (!pair->ClassFirst() || !pair->ClassSecond()) continue;
        const TGPOSPair* source = nullptr;
        for (TAbstractFeatureSetLookupSub* sub : aLookup->SubTables()) {
            auto* other = dynamic_cast<TGPOSPairLookupSub*>(sub);
            if (!other) continue;
            // The first match in subtable order is taken, like the first matching pair when a
            // lookup is applied.
            for (const TGPOSPair* candidate : other->fItems)
                if (candidate->ClassFirst() && candidate->ClassSecond() &&
                    name(candidate->ClassFirst()) == name(pair->ClassFirst()) &&
                    name(candidate->ClassSecond()) == name(pair->ClassSecond())) {
                    source = candidate;
                    break;
                }
            if (source) break;
        }
        if (!source) continue;
        // A side without a default master in the source is left as it is, and no layer is made for
        // it.
        if (const auto* first = source->LayersFirst().DefaultMaster())
            pair->LayersFirst().ForceMaster(aMaster, false).Value().Assign(first->Value());
        if (const auto* second = source->LayersSecond().DefaultMaster())
            pair->LayersSecond().ForceMaster(aMaster, false).Value().Assign(second->Value());
    }
}

void TGPOSPairLookupSub::SaveToUndoStreamMasters(TStream& aStream) {
    WriteCountedRecords(aStream, [&]() {
        int32_t count = 0;
        for (int i = 0; i < fItems.Count(); ++i) {
            TGPOSPair* pair = fItems[i];
            // The side with the wider range decides for the whole pair. This depends on the order
            // of the TDeleteRange values, with drNone as the lowest.
            const TDeleteRange range = std::max(pair->LayersFirst().ContainsMasterMarkedForDeletion(),
                                                pair->LayersSecond().ContainsMasterMarkedForDeletion());
            if (range == TDeleteRange::drNone) continue;
            // 1 means that the pair will be gone and has to be inserted again, 0 that it stays and
            // gets its former classes and layers back.
            WriteByte(aStream, range == TDeleteRange::drAll ? 1 : 0);
            WriteInteger(aStream, i);
            WriteInteger(aStream, pair->ClassFirst() ? pair->ClassFirst()->Id234() : -1);
            WriteInteger(aStream, pair->ClassSecond() ? pair->ClassSecond()->Id234() : -1);
            pair->LayersFirst().SaveToStreamInk14(aStream);
            pair->LayersSecond().SaveToStreamInk14(aStream);
            ++count;
        }
        return count;
    });
}

void TGPOSPairLookupSub::LoadFromUndoStreamMasters(TStream& aStream) {
    // Every record is read and checked before the first one changes the pairs.
    struct TRecord {
        bool Whole;
        int32_t Index;
        TGlyphClass* First;
        TGlyphClass* Second;
        // Owns the values while the stream is being read, so they are freed if a later record
        // throws.
        std::unique_ptr<TGPOSPair> Values;
    };
    std::vector<TRecord> records;
    int32_t items = fItems.Count();
    // 21 bytes is the 20 of a plain undo record plus the leading byte.
    const int32_t count = ReadRecordCount(aStream, 21);
    for (int32_t r = 0; r < count; ++r) {
        // One byte and three 4-byte integers, the fixed part before the layers.
        RequireBytes(aStream, 13);
        // Inside braces the values are read from left to right, so the byte comes off the stream
        // before the index.
        TRecord record{ReadByte(aStream) == 1, ReadInteger(aStream), nullptr, nullptr, nullptr};
        // A whole pair may go to the very end, while a partial one must already exist. The count
        // used is the one earlier records will have produced: with 4 pairs, a whole record at 4
        // passes and makes it 5, after which a partial record at 4 passes too.
        if (record.Index < 0 || record.Index > items - (record.Whole ? 0 : 1))
            throw foundation::EReadError(foundation::SafeFormat(
                "Undo/Redo stream error: Pair index out of bounds (%d)", {record.Index}));
        items += record.Whole;
        record.First = ProjectClass(FeatureSet(), ReadInteger(aStream));
        record.Second = ProjectClass(FeatureSet(), ReadInteger(aStream));
        record.Values = std::make_unique<TGPOSPair>(FeatureSet(), record.First, record.Second);
        RequireValueLayers(aStream);
        record.Values->LayersFirst().LoadFromStreamInk14(aStream);
        RequireValueLayers(aStream);
        record.Values->LayersSecond().LoadFromStreamInk14(aStream);
        records.push_back(std::move(record));
    }
    // Nothing has been changed up to here, so a damaged stream leaves both the pairs and the index
    // as they were.
    fApplyIndex.Drop();
    for (TRecord& record : records) {
        // A whole record gives its pair away to the list. A partial one has its layers copied into
        // the existing pair, and its own pair is freed with the record.
        TGPOSPair* pair = record.Whole ? record.Values.release() : fItems[record.Index];
        if (record.Whole) {
            fItems.Insert(record.Index, pair);
            continue;
        }
        pair->SetClassFirst(record.First);
        pair->SetClassSecond(record.Second);
        pair->AssignLayers(*record.Values);
    }
}

void TGPOSPairLookupSub::PrepareInternalFlags(foundation::TMemoryStream& aExtra) {
    TAbstractGPOSLookupSub::PrepareInternalFlags(aExtra);
    if (fPairPosFormat1) InternalFlags |= 2;
}

// The converter is to start from glyph pairs, sorted and without duplicates, so classes are broken
// up and repeats removed first. It reworks the list, hence the sort at the end.
void TGPOSPairLookupSub::AutoClass() {
    BreakReferencedClasses();
    RemoveDuplicatePairs();
    TAdvancedPairToClassKernConverter(FeatureSet()).ConvertPairLookupSub(*this);
    SortItems();
}

// Chooses from the classes alone and leaves the pairs untouched, whereas DetermineSaveFormat may
// break classes up.
void TGPOSPairLookupSub::DetermineFormat() {
    fSaveFormat = plsfSingle;
    if (fPairPosFormat1) return;
    for (const TGPOSPair* pair : fItems)
        if ((pair->ClassFirst() && !pair->ClassFirst()->IsSingleClass()) ||
            (pair->ClassSecond() && !pair->ClassSecond()->IsSingleClass())) {
            fSaveFormat = plsfClasses;
            return;
        }
}

// The order matters. Pairs without usable classes go first because the sort reads both classes,
// and the numbering comes before the sort because the sort marks duplicates in it. The count given
// to the index must be the final one.
void TGPOSPairLookupSub::SortItems() {
    fItems.RemoveInvalidItems();
    fItems.RebuildIds();
    fItems.SortByGlyphIndex();
    fApplyIndex.Want(fItems.Count());
}

void TGPOSPairLookupSub::RemoveDuplicatePairs() {
    SortItems();
    fItems.RemoveDuplicates();
    // The count has to be given again after the removal; with the old one CurrentApplyIndex would
    // turn the index down and every lookup would walk the list.
    fApplyIndex.Want(fItems.Count());
}

TOverlappingClasses TGPOSPairLookupSub::OverlappingClasses() const {
    std::vector<TGlyphClass*> first, second;
    CollectClassLists(first, second);
    TOverlappingClasses result;
    auto check = [&](const std::vector<TGlyphClass*>& aList, const char* aFormat) {
        // Entry 0 is Class0, put there by CollectClassLists, and is left out. A class table gives
        // a glyph only one class per side, so overlapping classes cannot be written in format 2.
        for (size_t a = 1; a < aList.size(); ++a)
            for (size_t b = a + 1; b < aList.size(); ++b)
                if (aList[a]->OverlapsWith(aList[b])) {
                    result.IsOverlapping = true;
                    result.Info =
                        foundation::SafeFormat(aFormat, {aList[a]->DisplayName(), aList[b]->DisplayName()});
                    return true;
                }
        return false;
    };
    // The second side is looked at only if the first has no overlap, so Info names the first clash
    // found.
    if (!check(first, "First Classes %s and %s overlap")) check(second, "Second Classes %s and %s overlap");
    return result;
}

// ---- Preparing for writing ----------------------------------------------------------------------

void TGPOSPairLookupSub::CollectClassLists(std::vector<TGlyphClass*>& aFirst,
                                           std::vector<TGlyphClass*>& aSecond) const {
    TGlyphClass* zero = FeatureSet()->GlyphClasses().Class0();
    // Class0 takes place 0, so a class's place in the list can serve as its number. Further
    // classes follow in order of first use, told apart by pointer.
    aFirst.assign(1, zero);
    aSecond.assign(1, zero);
    for (TGPOSPair* pair : fItems) {
        if (std::find(aFirst.begin(), aFirst.end(), pair->ClassFirst()) == aFirst.end())
            aFirst.push_back(pair->ClassFirst());
        if (std::find(aSecond.begin(), aSecond.end(), pair->ClassSecond()) == aSecond.end())
            aSecond.push_back(pair->ClassSecond());
    }
}

std::vector<TGlyphClass*> TGPOSPairLookupSub::FirstClassesForFormat2() const {
    std::vector<TGlyphClass*> first, second;
    CollectClassLists(first, second);
    first.erase(first.begin());
    std::stable_sort(first.begin(), first.end(), [](const TGlyphClass* a, const TGlyphClass* b) {
        return a->PrimaryGlyphIndex() < b->PrimaryGlyphIndex();
    });
    // The largest class becomes class 0 of ClassDef1, which needs no glyph records.
    auto largest = first.begin();
    // Between classes of equal size the one with the lowest primary glyph wins, since only a
    // larger count replaces it.
    for (auto it = first.begin(); it != first.end(); ++it)
        if ((*it)->Count() > (*largest)->Count()) largest = it;
    // The rotation moves the largest class to the front and keeps the order of the rest: sizes 2,
    // 5, 3 become 5, 2, 3. An empty list has to be left out, as there is no element after its end
    // to rotate to.
    if (largest != first.end()) std::rotate(first.begin(), largest, largest + 1);
    return first;
}

void TGPOSPairLookupSub::DetermineSaveFormat() {
    if (fPairPosFormat1) {
        fSaveFormat = plsfSingle;
        return;
    }
    fSaveFormat = plsfClasses;
    std::vector<TGlyphClass*> first, second;
    CollectClassLists(first, second);
    auto multi = [](const std::vector<TGlyphClass*>& aList) {
        return std::any_of(aList.begin(), aList.end(), [](const TGlyphClass* c) { return c->Count() > 1; });
    };
    // When no class has more than one glyph, a matrix would save nothing over listing the glyph
    // pairs.
    if (!multi(first) && !multi(second)) {
        fSaveFormat = plsfSingle;
        return;
    }
    // Classes that overlap are broken up, which changes the pairs themselves and not just the
    // format.
    if (OverlappingClasses().IsOverlapping) {
        BreakReferencedClasses();
        fSaveFormat = plsfSingle;
    }
}

void TGPOSPairLookup::PrepareForFontSave() {
    auto& subs = SubTables();
    // The formats are settled before the shared preparation runs. A later split copies the format
    // to its new subtables and does not choose again.
    for (int i = subs.Count() - 1; i >= 0; --i)
        if (auto* sub = dynamic_cast<TGPOSPairLookupSub*>(subs[i])) sub->DetermineSaveFormat();
    TAbstractGPOSLookup::PrepareForFontSave();
}

void TGPOSPairLookupSub::SplitSubTableMeasured(const std::function<int64_t(TGPOSPairLookupSub&)>& aMeasure) {
    if (fSaveFormat == plsfSingle) {
        // Format 1 lists glyph pairs, so remaining class pairs are broken up first. That can
        // produce the same glyph pair twice, and the sort in the next step keeps the earlier one.
        BreakAllItems();
        RemoveDuplicatePairs();
    }
    // Every split at least halves one side's class list, so the loop ends.
    while (fItems.Count() > 1 && aMeasure(*this) > cMaxSubTableSize) {
        const int before = fItems.Count();
        SplitFourWays();
        // A split that moved nothing, as without a parent lookup, would do the same again and the
        // loop would never end.
        if (fItems.Count() == before) break;
    }
}

void TGPOSPairLookupSub::SplitFourWays() {
    fApplyIndex.Drop();
    // New subtables are made by the parent and stored there, so without one nothing can be split.
    if (!Parent()) return;
    auto& subs = Parent()->SubTables();
    const int at = subs.IndexOf(this);
    TGPOSPairLookupSub* parts[3];
    for (int k = 0; k < 3; ++k) {
        parts[k] = static_cast<TGPOSPairLookupSub*>(Parent()->CreateSubTable());
        parts[k]->Name = foundation::SafeFormat("AutoSplit_%d", {gAutoSplitCounter++});
        parts[k]->fSaveFormat = fSaveFormat;
        // The parts stand directly behind this subtable, in the order 0, 1, 2.
        subs.Insert(at + 1 + k, parts[k]);
    }
    std::vector<TGlyphClass*> first, second;
    CollectClassLists(first, second);
    // Class0 counts as an entry of each list. With four first classes the list has 5, the half is
    // 2, and only the first of the four is on the low side.
    const size_t halfFirst = first.size() / 2, halfSecond = second.size() / 2;
    auto position = [](const std::vector<TGlyphClass*>& aList, const TGlyphClass* aClass) {
        return size_t(std::find(aList.begin(), aList.end(), aClass) - aList.begin());
    };
    for (int i = fItems.Count() - 1; i >= 0; --i) {
        TGPOSPair* pair = fItems[i];
        const bool lowFirst = position(first, pair->ClassFirst()) < halfFirst;
        const bool lowSecond = position(second, pair->ClassSecond()) < halfSecond;
        if (lowFirst && lowSecond) continue;
        // This subtable keeps low with low. Part 0 takes high first with low second classes, part
        // 1 high with high, and part 2 low first with high second classes.
        TGPOSPairLookupSub* target = !lowFirst ? (lowSecond ? parts[0] : parts[1]) : parts[2];
        // The pointer is taken straight out of the vector, because the pair moves on to the part
        // and must not be destroyed by Delete.
        fItems.Items().erase(fItems.Items().begin() + i);
        target->fApplyIndex.Drop();
        // The loop runs from the end, so inserting at the front keeps the pairs in their former
        // order.
        target->fItems.Insert(0, pair);
    }
    // With a single first class A, only Class0 is on the low side and all pairs leave. If A pairs
    // with W, X and Y, A-W goes to part 0 and is taken back here, and the others stay in part 1.
    // The vector of part 0 is then cleared without freeing the pairs, which now belong to this
    // list.
    if (fItems.Count() == 0) {
        for (TGPOSPair* pair : parts[0]->fItems)
            fItems.Add(pair);
        parts[0]->fItems.Items().clear();
    }
    for (int k = 2; k >= 0; --k)
        if (parts[k]->fItems.Count() == 0) subs.Remove(parts[k]);
}

} // namespace fontengine
