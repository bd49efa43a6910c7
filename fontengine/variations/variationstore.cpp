/*
 * Reads, evaluates, builds and writes an item variation store: a list of regions plus data
 * subtables, whose rows hold one delta per region index in the same column order. A value points
 * to a row by an outer index (subtable) and an inner index (row), and its delta is the sum of the
 * row's deltas weighted by the region scalars at a location. There are two ways to build:
 * MergeVariation hands out indexes at once, while CollectVariation queues entries that get theirs
 * in ProcessCollectedEntries, after the subtables have been merged and sorted. Both ways take
 * region indexes that ForceRegion can supply. Saving writes columns in the order they stand in, so
 * any reordering for size has to come before it.
 */
#include "fontengine/variations/variationstore.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/varlists.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace fontengine {

namespace {

// Set in the word-delta count, it makes the word columns 32-bit and the others 16-bit.
constexpr uint16_t cLongWords = 0x8000;

bool FitsInInt16(int64_t aValue) {
    return aValue >= -32768 && aValue <= 32767;
}

} // namespace

// ---- Region ------------------------------------------------------------------------------------

TVariationRegion::TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                                   const TVarTuple& aEndTuple, const TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes), fStartTuple(aStartTuple), fPeakTuple(aPeakTuple), fEndTuple(aEndTuple) {
}

// The tuples are copied, but the axes are shared: both regions then refer to the same axes object,
// which has to outlive them.
void TVariationRegion::Assign(const TVariationRegion& aSource) {
    fVariationAxes = aSource.fVariationAxes;
    fStartTuple.Assign(aSource.fStartTuple);
    fPeakTuple.Assign(aSource.fPeakTuple);
    fEndTuple.Assign(aSource.fEndTuple);
}

// Extrapolation needs the tuple limits that the axes hold at the time of the call. A region
// without axes therefore takes the plain scalar even when extrapolation is asked for.
double TVariationRegion::CalcAxisScalar(const TVarTuple& aVarTuple, bool aAllowExtrapolation) const {
    if (aAllowExtrapolation && fVariationAxes)
        return CalcTupleScalarExtrapolated(fVariationAxes->TupleMin(), fVariationAxes->TupleMax(), aVarTuple,
                                           fStartTuple, fPeakTuple, fEndTuple);
    return CalcTupleScalar(aVarTuple, fStartTuple, fPeakTuple, fEndTuple);
}

// The axes are left out of the comparison, so two regions with equal tuples count as equal even
// when they refer to different axes objects. FindEqualRegion and ForceRegion inherit this.
bool TVariationRegion::EqualsEx(const TVariationRegion& aOther) const {
    return fStartTuple.Equals(aOther.fStartTuple) && fPeakTuple.Equals(aOther.fPeakTuple) &&
           fEndTuple.Equals(aOther.fEndTuple);
}

// On a tie the end tuple is taken as the close one and the start tuple as the far one. The result
// is true in every case.
bool TVariationRegion::GetExtremeTuples(TVarTuple& aTupleFar, TVarTuple& aTupleClose) const {
    const bool startCloser = fStartTuple.DistanceToDefault() < fEndTuple.DistanceToDefault();
    aTupleClose.Assign(startCloser ? fStartTuple : fEndTuple);
    aTupleFar.Assign(startCloser ? fEndTuple : fStartTuple);
    return true;
}

// ---- Region list -------------------------------------------------------------------------------

void TVariationRegionList::LoadFromStream(TStream& aStream) {
    const int axisCount = ReadUInt16BE(aStream);
    const int regionCount = ReadUInt16BE(aStream);
    // Each axis of a region takes three 2-byte values, so 6 bytes. The product is made in 64 bits
    // because 65535 regions on 65535 axes would overflow an int, and the check stands before the
    // block is read so that false counts cannot size it.
    if (!HasBytes(aStream, int64_t(axisCount) * regionCount, 6))
        RaiseFontExceptionFmt("Variation region list of %d regions on %d axes exceeds its table",
                              {regionCount, axisCount});
    TBigEndianBlock block(aStream, int64_t(axisCount) * regionCount * 6);
    size_t at = 0;
    // The offset runs on across regions, as the records are stored axis by axis within each
    // region. With 2 axes, the first axis of the second region starts at byte 12.
    for (int r = 0; r < regionCount; ++r) {
        auto region = std::make_unique<TVariationRegion>();
        for (int a = 0; a < axisCount; ++a, at += 6) {
            region->fStartTuple.push_back(F2Dot14ToDouble(block.Int16(at)));
            region->fPeakTuple.push_back(F2Dot14ToDouble(block.Int16(at + 2)));
            region->fEndTuple.push_back(F2Dot14ToDouble(block.Int16(at + 4)));
        }
        push_back(std::move(region));
    }
}

