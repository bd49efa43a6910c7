/*
 * Reads, applies and writes glyph variation data: a list of headers, each holding a region of the
 * design space and deltas for the outline's points or components plus four phantom points. Load
 * reads the headers and then their deltas, or only checks the deltas and keeps the bytes for
 * EnsureDeltas to read at first use. Deltas of unlisted points are inferred from the default
 * outline before any point moves. A master's layer is the default layer plus each header's scaled
 * deltas, made at once by InterpolateScaled or put off by DeferInterpolation. Saving measures
 * three point number lists per header, picks a shared one and writes headers and data separately.
 */
#include "fontengine/outlines/varglyphdatatypes.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/packeddeltas.h"
#include "fontengine/variations/packedreader.h"
#include "foundation/strings.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <type_traits>
#include <utility>

namespace fontengine {

namespace {

// The flags belong to two different words. This one and cTupleCountMask apply to the count word
// that opens a glyph's data, the other four to the index word of each header, so the equal value
// 0x8000 means different things in each.
constexpr uint16_t cSharedPointNumbers = 0x8000;
constexpr uint16_t cTupleCountMask = 0x0FFF;
constexpr uint16_t cEmbeddedPeakTuple = 0x8000;
constexpr uint16_t cIntermediateRegion = 0x4000;
constexpr uint16_t cPrivatePointNumbers = 0x2000;
constexpr uint16_t cTupleIndexMask = 0x0FFF;

// The size is tested before the resize, so a truncated header raises without leaving a half-filled
// tuple. The cast to int16_t keeps the sign: the word 0xC000 becomes -1.0, 0x4000 becomes 1.0.
template <class TSource> void ReadTuple(TSource& aIn, int aAxisCount, TVarTuple& aTuple) {
    if (!aIn.Has(aAxisCount, 2)) RaiseFontException("Tuple variation header ends before its tuples");
    aTuple.resize(size_t(aAxisCount));
    for (double& value : aTuple)
        value = F2Dot14ToDouble(int16_t(aIn.Word()));
}

// The number of deltas before the phantom points: points of a simple outline, components of a
// composite one.
int OutlineDeltaCount(const TBaseGlyphLayer* aLayer) {
    if (!aLayer) return 0;
    if (const TOutlineSimple* simple = aLayer->GetOutlineSimple()) return simple->NumberOfPoints();
    if (const TOutlineComposite* composite = aLayer->GetOutlineComposite())
        return composite->Members().Count();
    // A layer without an outline still has its phantom points, so callers add
    // TDeltaList::cPhantomCount to this and get four deltas rather than none.
    return 0;
}

} // namespace

// ---- Shared tuples -------------------------------------------------------------------------------

void TVarTuples::LoadFromStream(foundation::TStream& aStream, int aTupleCount, int aAxisCount) {
    // The product is taken in 64 bits, so a large count cannot wrap round and pass the test. Once
    // it passes, the tuples are appended to what the list holds; nothing is cleared first.
    if (aTupleCount < 0 || aAxisCount < 0 || !HasBytes(aStream, int64_t(aTupleCount) * aAxisCount, 2))
        RaiseFontExceptionFmt("%d shared tuples do not fit in their table", {aTupleCount});
    fAxisCount = aAxisCount;
    for (int i = 0; i < aTupleCount; ++i) {
        TVarTuple tuple;
        tuple.LoadFromStream(aStream, aAxisCount);
        push_back(std::move(tuple));
    }
}

void TVarTuples::SaveToStream(foundation::TStream& aStream) const {
    for (const TVarTuple& tuple : *this)
        tuple.SaveToStream(aStream);
}

// Gives the index of an equal tuple, or appends the tuple and gives the new last index. Tuples are
// only added at the end, so an index already written into a header stays right while later headers
// add theirs.
int TVarTuples::Force(const TVarTuple& aVarTuple) {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[size_t(i)].Equals(aVarTuple)) return i;
    push_back(aVarTuple);
    return Count() - 1;
}

const TVarTuple& TVarTuples::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
    return (*this)[size_t(aIndex)];
}

// ---- Packed point numbers ------------------------------------------------------------------------

template <class TSource> void TPackedPointNumbers::LoadFrom(TSource& aIn) {
    // The sink turns the reader's calls into list entries or the fUseAll flag. It only adds, so
    // the list has to be new or Reset before a load; numbers left from an earlier one would stay
    // in front.
    struct TAppend {
        TPackedPointNumbers& Numbers;
        void AllPoints() { Numbers.fUseAll = true; }
        void Point(int32_t aPoint) { Numbers.push_back(aPoint); }
    } sink{*this};
    packed::ReadPointNumbers(aIn, sink);
}

void TPackedPointNumbers::LoadFromFontStream(foundation::TStream& aStream) {
    packed::TStreamBytes in{aStream};
    LoadFrom(in);
}

void TPackedPointNumbers::SaveToFontStream(foundation::TStream& aStream) const {
    // A single zero byte is the format's form for all points, so no list follows it. SaveToStream
    // of the header list tests IsEmpty before it writes shared numbers, and so writes no zero byte
    // where there are none to share.
    if (IsEmpty() || fUseAll) {
        WriteByte(aStream, 0);
        return;
    }
    const int count = Count();
    // Two bytes carry 15 bits of count; more would read back as a different count.
    if (count > 0x7FFF) RaiseFontExceptionFmt("Too many point numbers (%d)", {count});
    // A count below 128 takes one byte. A larger one takes two, with the top bit of the first as
    // the mark: 300 is written as 0x81 0x2C, since 300 = 1 * 256 + 44.
    if (count < 128) {
        WriteByte(aStream, uint32_t(count));
    } else {
        WriteByte(aStream, uint32_t(0x80 + count / 256));
        WriteByte(aStream, uint32_t(count % 256));
    }
    // The first number is stored as it is, the others as the distance from the one before. The
    // points 3, 5, 300 become 3, 2, 295. The numbers have to be in ascending order, because the
    // runs below have no form for a negative distance.
    std::vector<int32_t> values(size());
    for (size_t i = 0; i < size(); ++i)
        values[i] = i == 0 ? (*this)[0] : (*this)[i] - (*this)[i - 1];
    const auto isWord = [](int32_t aValue) { return aValue > 128; };
    size_t pos = 0;
    while (pos < values.size()) {
        const bool words = isWord(values[pos]);
        size_t length = 1;
        // A run holds values of one width, and its control byte keeps the length less one in seven
        // bits, hence the limit of 128. For 3, 2, 295 the output after the count is 0x01 0x03 0x02
        // for the byte run, then 0x80 0x01 0x27 for the word run.
        while (pos + length < values.size() && length < 128 && isWord(values[pos + length]) == words)
            ++length;
        WriteByte(aStream, uint32_t(length - 1) | (words ? 0x80 : 0));
        for (size_t i = pos; i < pos + length; ++i)
            words ? WriteUInt16BE(aStream, uint32_t(values[i])) : WriteByte(aStream, uint32_t(values[i]));
        pos += length;
    }
}

// Measured by really writing the list, so the size cannot drift from what SaveToFontStream
// produces; a list too long to write raises here as well.
int32_t TPackedPointNumbers::CalcDataSize() const {
    foundation::TMemoryStream stream;
    SaveToFontStream(stream);
    return int32_t(stream.GetSize());
}

bool TPackedPointNumbers::MatchesEx(const IPackedPointNumbers& aOther) const {
    // Numbers held by another implementation of the interface count as different rather than
    // raising.
    const auto* other = dynamic_cast<const TPackedPointNumbers*>(&aOther);
    return other && MatchesEx(*other);
}

void TPackedPointNumbers::AssignEx(const TPackedPointNumbers& aSource) {
    Assign(aSource);
    fUseAll = aSource.fUseAll;
}

bool TPackedPointNumbers::MatchesEx(const TPackedPointNumbers& aOther) const {
    // A list that covers all points keeps no numbers worth comparing, so the flag alone decides.
    if (fUseAll) return aOther.fUseAll;
    return Matches(aOther);
}

void TPackedPointNumbers::Reset() {
    clear();
    fUseAll = false;
}

void TPackedPointNumbers::LogValues() const {
    foundation::TObjectEx log;
    if (fUseAll) {
        log.LogString("All");
        return;
    }
    std::string line = std::to_string(size()) + " -> ";
    for (int32_t point : *this)
        line += std::to_string(point) + " | ";
    log.LogString(line);
}

// ---- Delta list ----------------------------------------------------------------------------------

