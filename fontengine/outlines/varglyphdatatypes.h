// The glyph variations of a variable TrueType font: per glyph a list of tuple variation headers,
// each a region of the design space with one delta per outline point (or component) and per
// phantom point, read from the glyph's GlyphVariationData in gvar, and applied at a location to
// build the glyph's outline and metrics there.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/varheaders.h"
#include "foundation/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TBaseGlyphLayer;
class TGlyphLayers;
class TFontMaster;
class TContour;
class TOutlineContours;
struct TPointNumberSummary;

// The shared tuples of gvar; entry i is the peak that shared-tuple index i designates.
class TVarTuples : public std::vector<TVarTuple> {
public:
    // Appends aTupleCount tuples of aAxisCount F2DOT14 coordinates; raises FontException when the
    // stream holds fewer.
    void LoadFromStream(foundation::TStream& aStream, int aTupleCount, int aAxisCount);
    // Every coordinate as F2DOT14, without a count.
    void SaveToStream(foundation::TStream& aStream) const;
    // The index of the first equal tuple; appends a copy when none is equal.
    int Force(const TVarTuple& aVarTuple);
    int Count() const { return int(size()); }
    const TVarTuple& Get(int aIndex) const;
    // The number of coordinates of each tuple as read, which the glyph data's tuples share.
    int AxisCount() const { return fAxisCount; }
    void SetAxisCount(int aValue) { fAxisCount = aValue; }

private:
    int fAxisCount = 0;
};

class TPackedPointNumbers : public TIntegerList, public IPackedPointNumbers {
public:
    // Every point, phantom points included; the list itself is not used.
    bool fUseAll = false;

    bool IsEmpty() const { return !fUseAll && empty(); }
    // Appends the point numbers or sets fUseAll; raises FontException when the data ends first.
    void LoadFromFontStream(foundation::TStream& aStream);
    // The same from a source of the packed reader (a span or a stream).
    template <class TSource> void LoadFrom(TSource& aIn);
    // Count, then runs of differences; the entries must ascend. A count beyond the 15 bits of the
    // format raises FontException rather than writing a count that reads back as another.
    void SaveToFontStream(foundation::TStream& aStream) const;
    int32_t CalcDataSize() const override;
    void AssignEx(const TPackedPointNumbers& aSource);
    bool MatchesEx(const TPackedPointNumbers& aOther) const;
    bool MatchesEx(const IPackedPointNumbers& aOther) const override;
    void Reset();
    void LogValues() const;
};

// The delta of one point or component; only available (touched) deltas move outline points.
struct TVarDelta {
    bool available = false;
    TPoint delta;

    void ProcessDelta(int16_t aDiffX, int16_t aDiffY) {
        available = true;
        delta.X += aDiffX, delta.Y += aDiffY;
    }
    void ProcessInferredDelta(int16_t aDiffX, int16_t aDiffY) {
        available = true;
        delta.X = aDiffX, delta.Y = aDiffY;
    }
    bool Same(const TPoint& aOther) const { return delta == aOther; }
    bool Active() const { return delta.X != 0 || delta.Y != 0; }
};

// One entry per point (or component), then the four phantom points: horizontal origin, advance
// width, vertical origin, advance height.
// A list per header of every glyph an import reads: its storage comes from the import's blocks.
class TDeltaList : public std::vector<TVarDelta, TBlockAllocator<TVarDelta>> {
public:
    static constexpr int cPhantomCount = 4;
    void Init(int aCount) { assign(size_t(std::max(aCount, 0)), TVarDelta()); }
    void AddDelta(int32_t aX, int32_t aY) { push_back({true, {aX, aY}}); }
    int Count() const { return int(size()); }
    int Active(int aIndex, int aCount) const;
    bool Same(int aIndex, int aCount) const;
};

// The deltas of one component's 2x2 transform; only headers built from masters carry them.
struct TVarCompMatrix {
    double DeltaxScale = 0, DeltayScale = 0, Deltascale01 = 0, Deltascale10 = 0;
};
using TVarCompMatrixList = std::vector<TVarCompMatrix>;

// Read by the thousand in an import: from its blocks (TBlockAllocated).
class TTupleVariationHeader : public TVarBaseHeader, public IPackedCandidateHeader, public TBlockAllocated {
public:
    FOUNDATION_CLASS(TTupleVariationHeader, FontException);
    // Read from a font: no axes, so never extrapolated.
    explicit TTupleVariationHeader(TGlyphLayers* aLayers) : fLayers(aLayers) {}
    TTupleVariationHeader(TGlyphLayers* aLayers, const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                          const TVarTuple& aEndTuple, const TVariationAxes* aVariationAxes)
        : TVarBaseHeader(aStartTuple, aPeakTuple, aEndTuple, aVariationAxes), fLayers(aLayers) {}