// The axis count comes from the used axes and not from the tuples. Tuple entries beyond it are not
// written, and a tuple that is too short raises an error, since leaving out a value would shift
// everything after it.
void TVariationRegionList::SaveToStream(TStream& aStream, const TVariationAxes& aVariationAxes) const {
    const int axisCount = aVariationAxes.Used();
    WriteUInt16BE(aStream, uint32_t(axisCount));
    WriteUInt16BE(aStream, uint32_t(size()));
    for (const auto& region : *this)
        for (int a = 0; a < axisCount; ++a)
            for (const TVarTuple* tuple : {&region->fStartTuple, &region->fPeakTuple, &region->fEndTuple}) {
                if (size_t(a) >= tuple->size()) RaiseIndexOutOfRange(a);
                WriteF2Dot14(aStream, (*tuple)[size_t(a)]);
            }
}

int TVariationRegionList::FindEqualRegion(const TVariationRegion& aVariationRegion) const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i]->EqualsEx(aVariationRegion)) return int(i);
    return -1;
}

// Loading does not compare a subtable's region indexes with the region list. An index outside the
// list comes to light here, when a delta or scalar is first calculated from it.
TVariationRegion& TVariationRegionList::Get(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= size()) RaiseIndexOutOfRange(aIndex);
    return *(*this)[size_t(aIndex)];
}

// ---- Delta sets --------------------------------------------------------------------------------