int TDeltaList::Active(int aIndex, int aCount) const {
    int active = 0;
    for (int i = aIndex; i < aIndex + aCount; ++i)
        if (at(size_t(i)).Active()) ++active;
    return active;
}

bool TDeltaList::Same(int aIndex, int aCount) const {
    // Compares each delta with the first of the range. A range of one or none counts as the same.
    for (int i = aIndex + 1; i < aIndex + aCount; ++i)
        if (!at(size_t(i)).Same(at(size_t(aIndex)).delta)) return false;
    return true;
}

// ---- Header --------------------------------------------------------------------------------------

void TTupleVariationHeader::SetImpliedRegion(const TVarTuple& aPeak) {
    // Set in place: a reused header's tuples keep their storage.
    const size_t n = aPeak.size();
    // The region a peak implies on each axis runs from zero to the peak, whichever side of zero it
    // lies on. The peak (0.5, -1, 0) gives the start (0, -1, 0) and the end (0.5, 0, 0).
    if (fPeakTuple.size() != n) fPeakTuple.resize(n);
    if (fStartTuple.size() != n) fStartTuple.resize(n);
    if (fEndTuple.size() != n) fEndTuple.resize(n);
    double* peaks = fPeakTuple.data();
    double* starts = fStartTuple.data();
    double* ends = fEndTuple.data();
    for (size_t l = 0; l < n; ++l) {
        const double peak = aPeak[l];
        peaks[l] = peak;
        starts[l] = peak > 0 ? 0.0 : peak;
        ends[l] = peak > 0 ? peak : 0.0;
    }
}

// Reads one header record: the size of its data, the index word with its flags, then the tuples
// the flags call for. The peak is either embedded or named by its index among the shared tuples,
// and the region is either stored as start and end or implied by the peak. The deltas are
// elsewhere and are read afterwards by LoadData or CheckVariationData.
template <class TSource>
void TTupleVariationHeader::LoadHeader(TSource& aIn, int aAxisCount, const TVarTuples& aSharedTuples,
                                       bool aRegionOnDemand) {
    if (!aIn.Has(4, 1)) RaiseFontException("Tuple variation header ends before its data");
    fVariationDataSize = aIn.Word();
    const uint16_t tupleIndex = aIn.Word();
    fHasPrivatePointNumbers = tupleIndex & cPrivatePointNumbers;
    // Cleared first because only the common record below sets it; for the other forms the header's
    // own tuples hold the region.
    fSharedPeak = -1;
    if (tupleIndex & cEmbeddedPeakTuple)
        ReadTuple(aIn, aAxisCount, fPeakTuple);
    else if (const size_t index = tupleIndex & cTupleIndexMask;
             index >= aSharedTuples.size() || aSharedTuples[index].size() != size_t(aAxisCount) ||
             (tupleIndex & cIntermediateRegion)) {
        // Get raises for an index past the shared tuples. A valid index comes here when the tuple
        // has another number of axes or when a stored region follows, and then the peak is copied.
        fPeakTuple = aSharedTuples.Get(int(index));
    } else {
        // The common record, a shared peak and its implied region.
        if (!aRegionOnDemand) SetImpliedRegion(aSharedTuples[index]);
        // With aRegionOnDemand the three tuples are not set, and a recycled header may still hold
        // older ones; the region is then known only through this index.
        fSharedPeak = int(index);
        return;
    }
    // Gives a shared peak of another length the axis count of the font, adding zeros or cutting
    // it, so that the three tuples end up equally long.
    fPeakTuple.resize(size_t(aAxisCount), 0.0);
    if (tupleIndex & cIntermediateRegion) {
        ReadTuple(aIn, aAxisCount, fStartTuple);
        ReadTuple(aIn, aAxisCount, fEndTuple);
        return;
    }
    fStartTuple.assign(size_t(aAxisCount), 0.0);
    fEndTuple.assign(size_t(aAxisCount), 0.0);
    // The same rule as SetImpliedRegion, for a peak that was embedded or copied: a positive peak
    // is the end of its axis, any other the start.
    for (size_t l = 0; l < size_t(aAxisCount); ++l)
        (fPeakTuple[l] > 0 ? fEndTuple : fStartTuple)[l] = fPeakTuple[l];
}

void TTupleVariationHeader::LoadFromStream(foundation::TStream& aStream, int aAxisCount,
                                           const TVarTuples& aSharedTuples) {
    packed::TStreamBytes in{aStream};
    LoadHeader(in, aAxisCount, aSharedTuples, false);
}

// Reads this header's point numbers, if it has its own, and the deltas of aCount points, phantom
// points included. It returns true when every point had a delta in the data; false means that the
// points not listed are still to be inferred. The order of the reads is that of the format, and
// CheckVariationData and EnsureDeltas depend on it.
template <class TSource>
bool TTupleVariationHeader::ReadDeltas(TSource& aIn, const TPackedPointNumbers& aSharedPointNumbers,
                                       int aCount) {
    if (fHasPrivatePointNumbers) fPrivatePointNumbers.LoadFrom(aIn);
    const TPackedPointNumbers& points = fHasPrivatePointNumbers ? fPrivatePointNumbers : aSharedPointNumbers;
    // A header without private numbers relies on the shared ones. If the glyph has none either,
    // nothing says which points the deltas belong to.
    if (points.IsEmpty()) Raise("No Point Numbers");

    const int n = aCount;
    fDeltas.Init(n);
    const int m = points.fUseAll ? n : points.Count();
    // A number that names no point fails once every value is read; the positions before it have
    // their deltas by then.
    int bad = m;
    if (!points.fUseAll)
        for (int i = 0; i < m; ++i)
            if (points[size_t(i)] < 0 || points[size_t(i)] >= n) {
                bad = i;
                break;
            }
    // The values go straight to their points: the X values of the positions, then the Y values;
    // a run may carry from the one into the other.
    struct TDeltaSink {
        const TPackedPointNumbers& Points;
        int64_t M, Bad;
        TVarDelta* Deltas;
        // Splits a run at position M, where the X values end. With three points, a run of three
        // values from position 2 gives one X value for position 2 and then the Y values of
        // positions 0 and 1.
        void Run(int64_t aFrom, const uint8_t* aRun, int aCount, int aWidth) {
            const int64_t to = aFrom + aCount;
            Part(aFrom, std::min(to, M), aFrom, aRun, aWidth, &TPoint::X, 0);
            Part(std::max(aFrom, M), std::min(to, 2 * M), aFrom, aRun, aWidth, &TPoint::Y, M);
        }
        // The values at aBegin to aEnd of the run read at aRunAt, those of positions from aBase.
        void Part(int64_t aBegin, int64_t aEnd, int64_t aRunAt, const uint8_t* aRun, int aWidth,
                  int32_t TPoint::*aAxis, int64_t aBase) const {
            // Stops short of the first bad position, in X and in Y alike, so no index outside the
            // delta list is used while the remaining values are still stepped over.
            aEnd = std::min(aEnd, aBase + Bad);
            for (int64_t at = aBegin; at < aEnd; ++at) {
                const int64_t position = at - aBase;
                TVarDelta& d = Deltas[Points.fUseAll ? position : Points[size_t(position)]];
                // Set for a run of zeros too, which has width 0 and stores no values. A listed
                // point with a zero delta must stay put, whereas an unlisted one may get an
                // inferred delta. Values are added, so a point listed twice gets the sum.
                d.available = true;
                if (aWidth > 0) d.delta.*aAxis += packed::RunValue(aRun, int(at - aRunAt), aWidth);
            }
        }
    } sink{points, m, bad, fDeltas.data()};
    try {
        // Twice the number of positions, one X and one Y value for each, counted in 64 bits.
        packed::ReadPackedDeltas(aIn, int64_t(std::max(m, 0)) * 2, sink);
    } catch (...) {
        // Deltas that end early leave none read.
        fDeltas.Init(n);
        throw;
    }
    if (bad < m) RaiseIndexOutOfRange(points[size_t(bad)]);
    return points.fUseAll;
}

namespace {

// A list read again at its first use tells nothing of its data: the import read it and told.
thread_local bool tQuietVariationData = false;

} // namespace

template <class TSource>
void TTupleVariationHeader::EndVariationData(TSource& aIn, int64_t aStart, bool aWarn) const {
    // Compares the bytes read with the size the header states. If the header says 20 and the reads
    // took 18, the source is moved on by two, so that the next header's data starts in the right
    // place.
    const int64_t consumed = aIn.At() - aStart;
    if (consumed != fVariationDataSize) {
        if (aWarn && !tQuietVariationData)
            LogWarning("Variation data size mismatch: fVariationDataSize: %d vDeterminedSize: %d",
                       {int(fVariationDataSize), int(consumed)});
        // The stated size places the next header's data, even where this one's disagrees.
        aIn.MoveTo(aStart + fVariationDataSize);
    }
}