    bool fHasPrivatePointNumbers = false;
    TPackedPointNumbers fPrivatePointNumbers;
    uint16_t fVariationDataSize = 0;
    TGlyphLayers* fLayers; // not owned
    TDeltaList fDeltas;
    TVarCompMatrixList fTransform;

    // One TupleVariationHeader record; a shared-tuple index beyond aSharedTuples raises the list
    // index error.
    void LoadFromStream(foundation::TStream& aStream, int aAxisCount, const TVarTuples& aSharedTuples);
    // The header's serialised data at the stream's position. Without private point numbers the
    // shared ones are used; when those are empty too, raises "No Point Numbers".
    // With aDeferInference, untouched deltas are inferred only when first needed, while the default
    // outline is still to be decoded.
    void LoadVariationData(foundation::TStream& aStream, const TPackedPointNumbers& aSharedPointNumbers,
                           bool aDeferInference = false);
    // The deltas are still to be read from the font's bytes (a list that reads them at their first
    // use); the count and the phantom points' deltas are known. fDeltas and what reads it (Apply,
    // Useless, the writers) wait for the list's EnsureDeltas.
    bool DeltasPending() const { return fDeltasPending; }
    // The number of deltas, phantom points included, read or still to be read.
    int DeltaCount() const { return fDeltasPending ? fPendingDeltaCount : fDeltas.Count(); }
    // The delta of phantom point aIndex (0 to 3); the header has at least the phantom points.
    TPoint PhantomDelta(int aIndex) const {
        return fDeltasPending ? fPendingPhantoms[aIndex]
                              : fDeltas[size_t(fDeltas.Count() - TDeltaList::cPhantomCount + aIndex)].delta;
    }
    // The deltas of the points the data leaves untouched are still to be inferred from the default
    // outline (LoadFromStream of a list that defers inference).
    bool InferencePending() const { return fInferencePending; }
    // Infers them now from the default layer's outline, or from aDefaultContours, the default
    // outline's points.
    void EnsureInferred() {
        if (fInferencePending) InferUntouchedDeltas();
    }
    void InferFrom(const TOutlineContours& aDefaultContours) {
        if (fInferencePending) InferUntouchedDeltas(aDefaultContours);
    }
    // The shared tuple whose implied region the record read named (a shared peak, no intermediate
    // region), or -1: records with the same index name the same region.
    int SharedPeak() const { return fSharedPeak; }
    // The region of peak aPeak without an intermediate region: the tuples of a header only checked
    // that names a shared peak (TTupleVariationHeaders::fCheckOnly).
    void SetImpliedRegion(const TVarTuple& aPeak);
    // Adds the deltas scaled at aTuple to aLayer; false when the header is incompatible and active.
    bool Apply(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
    // The same with the header's scalar at the location already measured.
    bool ApplyScaled(TBaseGlyphLayer& aLayer, double aScalar) const;
    bool Useless() const override;
    void AddDelta(int32_t aX, int32_t aY) { fDeltas.AddDelta(aX, aY); }
    // The header as made for aLayers, its storage kept, to be read again.
    void Reuse(TGlyphLayers* aLayers);

    // ---- Writing
    // The three candidate point lists (all points, every point of each moving contour, only the
    // points a reader cannot infer), their packed-delta sizes and totals.
    TPackedPointNumbers fPPN0, fPPN1, fPPN2;
    int32_t fVarSize0 = 0, fVarSize1 = 0, fVarSize2 = 0;
    int32_t fTotalSize0 = 0, fTotalSize1 = 0, fTotalSize2 = 0;
    int32_t fTotalSizeMin = 0;
    // No delta of the header is non-zero.
    bool fEmpty = false;

    // Fills the candidates and keeps the cheapest (the earlier on ties) as private point numbers.
    void PrepareForSave();
    void CalcPointNumbers(TPackedPointNumbers& aNumbers, bool aInfer);
    // Appends the TupleVariationHeader record and the serialised data; adds the peak to the
    // shared tuples.
    void SaveToStreams(foundation::TStream& aStreamHeaders, foundation::TStream& aStreamData,
                       TVarTuples& aSharedTuples, const TPackedPointNumbers& aSharedPointNumbers);
    void WriteVariationData(foundation::TStream& aStream,
                            const TPackedPointNumbers& aSharedPointNumbers) const;
    // The X deltas of the listed points, then the Y deltas, as two packed-delta sequences.
    void WritePackedDeltas(foundation::TStream& aStream, const TPackedPointNumbers& aNumbers) const;
    bool NeedsIntermediateRegion() const;

    const IPackedPointNumbers* Candidate(int aIndex, int32_t& aVarSize) const override;
    int32_t TotalSizeMin() const override { return fTotalSizeMin; }

private:
    friend class TTupleVariationHeaders;
    // The record at the source's position (a span of the font's bytes or a stream over them).
    // With aRegionOnDemand, a record naming a shared peak's implied region leaves the tuples to
    // SetImpliedRegion.
    template <class TSource>
    void LoadHeader(TSource& aIn, int aAxisCount, const TVarTuples& aSharedTuples, bool aRegionOnDemand);
    template <class TSource>
    void LoadData(TSource& aIn, const TPackedPointNumbers& aSharedPointNumbers, bool aDeferInference);
    // The point numbers and deltas of the data at the source's position, without inferring or the
    // size check; returns whether the numbers name every point.
    template <class TSource>
    bool ReadDeltas(TSource& aIn, const TPackedPointNumbers& aSharedPointNumbers, int aCount);
    // Reads the data as LoadVariationData does, with its checks, errors and warning, but keeps only
    // the phantom points' deltas (none without aPhantoms: the runs are only stepped over); the
    // deltas become pending. aShared sums up the shared point numbers.
    template <class TSource>
    void CheckVariationData(TSource& aIn, const TPointNumberSummary& aShared, int aCount, bool aPhantoms);
    // The stated size places the next header's data.
    template <class TSource> void EndVariationData(TSource& aIn, int64_t aStart, bool aWarn) const;
    void InferUntouchedDeltas();
    void InferUntouchedDeltas(const TOutlineContours& aDefaultContours);
    bool fInferencePending = false;
    bool fDeltasPending = false;
    int fSharedPeak = -1;
    int fPendingDeltaCount = 0;
    TPoint fPendingPhantoms[TDeltaList::cPhantomCount];
    void CollectContourPointNumbers(TPackedPointNumbers& aNumbers, const TContour& aContour, int aFirst,
                                    bool aInfer) const;
    bool CanInferSpan(const TContour& aContour, int aFirst, int aStart, int aEnd) const;
    bool FindFirstInferableSpan(const TContour& aContour, int aFirst, int& aStart, int& aEnd) const;
    bool FindNextInferableSpan(const TContour& aContour, int aFirst, int aP, int aQ, int& aStart,
                               int& aEnd) const;
};

// The glyph variations of one glyph, in the order of the file. Held by a shared pointer, the
// master layers it generates over a default outline still to be decoded keep a share and are
// built at their first read.
class TTupleVariationHeaders : public TObjectVarHeaderList<TTupleVariationHeader>,
                               public std::enable_shared_from_this<TTupleVariationHeaders> {
public:
    // The most deltas the headers of one glyph hold together; crafted data that repeats "all
    // points" in many headers cannot make the reader allocate without bound.
    static constexpr int64_t cMaxDeltaCount = int64_t(1) << 22;

    explicit TTupleVariationHeaders(TGlyphLayers* aLayers);
    ~TTupleVariationHeaders() override;

    TGlyphLayers* Layers() const { return fLayers; }
    // The headers read next infer untouched deltas only when a layer is built from them, where
    // the default outline is still to be decoded: the reader of a read-only import.
    bool fDeferInference = false;
    // With deferred bytes, the headers read next keep their deltas for their first use whatever
    // the default outline (a composite's too): the reader of a glyph whose layers wait. Their
    // data is only checked, the phantom points' deltas read at the first use too, and a header
    // naming a shared peak leaves its tuples to SetImpliedRegion.
    bool fCheckOnly = false;
    // One GlyphVariationData block at the stream's position; the tuples have the shared tuples'
    // axis count. Bad data raises FontException or the list index error.
    void LoadFromStream(foundation::TStream& aStream, const TVarTuples& aSharedTuples);
    void LoadFromStream(foundation::TMemoryStream& aStream, const TVarTuples& aSharedTuples);
    // The bytes of the stream LoadFromStream reads next (it takes them). Where the default outline
    // is still to be decoded, the headers' data is then checked at once but their deltas are kept
    // only at their first use, read again from these bytes.
    void SetDeferredBytes(std::shared_ptr<const std::string> aBytes) { fBytes = std::move(aBytes); }
    // Reads the deltas still to be read; the headers' deltas are all there afterwards. Runs under
    // the outline decoding lock or in the import.
    void EnsureDeltas() const;
    // LoadFromStream of the block at aAt of aBytes, a gvar table (with SetDeferredBytes of them);
    // with aQuiet the headers tell nothing of their data (the import read it before and told).
    void LoadFromBytes(std::shared_ptr<const std::string> aBytes, int64_t aAt, const TVarTuples& aSharedTuples,
                       bool aQuiet);
    // Some headers' deltas are still to be read from the font's bytes.
    bool DeltasWaiting() const { return fPendingBytes != nullptr; }
    // The list becomes an empty one of aLayers, keeping its headers' storage for the next read.
    void Recycle(TGlyphLayers* aLayers);
    // The glyphs (lists) whose deltas are still to be read, over all fonts.
    static long PendingDeltaLists();
    // A glyph whose variation data is kept unread counts too, from its import to its first read.
    static void CountPendingDeltaLists(long aChange);
    // Writes one GlyphVariationData block at the stream's position; headers without a non-zero
    // delta are removed from the list first. Nothing is written when a header is incompatible or
    // none is left.
    void SaveToStream(foundation::TStream& aStream, TVarTuples& aSharedTuples);
    // The point numbers several headers can share, or an empty list; the headers that use them
    // lose their private point numbers.
    void ChooseSharedPointNumbers(TPackedPointNumbers& aSharedPointNumbers);
    // aLayer becomes the default master's outline and metrics moved by every header at aTuple;
    // false (with an empty outline and the default metrics) where an incompatible header is active.
    bool InterpolateFromDeltas(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple,
                               bool aAllowExtrapolation) const;
    // Adds and fills a layer for aMaster unless the glyph has one. The layer's metrics are set
    // now; its simple outline is built at its first read where the default outline is still to
    // be decoded.
    void GenerateLayer(TFontMaster* aMaster);
    // The same with each header's scalar at aMaster (CalcAxisScalar of its tuple, without
    // extrapolation) measured already.
    void GenerateLayer(TFontMaster* aMaster, const std::vector<double>& aScalars);
    bool FullyCompatible() const;
    void TestInterpolator(const TVariationAxes&) const {}
    // The largest distance between a delta of header aIndex and aFactor times the same delta of
    // header aOtherIndex.
    double MaxDeltaDistance(int aIndex, int aOtherIndex, double aFactor) const;
    double Deviation(int aIndex, int aOtherIndex, double aFactor) const override {
        return MaxDeltaDistance(aIndex, aOtherIndex, aFactor);
    }

private:
    // The deferred form of InterpolateFromDeltas at a master; false where it does not apply (the
    // layer is then untouched).
    // aScalars holds each header's scalar at the master.
    bool DeferInterpolation(TBaseGlyphLayer& aLayer, const std::vector<double>& aScalars);
    // InterpolateFromDeltas with each header's scalar at the location already measured.
    bool InterpolateScaled(TBaseGlyphLayer& aLayer, const std::vector<double>& aScalars) const;
    // LoadFromStream from a source of the packed reader; aSize is the size of the stream read.
    template <class TSource> void Load(TSource& aIn, int64_t aSize, const TVarTuples& aSharedTuples);

    std::unique_ptr<TTupleVariationHeader> NewHeader();

    TGlyphLayers* fLayers; // not owned
    std::shared_ptr<const std::string> fBytes;
    // Headers of an earlier read, kept by Recycle for the next.
    std::vector<std::unique_ptr<TTupleVariationHeader>> fSpare;
    // The bytes the pending headers' data is read from again, where it starts, and whether shared
    // point numbers lead it; no bytes once the deltas are read.
    mutable std::shared_ptr<const std::string> fPendingBytes;
    int64_t fPendingAt = 0;
    bool fPendingShared = false;
    // The pending headers' phantom deltas are still to be read too (a list only checked).
    mutable bool fPhantomsUnread = false;
};

// One coordinate of an untouched point from the references around it: their delta where it lies
// beyond one of them, the proportional blend (halves to even) between them.
int16_t InferDelta(double a, double b, double c, int16_t dA, int16_t dB);

} // namespace fontengine