bool TDeltaSets::Matches(const TDeltaSets& aOther) const {
    // Rows are compared pairwise, so the same rows in another order do not match.
    if (size() != aOther.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (!(*this)[i]->Matches(*aOther[i])) return false;
    return true;
}

// A list without rows counts as all zero.
bool TDeltaSets::AllZero() const {
    return std::all_of(begin(), end(), [](const auto& set) { return set->AllZero(); });
}

// The index names a column, which is looked up in every row. One value outside 8 bits is enough to
// make the whole column wide; without rows the answer is true.
bool TDeltaSets::IndexFitsInINT8(int aIndex) const {
    for (const auto& set : *this)
        if (!FitsInInt8(set->Get(aIndex))) return false;
    return true;
}

// The subtable has one word count for all its rows, so the neediest row decides: rows that need 1
// and 2 leading word columns give 2.
int TDeltaSets::CalcShortDeltaCount() const {
    int count = 0;
    for (const auto& set : *this)
        count = std::max(count, set->CalcShortDeltaCount());
    return count;
}

// ---- Data subtable -----------------------------------------------------------------------------

void TItemVariationDataSubtable::Clear() {
    RegionIndexes.clear();
    DeltaSets.clear();
}

// Rows are held by pointer, so the returned reference stays valid when more rows are added.
TDeltaSet& TItemVariationDataSubtable::AddDeltaSet() {
    DeltaSets.push_back(std::make_unique<TDeltaSet>());
    return *DeltaSets.back();
}

// Appends deep copies behind the rows already present and leaves the source as it was, which lets
// FindBestMerge try out a merge without touching either subtable.
void TItemVariationDataSubtable::CopyDeltaSets(const TDeltaSets& aDeltaSets) {
    for (const auto& set : aDeltaSets)
        DeltaSets.push_back(std::make_unique<TDeltaSet>(*set));
}

// Rows and region indexes are appended, so the subtable should be empty beforehand. The budget is
// shared by all subtables of one load: each call lowers it by the cells it creates.
void TItemVariationDataSubtable::LoadFromStream(TStream& aStream, int64_t& aBudget) {
    const int itemCount = ReadUInt16BE(aStream);
    const uint16_t wordDeltaCount = ReadUInt16BE(aStream);
    const int regionIndexCount = ReadUInt16BE(aStream);
    // The flag widens the word columns to 32 bits and the others to 16.
    const bool longWords = wordDeltaCount & cLongWords;
    // A word count above the number of regions is cut down to it, or the narrow part of the row
    // size would turn negative. Example: 0x8002 with 3 regions means long words and 2 wide
    // columns, so a row takes 2 * 4 + 1 * 2 = 10 bytes.
    const int wordCount = std::min<int>(wordDeltaCount & ~cLongWords, regionIndexCount);
    const int wideSize = longWords ? 4 : 2, narrowSize = longWords ? 2 : 1;
    const int64_t rowSize =
        int64_t(wordCount) * wideSize + int64_t(regionIndexCount - wordCount) * narrowSize;
    // A row without regions still costs its allocation: subtables that share one offset would
    // otherwise make millions of empty rows out of a few bytes.
    const int64_t cells = int64_t(itemCount) * std::max(regionIndexCount, 1);
    if (!HasBytes(aStream, int64_t(regionIndexCount) * 2 + int64_t(itemCount) * rowSize) || cells > aBudget)
        RaiseFontExceptionFmt("Item variation data of %d rows and %d regions exceeds its table",
                              {itemCount, regionIndexCount});
    // 100 rows over 3 regions use up 300 cells, and 100 rows without regions still use up 100.
    aBudget -= cells;
    TBigEndianBlock block(aStream, int64_t(regionIndexCount) * 2 + int64_t(itemCount) * rowSize);
    size_t at = 0;
    for (int r = 0; r < regionIndexCount; ++r, at += 2)
        RegionIndexes.Add(block.UInt16(at));
    for (int i = 0; i < itemCount; ++i) {
        TDeltaSet& row = AddDeltaSet();
        row.reserve(size_t(regionIndexCount));
        for (int c = 0; c < regionIndexCount; ++c) {
            const int size = c < wordCount ? wideSize : narrowSize;
            // Each size is read as signed before it is widened: a single byte 0xFF becomes -1 and
            // not 255.
            row.push_back(size == 4   ? int32_t(block.UInt32(at))
                          : size == 2 ? int32_t(block.Int16(at))
                                      : int32_t(int8_t(block.Byte(at))));
            at += size_t(size);
        }
    }
}

void TItemVariationDataSubtable::SaveToStream(TStream& aStream) const {
    // Deltas beyond 16 bits only fit the long form, whose narrow columns are 16-bit.
    int longCount = 0;
    // Each row is scanned from its last column back to the count found so far, so a row can only
    // raise it. A row of 1, 40000, 5 gives 2: columns 0 and 1 then take 4 bytes each and column 2
    // takes 2.
    for (const auto& set : DeltaSets)
        for (int c = set->Count() - 1; c >= longCount; --c)
            if (!FitsInInt16((*set)[size_t(c)])) {
                longCount = c + 1;
                break;
            }
    // In the long form every column from longCount on has been found to fit 16 bits in all rows.
    // Otherwise the leading columns counted here take 16 bits and the rest 8.
    const int wordCount = longCount > 0 ? longCount : DeltaSets.CalcShortDeltaCount();
    std::vector<uint8_t> bytes;
    // Appends the lowest aSize bytes, highest first. A negative delta keeps its two's complement
    // form when cut: -2 in one byte is 0xFE.
    const auto put = [&](uint32_t aValue, int aSize) {
        for (int shift = 8 * (aSize - 1); shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(aValue >> shift));
    };
    // The three header counts are cut to 16 bits here. The store's SaveToStream checks the row and
    // region counts beforehand; another caller has to see to that itself.
    put(uint32_t(DeltaSets.size()), 2);
    put(uint32_t(wordCount) | (longCount > 0 ? cLongWords : 0), 2);
    put(uint32_t(RegionIndexes.size()), 2);
    for (int32_t index : RegionIndexes)
        put(uint32_t(index), 2);
    const int wideSize = longCount > 0 ? 4 : 2, narrowSize = longCount > 0 ? 2 : 1;
    // Each row has to hold exactly one delta per region index, because a reader works out the row
    // length from the header alone.
    for (const auto& set : DeltaSets)
        for (int c = 0; c < set->Count(); ++c)
            put(uint32_t((*set)[size_t(c)]), c < wordCount ? wideSize : narrowSize);
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

bool TItemVariationDataSubtable::Same(const TItemVariationDataSubtable& aOther) const {
    return RegionIndexes.Matches(aOther.RegionIndexes) && DeltaSets.Matches(aOther.DeltaSets);
}

// Lets values with the same deltas share one row; the first match is returned.
int TItemVariationDataSubtable::FindEqualSet(const TDeltaSet& aSet) const {
    for (size_t i = 0; i < DeltaSets.size(); ++i)
        if (DeltaSets[i]->Matches(aSet)) return int(i);
    return -1;
}

TDeltaSet& TItemVariationDataSubtable::Row(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= DeltaSets.size()) RaiseIndexOutOfRange(aIndex);
    return *DeltaSets[size_t(aIndex)];
}

void TItemVariationDataSubtable::DumpToLog() const {
    for (const auto& set : DeltaSets)
        LogString(set->ToLogString());
}

// ---- Store -------------------------------------------------------------------------------------

void TItemVariationStore::LoadFromStream(TStream& aStream) {
    // Offsets in the store count from here and not from the start of the stream, as the store can
    // lie inside a larger table.
    const int64_t start = aStream.Position();
    const int64_t size = aStream.GetSize();
    // Any other format is passed over without an error: nothing is loaded and the store keeps its
    // content.
    if (ReadUInt16BE(aStream) != 1) return;
    const uint32_t regionListOffset = ReadUInt32BE(aStream);
    const int dataCount = ReadUInt16BE(aStream);
    // The sum is made in 64 bits, so a large offset cannot wrap round to a valid position. An
    // offset that points exactly to the end is refused as well.
    const auto seek = [&](uint32_t aOffset) {
        if (start + int64_t(aOffset) >= size)
            RaiseFontExceptionFmt("Item variation store offset %u lies beyond its table", {aOffset});
        aStream.SetPosition(start + int64_t(aOffset));
    };
    if (!HasBytes(aStream, dataCount, 4))
        RaiseFontExceptionFmt("Item variation store of %d subtables exceeds its table", {dataCount});
    seek(regionListOffset);
    fVariationRegionList.LoadFromStream(aStream);
    // Each delta takes a byte at least, unless subtables share their data: the work follows the
    // table's size.
    int64_t budget = std::min(cMaxDeltaCount, std::max<int64_t>(int64_t(1) << 16, 16 * (size - start)));
    // With 10,000 bytes from the store's start to the end of the stream, the subtables share
    // 160,000 cells, unless cMaxDeltaCount is lower; below 4096 bytes the floor of 65,536 applies.
    for (int i = 0; i < dataCount; ++i) {
        // Reading a subtable moves the stream away, so each turn goes back to its own entry in the
        // offset list. The list follows 2 + 4 + 2 = 8 header bytes, so the entry for index 2 is at
        // start + 16.
        aStream.SetPosition(start + 8 + 4 * int64_t(i));
        const uint32_t offset = ReadUInt32BE(aStream);
        fItemVariationDataSubtables.push_back(std::make_unique<TItemVariationDataSubtable>());
        // The empty subtable is added before this test and keeps its place in the list. Without it
        // all later outer indexes would be one too low.
        if (offset == 0) continue;
        seek(offset);
        fItemVariationDataSubtables.back()->LoadFromStream(aStream, budget);
    }
}

void TItemVariationStore::SaveToStream(TStream& aStream, const TVariationAxes& aVariationAxes) const {
    // Counts that do not fit their 16-bit fields would wrap onto other data.
    if (fItemVariationDataSubtables.size() > 0xFFFF)
        RaiseFontExceptionFmt("The item variation store has %d data subtables, more than 65535",
                              {int64_t(fItemVariationDataSubtables.size())});
    // All counts are checked before the first byte is written, so these errors leave the target
    // stream untouched.
    for (const auto& subtable : fItemVariationDataSubtables)
        if (subtable->DeltaSets.size() > 0xFFFF || subtable->RegionIndexes.size() > 0xFFFF)
            RaiseFontExceptionFmt(
                "An item variation data subtable has %d rows over %d regions, more than 65535",
                {int64_t(subtable->DeltaSets.size()), int64_t(subtable->RegionIndexes.size())});
    // The header with its offset list is also the offset of the region list that follows it: with
    // 3 subtables, 8 + 4 * 3 = 20.
    const int32_t headerSize = 8 + 4 * int32_t(fItemVariationDataSubtables.size());
    WriteUInt16BE(aStream, 1);
    WriteUInt32BE(aStream, uint32_t(headerSize));
    WriteUInt16BE(aStream, uint32_t(fItemVariationDataSubtables.size()));
    // The regions go to a buffer first because the data offsets depend on their size. With 3
    // subtables and 2 regions on 2 axes the list takes 4 + 2 * 2 * 6 = 28 bytes, so the data
    // begins at 20 + 28 = 48.
    TMemoryStream regions;
    fVariationRegionList.SaveToStream(regions, aVariationAxes);
    TVarDataOptimizer optimizer(headerSize + int32_t(regions.GetSize()));
    // The offsets are settled before the regions and the data are written, and they count on this
    // order: offset list, regions, then the optimizer's stream.
    for (const auto& subtable : fItemVariationDataSubtables)
        WriteUInt32BE(aStream, uint32_t(optimizer.GetOffset(*subtable)));
    aStream.WriteBuffer(regions.Memory(), regions.GetSize());
    aStream.WriteBuffer(optimizer.Stream().Memory(), optimizer.Stream().GetSize());
}

TItemVariationDataSubtable& TItemVariationStore::Subtable(int aIndex) const {
    if (aIndex < 0 || size_t(aIndex) >= fItemVariationDataSubtables.size()) RaiseIndexOutOfRange(aIndex);
    return *fItemVariationDataSubtables[size_t(aIndex)];
}

int32_t TItemVariationStore::GetDelta(const TVarTuple& aTuple, int aDeltaOuter, int aDeltaInner) const {
    // This pair of indexes stands for a value without variation and must be caught before the
    // subtable lookup, which would raise an error.
    if (aDeltaOuter == 0xFFFF && aDeltaInner == 0xFFFF) return 0;
    const TItemVariationDataSubtable& subtable = Subtable(aDeltaOuter);
    const TDeltaSet& row = subtable.Row(aDeltaInner);
    // Rounding happens once, on the full sum. Scalars 0.5 and 0.5 with deltas 1 and 1 give exactly
    // 1; rounding each product first could give 0 or 2.
    double sum = 0;
    for (int c = 0; c < subtable.RegionIndexes.Count(); ++c) {
        const TVariationRegion& region = fVariationRegionList.Get(subtable.RegionIndexes[size_t(c)]);
        sum += region.CalcAxisScalar(aTuple, false) * row.Get(c);
    }
    return RoundItemDeltaSum(sum);
}

void TItemVariationStore::Apply(TFontMaster& aFontMaster, const TMVValueRecord& aValueRecord) const {
    // The sign change below works on the rounded delta, so the size of the change is the one
    // GetDelta gives: 12 for hcld is applied as -12.
    int32_t delta =
        GetDelta(aFontMaster.GetTuple(), aValueRecord.deltaSetOuterIndex, aValueRecord.deltaSetInnerIndex);
    // The model keeps usWinDescent below the baseline (negative); MVAR varies the table's
    // positive value.
    if (std::string_view(aValueRecord.valueTag).substr(0, 4) == "hcld") delta = -delta;
    if (delta != 0) aFontMaster.Metrics().ProcessDelta(aValueRecord.valueTag, delta);
}

void TItemVariationStore::RegionScalars(const TVarTuple& aTuple, int aDeltaOuter,
                                        std::vector<double>& aScalars) const {
    // The scalars are appended to whatever the list holds, one per column of the subtable. There
    // is no test for the no-variation index here, so a caller has to leave such values out.
    const TItemVariationDataSubtable& subtable = Subtable(aDeltaOuter);
    for (int c = 0; c < subtable.RegionIndexes.Count(); ++c)
        aScalars.push_back(
            fVariationRegionList.Get(subtable.RegionIndexes[size_t(c)]).CalcAxisScalar(aTuple, false));
}

// aScalars must point to the values that RegionScalars made for this same outer index, at least
// one per region and in column order. This spares working out the scalars again for each row at
// the same location.
int32_t TItemVariationStore::DeltaOfScalars(const double* aScalars, int aDeltaOuter, int aDeltaInner) const {
    if (aDeltaOuter == 0xFFFF && aDeltaInner == 0xFFFF) return 0;
    const TItemVariationDataSubtable& subtable = Subtable(aDeltaOuter);
    const TDeltaSet& row = subtable.Row(aDeltaInner);
    // The same sum in the same order as GetDelta. A row shorter than the regions fails as the
    // first missing delta's read does; the others are read unchecked (every value record and
    // anchor of a layout import comes here, once per master).
    const int count = subtable.RegionIndexes.Count();
    if (int(row.size()) < count) row.Get(int(row.size()));
    const int32_t* deltas = row.data();
    double sum = 0;
    for (int c = 0; c < count; ++c)
        sum += aScalars[c] * deltas[c];
    return RoundItemDeltaSum(sum);
}

void TItemVariationStore::ApplicableTuples(int aDeltaOuter, TVarTupleRefs& aVarTupleList) const {
    // Only the region indexes are looked at, so a region counts even if its deltas are zero in
    // every row.
    for (int32_t index : Subtable(aDeltaOuter).RegionIndexes) {
        const TVariationRegion& region = fVariationRegionList.Get(index);
        aVarTupleList.AddUnique(region.fStartTuple);
        aVarTupleList.AddUnique(region.fPeakTuple);
        aVarTupleList.AddUnique(region.fEndTuple);
    }
}

void TItemVariationStore::LogDeltas(int aDeltaOuter, int aDeltaInner) const {
    const TItemVariationDataSubtable& subtable = Subtable(aDeltaOuter);
    const TDeltaSet& row = subtable.Row(aDeltaInner);
    for (int c = 0; c < subtable.RegionIndexes.Count(); ++c)
        LogString(
            foundation::Format("- Index: %d delta: %d", {subtable.RegionIndexes[size_t(c)], row.Get(c)}));
}

void TItemVariationStore::LogStore() const {
    LogString("    <----- LogStore -----> ");
    for (const auto& subtable : fItemVariationDataSubtables)
        for (const auto& set : subtable->DeltaSets) {
            std::string line;
            // The loop ends at the shorter of the two counts, so a row that is too short can still
            // be logged.
            for (int c = 0; c < subtable->RegionIndexes.Count() && c < set->Count(); ++c)
                line += foundation::Format("  %d", {set->Get(c)});
            LogString(line);
        }
    LogString("");
}

// ---- Building ----------------------------------------------------------------------------------

int TDeltaSets::CalcOptimizedShortDeltaCount() const {
    // Counts the word columns wherever they stand, which is the number Optimize can bring to the
    // front. For one row of 1, 300, 2 this is 1, although column 1 forces two leading word columns
    // until then. The first row gives the number of columns for all.
    if (empty()) return 0;
    int count = 0;
    for (int c = 0; c < front()->Count(); ++c)
        if (!IndexFitsInINT8(c)) ++count;
    return count;
}

// The new row must need 16 bits in exactly the same columns as the first row, which stands for the
// others as long as rows enter through ConnectEntry. A first row of 300, 5 accepts -200, 7 but
// refuses 4, 7, although that would fit: small values are kept out of wide columns.
bool TDeltaSets::AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const {
    if (empty()) return true;
    const TDeltaSet& first = *front();
    for (int c = 0; c < first.Count(); ++c)
        if (FitsInInt8(aDeltaSet.Get(c)) != FitsInInt8(first.Get(c))) return false;
    return true;
}

// The first pass gathers the columns that need more than 8 bits, the second the rest, each keeping
// its relative order. If columns 1 and 3 of four are wide, the order is 1, 3, 0, 2. It is complete
// before anything moves, as moving would change the answers.
void TItemVariationDataSubtable::Optimize() {
    std::vector<int> order;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < RegionIndexes.Count(); ++c)
            if (DeltaSets.IndexFitsInINT8(c) == (pass == 1)) order.push_back(c);
    const auto reorder = [&order](TIntegerList& aList) {
        TIntegerList moved;
        for (int c : order)
            moved.Add(aList.Get(c));
        aList.Assign(moved);
    };
    // Region indexes and rows must be moved by the same order, or deltas would apply to the wrong
    // regions. The rows are changed in place, so pointers to them stay valid.
    reorder(RegionIndexes);
    for (auto& set : DeltaSets)
        reorder(*set);
}