template <class TSource>
void TTupleVariationHeader::LoadData(TSource& aIn, const TPackedPointNumbers& aSharedPointNumbers,
                                     bool aDeferInference) {
    const int64_t start = aIn.At();
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    // Inference is needed only when some points were not listed. It is left pending if the caller
    // allows that and the default outline's points are not decoded yet, since reading their
    // coordinates now would force the decoding. In all other cases it is done at once.
    if (!ReadDeltas(aIn, aSharedPointNumbers, OutlineDeltaCount(defaultLayer) + TDeltaList::cPhantomCount)) {
        const TOutlineSimple* outline = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
        fInferencePending = true;
        if (!aDeferInference || !outline || !outline->DecodePending()) InferUntouchedDeltas();
    }
    EndVariationData(aIn, start, true);
}

void TTupleVariationHeader::LoadVariationData(foundation::TStream& aStream,
                                              const TPackedPointNumbers& aSharedPointNumbers,
                                              bool aDeferInference) {
    packed::TStreamBytes in{aStream};
    LoadData(in, aSharedPointNumbers, aDeferInference);
}

// What the deltas' reader needs of a header's point numbers: how many there are, the positions of
// those that name a phantom point, and the first that names no point. Point numbers only grow, so
// the phantom points' numbers are one run of positions and any number past the points follows it.
struct TPointNumberSummary {
    // Example with ten deltas, of which 6 to 9 are phantom points: the numbers 2, 6, 9 give Count
    // 3, PhantomFrom 1 and Phantoms {0, 3}. The phantom X values are then at positions 1 and 2 of
    // the deltas, the Y values at 4 and 5.
    bool Empty = true;
    bool UseAll = false;
    int Count = 0;
    int PhantomFrom = 0;
    int Outside = -1;
    // The phantom point (0 to 3) of each position from PhantomFrom on.
    std::vector<uint8_t> Phantoms;

    void Reset() {
        Empty = true, UseAll = false, Count = 0, PhantomFrom = 0, Outside = -1;
        Phantoms.clear();
    }
    // Adds to Phantoms without clearing it, so a Reset has to come before, as From and
    // CheckVariationData do it.
    void AllPoints(int aCount) {
        Empty = false, UseAll = true, Count = aCount, PhantomFrom = aCount - TDeltaList::cPhantomCount;
        for (int k = 0; k < TDeltaList::cPhantomCount; ++k)
            Phantoms.push_back(uint8_t(k));
    }
    // Everything after the first number past the points only counts.
    void Add(int64_t aPoint, int aCount) {
        Empty = false;
        const int first = aCount - TDeltaList::cPhantomCount;
        if (Outside < 0) {
            if (aPoint < first)
                PhantomFrom = Count + 1;
            else if (aPoint < aCount)
                Phantoms.push_back(uint8_t(aPoint - first));
            else
                Outside = int(int32_t(uint32_t(aPoint)));
        }
        ++Count;
    }
    int PhantomTo() const { return PhantomFrom + int(Phantoms.size()); }
    // An empty list leaves Empty set, which raises only if a header without private numbers comes
    // to use the summary.
    void From(const TPackedPointNumbers& aPoints, int aCount) {
        Reset();
        if (aPoints.fUseAll) return AllPoints(aCount);
        for (int32_t point : aPoints)
            Add(point, aCount);
    }
};

namespace {

// The point numbers read into their summary.
struct TSummarySink {
    TPointNumberSummary& Summary;
    int Count;
    void AllPoints() { Summary.AllPoints(Count); }
    void Point(int32_t aPoint) { Summary.Add(aPoint, Count); }
};

// The delta runs, of which only the phantom points' values are taken: X values from XFrom to XTo,
// Y values from YFrom to YTo, each the delta of the phantom point Phantoms names at its position.
struct TPhantomSink {
    int64_t XFrom, XTo, YFrom, YTo;
    const std::vector<uint8_t>& Phantoms;
    TPoint* Deltas;
    void Run(int64_t aFrom, const uint8_t* aRun, int aCount, int aWidth) {
        const int64_t to = aFrom + aCount;
        // Runs of zeros add nothing, and most runs lie wholly outside both ranges; such runs are
        // passed over without reading a value.
        if (aWidth == 0 || ((to <= XFrom || aFrom >= XTo) && (to <= YFrom || aFrom >= YTo))) return;
        for (int i = 0; i < aCount; ++i) {
            const int64_t at = aFrom + i;
            const bool x = at >= XFrom && at < XTo;
            if (!x && !(at >= YFrom && at < YTo)) continue;
            TPoint& phantom = Deltas[Phantoms[size_t(x ? at - XFrom : at - YFrom)]];
            (x ? phantom.X : phantom.Y) += packed::RunValue(aRun, i, aWidth);
        }
    }
};

// Steps over the delta runs as ReadPackedDeltas reads them, failing where it fails, without
// reading a value.
template <class TSource> void SkipPackedDeltas(TSource& aIn, int64_t aWanted) {
    // Bytes in memory are stepped over by their control bytes alone. The low six bits hold the
    // count less one, 0x80 marks zeros without stored values, and 0x40 marks words: 0x43 is four
    // words, so the next control byte is nine bytes on. Other sources go through the general
    // reader with a sink that does nothing.
    if constexpr (std::is_same_v<TSource, packed::TByteSpan>) {
        const auto fail = [&](int64_t aAt) {
            // The position is written back before raising, as the loop works on a local copy of
            // it.
            aIn.Position = aAt;
            RaiseFontException("Packed deltas end before their data");
        };
        const uint8_t* data = aIn.Data;
        const int64_t size = aIn.Size;
        int64_t at = aIn.Position;
        for (int64_t have = 0; have < aWanted;) {
            if (at >= size) fail(at);
            const unsigned control = data[at];
            const int64_t count = (control & 0x3F) + 1;
            have += count;
            if (control & 0x80) {
                ++at;
                continue;
            }
            // A run of words holds twice its count in bytes.
            const int64_t next = at + 1 + (count << ((control >> 6) & 1));
            if (next > size) fail(at + 1);
            at = next;
        }
        aIn.Position = at;
    } else {
        struct {
            void Run(int64_t, const uint8_t*, int, int) {}
        } none;
        packed::ReadPackedDeltas(aIn, aWanted, none);
    }
}

} // namespace

// Reads the same data as ReadDeltas but stores no point deltas, only those of the phantom points
// if asked for. Bad data therefore raises at the import, while the deltas wait in the kept bytes
// until EnsureDeltas reads them.
template <class TSource>
void TTupleVariationHeader::CheckVariationData(TSource& aIn, const TPointNumberSummary& aShared, int aCount,
                                               bool aPhantoms) {
    const int64_t start = aIn.At();
    // The same reads in the same order as ReadDeltas, so the same data fails with the same error.
    thread_local TPointNumberSummary own;
    if (fHasPrivatePointNumbers) {
        own.Reset();
        TSummarySink sink{own, aCount};
        packed::ReadPointNumbers(aIn, sink);
    }
    const TPointNumberSummary& points = fHasPrivatePointNumbers ? own : aShared;
    if (points.Empty) Raise("No Point Numbers");
    const int m = points.Count;
    // The sink adds to these values, so they have to start from zero.
    for (TPoint& phantom : fPendingPhantoms)
        phantom = {};
    if (aPhantoms) {
        TPhantomSink phantoms{points.PhantomFrom,     points.PhantomTo(), m + points.PhantomFrom,
                              m + points.PhantomTo(), points.Phantoms,    fPendingPhantoms};
        packed::ReadPackedDeltas(aIn, int64_t(std::max(m, 0)) * 2, phantoms);
    } else {
        SkipPackedDeltas(aIn, int64_t(std::max(m, 0)) * 2);
    }
    // Raised only after all deltas have been read, as in ReadDeltas: data that is both cut short
    // and wrongly numbered reports the short data.
    if (points.Outside >= 0) RaiseIndexOutOfRange(points.Outside);
    // The pending state is set once all checks have passed. fPendingDeltaCount keeps the count
    // used here, so the later read does not have to ask the outline again.
    fDeltas.clear();
    fPendingDeltaCount = aCount;
    fDeltasPending = true;
    fInferencePending = !points.UseAll;
    if (aIn.At() - start != fVariationDataSize) EndVariationData(aIn, start, true);
}

