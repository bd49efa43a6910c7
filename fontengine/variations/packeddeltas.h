// The compact encodings of written variation data: packed-delta runs, point numbers shared by the
// tuple variations of one glyph, de-duplicated item variation data subtables, and the bookkeeping
// with which a store's writer puts 16-bit delta columns first.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "foundation/stream.h"

#include <memory>
#include <vector>

namespace fontengine {

class TItemVariationDataSubtable;

// One tuple variation's deltas: the X deltas of the referenced points, then the Y deltas.
class TPackedDeltas : public TIntegerList {
public:
    // Appends runs until 2 x aTotal values are held (a run may overshoot); data that ends before
    // raises FontException.
    void LoadFromStream(foundation::TStream& aStream, int aTotal);
    // One run sequence over all values; runs continue across the X and Y halves.
    void SaveToStream(foundation::TStream& aStream) const;
};

// One row of an item variation data subtable: a delta per region column.
class TDeltaSet : public TIntegerList {
public:
    using TIntegerList::TIntegerList;
    // One past the last delta that needs 16 bits; 0 when every delta fits a byte.
    int CalcShortDeltaCount() const;
};

// What the shared point-number choice needs of the glyph variation code: a header's candidate
// packings of point numbers and the sizes that go with them.
class IPackedPointNumbers {
public:
    virtual ~IPackedPointNumbers() = default;
    virtual bool MatchesEx(const IPackedPointNumbers& aOther) const = 0;
    // The size in bytes of the point numbers written once.
    virtual int32_t CalcDataSize() const = 0;
};

class IPackedCandidateHeader {
public:
    virtual ~IPackedCandidateHeader() = default;
    // Candidate 0, 1 or 2 with the header's variation data size under it; nullptr for none.
    virtual const IPackedPointNumbers* Candidate(int aIndex, int32_t& aVarSize) const = 0;
    // The smallest total size with private point numbers.
    virtual int32_t TotalSizeMin() const = 0;
};

class TPackedMatch : public foundation::TObjectEx {
public:
    const IPackedCandidateHeader* TupleVariationHeader = nullptr;
    const IPackedPointNumbers* PackedPointNumbers = nullptr;
    int32_t DeltaDataSize = 0;
};

// Matches whose point numbers are all equal; the first match's stand for the set.
class TPackedSet : public std::vector<std::unique_ptr<TPackedMatch>> {
public:
    void AddMatch(const IPackedCandidateHeader& aHeader, const IPackedPointNumbers& aPointNumbers,
                  int32_t aDeltaDataSize);
    int32_t CalcSavings() const;
    const IPackedPointNumbers& PointNumbers() const { return *front()->PackedPointNumbers; }
};

class TPackedOptimizer : public std::vector<std::unique_ptr<TPackedSet>> {
public:
    void AddItem(const IPackedCandidateHeader& aHeader);
    // The set with the largest savings among those of two matches or more; the earliest wins
    // ties; nullptr when none qualifies.
    const TPackedSet* CalcCandidate() const;
};

// Tuples by reference, each value at most once.
class TVarTupleRefs : public std::vector<const TVarTuple*> {
public:
    void AddUnique(const TVarTuple& aVarTuple);
};

class TVarDataOptimizerEntry : public foundation::TObjectEx {
public:
    TVarDataOptimizerEntry(const TItemVariationDataSubtable& aSubtable, int32_t aOffset);
    int32_t Offset() const { return fOffset; }
    foundation::TMemoryStream& Stream() { return fStream; }
    bool Matches(const TVarDataOptimizerEntry& aEntry) const;

private:
    int32_t fOffset;
    foundation::TMemoryStream fStream;
};

// Writes each distinct item variation data subtable once; equal ones share an offset.
class TVarDataOptimizer : public std::vector<std::unique_ptr<TVarDataOptimizerEntry>> {
public:
    explicit TVarDataOptimizer(int32_t aOffset) : fOffset(aOffset) {}
    int32_t GetOffset(const TItemVariationDataSubtable& aSubtable);
    foundation::TMemoryStream& Stream() { return fStream; }

private:
    int32_t fOffset;
    foundation::TMemoryStream fStream;
};

class TItemVariationOptimizeEntry : public foundation::TObjectEx {
public:
    TIntegerList fRegionIndexes;
    TDeltaSet fDeltaSet;
    TVarValueRecord fValueRecord;
    TDeltaSet* fConnectedDeltaSet = nullptr; // not owned

    bool NeedsWordDelta(int32_t aRegionIndex) const;
    // Exchanges the region's column with the first one.
    void MoveRegionToFront(int32_t aRegionIndex);
};

class TItemVariationOptimizeEntries : public std::vector<std::unique_ptr<TItemVariationOptimizeEntry>> {};

// Never empty.
class TItemVariationOptimizeGroup : public std::vector<TItemVariationOptimizeEntry*> {};

class TItemVariationOptimizeGroups : public std::vector<std::unique_ptr<TItemVariationOptimizeGroup>> {
public:
    TItemVariationOptimizeGroup* FindByRegions(const TIntegerList& aRegionIndexes) const;
};

struct TFitRecord {
    int32_t RegionIndex = 0;
    int32_t RegionCounter = 0;
};

class TNoFitList : public std::vector<TFitRecord> {
public:
    void SortByCounter();
};

} // namespace fontengine