int TItemVariationDataSubtable::OptimizedSubtableSize() const {
    const int r = RegionIndexes.Count();
    if (r <= 0) return 6 + 2 * r;
    const int n = int(DeltaSets.size());
    const int w = DeltaSets.CalcOptimizedShortDeltaCount();
    // Header, region indexes, then two bytes for each wide and one for each narrow delta. With 3
    // regions, 10 rows and 1 wide column: 6 + 6 + 20 + 20 = 52.
    return 6 + 2 * r + 2 * w * n + (r - w) * n;
}

// Shorter lists come first, then the first differing index decides: 5 sorts before 1, 2, which
// sorts before 1, 3.
int CompareRegionIndexes(const TIntegerList& a, const TIntegerList& b) {
    if (a.Count() != b.Count()) return a.Count() - b.Count();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] - b[i];
    return 0;
}

int TItemVariationDataSubtables::FindEqualRegion(const TIntegerList& aRegionIndexes) const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i]->RegionIndexes.Matches(aRegionIndexes)) return int(i);
    return -1;
}

int TItemVariationDataSubtables::FindOptimalOuterIndex(const TItemVariationDataSubtable& aOther) const {
    // Halving puts word counts 0 and 1 in one class, 2 and 3 in the next, so a row may join a
    // subtable one word column away from its own need. Joining cannot move a subtable to another
    // class, as the larger of 2 and 3 is still in the same one.
    const int wanted = aOther.DeltaSets.CalcShortDeltaCount() / 2;
    for (size_t i = 0; i < size(); ++i) {
        const TItemVariationDataSubtable& subtable = *(*this)[i];
        if (subtable.RegionIndexes.Matches(aOther.RegionIndexes) &&
            subtable.DeltaSets.CalcShortDeltaCount() / 2 == wanted)
            return int(i);
    }
    return -1;
}