// Infers the delta, on one axis, of a point at c between touched neighbours at a and b. Outside
// the two it takes the delta of the nearer one, between them it interpolates. With a = 100, b =
// 200 and deltas 10 and 20, a point at 150 gets 15, at 50 gets 10 and at 250 gets 20. Neighbours
// at the same place give their common delta, or 0 if theirs differ.
int16_t InferDelta(double a, double b, double c, int16_t dA, int16_t dB) {
    if (std::fabs(a - b) <= 1e-4) return dA == dB ? dA : 0;
    if (a >= c && b >= c) return a < b ? dA : dB;
    if (c >= a && c >= b) return a > b ? dA : dB;
    const double t = (c - a) / (b - a);
    return int16_t(ClampToInt16(int64_t(std::nearbyint((1 - t) * dA + t * dB))));
}

void TTupleVariationHeader::InferUntouchedDeltas() {
    // Cleared even where there is no simple outline: components have no neighbours to infer from,
    // so nothing remains to be done.
    fInferencePending = false;
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const TOutlineSimple* outline = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    if (outline) InferUntouchedDeltas(outline->Contours());
}

// Goes round each contour from one run of touched points to the next and fills the gap between
// them. With points 1 and 4 of six touched, it fills 2 and 3 from that pair, then 5 and 0 from the
// pair 4 and 1 across the contour's end. The coordinates have to be the default ones, before any
// delta is applied.
void TTupleVariationHeader::InferUntouchedDeltas(const TOutlineContours& aDefaultContours) {
    fInferencePending = false;
    int first = 0;
    for (int ci = 0; ci < aDefaultContours.Count(); first += aDefaultContours.Get(ci).Count(), ++ci) {
        const TContour& contour = aDefaultContours.Get(ci);
        const int count = contour.Count();
        if (count == 0) continue;
        auto touched = [&](int i) { return fDeltas[size_t(first + i)].available; };
        auto next = [&](int i) { return i + 1 == count ? 0 : i + 1; };

        // The last point of the first run of touched points that an untouched point follows.
        int firstTouched = 0;
        while (firstTouched < count && !touched(firstTouched))
            ++firstTouched;
        // A contour with no touched point gets no deltas from this header and stays where it is.
        if (firstTouched == count) continue;
        int runEnd = firstTouched;
        while (runEnd + 1 < count && touched(runEnd + 1))
            ++runEnd;
        // When the run reaches the contour's end, either it began at point 0 and the whole contour
        // is touched, so -1 skips the loop, or the gap begins after the last point and wraps round
        // to point 0.
        int l = runEnd + 1 < count ? runEnd : (firstTouched == 0 ? -1 : count - 1);

        while (l != -1) {
            int r = next(l);
            // Comes back to l when it is the only touched point. Both neighbours are then the same
            // point, and InferDelta gives its delta to the whole contour.
            while (r != l && !touched(r))
                r = next(r);
            const TVarDelta dl = fDeltas[size_t(first + l)], dr = fDeltas[size_t(first + r)];
            const TCoordinatePoint pl = contour.Get(l).Coordinate, pr = contour.Get(r).Coordinate;
            for (int k = next(l); k != r; k = next(k)) {
                const TCoordinatePoint pk = contour.Get(k).Coordinate;
                fDeltas[size_t(first + k)].ProcessInferredDelta(
                    InferDelta(pl.X, pr.X, pk.X, int16_t(dl.delta.X), int16_t(dr.delta.X)),
                    InferDelta(pl.Y, pr.Y, pk.Y, int16_t(dl.delta.Y), int16_t(dr.delta.Y)));
            }
            // The search has passed the contour's end, so the gap just filled was the last one.
            if (r <= l) break;
            // The end of the run that starts at r.
            l = r;
            for (;;) {
                const int following = next(l);
                // The run reaches round to a touched point 0. The walk began with the run that
                // starts there, so every gap is already filled.
                if (following == 0 && touched(0)) {
                    l = -1;
                    break;
                }
                if (!touched(following)) break;
                l = following;
            }
        }
    }
}

bool TTupleVariationHeader::Apply(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple,
                                  bool aAllowExtrapolation) const {
    return ApplyScaled(aLayer, CalcAxisScalar(aTuple, aAllowExtrapolation));
}

bool TTupleVariationHeader::ApplyScaled(TBaseGlyphLayer& aLayer, double aScalar) const {
    const double s = aScalar;
    // This test has to come before the one for compatibility: a header that has no effect at this
    // location must not make the layer fail.
    if (std::fabs(s) <= 1e-4) return true;
    if (fIncompatible) return false;
    // The list may be empty, which gives -4; both loops then do nothing and the test before the
    // metrics skips the phantom points. The deltas must have been read and inferred by now, as
    // InterpolateScaled sees to.
    const int outlineDeltas = fDeltas.Count() - TDeltaList::cPhantomCount;
    if (TOutlineSimple* simple = aLayer.GetOutlineSimple()) {
        int k = 0;
        for (int ci = 0; ci < simple->ContourCount() && k < outlineDeltas; ++ci) {
            TContour& contour = simple->Contour(ci);
            for (int pi = 0; pi < contour.Count() && k < outlineDeltas; ++pi, ++k) {
                const TVarDelta& d = fDeltas[size_t(k)];
                if (!d.available) continue;
                TCoordinatePoint& point = contour.Get(pi).Coordinate;
                point.X += s * d.delta.X;
                point.Y += s * d.delta.Y;
            }
        }
        // More deltas than points is an error. Fewer is not: the points past the last delta stay
        // as they are.
        if (k < outlineDeltas) RaiseIndexOutOfRange(k);
    } else if (TOutlineComposite* composite = aLayer.GetOutlineComposite()) {
        TCompositeGlyph& members = composite->Members();
        for (int k = 0; k < outlineDeltas; ++k) {
            if (!members.ValidIndex(k)) RaiseIndexOutOfRange(k);
            TCompositeMember& member = members.Get(k);
            const TVarDelta& d = fDeltas[size_t(k)];
            if (d.available) {
                member.offsetX += s * d.delta.X;
                member.offsetY += s * d.delta.Y;
            }
            // Deltas for a component's scale are optional and held apart from the offsets, so a
            // short or empty fTransform leaves the matrices alone.
            if (size_t(k) < fTransform.size()) {
                const TVarCompMatrix& m = fTransform[size_t(k)];
                member.xScale += s * m.DeltaxScale;
                member.yScale += s * m.DeltayScale;
                member.scale01 += s * m.Deltascale01;
                member.scale10 += s * m.Deltascale10;
            }
        }
    }
    if (outlineDeltas >= 0) {
        // The last four deltas move the phantom points. The first two are horizontal and count by
        // X only, the other two are vertical and count by Y only.
        const TVarDelta* phantom = fDeltas.data() + outlineDeltas;
        aLayer.Metrics().VFInc(s * phantom[0].delta.X, s * phantom[1].delta.X, s * phantom[2].delta.Y,
                               s * phantom[3].delta.Y);
    }
    return true;
}

// Inlined into the list's NewHeader, its one caller outside the header.
inline void TTupleVariationHeader::Reuse(TGlyphLayers* aLayers) {
    // Brings back the state of a new header for its next list. The region tuples are left alone to
    // keep their storage; LoadHeader sets them or names the region by fSharedPeak.
    fLayers = aLayers;
    fIncompatible = false;
    fHasPrivatePointNumbers = false;
    fPrivatePointNumbers.Reset();
    fVariationDataSize = 0;
    fSharedPeak = -1;
    fDeltas.clear();
    fTransform.clear();
    fInferencePending = fDeltasPending = false;
    fPendingDeltaCount = 0;
    for (TPoint& phantom : fPendingPhantoms)
        phantom = TPoint();
}

bool TTupleVariationHeader::Useless() const {
    // Looks only at deltas already read. The list is empty while they are pending, so EnsureDeltas
    // has to come first for the answer to mean anything.
    for (const TVarDelta& d : fDeltas)
        if (d.Active()) return false;
    return true;
}

// ---- Header list ---------------------------------------------------------------------------------

TTupleVariationHeaders::TTupleVariationHeaders(TGlyphLayers* aLayers)
    : TObjectVarHeaderList(nullptr), fLayers(aLayers) {
    if (TGlyphLayerMaster* layer = aLayers ? aLayers->DefaultMaster() : nullptr) fDefault = layer->Master();
}

