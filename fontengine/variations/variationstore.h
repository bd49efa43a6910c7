// Where in the design space a variation is active (a region: start, peak and end tuples) and the
// item variation store that keeps the deltas of many values as rows of data subtables, as the
// HVAR, MVAR and GDEF tables carry it (ItemVariationStore format 1).
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/packeddeltas.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "foundation/stream.h"

#include <memory>
#include <vector>

namespace fontengine {

class TVariationAxes;
class TFontMaster;

class TVariationRegion : public foundation::TObjectEx {
public:
    TVariationRegion() = default;
    TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple, const TVarTuple& aEndTuple,
                     const TVariationAxes* aVariationAxes);
    void Assign(const TVariationRegion& aSource);
    // Regions without axes never extrapolate.
    double CalcAxisScalar(const TVarTuple& aVarTuple, bool aAllowExtrapolation) const;
    bool EqualsEx(const TVariationRegion& aOther) const;
    // Of start and end, the one nearer the origin is close (end at equal distances).
    bool GetExtremeTuples(TVarTuple& aTupleFar, TVarTuple& aTupleClose) const;

    const TVariationAxes* fVariationAxes = nullptr; // not owned
    TVarTuple fStartTuple, fPeakTuple, fEndTuple;
};

class TVariationRegionList : public std::vector<std::unique_ptr<TVariationRegion>> {
public:
    // Appends; raises FontException when the regions do not fit in the stream.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream, const TVariationAxes& aVariationAxes) const;
    int FindEqualRegion(const TVariationRegion& aVariationRegion) const;
    TVariationRegion& Get(int aIndex) const;
};

class TDeltaSets : public std::vector<std::unique_ptr<TDeltaSet>> {
public:
    bool Matches(const TDeltaSets& aOther) const;
    bool AllZero() const;
    bool IndexFitsInINT8(int aIndex) const;
    // 1 + the highest column holding a value outside -128..127; 0 when all fit.
    int CalcShortDeltaCount() const;
    // How many columns (of the first row's length) hold a value outside -128..127 in some row.
    int CalcOptimizedShortDeltaCount() const;
    // Whether aDeltaSet needs 16 bits in exactly the columns where the first row does.
    bool AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const;
};

class TItemVariationDataSubtable : public foundation::TObjectEx {
public:
    TIntegerList RegionIndexes;
    TDeltaSets DeltaSets;

    void Clear();
    TDeltaSet& AddDeltaSet();
    void CopyDeltaSets(const TDeltaSets& aDeltaSets);
    // Reads one ItemVariationData; aBudget is the number of deltas the store may still hold, and
    // is lowered by what is read.
    void LoadFromStream(foundation::TStream& aStream, int64_t& aBudget);
    void SaveToStream(foundation::TStream& aStream) const;
    bool Same(const TItemVariationDataSubtable& aOther) const;
    int FindEqualSet(const TDeltaSet& aSet) const;
    TDeltaSet& Row(int aIndex) const;
    void DumpToLog() const;
    // Moves the columns whose values all fit in 8 bits behind the others, each group in its order.
    void Optimize();
    // The byte size after Optimize.
    int OptimizedSubtableSize() const;
};

// The difference of the lengths, else of the first unequal indexes; 0 for equal lists.
int CompareRegionIndexes(const TIntegerList& a, const TIntegerList& b);

class TItemVariationDataSubtables : public std::vector<std::unique_ptr<TItemVariationDataSubtable>> {
public:
    int FindEqualRegion(const TIntegerList& aRegionIndexes) const;
    // A subtable with aOther's regions whose short-delta count halved equals aOther's; -1 when none.
    int FindOptimalOuterIndex(const TItemVariationDataSubtable& aOther) const;
    // A subtable with the entry's regions that takes its row without changing its 16-bit columns.
    int FindByOuterIndexAndShortDeltaCount(const TItemVariationOptimizeEntry& aEntry) const;
    int FindEqualSubtable(const TItemVariationDataSubtable& aOther, int aIndexStart, int aIndexEnd) const;
    // The subtable in the range with aSubtable's regions whose merge with it saves the most bytes
    // (the first on ties, savings of 0 included); -1 when none.
    int FindBestMerge(const TItemVariationDataSubtable& aSubtable, int aIndexStart, int aIndexEnd) const;
    // Merges subtables with equal regions where that saves bytes, then optimises each; rows move
    // as the same objects.
    void MergeAndOptimize();
    void SortByRegions();
};