int TItemVariationDataSubtables::FindByOuterIndexAndShortDeltaCount(
    const TItemVariationOptimizeEntry& aEntry) const {
    for (size_t i = 0; i < size(); ++i) {
        const TItemVariationDataSubtable& subtable = *(*this)[i];
        if (subtable.RegionIndexes.Matches(aEntry.fRegionIndexes) &&
            subtable.DeltaSets.AddDeltaSetMaintainsOptimizedShortDeltaCount(aEntry.fDeltaSet))
            return int(i);
    }
    return -1;
}

int TItemVariationDataSubtables::FindEqualSubtable(const TItemVariationDataSubtable& aOther, int aIndexStart,
                                                   int aIndexEnd) const {
    // The end index is included, and an end below the start gives -1 without reading anything.
    for (int i = aIndexStart; i <= aIndexEnd; ++i) {
        if (i < 0 || size_t(i) >= size()) RaiseIndexOutOfRange(i);
        if ((*this)[size_t(i)]->Same(aOther)) return i;
    }
    return -1;
}

int TItemVariationDataSubtables::FindBestMerge(const TItemVariationDataSubtable& aSubtable, int aIndexStart,
                                               int aIndexEnd) const {
    // The gain is the number of bytes a merge saves: one header, one region list and one offset,
    // less the cost of narrow deltas that become wide. Over 2 regions, 10 rows without wide
    // columns and 10 rows with one give 34 + 44 - 74 = 4, so they merge. With 20 rows each it is
    // 54 + 74 - 134 = -6, and they stay apart.
    int best = -1, bestGain = 0;
    for (int i = aIndexStart; i <= aIndexEnd; ++i) {
        if (i < 0 || size_t(i) >= size()) RaiseIndexOutOfRange(i);
        const TItemVariationDataSubtable& other = *(*this)[size_t(i)];
        if (!other.RegionIndexes.Matches(aSubtable.RegionIndexes)) continue;
        // Keeps the merged row count below 65535, so that every inner index fits its field and
        // stays clear of the reserved 0xFFFF.
        if (other.DeltaSets.size() + aSubtable.DeltaSets.size() >= 0xFFFF) continue;
        TItemVariationDataSubtable merged;
        merged.RegionIndexes.Assign(aSubtable.RegionIndexes);
        merged.CopyDeltaSets(aSubtable.DeltaSets);
        merged.CopyDeltaSets(other.DeltaSets);
        // Each subtable also costs its 4-byte offset in the store.
        const int gain = (aSubtable.OptimizedSubtableSize() + 4) + (other.OptimizedSubtableSize() + 4) -
                         (merged.OptimizedSubtableSize() + 4);
        // A gain of zero is enough, and on equal gains the lowest index wins.
        if (gain >= 0 && (best == -1 || gain > bestGain)) best = i, bestGain = gain;
    }
    return best;
}