namespace {

// Counts the lists that still hold bytes to be read. Load adds one when it keeps the bytes; the
// destructor, Recycle and EnsureDeltas each take one off when they let go of them. Relaxed order
// is enough, as nothing else is synchronised through the number.
std::atomic<long> gPendingDeltaLists{0};

} // namespace

TTupleVariationHeaders::~TTupleVariationHeaders() {
    if (fPendingBytes) gPendingDeltaLists.fetch_sub(1, std::memory_order_relaxed);
}

long TTupleVariationHeaders::PendingDeltaLists() {
    return gPendingDeltaLists.load(std::memory_order_relaxed);
}

void TTupleVariationHeaders::CountPendingDeltaLists(long aChange) {
    gPendingDeltaLists.fetch_add(aChange, std::memory_order_relaxed);
}

std::unique_ptr<TTupleVariationHeader> TTupleVariationHeaders::NewHeader() {
    if (fSpare.empty()) return std::make_unique<TTupleVariationHeader>(fLayers);
    std::unique_ptr<TTupleVariationHeader> header = std::move(fSpare.back());
    fSpare.pop_back();
    header->Reuse(fLayers);
    return header;
}

// Empties the list for another glyph and keeps its headers as spares for NewHeader. Bytes still
// pending are dropped unread, which takes this list out of the count.
void TTupleVariationHeaders::Recycle(TGlyphLayers* aLayers) {
    if (fPendingBytes) {
        fPendingBytes.reset();
        gPendingDeltaLists.fetch_sub(1, std::memory_order_relaxed);
    }
    fPhantomsUnread = false;
    fBytes.reset();
    // Last in first out: the next list's header at each place is the one that was there, its
    // tuples' storage already sized.
    for (auto header = rbegin(); header != rend(); ++header)
        fSpare.push_back(std::move(*header));
    clear();
    fLayers = aLayers;
    TGlyphLayerMaster* layer = aLayers ? aLayers->DefaultMaster() : nullptr;
    fDefault = layer ? layer->Master() : nullptr;
}

void TTupleVariationHeaders::LoadFromBytes(std::shared_ptr<const std::string> aBytes, int64_t aAt,
                                           const TVarTuples& aSharedTuples, bool aQuiet) {
    // Restores the previous value on leaving, also when Load raises, so that later loads on this
    // thread still give their warnings.
    struct TQuiet {
        bool Was;
        explicit TQuiet(bool aValue) : Was(std::exchange(tQuietVariationData, aValue)) {}
        ~TQuiet() { tQuietVariationData = Was; }
    } quiet(aQuiet);
    // The span points into the string, which stays where it is when the shared pointer is moved on
    // the next line. Load holds the pointer until it returns, so the span stays valid throughout.
    packed::TByteSpan in{reinterpret_cast<const uint8_t*>(aBytes->data()), int64_t(aBytes->size()), aAt};
    fBytes = std::move(aBytes);
    Load(in, in.Size, aSharedTuples);
}

template <class TSource>
void TTupleVariationHeaders::Load(TSource& aIn, int64_t aSize, const TVarTuples& aSharedTuples) {
    const int64_t start = aIn.At();
    if (!aIn.Has(4, 1)) RaiseFontException("Glyph variation data ends before its header");
    const uint16_t tupleCount = aIn.Word();
    const uint16_t dataOffset = aIn.Word();
    const int count = tupleCount & cTupleCountMask;
    const int axisCount = aSharedTuples.AxisCount();
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const int64_t deltasPerHeader = OutlineDeltaCount(defaultLayer) + TDeltaList::cPhantomCount;
    // Counted before anything is allocated, headers already in the list included, so that a few
    // bytes of data cannot ask for an enormous number of deltas.
    if (int64_t(Count() + count) * deltasPerHeader > cMaxDeltaCount)
        RaiseFontExceptionFmt("Glyph variation data of %d tuples is too large", {count});
    const size_t firstNew = size();
    // Master layers over a default outline still to be decoded are built at their first read; the
    // deltas wait for it too. The bytes are the stream's, so they read again as they read now.
    const TOutlineSimple* outline = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    // Waiting is possible only if the list holds the bytes itself, is otherwise empty and has
    // nothing pending, because EnsureDeltas reads for all headers from one place. The size test
    // makes sure that the kept bytes are as long as the source being read, so that a position in
    // one is valid in the other.
    const bool defer = fBytes && fDeferInference && firstNew == 0 && count > 0 && !fPendingBytes &&
                       (fCheckOnly || (outline && outline->DecodePending())) && int64_t(fBytes->size()) == aSize;
    // A list only checked names most regions by their shared peak alone (SharedPeak).
    const bool regionOnDemand = defer && fCheckOnly;
    reserve(firstNew + size_t(count));
    for (int i = 0; i < count; ++i)
        Add(NewHeader()).LoadHeader(aIn, axisCount, aSharedTuples, regionOnDemand);
    // The offset counts from the start of the glyph's data. It leads to the shared point numbers,
    // if there are any, and then to the deltas of each header in turn.
    aIn.MoveTo(start + dataOffset);
    const int64_t dataAt = aIn.At();
    // Taken out of the member so that these bytes serve this load only; unless they become
    // fPendingBytes below, they are released on return.
    std::shared_ptr<const std::string> bytes = std::move(fBytes);
    TPackedPointNumbers shared;
    if (tupleCount & cSharedPointNumbers) shared.LoadFrom(aIn);
    if (!defer) {
        for (size_t i = firstNew; i < size(); ++i)
            (*this)[i]->LoadData(aIn, shared, fDeferInference);
        return;
    }
    thread_local TPointNumberSummary summary;
    summary.From(shared, int(deltasPerHeader));
    // A list only checked names its regions and is read again for use: the phantom points'
    // deltas wait too.
    for (size_t i = firstNew; i < size(); ++i)
        (*this)[i]->CheckVariationData(aIn, summary, int(deltasPerHeader), !fCheckOnly);
    fPhantomsUnread = fCheckOnly;
    // Set only when every header has been checked. A header that raises leaves no pending bytes
    // behind, and the count goes up exactly when there are bytes to release.
    fPendingBytes = std::move(bytes);
    fPendingAt = dataAt;
    fPendingShared = tupleCount & cSharedPointNumbers;
    gPendingDeltaLists.fetch_add(1, std::memory_order_relaxed);
}

void TTupleVariationHeaders::LoadFromStream(foundation::TMemoryStream& aStream, const TVarTuples& aSharedTuples) {
    // A font's bytes in memory are read in place.
    packed::TByteSpan in{aStream.Memory(), aStream.GetSize(), aStream.Position()};
    Load(in, in.Size, aSharedTuples);
    // Reached only on success; if Load raises, the stream stays at the position it had before.
    aStream.SetPosition(in.Position);
}

void TTupleVariationHeaders::LoadFromStream(foundation::TStream& aStream, const TVarTuples& aSharedTuples) {
    if (auto* memory = dynamic_cast<foundation::TMemoryStream*>(&aStream))
        return LoadFromStream(*memory, aSharedTuples);
    packed::TStreamBytes in{aStream};
    Load(in, aStream.Size(), aSharedTuples);
}

// Reads the deltas that Load only checked, and does nothing if none are pending. It goes through
// the headers in list order over one stretch of bytes, so no header may be added, removed or moved
// while bytes are pending. fInferencePending keeps the value the check gave it: points not listed
// are still to be inferred after this.
void TTupleVariationHeaders::EnsureDeltas() const {
    if (!fPendingBytes) return;
    packed::TByteSpan in{reinterpret_cast<const uint8_t*>(fPendingBytes->data()),
                         int64_t(fPendingBytes->size()), fPendingAt};
    TPackedPointNumbers shared;
    if (fPendingShared) shared.LoadFrom(in);
    // The check read these bytes at the import and told what it found; nothing is told again.
    for (const auto& header : *this) {
        const int64_t start = in.At();
        header->ReadDeltas(in, shared, header->fPendingDeltaCount);
        header->fDeltasPending = false;
        header->EndVariationData(in, start, false);
    }
    // Releasing the bytes is what marks the list as read, so a second call returns at once.
    fPendingBytes.reset();
    fPhantomsUnread = false;
    gPendingDeltaLists.fetch_sub(1, std::memory_order_relaxed);
}

bool TTupleVariationHeaders::InterpolateFromDeltas(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple,
                                                   bool aAllowExtrapolation) const {
    std::vector<double> scalars;
    scalars.reserve(size());
    for (const auto& header : *this)
        scalars.push_back(header->CalcAxisScalar(aTuple, aAllowExtrapolation));
    return InterpolateScaled(aLayer, scalars);
}

