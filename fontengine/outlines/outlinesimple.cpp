#include "fontengine/outlines/outlinesimple.h"

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/outlines/drawitdirect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

namespace fontengine {

using foundation::TStream;

namespace {

constexpr uint8_t cOnCurvePoint = 0x01;
constexpr uint8_t cXShortVector = 0x02;
constexpr uint8_t cYShortVector = 0x04;
constexpr uint8_t cRepeatFlag = 0x08;
constexpr uint8_t cXIsSameOrPositive = 0x10;
constexpr uint8_t cYIsSameOrPositive = 0x20;
constexpr uint8_t cOverlapSimple = 0x40;

// A glyph record's bytes as one span, read as the stream they come from would read them: a read
// at the end fills the missing bytes with zeros and stops there, and a position outside the bytes
// reads nothing. A memory stream lends its buffer; any other stream's rest is read once.
class TGlyfCursor {
public:
    TGlyfCursor(TStream& aStream, int64_t aPosition) : fPosition(aPosition) {
        if (auto* memory = dynamic_cast<foundation::TMemoryStream*>(&aStream)) {
            fData = memory->Memory();
            fEnd = memory->GetSize();
            return;
        }
        aStream.SetPosition(aPosition);
        const int64_t rest = std::max<int64_t>(0, aStream.Size() - aPosition);
        thread_local std::vector<uint8_t> copy;
        copy.resize(size_t(rest));
        copy.resize(size_t(std::max<int64_t>(0, aStream.Read(copy.data(), rest))));
        fData = copy.data();
        fBase = aPosition;
        fEnd = aPosition + int64_t(copy.size());
    }

    TGlyfCursor(const uint8_t* aData, int64_t aSize, int64_t aPosition)
        : fData(aData), fEnd(aSize), fPosition(aPosition) {}

    int64_t Position() const { return fPosition; }
    void SetPosition(int64_t aPosition) { fPosition = aPosition; }
    int64_t Remaining() const { return fPosition < fEnd ? fEnd - fPosition : 0; }
    // The stream offsets of the first byte held and of the end of the bytes held.
    int64_t Begin() const { return fBase; }
    int64_t End() const { return fEnd; }
    // The bytes from the position on, when aCount of them are there.
    const uint8_t* Span(int64_t aCount) const {
        return fPosition >= fBase && aCount <= Remaining() ? fData + (fPosition - fBase) : nullptr;
    }
    // The byte at the position, when there is one, and the end of the bytes.
    const uint8_t* Here() const { return Span(1); }
    const uint8_t* DataEnd() const { return fData + (fEnd - fBase); }
    // Whether the position lies within the bytes and before aLimit (at most End()).
    bool Before(int64_t aLimit) const { return fPosition >= fBase && fPosition < aLimit; }
    uint8_t Byte() {
        if (fPosition < fBase || fPosition >= fEnd) return 0;
        return fData[fPosition++ - fBase];
    }
    uint16_t UInt16() {
        const uint8_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    int16_t Int16() { return int16_t(UInt16()); }

private:
    const uint8_t* fData = nullptr;
    int64_t fBase = 0; // the stream offset of fData[0]
    int64_t fEnd = 0;  // the stream offset past the last byte held
    int64_t fPosition;
};

// Hands the cursor's position back to the stream however the reader leaves.
class TPositionSync {
public:
    TPositionSync(TStream& aStream, const TGlyfCursor& aCursor) : fStream(aStream), fCursor(aCursor) {}
    ~TPositionSync() {
        try {
            fStream.SetPosition(fCursor.Position());
        } catch (...) {
        }
    }
    TPositionSync(const TPositionSync&) = delete;
    TPositionSync& operator=(const TPositionSync&) = delete;

private:
    TStream& fStream;
    const TGlyfCursor& fCursor;
};

// The smallest and largest of the coordinates a pass reads.
struct TIntSpan {
    int32_t Lo = std::numeric_limits<int32_t>::max();
    int32_t Hi = std::numeric_limits<int32_t>::min();
};

inline int16_t BigEndian16(const uint8_t* aAt) {
    return int16_t(uint16_t(aAt[0] << 8 | aAt[1]));
}

// aCount 16-bit values from the cursor on, straight from the bytes when they are all there.
[[gnu::always_inline]] inline void ReadUInt16s(TGlyfCursor& aCursor, uint16_t* aValues, size_t aCount) {
    if (const uint8_t* at = aCursor.Span(2 * int64_t(aCount))) {
        for (size_t i = 0; i < aCount; ++i)
            aValues[i] = uint16_t(BigEndian16(at + 2 * i));
        aCursor.SetPosition(aCursor.Position() + 2 * int64_t(aCount));
        return;
    }
    for (size_t i = 0; i < aCount; ++i)
        aValues[i] = aCursor.UInt16();
}

// One coordinate pass, byte by byte as the stream reads them (past the end, zeros): the deltas the
// flags describe, read from the cursor's position onwards, into aValues when cStore, else only
// into aSpan's extent.
template <bool cStore>
void ReadCoordinates(TGlyfCursor& aCursor, const uint8_t* aFlags, size_t aCount, uint8_t aShort,
                     uint8_t aSameOrPositive, int32_t* aValues, TIntSpan& aSpan) {
    int32_t value = 0, lo = aSpan.Lo, hi = aSpan.Hi;
    for (size_t i = 0; i < aCount; ++i) {
        const uint8_t flag = aFlags[i];
        if (flag & aShort) {
            const int32_t delta = aCursor.Byte();
            value += (flag & aSameOrPositive) ? delta : -delta;
        } else if (!(flag & aSameOrPositive)) {
            value += aCursor.Int16();
        }
        if constexpr (cStore)
            aValues[i] = value;
        else
            lo = std::min(lo, value), hi = std::max(hi, value);
    }
    if constexpr (!cStore) aSpan = {lo, hi};
}

// What a flag says of its point's two deltas: the bytes each takes (x in the low half of Bytes,
// y in the high half), and for each axis the sign a short delta's byte takes (0 when the delta is
// no short one) and whether the delta is a word.
struct TDeltaTable {
    struct TAxis {
        int8_t ShortSign, IsWord;
        uint8_t Bytes;
    };
    uint64_t Bytes[256];
    TAxis X[256], Y[256];

