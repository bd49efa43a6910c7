/*
 * Reads the variation data of a glyph from the gvar table and applies it to glyph layers. A header
 * list reads its tuple headers first and then the data block, where each header takes its point
 * numbers and packed deltas; points of a simple outline without a delta get one inferred from
 * their contour neighbours. Interpolation starts from a copy of the default layer and adds each
 * header's deltas, scaled by how strongly its region applies at the wanted location. Deltas are
 * matched by position alone, outline points or components first and phantom points last, so a
 * layer must have the structure of the default one.
 */
#include "fontengine/variations/varglyphdatatypes.h"

#include "fontengine/model/streamhelpers.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/packeddeltas.h"
#include "foundation/strings.h"

#include <cmath>

namespace fontengine {

namespace {

// Flag and mask for the tuple count word at the start of a glyph's variation data.
constexpr uint16_t cSharedPointNumbers = 0x8000;
constexpr uint16_t cTupleCountMask = 0x0FFF;
// Flags and mask for the tuple index word of a single header. The 0x8000 here is unrelated to the
// equal value above, which belongs to another word.
constexpr uint16_t cEmbeddedPeakTuple = 0x8000;
constexpr uint16_t cIntermediateRegion = 0x4000;
constexpr uint16_t cPrivatePointNumbers = 0x2000;
constexpr uint16_t cTupleIndexMask = 0x0FFF;

void ReadTuple(foundation::TStream& aStream, int aAxisCount, TVarTuple& aTuple) {
    if (!HasBytes(aStream, aAxisCount, 2)) RaiseFontException("Tuple variation header ends before its tuples");
    aTuple.LoadFromStream(aStream, aAxisCount);
}

// The number of deltas before the phantom points: points of a simple outline, components of a
// composite one.
int OutlineDeltaCount(const TBaseGlyphLayer* aLayer) {
    // Zero is a valid answer for a missing or empty outline: the glyph then has deltas for its
    // phantom points only.
    if (!aLayer) return 0;
    if (const TOutlineSimple* simple = aLayer->GetOutlineSimple()) return simple->NumberOfPoints();
    if (const TOutlineComposite* composite = aLayer->GetOutlineComposite()) return composite->Members().Count();
    return 0;
}

} // namespace

// ---- Shared tuples -------------------------------------------------------------------------------

void TVarTuples::LoadFromStream(foundation::TStream& aStream, int aTupleCount, int aAxisCount) {
    // The product is formed in 64 bits because two large counts could overflow an int. Negative
    // counts are refused on their own, since two of them would multiply to a positive size.
    if (aTupleCount < 0 || aAxisCount < 0 || !HasBytes(aStream, int64_t(aTupleCount) * aAxisCount, 2))
        RaiseFontExceptionFmt("%d shared tuples do not fit in their table", {aTupleCount});
    // Kept because the tuple headers read later hold as many coordinates per tuple as the shared
    // tuples do.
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

// Returns the index of an equal tuple or appends a new one. Appending leaves the indices handed
// out earlier valid.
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

void TPackedPointNumbers::LoadFromFontStream(foundation::TStream& aStream) {
    if (Remaining(aStream) < 1) RaiseFontException("Packed point numbers end before their data");
    const uint8_t first = ReadByte(aStream);
    // A first byte of 0 means every point, phantom points included; the list itself then stays
    // empty and fUseAll speaks for it.
    if (first == 0) {
        fUseAll = true;
        return;
    }
    int count = first;
    if (first & 0x80) {
        if (Remaining(aStream) < 1) RaiseFontException("Packed point numbers end before their data");
        // With the high bit set the count takes two bytes: 0x81 0x02 gives 1 * 256 + 2 = 258
        // points.
        count = (first & 0x7F) * 256 + ReadByte(aStream);
    }
    const size_t wanted = size() + size_t(count);
    // Each number is stored as the difference from the one before it, and the sum carries on
    // across runs, so this must not be reset inside the loop.
    int32_t point = 0;
    while (size() < wanted) {
        if (Remaining(aStream) < 1) RaiseFontException("Packed point numbers end before their data");
        const uint8_t control = ReadByte(aStream);
        // The low seven bits hold the run length less one and the high bit selects 16-bit numbers.
        // A control byte of 0x02 followed by 3, 1, 4 gives the points 3, 4 and 8.
        const int run = (control & 0x7F) + 1;
        const bool words = control & 0x80;
        if (!HasBytes(aStream, run, words ? 2 : 1)) RaiseFontException("Packed point numbers end before their data");
        for (int i = 0; i < run; ++i) {
            point += words ? ReadUInt16BE(aStream) : ReadByte(aStream);
            push_back(point);
        }
    }
}

void TPackedPointNumbers::AssignEx(const TPackedPointNumbers& aSource) {
    Assign(aSource);
    // Assign copies the point numbers only, so the flag has to follow separately.
    fUseAll = aSource.fUseAll;
}

bool TPackedPointNumbers::MatchesEx(const TPackedPointNumbers& aOther) const {
    // When this list covers all points its numbers mean nothing, so only the other's flag is
    // compared.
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

// Compares the range with its first entry, so a range of one or no entries counts as the same.
bool TDeltaList::Same(int aIndex, int aCount) const {
    for (int i = aIndex + 1; i < aIndex + aCount; ++i)
        if (!at(size_t(i)).Same(at(size_t(aIndex)).delta)) return false;
    return true;
}

// ---- Header --------------------------------------------------------------------------------------

void TTupleVariationHeader::LoadFromStream(foundation::TStream& aStream, int aAxisCount,
                                           const TVarTuples& aSharedTuples) {
    if (!HasBytes(aStream, 4)) RaiseFontException("Tuple variation header ends before its data");
    // The stated size spans the point numbers and the deltas; LoadVariationData uses it to find
    // where the next header's data begins.
    fVariationDataSize = ReadUInt16BE(aStream);
    const uint16_t tupleIndex = ReadUInt16BE(aStream);
    fHasPrivatePointNumbers = tupleIndex & cPrivatePointNumbers;
    // The peak either follows in the stream or is picked from the shared tuples by the low 12
    // bits; an index past that list raises.
    if (tupleIndex & cEmbeddedPeakTuple)
        ReadTuple(aStream, aAxisCount, fPeakTuple);
    else
        fPeakTuple = aSharedTuples.Get(tupleIndex & cTupleIndexMask);
    // Fixes the length at one value per axis, padding with 0, so that the loop below can index it
    // by axis.
    fPeakTuple.resize(size_t(aAxisCount), 0.0);
    if (tupleIndex & cIntermediateRegion) {
        ReadTuple(aStream, aAxisCount, fStartTuple);
        ReadTuple(aStream, aAxisCount, fEndTuple);
        return;
    }
    // Without a stored region it runs from 0 to the peak on each axis: a peak of 0.8 gives 0 to
    // 0.8, and a peak of -0.5 gives -0.5 to 0.
    fStartTuple.assign(size_t(aAxisCount), 0.0);
    fEndTuple.assign(size_t(aAxisCount), 0.0);
    for (size_t l = 0; l < size_t(aAxisCount); ++l)
        (fPeakTuple[l] > 0 ? fEndTuple : fStartTuple)[l] = fPeakTuple[l];
}

void TTupleVariationHeader::LoadVariationData(foundation::TStream& aStream,
                                              const TPackedPointNumbers& aSharedPointNumbers) {
    // Taken before the private point numbers, because the stated size counts them as well.
    const int64_t start = aStream.Position();
    if (fHasPrivatePointNumbers) fPrivatePointNumbers.LoadFromFontStream(aStream);
    const TPackedPointNumbers& points = fHasPrivatePointNumbers ? fPrivatePointNumbers : aSharedPointNumbers;
    if (points.IsEmpty()) Raise("No Point Numbers");

    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    // The default layer fixes the number of deltas: an outline of 10 points with 4 phantom points
    // gives n = 14.
    const int n = OutlineDeltaCount(defaultLayer) + TDeltaList::cPhantomCount;
    fDeltas.Init(n);
    const int m = points.fUseAll ? n : points.Count();
    TPackedDeltas values;
    values.LoadFromStream(aStream, m);
    for (int i = 0; i < m; ++i) {
        const int index = points.fUseAll ? i : points[size_t(i)];
        // Point numbers come straight from the stream and may exceed the outline, so each is
        // checked before it is used as an index.
        if (index < 0 || index >= n) RaiseIndexOutOfRange(index);
        // The X deltas of all m points come first and the Y deltas after them, so with m = 14 the
        // first point's pair is values 0 and 14.
        fDeltas[size_t(index)].ProcessDelta(int16_t(values[size_t(i)]), int16_t(values[size_t(m + i)]));
    }
    if (!points.fUseAll) InferUntouchedDeltas();

    const int64_t consumed = aStream.Position() - start;
    if (consumed != fVariationDataSize) {
        LogWarning("Variation data size mismatch: fVariationDataSize: %d vDeterminedSize: %d",
                   {int(fVariationDataSize), int(consumed)});
        // The stated size places the next header's data, even where this one's disagrees.
        aStream.SetPosition(start + fVariationDataSize);
    }
}

// Derives one coordinate's delta for an untouched point at c from the touched points at a and b.
// Outside their span it takes the delta of the nearer one, inside it interpolates. With a = 100, b
// = 200 and deltas 10 and 20, c = 150 gives 15, c = 50 gives 10 and c = 250 gives 20.
int16_t InferDelta(double a, double b, double c, int16_t dA, int16_t dB) {
    // Has to come first, since the interpolation divides by b - a. Where both references coincide,
    // their delta is used only if they agree.
    if (std::fabs(a - b) <= 1e-4) return dA == dB ? dA : 0;
    if (a >= c && b >= c) return a < b ? dA : dB;
    if (c >= a && c >= b) return a > b ? dA : dB;
    const double t = (c - a) / (b - a);
    return int16_t(ClampToInt16(int64_t(std::nearbyint((1 - t) * dA + t * dB))));
}

// Works on the default layer's coordinates and treats each contour as a closed ring of its own.
// Composites and phantom points are left alone, so their missing deltas stay as initialised.
void TTupleVariationHeader::InferUntouchedDeltas() {
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const TOutlineSimple* outline = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    if (!outline) return;
    int first = 0;
    // The offset moves on in the loop header so that contours skipped with continue still count;
    // it reads the contour at ci before ci is raised.
    for (int ci = 0; ci < outline->ContourCount(); first += outline->Contour(ci).Count(), ++ci) {
        const TContour& contour = outline->Contour(ci);
        const int count = contour.Count();
        if (count == 0) continue;
        auto touched = [&](int i) { return fDeltas[size_t(first + i)].available; };
        auto next = [&](int i) { return i + 1 == count ? 0 : i + 1; };

        // The last point of the first run of touched points that an untouched point follows.
        int firstTouched = 0;
        while (firstTouched < count && !touched(firstTouched))
            ++firstTouched;
        // A contour without a touched point has nothing to infer from and does not move.
        if (firstTouched == count) continue;
        int runEnd = firstTouched;
        while (runEnd + 1 < count && touched(runEnd + 1))
            ++runEnd;
        // -1 means that all points are touched. If the first run reaches the last point but does
        // not start at 0, the gap lies at the front of the contour: with points 3 and 4 of 5
        // touched, l is 4 and the gap is 0 to 2.
        int l = runEnd + 1 < count ? runEnd : (firstTouched == 0 ? -1 : count - 1);

        // Each pass fills the gap between touched points l and r. With points 1 and 3 of 5
        // touched, the first pass fills 2, and the second goes from 3 round to 1 and fills 4 and
        // 0.
        while (l != -1) {
            int r = next(l);
            // With a single touched point the search comes back to l. Both references are then the
            // same point, and the rest of the contour takes over its delta.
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
            // r at or before l means that the gap ran past the end of the contour, so it was the
            // last one.
            if (r <= l) break;
            // The end of the run that starts at r.
            l = r;
            for (;;) {
                const int following = next(l);
                // The run joins up with touched point 0, so no gap is left at the end of the
                // contour.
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

bool TTupleVariationHeader::Apply(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple, bool aAllowExtrapolation) const {
    const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
    // Must precede the compatibility test: an incompatible header does no harm at a location its
    // region does not reach.
    if (std::fabs(s) <= 1e-4) return true;
    if (fIncompatible) return false;
    const int outlineDeltas = fDeltas.Count() - TDeltaList::cPhantomCount;
    if (TOutlineSimple* simple = aLayer.GetOutlineSimple()) {
        int k = 0;
        // k runs on across contours, since deltas are numbered through the whole outline.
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
        // The layer ran out of points before the deltas did, so it does not match the default
        // outline.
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
            // fTransform may be empty or shorter than the member list; members past its end keep
            // their scales.
            if (size_t(k) < fTransform.size()) {
                const TVarCompMatrix& m = fTransform[size_t(k)];
                member.xScale += s * m.DeltaxScale;
                member.yScale += s * m.DeltayScale;
                member.scale01 += s * m.Deltascale01;
                member.scale10 += s * m.Deltascale10;
            }
        }
    }
    // A header whose deltas were never set up has a negative count here, and the pointer below
    // would lie before the data. The first two phantom points act horizontally through X, the last
    // two vertically through Y.
    if (outlineDeltas >= 0) {
        const TVarDelta* phantom = fDeltas.data() + outlineDeltas;
        aLayer.Metrics().VFInc(s * phantom[0].delta.X, s * phantom[1].delta.X, s * phantom[2].delta.Y,
                               s * phantom[3].delta.Y);
    }
    return true;
}

// Phantom points count too, so a header that changes only the metrics is not useless. One without
// deltas is.
bool TTupleVariationHeader::Useless() const {
    for (const TVarDelta& d : fDeltas)
        if (d.Active()) return false;
    return true;
}

// ---- Header list ---------------------------------------------------------------------------------

TTupleVariationHeaders::TTupleVariationHeaders(TGlyphLayers* aLayers)
    : TObjectVarHeaderList(nullptr), fLayers(aLayers) {
    if (TGlyphLayerMaster* layer = aLayers ? aLayers->DefaultMaster() : nullptr) fDefault = layer->Master();
}

void TTupleVariationHeaders::LoadFromStream(foundation::TStream& aStream, const TVarTuples& aSharedTuples) {
    // The data offset read below counts from here.
    const int64_t start = aStream.Position();
    if (!HasBytes(aStream, 4)) RaiseFontException("Glyph variation data ends before its header");
    const uint16_t tupleCount = ReadUInt16BE(aStream);
    const uint16_t dataOffset = ReadUInt16BE(aStream);
    const int count = tupleCount & cTupleCountMask;
    const int axisCount = aSharedTuples.AxisCount();
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    const int64_t deltasPerHeader = OutlineDeltaCount(defaultLayer) + TDeltaList::cPhantomCount;
    // Every header allocates a full set of deltas, so the total, with the headers already present,
    // is limited before any is created.
    if (int64_t(Count() + count) * deltasPerHeader > cMaxDeltaCount)
        RaiseFontExceptionFmt("Glyph variation data of %d tuples is too large", {count});
    // Headers are appended, so only those from here on have data in this stream.
    const size_t firstNew = size();
    for (int i = 0; i < count; ++i)
        Add(std::make_unique<TTupleVariationHeader>(fLayers)).LoadFromStream(aStream, axisCount, aSharedTuples);
    aStream.SetPosition(start + dataOffset);
    TPackedPointNumbers shared;
    // Shared point numbers stand once at the start of the data block and must be read before the
    // first header's data. The headers' data follows in header order.
    if (tupleCount & cSharedPointNumbers) shared.LoadFromFontStream(aStream);
    for (size_t i = firstNew; i < size(); ++i)
        (*this)[i]->LoadVariationData(aStream, shared);
}

bool TTupleVariationHeaders::InterpolateFromDeltas(TBaseGlyphLayer& aLayer, const TVarTuple& aTuple,
                                                   bool aAllowExtrapolation) const {
    const TGlyphLayerMaster* defaultLayer = fLayers ? fLayers->DefaultMaster() : nullptr;
    // Deltas are offsets from the default outline, so the layer has to start as a copy of it. The
    // default layer itself needs no copy and is changed in place.
    if (defaultLayer && defaultLayer != &aLayer) aLayer.CopyFrom(*defaultLayer);
    for (const auto& header : *this)
        if (!header->Apply(aLayer, aTuple, aAllowExtrapolation)) {
            // Earlier headers may already have moved points, so the half-finished outline is
            // dropped and the metrics go back to the default ones.
            aLayer.CreateOutlineEmpty();
            if (defaultLayer) aLayer.Metrics() = defaultLayer->Metrics();
            return false;
        }
    return true;
}

// Leaves an existing layer of this master untouched. If the headers turn out incompatible, the new
// layer stays, with an empty outline.
void TTupleVariationHeaders::GenerateLayer(TFontMaster* aMaster) {
    if (!fLayers || fLayers->FindByMaster(aMaster)) return;
    TGlyphLayerMaster& layer = fLayers->AddMaster(aMaster);
    InterpolateFromDeltas(layer, aMaster->GetTuple(), false);
}

// True means that InterpolateFromDeltas cannot return false, as an incompatible header is the one
// thing that makes Apply fail.
bool TTupleVariationHeaders::FullyCompatible() const {
    for (const auto& header : *this)
        if (header->fIncompatible) return false;
    return true;
}

// Measures how far one header's deltas are from aFactor times another's; 0 means they are an exact
// multiple. Deltas (10, 4) and (14, 0) with factor 0.5 differ by (3, 4), a distance of 5. The
// other list must be at least as long; its extra entries are ignored.
double TTupleVariationHeaders::MaxDeltaDistance(int aIndex, int aOtherIndex, double aFactor) const {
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

} // namespace fontengine