bool TTupleVariationHeaders::InterpolateScaled(TBaseGlyphLayer& aLayer,
                                               const std::vector<double>& aScalars) const {
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    // Both steps are finished for all headers before the first delta is applied. aLayer may be the
    // default layer itself, and inferring after its points had moved would measure from the wrong
    // coordinates.
    EnsureDeltas();
    for (const auto& header : *this)
        header->EnsureInferred();
    if (defaultLayer && defaultLayer != &aLayer) aLayer.CopyFrom(*defaultLayer);
    for (size_t i = 0; i < size(); ++i)
        if (!(*this)[i]->ApplyScaled(aLayer, aScalars[i])) {
            // An incompatible header is active here, so a partly moved outline would be wrong. The
            // layer is left empty with the default metrics, and false tells the caller.
            aLayer.CreateOutlineEmpty();
            if (defaultLayer) aLayer.Metrics() = defaultLayer->Metrics();
            return false;
        }
    return true;
}

namespace {

// The point deltas of the headers active at a master, applied as InterpolateFromDeltas applies
// them, once the master's copy of the default points is decoded.
class TMasterPointDeltas final : public TDeferredContourChange {
public:
    explicit TMasterPointDeltas(std::shared_ptr<TTupleVariationHeaders> aHeaders)
        : fHeaders(std::move(aHeaders)) {}
    void Reserve(size_t aCount) { fActive.reserve(aCount); }
    void Add(TTupleVariationHeader& aHeader, double aScalar) { fActive.push_back({&aHeader, aScalar}); }
    const auto& Active() const { return fActive; }
    // Runs under the decoding lock, so headers that several masters share are inferred once, on
    // the default points as decoded, before any delta moves them.
    void Apply(TOutlineContours& aContours) const override {
        // The order matters: the deltas must be in memory to be inferred, and every header must be
        // inferred before the second loop moves a point, since aContours serves both as the
        // default coordinates and as the result.
        fHeaders->EnsureDeltas();
        for (const auto& [header, s] : fActive)
            header->InferFrom(aContours);
        for (const auto& [header, s] : fActive) {
            const TDeltaList& deltas = header->fDeltas;
            const int outlineDeltas = deltas.Count() - TDeltaList::cPhantomCount;
            int k = 0;
            for (int ci = 0; ci < aContours.Count() && k < outlineDeltas; ++ci) {
                TContour& contour = aContours.Get(ci);
                for (int pi = 0; pi < contour.Count() && k < outlineDeltas; ++pi, ++k) {
                    const TVarDelta& d = deltas[size_t(k)];
                    if (!d.available) continue;
                    TCoordinatePoint& point = contour.Get(pi).Coordinate;
                    point.X += s * d.delta.X;
                    point.Y += s * d.delta.Y;
                }
            }
        }
    }

private:
    // Keeps the headers the entries point into.
    std::shared_ptr<TTupleVariationHeaders> fHeaders;
    // One per master layer of every glyph: from the import's blocks, as the layers are.
    std::vector<std::pair<TTupleVariationHeader*, double>,
                TBlockAllocator<std::pair<TTupleVariationHeader*, double>>>
        fActive;
};

} // namespace

// Sets the layer up so that its points are made only when they are first read: the metrics at
// once, the points as a copy of the default outline with a TMasterPointDeltas to apply. On false
// nothing has been put off, and the caller runs InterpolateScaled instead.
bool TTupleVariationHeaders::DeferInterpolation(TBaseGlyphLayer& aLayer,
                                                const std::vector<double>& aScalars) {
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const TOutlineSimple* source = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    if (!source || !source->DecodePending() || defaultLayer == &aLayer) return false;
    // The change keeps the list alive until the points are read, which needs a shared owner. A
    // list held in any other way takes the eager form.
    std::shared_ptr<TTupleVariationHeaders> self = weak_from_this().lock();
    if (!self) return false;
    // The metrics below take the phantom points' deltas.
    if (fPhantomsUnread) EnsureDeltas();
    // Only what the eager form does without failing: an incompatible header active at the
    // master, or more deltas than points, take the eager form and its answer.
    const int points = source->NumberOfPoints();
    auto change = std::allocate_shared<TMasterPointDeltas>(TBlockAllocator<TMasterPointDeltas>(), self);
    change->Reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        const auto& header = (*this)[i];
        const double s = aScalars[i];
        // The same limit as in ApplyScaled, so both forms leave out the same headers and an
        // incompatible one without effect does not matter here either.
        if (std::fabs(s) <= 1e-4) continue;
        if (header->fIncompatible || header->DeltaCount() - TDeltaList::cPhantomCount > points) return false;
        change->Add(*header, s);
    }
    aLayer.Metrics() = defaultLayer->Metrics();
    if (!aLayer.CreateOutlineSimple().DeferCopyOf(*source, change)) {
        // The empty outline just created is removed again, so the eager form does not start from a
        // half-made layer.
        aLayer.Main().FreeOutline();
        return false;
    }
    // The phantom points' deltas need neither inference nor decoded points, so the metrics are
    // complete now even though the outline is not.
    for (const auto& [header, s] : change->Active()) {
        if (header->DeltaCount() < TDeltaList::cPhantomCount) continue;
        aLayer.Metrics().VFInc(s * header->PhantomDelta(0).X, s * header->PhantomDelta(1).X,
                               s * header->PhantomDelta(2).Y, s * header->PhantomDelta(3).Y);
    }
    // As a copy of the default layer leaves the glyph's layers.
    fLayers->InvalidateInstance();
    fLayers->InvalidateCompatibility();
    return true;
}

namespace {

// The glyphs' lists measure the same regions at the same masters, a region mostly at the place
// of its list where the previous glyph's list had it: the scalar last measured at each place and
// location is kept with the region, all compared bit for bit, so it is the one measuring gives.
class TScalarMemo {
public:
    struct TEntry {
        TVarTuple Start, Peak, End;
        double Scalar = 0;
        bool Set = false;
    };
    struct TRow {
        TVarTuple Location;
        std::vector<TEntry> Entries;
    };
    // Stricter than comparing values: 0.0 and -0.0 count as different. The worst that can follow
    // is that a scalar is measured once more.
    static bool Same(const TVarTuple& a, const TVarTuple& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
        return true;
    }
    // Layers come master by master for a glyph, glyph by glyph: the row looked for is mostly one
    // of the last.
    TRow& RowOf(const TVarTuple& aLocation) {
        for (auto row = fRows.rbegin(); row != fRows.rend(); ++row)
            if (Same(row->Location, aLocation)) return *row;
        // At 64 locations the row added first goes, however recently it was used. A deque leaves
        // references to its other rows valid when one is dropped in front or added at the back.
        if (fRows.size() >= cMaxRows) fRows.pop_front();
        fRows.push_back({aLocation, {}});
        return fRows.back();
    }
    static double Scalar(TRow& aRow, size_t aPlace, const TTupleVariationHeader& aHeader) {
        // Resized before the reference to the entry is taken, because growing the vector may move
        // its entries. New entries have Set false and so are measured on first use.
        if (aPlace >= aRow.Entries.size()) aRow.Entries.resize(aPlace + 1);
        TEntry& entry = aRow.Entries[aPlace];
        if (entry.Set && Same(entry.Peak, aHeader.fPeakTuple) && Same(entry.Start, aHeader.fStartTuple) &&
            Same(entry.End, aHeader.fEndTuple))
            return entry.Scalar;
        entry.Scalar = aHeader.CalcAxisScalar(aRow.Location, false);
        entry.Start.Assign(aHeader.fStartTuple);
        entry.Peak.Assign(aHeader.fPeakTuple);
        entry.End.Assign(aHeader.fEndTuple);
        entry.Set = true;
        return entry.Scalar;
    }

private:
    static constexpr size_t cMaxRows = 64;
    std::deque<TRow> fRows;
};

} // namespace

void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster) {
    // A master that already has a layer keeps it; its outline is not made again.
    if (!fLayers || fLayers->FindByMaster(aMaster)) return;
    TGlyphLayerMaster& layer = fLayers->AddMaster(aMaster);
    thread_local TScalarMemo memo;
    TScalarMemo::TRow& row = memo.RowOf(aMaster->GetTuple());
    thread_local std::vector<double> scalars;
    // Kept per thread for its storage only; each element is written below before it is used.
    scalars.resize(size());
    for (size_t i = 0; i < size(); ++i)
        scalars[i] = TScalarMemo::Scalar(row, i, *(*this)[i]);
    if (DeferInterpolation(layer, scalars)) return;
    InterpolateScaled(layer, scalars);
}