    static constexpr TAxis Axis(uint8_t aFlag, uint8_t aShort, uint8_t aSameOrPositive) {
        if (aFlag & aShort) return {int8_t(aFlag & aSameOrPositive ? 1 : -1), 0, 1};
        if (aFlag & aSameOrPositive) return {0, 0, 0};
        return {0, 1, 2};
    }
    constexpr TDeltaTable() : Bytes(), X(), Y() {
        for (int flag = 0; flag < 256; ++flag) {
            X[flag] = Axis(uint8_t(flag), cXShortVector, cXIsSameOrPositive);
            Y[flag] = Axis(uint8_t(flag), cYShortVector, cYIsSameOrPositive);
            Bytes[flag] = X[flag].Bytes | uint64_t(Y[flag].Bytes) << 32;
        }
    }
};
constexpr TDeltaTable cDeltaTable;

// One delta of one axis at aAt, which has two bytes to read whatever the delta takes (the delta
// itself may take none).
[[gnu::always_inline]] inline int32_t Delta(const TDeltaTable::TAxis& aAxis, const uint8_t*& aAt) {
    const int32_t high = aAt[0];
    const int32_t delta =
        aAxis.ShortSign * high + aAxis.IsWord * int32_t(int16_t(uint16_t(high << 8 | aAt[1])));
    aAt += aAxis.Bytes;
    return delta;
}

// Both coordinate passes at once, from the x deltas at aX and the y deltas at aY, all of them
// within bytes that hold two more bytes after them: into aXs and aYs when cStore, else only into
// the spans.
template <bool cStore>
void ReadPoints(const uint8_t* aX, const uint8_t* aY, const uint8_t* aFlags, size_t aCount, int32_t* aXs,
                int32_t* aYs, TIntSpan& aXSpan, TIntSpan& aYSpan) {
    int32_t x = 0, y = 0;
    int32_t xLo = aXSpan.Lo, xHi = aXSpan.Hi, yLo = aYSpan.Lo, yHi = aYSpan.Hi;
    for (size_t i = 0; i < aCount; ++i) {
        const uint8_t flag = aFlags[i];
        x += Delta(cDeltaTable.X[flag], aX);
        y += Delta(cDeltaTable.Y[flag], aY);
        if constexpr (cStore) {
            aXs[i] = x, aYs[i] = y;
        } else {
            xLo = std::min(xLo, x), xHi = std::max(xHi, x);
            yLo = std::min(yLo, y), yHi = std::max(yHi, y);
        }
    }
    if constexpr (!cStore) aXSpan = {xLo, xHi}, aYSpan = {yLo, yHi};
}

// Appends the flag bits and bytes of one delta in its shortest form.
uint8_t EncodeDelta(int32_t aDelta, uint8_t aShort, uint8_t aSameOrPositive, std::string& aBuffer) {
    if (aDelta == 0) return aSameOrPositive;
    if (aDelta >= -255 && aDelta <= 255) {
        aBuffer.push_back(char(aDelta < 0 ? -aDelta : aDelta));
        return uint8_t(aShort | (aDelta > 0 ? aSameOrPositive : 0));
    }
    aBuffer.push_back(char((aDelta >> 8) & 0xFF));
    aBuffer.push_back(char(aDelta & 0xFF));
    return 0;
}

} // namespace

TOutlineSimple::TOutlineSimple(TBaseGlyphLayer* aParent) : TOutlineBase(aParent) {
    fContours.SetListener(this);
}

namespace {

// What the reader of a simple-glyph record finds goes to one of two sinks. The checking sink
// keeps the header's box, the instructions and the overlap state, and counts and measures the
// points without storing them: Complete says the record gives contours, and the counts and point
// box are the ones the decoded contours will have.
struct TGlyfCheckSink {
    static constexpr bool cStoresPoints = false;
    TGlyfCheckSink(TDoubleRect* aBox, TLazyMemoryStream* aInstructions, THasOverlap* aOverlap)
        : Box(aBox), Instructions(aInstructions), Overlap(aOverlap) {}
    TDoubleRect* Box;
    TLazyMemoryStream* Instructions;
    THasOverlap* Overlap;
    bool Complete = false;
    int ContourCount = 0;
    int PointCount = 0;
    TDoubleRect PointBox;
    // Where the instructions lie, when the sink takes no stream for them: copied only when read.
    int64_t InstructionsAt = -1;
    uint16_t InstructionLength = 0;