class TItemVariationStore : public foundation::TObjectEx {
public:
    // The most deltas one store holds; subtables may share their data, so the bytes alone do not
    // bound what a crafted store expands to.
    static constexpr int64_t cMaxDeltaCount = int64_t(1) << 24;

    TVariationRegionList& VariationRegionList() { return fVariationRegionList; }
    const TVariationRegionList& VariationRegionList() const { return fVariationRegionList; }
    TItemVariationDataSubtables& ItemVariationDataSubtables() { return fItemVariationDataSubtables; }
    const TItemVariationDataSubtables& ItemVariationDataSubtables() const {
        return fItemVariationDataSubtables;
    }
    TItemVariationOptimizeEntries& ItemVariationOptimizeEntries() { return fItemVariationOptimizeEntries; }

    // A store of another format than 1 is ignored; offsets or counts beyond the stream raise
    // FontException.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream, const TVariationAxes& aVariationAxes) const;
    bool IsEmpty() const { return fItemVariationDataSubtables.empty(); }
    // Rounded with halves to even; 0xFFFF, 0xFFFF gives 0.
    int32_t GetDelta(const TVarTuple& aTuple, int aDeltaOuter, int aDeltaInner) const;
    // The region scalars of item variation data aDeltaOuter at aTuple, in its region order; with
    // them, DeltaOfScalars gives GetDelta's answer without measuring the regions again.
    void RegionScalars(const TVarTuple& aTuple, int aDeltaOuter, std::vector<double>& aScalars) const;
    int32_t DeltaOfScalars(const double* aScalars, int aDeltaOuter, int aDeltaInner) const;
    void Apply(TFontMaster& aFontMaster, const TMVValueRecord& aValueRecord) const;
    void ApplicableTuples(int aDeltaOuter, TVarTupleRefs& aVarTupleList) const;
    void LogDeltas(int aDeltaOuter, int aDeltaInner) const;
    void LogStore() const;

    TItemVariationDataSubtable& Subtable(int aIndex) const;

    // ---- Building
    // The index of the first equal region; a copy is appended when there is none.
    int ForceRegion(const TVariationRegion& aVariationRegion);
    // Stores the first row of aItemVariationDataSubtable (the caller's) and sets the record's
    // indexes; 0xFFFF, 0xFFFF when it has no region or its row is all zeros.
    void MergeVariation(const TItemVariationDataSubtable& aItemVariationDataSubtable,
                        TVarValueRecord& aValueRecord);
    // The X (or Y) variation of one anchor of an anchor interpolator; nullptr when it does not vary.
    template <class TInterpolator>
    std::unique_ptr<TVarValueRecord> StoreAnchorVar(const TInterpolator& aInterpolator, int aComponentIndex,
                                                    bool aX);
    // The store owns the entry from then on.
    void CollectVariation(std::unique_ptr<TItemVariationOptimizeEntry> aItemVariationOptimizeEntry);
    // Lays out every collected entry and sets its record's indexes.
    void ProcessCollectedEntries();
    TItemVariationDataSubtable& AddSubtable();

private:
    void OrderEntryRegions();
    void OrderGroupRegions(TItemVariationOptimizeGroup& aGroup);
    void ConnectEntry(TItemVariationOptimizeEntry& aEntry);
    // Raises when aIndex cannot be stored as an outer (or inner) index.
    static void CheckIndexFits(int aIndex, bool aOuter);
    void ResolveEntryIndexes(TItemVariationOptimizeEntry& aEntry);

    TVariationRegionList fVariationRegionList;
    TItemVariationDataSubtables fItemVariationDataSubtables;
    TItemVariationOptimizeEntries fItemVariationOptimizeEntries;
};

template <class TInterpolator>
std::unique_ptr<TVarValueRecord> TItemVariationStore::StoreAnchorVar(const TInterpolator& aInterpolator,
                                                                     int aComponentIndex, bool aX) {
    TItemVariationDataSubtable temporary;
    TDeltaSet& row = temporary.AddDeltaSet();
    for (const auto& header : aInterpolator.AnchorVariationHeaders()) {
        const TPoint delta = header->GetSingleDelta(aComponentIndex);
        const int32_t value = aX ? delta.X : delta.Y;
        if (value == 0) continue;
        temporary.RegionIndexes.Add(ForceRegion(*header));
        row.Add(value);
    }
    if (temporary.RegionIndexes.empty()) return nullptr;
    auto record = std::make_unique<TVarValueRecord>();
    MergeVariation(temporary, *record);
    return record;
}

} // namespace fontengine