void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster, const std::vector<double>& aScalars) {
    if (!fLayers || fLayers->FindByMaster(aMaster)) return;
    // Tested before AddMaster, so a wrong number of scalars raises without leaving an empty layer
    // behind.
    if (aScalars.size() != size()) RaiseIndexOutOfRange(int(aScalars.size()));
    TGlyphLayerMaster& layer = fLayers->AddMaster(aMaster);
    if (DeferInterpolation(layer, aScalars)) return;
    InterpolateScaled(layer, aScalars);
}

bool TTupleVariationHeaders::FullyCompatible() const {
    for (const auto& header : *this)
        if (header->fIncompatible) return false;
    return true;
}

// Gives the greatest distance between the deltas of one header and those of another times aFactor;
// 0 means that the first is exactly that multiple of the second. With factor 2, the deltas (10, 3)
// and (5, 0) are 3 apart. The second list must be at least as long as the first.
double TTupleVariationHeaders::MaxDeltaDistance(int aIndex, int aOtherIndex, double aFactor) const {
    EnsureDeltas();
    const TDeltaList& mine = Get(aIndex).fDeltas;
    const TDeltaList& other = Get(aOtherIndex).fDeltas;
    double result = 0;
    for (size_t k = 0; k < mine.size(); ++k) {
        if (k >= other.size()) RaiseIndexOutOfRange(int(k));
        const double dx = mine[k].delta.X - aFactor * other[k].delta.X;
        const double dy = mine[k].delta.Y - aFactor * other[k].delta.Y;
        result = std::max(result, std::hypot(dx, dy));
    }
    return result;
}

// ---- Writing -------------------------------------------------------------------------------------

namespace {

// The longest span tried when looking for points to leave out. It bounds the search on long
// contours, where each start is tried with each length.
constexpr int cSpanLimit = 64;
// The largest value that fits the 12 bits of cTupleCountMask and cTupleIndexMask; it limits both
// the headers of a glyph and the shared tuples.
constexpr int cMaxTupleCount = 4095;

int PointsInRange(int aFrom, int aTo, int aCount) {
    // Both ends count, and the range may run past the last point: of ten points, 8 to 1 are the
    // four points 8, 9, 0, 1.
    return aTo >= aFrom ? aTo - aFrom + 1 : aCount - aFrom + aTo + 1;
}

int32_t MeasuredSize(const std::function<void(foundation::TStream&)>& aWrite) {
    foundation::TMemoryStream stream;
    aWrite(stream);
    return int32_t(stream.GetSize());
}

} // namespace

// Builds three lists of point numbers and measures each together with its deltas: all points, the
// points of changed contours, and the same less those the reader can infer. The smallest becomes
// the header's own list. All three are kept, because ChooseSharedPointNumbers may find that
// another one is cheaper when shared.
void TTupleVariationHeader::PrepareForSave() {
    fHasPrivatePointNumbers = true;
    fPPN0.Reset();
    fPPN0.fUseAll = true;
    const auto measure = [this](const TPackedPointNumbers& aNumbers, int32_t& aVarSize, int32_t& aTotal) {
        aVarSize = MeasuredSize([&](foundation::TStream& s) { WritePackedDeltas(s, aNumbers); });
        aTotal = aNumbers.CalcDataSize() + aVarSize;
    };
    measure(fPPN0, fVarSize0, fTotalSize0);
    CalcPointNumbers(fPPN1, false);
    measure(fPPN1, fVarSize1, fTotalSize1);
    CalcPointNumbers(fPPN2, true);
    measure(fPPN2, fVarSize2, fTotalSize2);

    const TPackedPointNumbers* chosen = &fPPN2;
    fTotalSizeMin = fTotalSize2;
    // Equal sizes go to the simpler list: sizes 40, 25, 25 choose the second, and 25, 25, 25 the
    // first.
    if (fTotalSize1 >= fTotalSize0 && fTotalSize2 >= fTotalSize0)
        chosen = &fPPN0, fTotalSizeMin = fTotalSize0;
    else if (fTotalSize0 >= fTotalSize1 && fTotalSize2 >= fTotalSize1)
        chosen = &fPPN1, fTotalSizeMin = fTotalSize1;
    fPrivatePointNumbers.AssignEx(*chosen);
}

void TTupleVariationHeader::CalcPointNumbers(TPackedPointNumbers& aNumbers, bool aInfer) {
    aNumbers.Reset();
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const TOutlineSimple* outline = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    if (outline) {
        int first = 0;
        for (int ci = 0; ci < outline->ContourCount(); first += outline->Contour(ci).Count(), ++ci) {
            // Fewer deltas than points would make the range checks on this contour read past the
            // list.
            if (first + outline->Contour(ci).Count() > fDeltas.Count()) RaiseIndexOutOfRange(fDeltas.Count());
            CollectContourPointNumbers(aNumbers, outline->Contour(ci), first, aInfer);
        }
        // Spans are followed round the contour and may pass its end, so the numbers can come out
        // of order, while SaveToFontStream needs them ascending. The phantom points come after the
        // sort because their numbers are higher than all points.
        std::sort(aNumbers.begin(), aNumbers.end());
        for (int i = first; i < fDeltas.Count(); ++i)
            if (fDeltas[size_t(i)].Active()) aNumbers.Add(i);
    } else {
        for (int i = 0; i < fDeltas.Count(); ++i)
            if (fDeltas[size_t(i)].Active()) aNumbers.Add(i);
    }
    // No point moves, so the header has no effect; SaveToStream removes it from the list.
    if (aNumbers.empty()) fEmpty = true;
}

void TTupleVariationHeader::CollectContourPointNumbers(TPackedPointNumbers& aNumbers,
                                                       const TContour& aContour, int aFirst,
                                                       bool aInfer) const {
    const int count = aContour.Count();
    // A contour that does not move is left out entirely, and the reader then leaves it in place.
    if (count == 0 || fDeltas.Active(aFirst, count) == 0) return;
    if (fDeltas.Same(aFirst, count)) {
        // The reader gives the one delta to every untouched point of the contour.
        aNumbers.Add(aFirst);
        return;
    }
    int s0 = 0, e0 = 0;
    if (!aInfer || !FindFirstInferableSpan(aContour, aFirst, s0, e0)) {
        for (int i = 0; i < count; ++i)
            aNumbers.Add(aFirst + i);
        return;
    }
    // Lists the points between the inferable spans, both ends included, and leaves out those
    // inside. With ten points and the spans 2 to 6 and 7 to 9, it adds 6 and 7, then 9, 0, 1 and
    // 2; the points 3, 4, 5 and 8 are inferred by the reader.
    int e = e0;
    for (;;) {
        int s = 0, next = 0;
        const bool found = FindNextInferableSpan(aContour, aFirst, e, s0, s, next);
        const int stop = found ? s : s0;
        for (int i = e;; i = (i + 1) % count) {
            aNumbers.Add(aFirst + i);
            if (i == stop) break;
        }
        if (!found) break;
        e = next;
    }
}

// Tests whether every point strictly between the two ends gets its exact delta from InferDelta,
// the function the reader uses. A single difference on either axis rejects the span.
bool TTupleVariationHeader::CanInferSpan(const TContour& aContour, int aFirst, int aStart, int aEnd) const {
    const int count = aContour.Count();
    const TCoordinatePoint ps = aContour.Get(aStart).Coordinate.Rounded();
    const TCoordinatePoint pe = aContour.Get(aEnd).Coordinate.Rounded();
    const TPoint ds = fDeltas[size_t(aFirst + aStart)].delta, de = fDeltas[size_t(aFirst + aEnd)].delta;
    for (int k = (aStart + 1) % count; k != aEnd; k = (k + 1) % count) {
        const TCoordinatePoint pk = aContour.Get(k).Coordinate;
        const TPoint dk = fDeltas[size_t(aFirst + k)].delta;
        if (InferDelta(ps.X, pe.X, pk.X, int16_t(ds.X), int16_t(de.X)) != int16_t(dk.X) ||
            InferDelta(ps.Y, pe.Y, pk.Y, int16_t(ds.Y), int16_t(de.Y)) != int16_t(dk.Y))
            return false;
    }
    return true;
}