// Brings subtables with the same regions together, those with fewer word columns first. Positions
// change, so outer indexes given out earlier, as by MergeVariation, no longer hold afterwards.
void TItemVariationDataSubtables::SortByRegions() {
    std::stable_sort(begin(), end(), [](const auto& a, const auto& b) {
        const int byRegions = CompareRegionIndexes(a->RegionIndexes, b->RegionIndexes);
        if (byRegions != 0) return byRegions < 0;
        return a->DeltaSets.CalcShortDeltaCount() < b->DeltaSets.CalcShortDeltaCount();
    });
}

void TItemVariationDataSubtables::MergeAndOptimize() {
    SortByRegions();
    // Running backwards, each subtable can only go into one with a lower index, and removing it
    // shifts only those already dealt with. A target that has grown is itself tried against the
    // lower ones later.
    for (int b = int(size()) - 1; b >= 1; --b) {
        const int best = FindBestMerge(*(*this)[size_t(b)], 0, b - 1);
        if (best == -1) continue;
        TDeltaSets& target = (*this)[size_t(best)]->DeltaSets;
        // The row objects are handed over and not copied. Their addresses survive, and
        // ResolveEntryIndexes depends on that to find them again.
        for (auto& row : (*this)[size_t(b)]->DeltaSets)
            target.push_back(std::move(row));
        erase(begin() + b);
    }
    // This has to wait until the merging is done: it reorders region indexes for each subtable by
    // itself, and merging needs equal region lists.
    for (auto& subtable : *this)
        subtable->Optimize();
}