    void Points(const std::vector<uint16_t>& aEndPoints, const std::vector<uint8_t>& aFlags, const int32_t*,
                const int32_t*, const TIntSpan& aX, const TIntSpan& aY) {
        Complete = true;
        // A contour takes the points from the first one not taken up to its end point; the last
        // takes all that are left.
        size_t first = 0;
        for (size_t c = 0; c + 1 < aEndPoints.size() && first < aFlags.size(); ++c)
            if (aEndPoints[c] >= first) {
                ++ContourCount;
                first = size_t(aEndPoints[c]) + 1;
            }
        ContourCount += first < aFlags.size();
        PointCount = int(aFlags.size());
        PointBox = {double(aX.Lo), double(aY.Lo), double(aX.Hi), double(aY.Hi)};
    }
};

// The building sink adds the contours; without a box, instructions and overlap to take it reads
// the points alone, of a record checked before.
struct TGlyfBuildSink {
    static constexpr bool cStoresPoints = true;
    TDoubleRect* Box;
    TLazyMemoryStream* Instructions;
    THasOverlap* Overlap;
    TOutlineContours* Contours;

    void Points(const std::vector<uint16_t>& aEndPoints, const std::vector<uint8_t>& aFlags,
                const int32_t* aXs, const int32_t* aYs, const TIntSpan&, const TIntSpan&) {
        // The contours and their points are one block: each contour takes the points from the
        // first one not taken up to its end point (none when its end point lies before them), the
        // last all that are left.
        thread_local std::vector<int> counts;
        counts.clear();
        size_t first = 0;
        for (size_t c = 0; c < aEndPoints.size() && first < aFlags.size(); ++c) {
            const size_t last = c + 1 < aEndPoints.size() ? std::min(size_t(aEndPoints[c]), aFlags.size() - 1)
                                                          : aFlags.size() - 1;
            if (last < first) continue;
            counts.push_back(int(last + 1 - first));
            first = last + 1;
        }
        std::vector<std::unique_ptr<TContour>> contours =
            TContour::CreateAdjacent(bcQuadraticTTF, counts.data(), counts.size());
        size_t i = 0;
        for (size_t c = 0; c < contours.size(); ++c) {
            // Added in place: each contour's share of the block holds its points already.
            for (int p = 0; p < counts[c]; ++p, ++i)
                contours[c]->Add(TTrueTypePoint(TCoordinatePoint{double(aXs[i]), double(aYs[i])},
                                                (aFlags[i] & cOnCurvePoint) != 0));
            Contours->Add(std::move(contours[c]));
        }
    }
};

// The one reader of a simple-glyph record, read as its stream reads it (a byte past the end is
// a zero), into either sink. Bytes are read without a check each where enough of them are left.
template <class TSink> void ReadSimpleRecord(TGlyfCursor& in, int64_t start, int64_t aEndPos, TSink& aSink) {
    uint16_t header[5];
    ReadUInt16s(in, header, 5);
    const int contourCount = int16_t(header[0]);
    const TDoubleRect box = {double(int16_t(header[1])), double(int16_t(header[2])),
                             double(int16_t(header[3])), double(int16_t(header[4]))};
    if (aSink.Box) *aSink.Box = box;
    if (contourCount <= 0) RaiseFontExceptionFmt("Simple Glyph with %d number of points", {0});
    // End points past the glyph's data make no outline either (the boundary checks below).
    if (aEndPos >= 0 && start + 10 + 2 * int64_t(contourCount) > aEndPos) {
        TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d",
                                  {start + 10 + 2 * int64_t(contourCount), aEndPos});
        return;
    }

    // The scratch lists are kept per thread: a font's glyphs are read one after another.
    thread_local std::vector<uint16_t> endPoints;
    thread_local std::vector<uint8_t> flags;
    thread_local std::vector<int32_t> xs, ys;
    endPoints.resize(static_cast<size_t>(contourCount));
    ReadUInt16s(in, endPoints.data(), endPoints.size());
    const uint16_t pointCount = uint16_t(endPoints.back() + 1);
    if (pointCount == 0) RaiseFontExceptionFmt("Simple Glyph with %d number of points", {0});

    const uint16_t instructionLength = in.UInt16();
    if (aSink.Instructions) {
        if (instructionLength > 0)
            if (const uint8_t* instructions = in.Span(instructionLength))
                aSink.Instructions->WriteBuffer(instructions, instructionLength);
        aSink.Instructions->SetPosition(0);
    } else if constexpr (!TSink::cStoresPoints) {
        if (instructionLength > 0 && in.Span(instructionLength))
            aSink.InstructionsAt = in.Position(), aSink.InstructionLength = instructionLength;
    }
    const int64_t flagStart = start + 12 + 2 * int64_t(contourCount) + instructionLength;
    in.SetPosition(flagStart);

