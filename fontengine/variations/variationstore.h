// Where in the design space a variation is active (a region: start, peak and end tuples) and the
// item variation store that keeps the deltas of many values as rows of data subtables, as the
// HVAR, MVAR and GDEF tables carry it (ItemVariationStore format 1).
#pragma once

#include "fontengine/model/fontdatatypes.h"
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
};

class TItemVariationDataSubtables : public std::vector<std::unique_ptr<TItemVariationDataSubtable>> {};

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
    void Apply(TFontMaster& aFontMaster, const TMVValueRecord& aValueRecord) const;
    void ApplicableTuples(int aDeltaOuter, TVarTupleRefs& aVarTupleList) const;
    void LogDeltas(int aDeltaOuter, int aDeltaInner) const;
    void LogStore() const;

    TItemVariationDataSubtable& Subtable(int aIndex) const;

private:
    TVariationRegionList fVariationRegionList;
    TItemVariationDataSubtables fItemVariationDataSubtables;
    TItemVariationOptimizeEntries fItemVariationOptimizeEntries;
};

} // namespace fontengine