// New regions are added at the end, so indexes returned earlier stay valid.
int TItemVariationStore::ForceRegion(const TVariationRegion& aVariationRegion) {
    const int index = fVariationRegionList.FindEqualRegion(aVariationRegion);
    if (index != -1) return index;
    // The region count and the data subtables' region indexes are 16-bit fields.
    if (fVariationRegionList.size() >= 0xFFFF)
        RaiseFontException("The item variation store is full: its region list cannot take another region");
    auto region = std::make_unique<TVariationRegion>();
    region->Assign(aVariationRegion);
    fVariationRegionList.push_back(std::move(region));
    return int(fVariationRegionList.size()) - 1;
}

TItemVariationDataSubtable& TItemVariationStore::AddSubtable() {
    fItemVariationDataSubtables.push_back(std::make_unique<TItemVariationDataSubtable>());
    return *fItemVariationDataSubtables.back();
}

void TItemVariationStore::MergeVariation(const TItemVariationDataSubtable& aItemVariationDataSubtable,
                                         TVarValueRecord& aValueRecord) {
    const TItemVariationDataSubtable& temporary = aItemVariationDataSubtable;
    // Only the first row is stored. Without regions, without rows or with a first row of zeros,
    // the value gets the no-variation pair and takes no space in the store.
    if (temporary.RegionIndexes.empty() || temporary.DeltaSets.empty() ||
        temporary.DeltaSets.front()->AllZero()) {
        aValueRecord.deltaSetOuterIndex = 0xFFFF;
        aValueRecord.deltaSetInnerIndex = 0xFFFF;
        return;
    }
    const TDeltaSet& row = *temporary.DeltaSets.front();
    int outer = fItemVariationDataSubtables.FindOptimalOuterIndex(temporary);
    // The limits are tested before anything is added. A new subtable starts with row 0, which
    // fits, so a full store raises an error without being changed.
    if (outer == -1) {
        outer = int(fItemVariationDataSubtables.size());
        CheckIndexFits(outer, true);
        AddSubtable().RegionIndexes.Assign(temporary.RegionIndexes);
    }
    TItemVariationDataSubtable& subtable = *fItemVariationDataSubtables[size_t(outer)];
    int inner = subtable.FindEqualSet(row);
    if (inner == -1) {
        inner = int(subtable.DeltaSets.size());
        CheckIndexFits(inner, false);
        subtable.DeltaSets.push_back(std::make_unique<TDeltaSet>(row));
    }
    aValueRecord.deltaSetOuterIndex = uint16_t(outer);
    aValueRecord.deltaSetInnerIndex = uint16_t(inner);
}

void TItemVariationStore::CollectVariation(
    std::unique_ptr<TItemVariationOptimizeEntry> aItemVariationOptimizeEntry) {
    // The store takes ownership of the entry. Its value record gets its indexes only in
    // ProcessCollectedEntries.
    fItemVariationOptimizeEntries.push_back(std::move(aItemVariationOptimizeEntry));
}