    // The flags, one per point with the repeat runs unfolded: a flag, and when it says so the
    // count of its repeats; repeats past the points are dropped, with a warning.
    flags.resize(pointCount);
    uint8_t* const flagData = flags.data();
    size_t flagCount = 0;
    // The bytes of the x deltas (low half) and of the y deltas (high half) the flags call for.
    uint64_t deltaBytes = 0;
    const auto unfold = [&](auto&& aNextByte, auto&& aPosition) {
        const uint8_t flag = aNextByte();
        flagData[flagCount++] = flag;
        if (!(flag & cRepeatFlag)) {
            deltaBytes += cDeltaTable.Bytes[flag];
            return;
        }
        const size_t repeat = aNextByte();
        const size_t room = pointCount - flagCount;
        const size_t taken = std::min(repeat, room);
        std::fill_n(flagData + flagCount, taken, flag);
        flagCount += taken;
        deltaBytes += (taken + 1) * cDeltaTable.Bytes[flag];
        if (repeat > room) [[unlikely]]
            TWarningCollector::AddFmt("Invalid repeat count in glyf data! Pos %d", {aPosition()});
    };
    // Flags that run past the glyph's data make no outline (the boundary check below), however
    // many points the end points promise: the reader stops before unfolding them. Before
    // uncheckedEnd a flag and its count lie within the bytes and before that boundary.
    const int64_t uncheckedEnd =
        std::max(in.Begin(), (aEndPos >= 0 ? std::min(aEndPos, in.End()) : in.End()) - 1);
    if (in.Before(uncheckedEnd)) {
        const uint8_t* const here = in.Here();
        const uint8_t* at = here;
        const uint8_t* const stop = here + (uncheckedEnd - in.Position());
        while (flagCount < pointCount && at < stop) {
            // Flags without a repeat count, as many as both bounds allow, in a loop of their own.
            const uint8_t* const run = at + std::min<size_t>(pointCount - flagCount, size_t(stop - at));
            while (at < run && !(*at & cRepeatFlag)) {
                const uint8_t flag = *at++;
                flagData[flagCount++] = flag;
                deltaBytes += cDeltaTable.Bytes[flag];
            }
            if (at < run) unfold([&] { return *at++; }, [&] { return in.Position() + (at - here); });
        }
        in.SetPosition(in.Position() + (at - here));
    }
    while (flagCount < pointCount) {
        if (aEndPos >= 0 && in.Position() >= aEndPos) {
            TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d",
                                      {in.Position(), aEndPos});
            if (aSink.Overlap)
                *aSink.Overlap =
                    flagCount > 0 && (flagData[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
            return;
        }
        unfold([&] { return in.Byte(); }, [&] { return in.Position(); });
    }
    if (aSink.Overlap)
        *aSink.Overlap = (flagData[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
    // Positions follow the bytes the flags account for, not where a short stream stopped.
    int32_t* xValues = nullptr;
    int32_t* yValues = nullptr;
    if constexpr (TSink::cStoresPoints) {
        xs.resize(pointCount), ys.resize(pointCount);
        xValues = xs.data(), yValues = ys.data();
    }
    const int64_t xStart = in.Position();
    const int64_t xBytes = int64_t(deltaBytes & 0xFFFFFFFF), yBytes = int64_t(deltaBytes >> 32);
    const int64_t end = xStart + xBytes + yBytes;
    if (aEndPos >= 0 && end > aEndPos) {
        in.SetPosition(end);
        TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d", {end, aEndPos});
        return;
    }
    TIntSpan xSpan, ySpan;
    // With two bytes to spare after the deltas, both axes are read in one pass without a check per
    // byte; a record that ends with the bytes is read axis by axis, as its stream would read it.
    if (const uint8_t* at = in.Span(xBytes + yBytes + 2))
        ReadPoints<TSink::cStoresPoints>(at, at + xBytes, flagData, pointCount, xValues, yValues, xSpan,
                                         ySpan);
    else {
        ReadCoordinates<TSink::cStoresPoints>(in, flagData, pointCount, cXShortVector, cXIsSameOrPositive,
                                              xValues, xSpan);
        in.SetPosition(xStart + xBytes);
        ReadCoordinates<TSink::cStoresPoints>(in, flagData, pointCount, cYShortVector, cYIsSameOrPositive,
                                              yValues, ySpan);
    }
    in.SetPosition(end);
    // Each point goes to the contour its end points name; a contour with no points of its own
    // (an end point equal to the one before) is left out rather than taking the next point.
    aSink.Points(endPoints, flags, xValues, yValues, xSpan, ySpan);
}

// Decodes of records shared by outlines that several threads may read.
std::mutex gDecodeMutex;

} // namespace

// A record checked but not yet decoded: a share of the bytes it lies in, and what its check
// found.
// From the import's blocks, as the outline is.
struct TOutlineSimple::TPendingRecord : TBlockAllocated {
    std::shared_ptr<const std::string> Bytes;
    int64_t Start = 0;
    int64_t End = -1;
    int ContourCount = 0;
    int PointCount = 0;
    TDoubleRect PointBox;
    // Applied to the decoded points; the point box above is then the record's, not the outline's.
    std::shared_ptr<const TDeferredContourChange> Change;
    // The instructions within Bytes, while the outline's instruction stream waits for them.
    int64_t InstructionsAt = -1;
    uint16_t InstructionLength = 0;
};

TOutlineSimple::~TOutlineSimple() = default;

int TOutlineSimple::NumberOfPoints() const {
    if (DecodePending()) return fRecord->PointCount;
    int result = 0;
    for (int i = 0; i < fContours.Count(); ++i)
        result += fContours.Get(i).Count();
    return result;
}

void TOutlineSimple::DropRecord() {
    EnsureInstructions();
    fPending.store(false, std::memory_order_release);
    fRecord.reset();
}

void TOutlineSimple::CopyPendingInstructions() const {
    if (!fInstructionsPending.load(std::memory_order_relaxed)) return;
    const TPendingRecord& record = *fRecord;
    fInstructionStream.WriteBuffer(record.Bytes->data() + record.InstructionsAt, record.InstructionLength);
    fInstructionStream.SetPosition(0);
    fInstructionsPending.store(false, std::memory_order_release);
}

void TOutlineSimple::LoadPendingInstructions() const {
    const std::lock_guard<std::mutex> lock(gDecodeMutex);
    CopyPendingInstructions();
}

int TOutlineSimple::PendingInstructionLength() const {
    return fRecord->InstructionLength;
}

int TOutlineSimple::ContourCount() const {
    if (DecodePending()) return fRecord->ContourCount;
    return fContours.Count();
}

TDoubleRect TOutlineSimple::PointBoxWithoutDecoding() const {
    if (DecodePending() && !fRecord->Change) return fRecord->PointBox;
    return PointBoxNow();
}

void TOutlineSimple::LoadFromStream(TStream& aStream, int64_t aStartPos, int64_t aEndPos) {
    DropRecord();
    fInstructionStream.Clear();
    fContours.Clear();
    const int64_t start = aStartPos >= 0 ? aStartPos : aStream.Position();
    TGlyfCursor in(aStream, start);
    const TPositionSync sync(aStream, in);
    TGlyfBuildSink sink{&fBoundingBoxPoint, &fInstructionStream, &fHasOverlap, &fContours};
    ReadSimpleRecord(in, start, aEndPos, sink);
}

void TOutlineSimple::LoadFromBytesDeferred(const std::shared_ptr<const std::string>& aBytes,
                                           int64_t aStartPos, int64_t aEndPos) {
    DropRecord();
    fInstructionStream.Clear();
    fContours.Clear();
    TGlyfCheckSink read(&fBoundingBoxPoint, nullptr, &fHasOverlap);
    TGlyfCursor in(reinterpret_cast<const uint8_t*>(aBytes->data()), int64_t(aBytes->size()), aStartPos);
    // The instructions are copied as the check finds them unless the record stays pending.
    struct TInstructions {
        const TGlyfCheckSink& Read;
        const std::string& Bytes;
        TLazyMemoryStream& Stream;
        bool Pending = false;
        ~TInstructions() {
            if (Pending || Read.InstructionsAt < 0) return;
            Stream.WriteBuffer(Bytes.data() + Read.InstructionsAt, Read.InstructionLength);
            Stream.SetPosition(0);
        }
    } instructions{read, *aBytes, fInstructionStream};
    ReadSimpleRecord(in, aStartPos, aEndPos, read);
    if (!read.Complete || read.ContourCount == 0) return;
    // The stored box is the one the points give, as the eager import leaves it once measured.
    fBoundingBoxPoint = read.PointBox;
    fRecord = std::make_unique<TPendingRecord>(TPendingRecord{{},
                                                              aBytes,
                                                              aStartPos,
                                                              aEndPos,
                                                              read.ContourCount,
                                                              read.PointCount,
                                                              read.PointBox,
                                                              nullptr,
                                                              read.InstructionsAt,
                                                              read.InstructionLength});
    instructions.Pending = read.InstructionsAt >= 0;
    fInstructionsPending.store(instructions.Pending, std::memory_order_release);
    fPending.store(true, std::memory_order_release);
    // As when the contours are added: the layer hears of the new outline, the boxes are outdated.
    Changed();
}

bool TOutlineSimple::DeferCopyOf(const TOutlineSimple& aSource,
                                 std::shared_ptr<const TDeferredContourChange> aChange) {
    std::unique_ptr<TPendingRecord> record;
    {
        const std::lock_guard<std::mutex> lock(gDecodeMutex);
        if (!aSource.fPending.load(std::memory_order_relaxed)) return false;
        record = std::make_unique<TPendingRecord>(*aSource.fRecord);
    }
    if (record->Change) return false;
    DropRecord();
    fContours.Clear();
    fInstructionStream.Clear();
    fInstructionStream.WriteBytes(aSource.InstructionStream().AsBytes());
    fHasOverlap = aSource.fHasOverlap;
    record->Change = std::move(aChange);
    fRecord = std::move(record);
    fPending.store(true, std::memory_order_release);
    Changed();
    return true;
}

void TOutlineSimple::DecodeRecord() const {
    const std::lock_guard<std::mutex> lock(gDecodeMutex);
    if (!fPending.load(std::memory_order_relaxed)) return;
    TPendingRecord& record = *fRecord;
    TGlyfCursor in(reinterpret_cast<const uint8_t*>(record.Bytes->data()), int64_t(record.Bytes->size()),
                   record.Start);
    // The check told its warnings when the record was read; the contours are no change.
    const TWarningCapture quiet;
    IContoursListener* listener = fContours.Listener();
    fContours.SetListener(nullptr);
    TGlyfBuildSink sink{nullptr, nullptr, nullptr, &fContours};
    try {
        ReadSimpleRecord(in, record.Start, record.End, sink);
        if (record.Change) record.Change->Apply(fContours);
    } catch (...) {
        fContours.SetListener(listener);
        throw;
    }
    fContours.SetListener(listener);
    // The counts stay, for a reader on another thread that saw the record pending; the bytes go.
    CopyPendingInstructions();
    fRecord->Bytes.reset();
    fRecord->Change.reset();
    fPending.store(false, std::memory_order_release);
}

TDoubleRect TOutlineSimple::PointBoxNow() const {
    return Decoded().Count() > 0 ? Decoded().CalculateContourGlyfBoundings() : TDoubleRect{};
}

namespace {

// A running box along one axis. The comparisons keep the value held on a tie, so the box is
// the same whatever order equal values come in.
struct TSpan {
    double Lo = 0, Hi = 0;
    void Add(double aValue) {
        Lo = aValue < Lo ? aValue : Lo;
        Hi = aValue > Hi ? aValue : Hi;
    }
    bool Holds(double aValue) const { return aValue >= Lo && aValue <= Hi; }
};

// The extreme of a quadratic curve along one axis, when its control value lies outside.
inline void QuadraticExtreme(TSpan& aSpan, double a0, double a1, double a2) {
    if (aSpan.Holds(a1)) return;
    const double d = a0 - 2 * a1 + a2;
    if (d == 0) return;
    const double t = (a0 - a1) / d;
    if (t > 0 && t < 1) aSpan.Add((1 - t) * (1 - t) * a0 + 2 * (1 - t) * t * a1 + t * t * a2);
}

void CubicAt(TSpan& aSpan, double a0, double a1, double a2, double a3, double t) {
    if (!(t > 0 && t < 1)) return;
    const double u = 1 - t;
    aSpan.Add(u * u * u * a0 + 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t * a3);
}

// The extremes of a cubic curve along one axis: the roots of its derivative, sought only when a
// control value lies outside the box (the curve stays within the hull of its points).
void CubicRoots(TSpan& aSpan, double a0, double a1, double a2, double a3) {
    const double a = -a0 + 3 * a1 - 3 * a2 + a3, b = 2 * (a0 - 2 * a1 + a2), c = a1 - a0;
    if (std::fabs(a) < 1e-12) {
        if (b != 0) CubicAt(aSpan, a0, a1, a2, a3, -c / b);
        return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return;
    const double root = std::sqrt(discriminant);
    CubicAt(aSpan, a0, a1, a2, a3, (-b + root) / (2 * a));
    CubicAt(aSpan, a0, a1, a2, a3, (-b - root) / (2 * a));
}

inline void CubicExtreme(TSpan& aSpan, double a0, double a1, double a2, double a3) {
    if (aSpan.Holds(a1) && aSpan.Holds(a2)) return;
    CubicRoots(aSpan, a0, a1, a2, a3);
}

// The curves of one contour, fed point by point, into the ink spans. A run of off-curve points
// is taken as it comes: quadratic pieces meeting at the midpoints of its controls, except that
// a cubic contour's run of exactly two makes one cubic curve (and a lone one a quadratic curve).
class TInkWalk {
public:
    TInkWalk(TSpan& aX, TSpan& aY, bool aCubic, const TCoordinatePoint& aStart)
        : fX(aX), fY(aY), fCubic(aCubic), fFrom(aStart) {}

    void Point(const TTrueTypePoint& aPoint) {
        if (aPoint.OnCurve)
            On(aPoint.Coordinate);
        else
            Off(aPoint.Coordinate);
    }

    // The curve from the last on-curve point over the pending controls to aEnd.
    void On(const TCoordinatePoint& aEnd) {
        if (fPending == 2) {
            CubicExtreme(fX, fFrom.X, fControl[0].X, fControl[1].X, aEnd.X);
            CubicExtreme(fY, fFrom.Y, fControl[0].Y, fControl[1].Y, aEnd.Y);
            fX.Add(aEnd.X);
            fY.Add(aEnd.Y);
        } else {
            fX.Add(aEnd.X);
            fY.Add(aEnd.Y);
            if (fPending == 1) {
                QuadraticExtreme(fX, fFrom.X, fControl[0].X, aEnd.X);
                QuadraticExtreme(fY, fFrom.Y, fControl[0].Y, aEnd.Y);
            }
        }
        fPending = 0;
        fFrom = aEnd;
    }

    bool Pending() const { return fPending > 0; }

private:
    void Off(const TCoordinatePoint& aControl) {
        if (fPending == 0 || (fCubic && fPending == 1)) {
            fControl[fPending++] = aControl;
            return;
        }
        // A third control in a cubic run: the run is quadratic from its first control on.
        if (fPending == 2) {
            Piece(fControl[0], fControl[1]);
            fControl[0] = fControl[1];
        }
        Piece(fControl[0], aControl);
        fControl[0] = aControl;
        fPending = 1;
    }

    // The quadratic piece over aControl to the midpoint between it and the next control.
    void Piece(const TCoordinatePoint& aControl, const TCoordinatePoint& aNext) {
        const TCoordinatePoint to = {(aControl.X + aNext.X) / 2, (aControl.Y + aNext.Y) / 2};
        fX.Add(to.X);
        fY.Add(to.Y);
        QuadraticExtreme(fX, fFrom.X, aControl.X, to.X);
        QuadraticExtreme(fY, fFrom.Y, aControl.Y, to.Y);
        fFrom = to;
    }

    TSpan &fX, &fY;
    const bool fCubic;
    TCoordinatePoint fFrom;
    TCoordinatePoint fControl[2];
    int fPending = 0;
};

// One contour's curves into the ink spans. Quadratic contours take a midpoint between two
// off-curve points; cubic ones take two off-curve points per curve (a lone one makes a quadratic
// curve). A contour without on-curve points starts at the midpoint of its last and first points.
// The points are read in place, in one pass from the first on-curve point round to it again.
// aAny says whether the spans hold anything yet.
void AddContourInk(TSpan& aX, TSpan& aY, bool& aAny, const TContour& aContour) {
    const int n = aContour.Count();
    if (n == 0) return;
    const TTrueTypePoint* const points = aContour.Points().data();
    const TTrueTypePoint* const end = points + n;
    const bool cubic = aContour.BezierCurve() == bcCubicCFF;
    const TTrueTypePoint* first = points;
    while (first != end && !first->OnCurve)
        ++first;
    const bool allOff = first == end;
    TCoordinatePoint start;
    if (allOff) {
        const TCoordinatePoint& a = end[-1].Coordinate;
        const TCoordinatePoint& b = points[0].Coordinate;
        start = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    } else {
        start = first->Coordinate;
    }
    if (!aAny) aX = {start.X, start.X}, aY = {start.Y, start.Y}, aAny = true;
    aX.Add(start.X);
    aY.Add(start.Y);
    TInkWalk walk(aX, aY, cubic, start);
    if (allOff) {
        for (const TTrueTypePoint* p = points; p != end; ++p)
            walk.Point(*p);
    } else {
        for (const TTrueTypePoint* p = first + 1; p != end; ++p)
            walk.Point(*p);
        for (const TTrueTypePoint* p = points; p != first + 1; ++p)
            walk.Point(*p);
    }
    if (walk.Pending()) walk.On(start);
}

// Whether a control point of the contour lies outside the spans. A contour whose controls all
// lie inside adds no ink beyond them: its curves, and the midpoints between its controls, stay
// within the hull of its points.
bool ControlOutside(const TContour& aContour, const TSpan& aX, const TSpan& aY) {
    bool outside = false;
    for (const TTrueTypePoint& p : aContour.Points()) {
        const double x = p.Coordinate.X, y = p.Coordinate.Y;
        outside |= (!p.OnCurve) & ((x < aX.Lo) | (x > aX.Hi) | (y < aY.Lo) | (y > aY.Hi));
    }
    return outside;
}

// The box of all points and the box of the on-curve points, both at once and without a branch
// per point: an off-curve point joins the on-curve box as an infinity that moves neither side.
// Empty boxes come out with their low side above their high side.
class TPointAndOnBoxes {
public:
#ifdef __SSE2__
    void Add(const TContour::TPoints& aPoints) {
        // The masks and fills by a point's on-curve flag: on-curve points pass as they are.
        static const __m128i masks[2] = {_mm_setzero_si128(), _mm_set1_epi32(-1)};
        static const __m128d lowFills[2] = {_mm_set1_pd(kInf), _mm_setzero_pd()};
        static const __m128d highFills[2] = {_mm_set1_pd(-kInf), _mm_setzero_pd()};
        for (const TTrueTypePoint& p : aPoints) {
            const __m128d xy = _mm_loadu_pd(&p.Coordinate.X);
            const int on = p.OnCurve ? 1 : 0;
            fPointLow = _mm_min_pd(xy, fPointLow);
            fPointHigh = _mm_max_pd(xy, fPointHigh);
            const __m128d kept = _mm_and_pd(_mm_castsi128_pd(masks[on]), xy);
            fOnLow = _mm_min_pd(_mm_or_pd(kept, lowFills[on]), fOnLow);
            fOnHigh = _mm_max_pd(_mm_or_pd(kept, highFills[on]), fOnHigh);
        }
    }
    void Get(double& aPxLo, double& aPyLo, double& aPxHi, double& aPyHi, double& aOxLo, double& aOyLo,
             double& aOxHi, double& aOyHi) const {
        Split(fPointLow, aPxLo, aPyLo), Split(fPointHigh, aPxHi, aPyHi);
        Split(fOnLow, aOxLo, aOyLo), Split(fOnHigh, aOxHi, aOyHi);
    }

private:
    static void Split(__m128d aValue, double& aX, double& aY) {
        aX = _mm_cvtsd_f64(aValue);
        aY = _mm_cvtsd_f64(_mm_unpackhi_pd(aValue, aValue));
    }
    __m128d fPointLow = _mm_set1_pd(kInf), fPointHigh = _mm_set1_pd(-kInf);
    __m128d fOnLow = _mm_set1_pd(kInf), fOnHigh = _mm_set1_pd(-kInf);
#else
    void Add(const TContour::TPoints& aPoints) {
        for (const TTrueTypePoint& p : aPoints) {
            const double x = p.Coordinate.X, y = p.Coordinate.Y;
            fP[0] = x < fP[0] ? x : fP[0], fP[1] = y < fP[1] ? y : fP[1];
            fP[2] = x > fP[2] ? x : fP[2], fP[3] = y > fP[3] ? y : fP[3];
            if (!p.OnCurve) continue;
            fO[0] = x < fO[0] ? x : fO[0], fO[1] = y < fO[1] ? y : fO[1];
            fO[2] = x > fO[2] ? x : fO[2], fO[3] = y > fO[3] ? y : fO[3];
        }
    }
    void Get(double& aPxLo, double& aPyLo, double& aPxHi, double& aPyHi, double& aOxLo, double& aOyLo,
             double& aOxHi, double& aOyHi) const {
        aPxLo = fP[0], aPyLo = fP[1], aPxHi = fP[2], aPyHi = fP[3];
        aOxLo = fO[0], aOyLo = fO[1], aOxHi = fO[2], aOyHi = fO[3];
    }

private:
    double fP[4] = {kInf, kInf, -kInf, -kInf}, fO[4] = {kInf, kInf, -kInf, -kInf};
#endif
    static constexpr double kInf = std::numeric_limits<double>::infinity();
};

} // namespace

void TOutlineSimple::CalculateBoundingBoxes() const {
    // First the boxes of all points and of the on-curve points, in one tight pass; the ink box
    // holds the on-curve box. Only a contour with a control point outside the ink box so far is
    // walked curve by curve, and a curve is solved only where a control lies outside. A contour
    // of one point draws a dot: it is ink too.
    TPointAndOnBoxes boxes;
    const TOutlineContours& contours = Decoded();
    const int count = contours.Count();
    // A loaded glyph's contours and points lie one after another (TContour::CreateAdjacent), and
    // the glyphs' blocks in glyph order: the walk reads them as they come, without prefetches.
    for (int c = 0; c < count; ++c)
        boxes.Add(contours.Get(c).Points());
    double pxLo, pyLo, pxHi, pyHi, oxLo, oyLo, oxHi, oyHi;
    boxes.Get(pxLo, pyLo, pxHi, pyHi, oxLo, oyLo, oxHi, oyHi);
    const bool anyPoint = pxLo <= pxHi, anyOn = oxLo <= oxHi;
    fBoundingBoxPoint = anyPoint ? TDoubleRect{pxLo, pyLo, pxHi, pyHi} : TDoubleRect{};
    fBoundingBoxOn = anyOn ? TDoubleRect{oxLo, oyLo, oxHi, oyHi} : TDoubleRect{};
    if (!anyPoint || (oxLo == pxLo && oxHi == pxHi && oyLo == pyLo && oyHi == pyHi)) {
        fBoundingBoxInk = fBoundingBoxOn;
    } else {
        TSpan x{oxLo, oxHi}, y{oyLo, oyHi};
        bool any = anyOn;
        for (int c = 0; c < count; ++c) {
            const TContour& contour = Decoded().Get(c);
            if (!any || ControlOutside(contour, x, y)) AddContourInk(x, y, any, contour);
        }
        fBoundingBoxInk = {x.Lo, y.Lo, x.Hi, y.Hi};
    }
    const double angle = ParentItalicAngle();
    fBoundingBoxRevSlanted =
        SameValueLoose(angle, 0)
            ? fBoundingBoxInk
            : Decoded().CalculateContourRevSlantedBoundings(angle * 0.017453292519943295);
}

void TOutlineSimple::SaveToStreamTTF(TStream& aStream, bool aIncludeHinting) {
    for (int i = 0; i < Decoded().Count(); ++i)
        if (Decoded().Get(i).BezierCurve() == bcCubicCFF)
            RaiseFontException("Can not save cubic outlines in glyf table");
    if (fHasOverlap == THasOverlap::hoUnknown)
        fHasOverlap = Decoded().CheckIntersectingContours(nullptr, nullptr, nullptr) ? THasOverlap::hoYes
                                                                                     : THasOverlap::hoNo;
    const bool overlap = fHasOverlap == THasOverlap::hoYes;

    WriteInt16BE(aStream, Decoded().Count());
    // The record states the box of the points written, not what a cache may hold.
    const TDoubleRect box = PointBoxNow();
    for (double side : {box.Left, box.Top, box.Right, box.Bottom})
        WriteInt16BE(aStream, ClampToInt16(RoundHalfUp(side)));
    int total = 0;
    for (int i = 0; i < Decoded().Count(); ++i) {
        total += Decoded().Get(i).Count();
        WriteUInt16BE(aStream, uint32_t(total - 1));
    }
    EnsureInstructions();
    const int64_t instructionSize = fInstructionStream.Size();
    if (aIncludeHinting && instructionSize > 0) {
        WriteUInt16BE(aStream, uint32_t(instructionSize));
        aStream.WriteBuffer(fInstructionStream.Memory(), instructionSize);
    } else {
        WriteUInt16BE(aStream, 0);
    }

    std::vector<uint8_t> flags;
    std::string xBuffer, yBuffer;
    int32_t prevX = 0, prevY = 0;
    for (int c = 0; c < Decoded().Count(); ++c) {
        const TContour& contour = Decoded().Get(c);
        for (int p = 0; p < contour.Count(); ++p) {
            const TTrueTypePoint& point = contour.Get(p);
            const int32_t x = ClampToInt16(RoundHalfUp(point.Coordinate.X));
            const int32_t y = ClampToInt16(RoundHalfUp(point.Coordinate.Y));
            uint8_t flag = (flags.empty() && overlap) ? cOverlapSimple : 0;
            if (point.OnCurve) flag |= cOnCurvePoint;
            flag |= EncodeDelta(int16_t(x - prevX), cXShortVector, cXIsSameOrPositive, xBuffer);
            flag |= EncodeDelta(int16_t(y - prevY), cYShortVector, cYIsSameOrPositive, yBuffer);
            flags.push_back(flag);
            prevX = x;
            prevY = y;
        }
    }
    // A run is a flag and up to 255 equal ones after it.
    for (size_t i = 0; i < flags.size();) {
        size_t next = i + 1;
        while (next < flags.size() && flags[next] == flags[i] && next - i < 256)
            ++next;
        if (next - i == 1) {
            WriteByte(aStream, flags[i]);
        } else {
            WriteByte(aStream, flags[i] | cRepeatFlag);
            WriteByte(aStream, uint32_t(next - i - 1));
        }
        i = next;
    }
    aStream.WriteBytes(xBuffer);
    aStream.WriteBytes(yBuffer);
}

void TOutlineSimple::ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY,
                                     double aXScale, double aYScale, double aScale01, double aScale10,
                                     bool aIs2By2) const {
    TOutlineContours copy;
    copy.AddContours(Decoded());
    copy.Transform(aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10, aIs2By2);
    aTarget.AddContours(copy);
}

void TOutlineSimple::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                  const TOutlinePositionScaleTransformData& aTransform,
                                  const TGlyphOutlineSource& /*aSource*/) const {
    DrawContours(aBitmap, &Decoded(), aOptions, aTransform);
}

} // namespace fontengine