bool TTupleVariationHeader::FindFirstInferableSpan(const TContour& aContour, int aFirst, int& aStart,
                                                   int& aEnd) const {
    const int count = aContour.Count();
    // Tries the longest spans first and takes the first that fits. A span needs three points to
    // have one inside, and it stops one short of the whole contour, so a contour of three points
    // or fewer has none.
    for (int n = std::min(count - 1, cSpanLimit); n >= 3; --n)
        for (int s = 0; s < count; ++s)
            if (CanInferSpan(aContour, aFirst, s, (s + n - 1) % count)) {
                aStart = s, aEnd = (s + n - 1) % count;
                return true;
            }
    return false;
}

bool TTupleVariationHeader::FindNextInferableSpan(const TContour& aContour, int aFirst, int aP, int aQ,
                                                  int& aStart, int& aEnd) const {
    const int count = aContour.Count();
    // Only the points from the end of the last span round to the start of the first are searched,
    // so spans cannot overlap but may share an end point.
    const int c = PointsInRange(aP, aQ, count);
    bool found = false;
    for (int n = std::min(c, cSpanLimit); n >= 3; --n)
        for (int k = 0; k + n <= c; ++k) {
            const int s = (aP + k) % count, e = (s + n - 1) % count;
            if (!CanInferSpan(aContour, aFirst, s, e)) continue;
            // A later span wins when it ends no further from p than the best one starts.
            if (!found || PointsInRange(aP, e, count) <= PointsInRange(aP, aStart, count)) {
                aStart = s, aEnd = e;
                found = true;
            }
        }
    return found;
}

void TTupleVariationHeader::WritePackedDeltas(foundation::TStream& aStream,
                                              const TPackedPointNumbers& aNumbers) const {
    // All X values come before the Y values, as ReadDeltas expects them, and both are in the order
    // of the point numbers.
    TPackedDeltas xs, ys;
    const auto add = [&](int aIndex) {
        if (aIndex < 0 || aIndex >= fDeltas.Count()) RaiseIndexOutOfRange(aIndex);
        xs.Add(fDeltas[size_t(aIndex)].delta.X);
        ys.Add(fDeltas[size_t(aIndex)].delta.Y);
    };
    if (aNumbers.fUseAll)
        for (int i = 0; i < fDeltas.Count(); ++i)
            add(i);
    else
        for (int32_t index : aNumbers)
            add(index);
    xs.SaveToStream(aStream);
    ys.SaveToStream(aStream);
}

void TTupleVariationHeader::WriteVariationData(foundation::TStream& aStream,
                                               const TPackedPointNumbers& aSharedPointNumbers) const {
    // Mirrors ReadDeltas: the header's own point numbers first, then its deltas. Shared numbers
    // are not written here, as SaveToStream writes them once for the glyph.
    if (fHasPrivatePointNumbers) fPrivatePointNumbers.SaveToFontStream(aStream);
    WritePackedDeltas(aStream, fHasPrivatePointNumbers ? fPrivatePointNumbers : aSharedPointNumbers);
}

bool TTupleVariationHeader::NeedsIntermediateRegion() const {
    const auto differs = [](double a, double b) { return std::fabs(a - b) > 1e-4; };
    for (size_t l = 0; l < fPeakTuple.size(); ++l) {
        const double peak = fPeakTuple[l];
        const double start = l < fStartTuple.size() ? fStartTuple[l] : 0;
        const double end = l < fEndTuple.size() ? fEndTuple[l] : 0;
        // False when start and end are what the peak alone implies, so they need not be stored.
        // The peak 0.5 with the region 0 to 0.5 needs none, with 0 to 1 it does. Axes missing from
        // a shorter tuple count as 0.
        if (peak < 0 ? differs(start, peak) || differs(end, 0) : differs(start, 0) || differs(end, peak))
            return true;
    }
    return false;
}

void TTupleVariationHeader::SaveToStreams(foundation::TStream& aStreamHeaders,
                                          foundation::TStream& aStreamData, TVarTuples& aSharedTuples,
                                          const TPackedPointNumbers& aSharedPointNumbers) {
    const int64_t start = aStreamData.Position();
    // The data is written first, because the header record opens with its size.
    WriteVariationData(aStreamData, aSharedPointNumbers);
    const int64_t size = aStreamData.Position() - start;
    // The record has 16 bits for the size; a larger block would be cut silently.
    if (size > 0xFFFF) RaiseFontExceptionFmt("Tuple variation data too large (%d bytes)", {int(size)});
    fVariationDataSize = uint16_t(size);
    WriteUInt16BE(aStreamHeaders, fVariationDataSize);

    // The peak is written as an index into the shared tuples, not embedded, so saving a glyph can
    // lengthen aSharedTuples. The tuples must therefore be saved after the last glyph for all
    // indexes to be covered.
    const int index = aSharedTuples.Force(fPeakTuple);
    if (aSharedTuples.Count() > cMaxTupleCount) Raise("Too many shared tuples.");
    const bool intermediate = NeedsIntermediateRegion();
    WriteUInt16BE(aStreamHeaders, uint32_t(index) | (intermediate ? cIntermediateRegion : 0) |
                                      (fHasPrivatePointNumbers ? cPrivatePointNumbers : 0));
    if (intermediate) {
        fStartTuple.SaveToStream(aStreamHeaders);
        fEndTuple.SaveToStream(aStreamHeaders);
    }
}

const IPackedPointNumbers* TTupleVariationHeader::Candidate(int aIndex, int32_t& aVarSize) const {
    switch (aIndex) {
    case 0:
        aVarSize = fVarSize0;
        return &fPPN0;
    case 1:
        aVarSize = fVarSize1;
        return &fPPN1;
    case 2:
        aVarSize = fVarSize2;
        return &fPPN2;
    // A null pointer tells that there are no more candidates.
    default:
        return nullptr;
    }
}

void TTupleVariationHeaders::ChooseSharedPointNumbers(TPackedPointNumbers& aSharedPointNumbers) {
    TPackedOptimizer optimizer;
    for (const auto& header : *this)
        optimizer.AddItem(*header);
    const TPackedSet* set = optimizer.CalcCandidate();
    // With nothing worth sharing, each header keeps its private numbers from PrepareForSave.
    if (!set) return;
    aSharedPointNumbers.AssignEx(dynamic_cast<const TPackedPointNumbers&>(set->PointNumbers()));
    for (const auto& match : *set)
        for (const auto& header : *this)
            if (static_cast<const IPackedCandidateHeader*>(header.get()) == match->TupleVariationHeader)
                header->fHasPrivatePointNumbers = false;
}

void TTupleVariationHeaders::SaveToStream(foundation::TStream& aStream, TVarTuples& aSharedTuples) {
    // Has to come before the loop below erases headers, since the pending bytes are read in the
    // order of the list as it was loaded.
    EnsureDeltas();
    // Nothing at all is written for a glyph with an incompatible header.
    if (!FullyCompatible()) return;
    if (Count() > cMaxTupleCount) {
        RaiseFontExceptionFmt("Too many tuple variation headers (%d) for glyph %d",
                              {Count(), fLayers ? int(fLayers->GlyphIndex()) : -1});
    }
    // Goes backwards so that an erased header does not shift those still to be visited. The
    // headers are removed from the list itself, not only from the output.
    for (int i = Count() - 1; i >= 0; --i) {
        Get(i).PrepareForSave();
        if (Get(i).fEmpty) erase(begin() + i);
    }
    if (empty()) return;
    TPackedPointNumbers shared;
    ChooseSharedPointNumbers(shared);
    // Two streams, because the format puts all header records before the first delta, while the
    // size in each record is known only once its data is written.
    foundation::TMemoryStream headers, data;
    for (const auto& header : *this)
        header->SaveToStreams(headers, data, aSharedTuples, shared);
    // The four bytes are the count and offset words. Two headers without a stored region take
    // eight bytes, so their data begins at 12.
    const int64_t dataOffset = headers.GetSize() + 4;
    if (dataOffset > 0xFFFF)
        RaiseFontExceptionFmt("Tuple variation headers too large (%d bytes)", {int(dataOffset)});
    WriteUInt16BE(aStream, uint32_t(Count()) | (shared.IsEmpty() ? 0 : cSharedPointNumbers));
    WriteUInt16BE(aStream, uint32_t(dataOffset));
    aStream.WriteBuffer(headers.Memory(), headers.GetSize());
    if (!shared.IsEmpty()) shared.SaveToFontStream(aStream);
    aStream.WriteBuffer(data.Memory(), data.GetSize());
}

} // namespace fontengine