// The order of the steps matters. Region order must be settled before entries are connected, as it
// decides which entries can share a subtable; indexes are resolved last because merging changes
// the positions of subtables and rows.
void TItemVariationStore::ProcessCollectedEntries() {
    OrderEntryRegions();
    for (auto& entry : fItemVariationOptimizeEntries)
        ConnectEntry(*entry);
    fItemVariationDataSubtables.MergeAndOptimize();
    for (auto& entry : fItemVariationOptimizeEntries)
        ResolveEntryIndexes(*entry);
}

void TItemVariationStore::OrderEntryRegions() {
    // Moving each region to the front from the highest to the lowest leaves every entry in
    // ascending order: 5, 2, 7 becomes 7, 5, 2, then 5, 7, 2, then 2, 5, 7. Entries that name the
    // same regions in a different order thus land in one group.
    for (int r = int(fVariationRegionList.size()) - 1; r >= 0; --r)
        for (auto& entry : fItemVariationOptimizeEntries)
            entry->MoveRegionToFront(r);
    TItemVariationOptimizeGroups groups;
    for (auto& entry : fItemVariationOptimizeEntries) {
        TItemVariationOptimizeGroup* group = groups.FindByRegions(entry->fRegionIndexes);
        if (!group) {
            groups.push_back(std::make_unique<TItemVariationOptimizeGroup>());
            group = groups.back().get();
        }
        group->push_back(entry.get());
    }
    for (auto& group : groups)
        OrderGroupRegions(*group);
}

void TItemVariationStore::OrderGroupRegions(TItemVariationOptimizeGroup& aGroup) {
    // Counts for each region how many entries of the group need 16 bits for it. If region 2 is
    // needed wide five times and region 7 once, 7 is moved first and 2 after it, so the order is
    // 2, 7. All entries of the group go through the same moves and keep equal region lists.
    TNoFitList counts;
    for (int r = 0; r < int(fVariationRegionList.size()); ++r) {
        TFitRecord record{r, 0};
        // Entries with a single region are not counted, as they have nothing to reorder.
        for (const TItemVariationOptimizeEntry* entry : aGroup)
            if (entry->fRegionIndexes.Count() >= 2 && entry->NeedsWordDelta(r)) ++record.RegionCounter;
        counts.push_back(record);
    }
    counts.SortByCounter();
    // The region handled last, the one most often needing 16 bits, ends first.
    for (const TFitRecord& record : counts)
        for (TItemVariationOptimizeEntry* entry : aGroup)
            entry->MoveRegionToFront(record.RegionIndex);
}

void TItemVariationStore::ConnectEntry(TItemVariationOptimizeEntry& aEntry) {
    int outer = fItemVariationDataSubtables.FindByOuterIndexAndShortDeltaCount(aEntry);
    if (outer == -1) {
        outer = int(fItemVariationDataSubtables.size());
        CheckIndexFits(outer, true);
        AddSubtable().RegionIndexes.Assign(aEntry.fRegionIndexes);
    }
    TItemVariationDataSubtable& subtable = *fItemVariationDataSubtables[size_t(outer)];
    const int inner = subtable.FindEqualSet(aEntry.fDeltaSet);
    if (inner != -1) {
        // The entry remembers the row by address because its indexes are not final yet. Entries
        // with equal deltas share one row and later receive the same indexes.
        aEntry.fConnectedDeltaSet = subtable.DeltaSets[size_t(inner)].get();
        return;
    }
    CheckIndexFits(int(subtable.DeltaSets.size()), false);
    subtable.DeltaSets.push_back(std::make_unique<TDeltaSet>(aEntry.fDeltaSet));
    aEntry.fConnectedDeltaSet = subtable.DeltaSets.back().get();
}

void TItemVariationStore::CheckIndexFits(int aIndex, bool aOuter) {
    // 0xFFFF, 0xFFFF stands for no variation: the last index a value can point to is 0xFFFE.
    if (aIndex < 0xFFFF) return;
    RaiseFontException(aOuter ? "The item variation store is full: it cannot take another data subtable"
                              : "The item variation store is full: a data subtable cannot take another row");
}

void TItemVariationStore::ResolveEntryIndexes(TItemVariationOptimizeEntry& aEntry) {
    // The search compares addresses and not contents, over all rows of all subtables. A row that
    // is not found would leave the value with meaningless indexes, so that raises an error.
    for (size_t outer = 0; outer < fItemVariationDataSubtables.size(); ++outer) {
        const TDeltaSets& rows = fItemVariationDataSubtables[outer]->DeltaSets;
        for (size_t inner = 0; inner < rows.size(); ++inner)
            if (rows[inner].get() == aEntry.fConnectedDeltaSet) {
                aEntry.fValueRecord.deltaSetOuterIndex = uint16_t(outer);
                aEntry.fValueRecord.deltaSetInnerIndex = uint16_t(inner);
                return;
            }
    }
    RaiseFontException("Could not find variation value record info!");
}

} // namespace fontengine
