#include "fontengine/outlines/outlinesimple.h"

#include "fontengine/model/base/blockallocated.h"
#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/model/base/warningcollector.h"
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
    // The bytes from the position on, when aCount of them are there.
    const uint8_t* Span(int64_t aCount) const {
        return fPosition >= fBase && aCount <= Remaining() ? fData + (fPosition - fBase) : nullptr;
    }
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

// One coordinate pass: the deltas the flags describe, read from the cursor's position onwards,
// into aResult when given; aSpan takes their extent.
void ReadCoordinates(TGlyfCursor& aCursor, const std::vector<uint8_t>& aFlags, uint8_t aShort,
                     uint8_t aSameOrPositive, std::vector<int32_t>* aResult, TIntSpan& aSpan,
                     int64_t& aByteCount) {
    if (aResult) aResult->resize(aFlags.size());
    // The bytes the flags account for; when they are all there, they are read without the
    // cursor's check at each byte.
    int64_t needed = 0;
    for (const uint8_t flag : aFlags)
        needed += (flag & aShort) ? 1 : ((flag & aSameOrPositive) ? 0 : 2);
    if (const uint8_t* at = aCursor.Span(needed)) {
        const uint8_t* const end = at + needed;
        int32_t value = 0, lo = aSpan.Lo, hi = aSpan.Hi;
        int32_t* out = aResult ? aResult->data() : nullptr;
        for (size_t i = 0; i < aFlags.size(); ++i) {
            const uint8_t flag = aFlags[i];
            const int32_t isShort = (flag & aShort) != 0, same = (flag & aSameOrPositive) != 0;
            if (end - at >= 2) {
                // Without a branch on the flags, which follow no pattern.
                value += isShort * int32_t(at[0]) * (2 * same - 1) +
                         (1 - isShort) * (1 - same) * int32_t(int16_t(uint16_t(at[0] << 8 | at[1])));
                at += isShort + 2 * (1 - isShort) * (1 - same);
            } else if (isShort) {
                value += same ? int32_t(*at) : -int32_t(*at);
                ++at;
            }
            if (out)
                out[i] = value;
            else
                lo = std::min(lo, value), hi = std::max(hi, value);
        }
        aCursor.SetPosition(aCursor.Position() + needed);
        aSpan = {lo, hi};
        aByteCount = needed;
        return;
    }
    int32_t value = 0;
    int64_t bytes = 0;
    int32_t lo = aSpan.Lo, hi = aSpan.Hi;
    for (size_t i = 0; i < aFlags.size(); ++i) {
        const uint8_t flag = aFlags[i];
        if (flag & aShort) {
            const int32_t delta = aCursor.Byte();
            value += (flag & aSameOrPositive) ? delta : -delta;
            bytes += 1;
        } else if (!(flag & aSameOrPositive)) {
            value += aCursor.Int16();
            bytes += 2;
        }
        if (aResult)
            (*aResult)[i] = value;
        else
            lo = std::min(lo, value), hi = std::max(hi, value);
    }
    aSpan = {lo, hi};
    aByteCount = bytes;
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
    fContours.OnChange = [this](TOutlineContours&) { Changed(); };
}

namespace {

// The passes over a simple-glyph record: all at once; everything but the points, which are only
// counted and measured; and the points alone, of a record checked before.
enum class TGlyfPass { Eager, Check, Points };

// What a pass reads into or finds. The check pass finds the counts and the point box the
// decoded contours will have; Complete says the record gives contours.
struct TGlyfRecordRead {
    TGlyfRecordRead(TGlyfPass aPass, TDoubleRect* aBox, foundation::TMemoryStream* aInstructions,
                    THasOverlap* aOverlap, TOutlineContours* aContours)
        : Pass(aPass), Box(aBox), Instructions(aInstructions), Overlap(aOverlap), Contours(aContours) {}
    TGlyfPass Pass;
    TDoubleRect* Box;
    foundation::TMemoryStream* Instructions;
    THasOverlap* Overlap;
    TOutlineContours* Contours;
    bool Complete = false;
    int ContourCount = 0;
    int PointCount = 0;
    TDoubleRect PointBox;
    // Applied to the decoded points; the point box above is then the record's, not the outline's.
    std::shared_ptr<const TDeferredContourChange> Change;
};

void ReadSimpleRecord(TGlyfCursor& in, int64_t start, int64_t aEndPos, TGlyfRecordRead& aRead) {
    const bool points = aRead.Pass == TGlyfPass::Points;
    const int contourCount = in.Int16();
    TDoubleRect box;
    box.Left = in.Int16();
    box.Top = in.Int16();
    box.Right = in.Int16();
    box.Bottom = in.Int16();
    if (!points) *aRead.Box = box;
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
    for (uint16_t& endPoint : endPoints)
        endPoint = in.UInt16();
    const uint16_t pointCount = uint16_t(endPoints.back() + 1);
    if (pointCount == 0) RaiseFontExceptionFmt("Simple Glyph with %d number of points", {0});

    const uint16_t instructionLength = in.UInt16();
    if (!points) {
        if (instructionLength > 0)
            if (const uint8_t* instructions = in.Span(instructionLength))
                aRead.Instructions->WriteBuffer(instructions, instructionLength);
        aRead.Instructions->SetPosition(0);
    }
    const int64_t flagStart = start + 12 + 2 * int64_t(contourCount) + instructionLength;
    in.SetPosition(flagStart);

    // The flags, one per point with the repeat runs unfolded.
    flags.resize(pointCount);
    size_t flagCount = 0;
    while (flagCount < pointCount) {
        // Flags that run past the glyph's data make no outline (the boundary check below), however
        // many points the end points promise: stop before unfolding them.
        if (aEndPos >= 0 && in.Position() >= aEndPos) {
            TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d",
                                      {in.Position(), aEndPos});
            if (!points)
                *aRead.Overlap =
                    flagCount > 0 && (flags[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
            return;
        }
        const uint8_t flag = in.Byte();
        flags[flagCount++] = flag;
        if (!(flag & cRepeatFlag)) continue;
        const size_t repeat = in.Byte();
        const size_t room = pointCount - flagCount;
        std::fill_n(flags.begin() + ptrdiff_t(flagCount), std::min(repeat, room), flag);
        flagCount += std::min(repeat, room);
        if (repeat > room)
            TWarningCollector::AddFmt("Invalid repeat count in glyf data! Pos %d", {in.Position()});
    }
    if (!points) *aRead.Overlap = (flags[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
    // Positions follow the bytes the flags account for, not where a short stream stopped.
    const bool check = aRead.Pass == TGlyfPass::Check;
    int64_t xBytes = 0, yBytes = 0;
    const int64_t xStart = in.Position();
    TIntSpan xSpan, ySpan;
    ReadCoordinates(in, flags, cXShortVector, cXIsSameOrPositive, check ? nullptr : &xs, xSpan, xBytes);
    in.SetPosition(xStart + xBytes);
    ReadCoordinates(in, flags, cYShortVector, cYIsSameOrPositive, check ? nullptr : &ys, ySpan, yBytes);
    const int64_t end = xStart + xBytes + yBytes;
    in.SetPosition(end);
    if (aEndPos >= 0 && end > aEndPos) {
        TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d", {end, aEndPos});
        return;
    }
    aRead.Complete = true;

    // Each point goes to the contour its end points name; a contour with no points of its own
    // (an end point equal to the one before) is left out rather than taking the next point.
    if (check) {
        // A contour takes the points from the first one not taken up to its end point; the last
        // takes all that are left.
        size_t first = 0;
        for (size_t c = 0; c + 1 < endPoints.size() && first < flags.size(); ++c)
            if (endPoints[c] >= first) {
                ++aRead.ContourCount;
                first = size_t(endPoints[c]) + 1;
            }
        aRead.ContourCount += first < flags.size();
        aRead.PointCount = int(flags.size());
        aRead.PointBox = {double(xSpan.Lo), double(ySpan.Lo), double(xSpan.Hi), double(ySpan.Hi)};
        return;
    }
    // The contours and their points are one block: each contour takes the points from the first
    // one not taken up to its end point (none when its end point lies before them), the last all
    // that are left.
    thread_local std::vector<int> counts;
    counts.clear();
    size_t first = 0;
    for (size_t c = 0; c < endPoints.size() && first < flags.size(); ++c) {
        const size_t last =
            c + 1 < endPoints.size() ? std::min(size_t(endPoints[c]), flags.size() - 1) : flags.size() - 1;
        if (last < first) continue;
        counts.push_back(int(last + 1 - first));
        first = last + 1;
    }
    std::vector<std::unique_ptr<TContour>> contours =
        TContour::CreateAdjacent(bcQuadraticTTF, counts.data(), counts.size());
    size_t i = 0;
    for (size_t c = 0; c < contours.size(); ++c) {
        for (int p = 0; p < counts[c]; ++p, ++i)
            contours[c]->AddNewPoint(xs[i], ys[i], flags[i] & cOnCurvePoint);
        aRead.Contours->Add(std::move(contours[c]));
    }
}

// What the check of a well-formed record finds, read straight from the bytes.
struct TFastCheck {
    TDoubleRect HeaderBox;
    const uint8_t* Instructions = nullptr;
    uint16_t InstructionLength = 0;
    bool Overlap = false;
    int ContourCount = 0;
    int PointCount = 0;
    TIntSpan X, Y;
};

inline int16_t BigEndian16(const uint8_t* aAt) {
    return int16_t(uint16_t(aAt[0] << 8 | aAt[1]));
}

// One coordinate pass of a record: the extent of the values the deltas from aAt on give, and
// where they leave off; false when they would pass aEnd.
bool DeltaExtent(const uint8_t*& aAt, const uint8_t* aEnd, const uint8_t* aFlags, const uint8_t* aFlagsEnd,
                 uint8_t aShort, uint8_t aSameOrPositive, TIntSpan& aSpan) {
    const uint8_t* at = aAt;
    int32_t value = 0, lo = aSpan.Lo, hi = aSpan.Hi;
    const uint8_t* flag = aFlags;
    // While two bytes are left, without a branch on the flags, which follow no pattern: a short
    // delta is its byte with the flag's sign, a long one two bytes, a repeated value nothing.
    for (; flag < aFlagsEnd && aEnd - at >= 2; ++flag) {
        const int32_t isShort = (*flag & aShort) != 0, same = (*flag & aSameOrPositive) != 0;
        const int32_t shortDelta = int32_t(at[0]) * (2 * same - 1);
        const int32_t longDelta = BigEndian16(at) * (1 - same);
        value += isShort * shortDelta + (1 - isShort) * longDelta;
        at += isShort + 2 * (1 - isShort) * (1 - same);
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    for (; flag < aFlagsEnd; ++flag) {
        if (*flag & aShort) {
            if (at >= aEnd) return false;
            value += (*flag & aSameOrPositive) ? int32_t(*at) : -int32_t(*at);
            ++at;
        } else if (!(*flag & aSameOrPositive)) {
            if (aEnd - at < 2) return false;
            value += BigEndian16(at);
            at += 2;
        }
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    aAt = at;
    aSpan = {lo, hi};
    return true;
}

// The check pass over a record that lies whole within aData and reads no byte past aEnd, with
// no repeat count past its points: such a record warns of nothing, so reading it without the
// cursor's per-byte bounds gives what ReadSimpleRecord gives. Any other record gives false, and
// ReadSimpleRecord reads it, warnings and all.
bool CheckWellFormedRecord(const uint8_t* aData, int64_t aSize, int64_t aStart, int64_t aEnd,
                           TFastCheck& aCheck) {
    if (aStart < 0 || aEnd < aStart || aEnd > aSize || aEnd - aStart < 12) return false;
    const uint8_t* at = aData + aStart;
    const uint8_t* const end = aData + aEnd;
    const int contourCount = BigEndian16(at);
    if (contourCount <= 0 || end - at < 12 + 2 * int64_t(contourCount)) return false;
    aCheck.HeaderBox = {double(BigEndian16(at + 2)), double(BigEndian16(at + 4)), double(BigEndian16(at + 6)),
                        double(BigEndian16(at + 8))};
    const uint8_t* endPoints = at + 10;
    const uint16_t pointCount = uint16_t(uint16_t(BigEndian16(endPoints + 2 * (contourCount - 1))) + 1);
    if (pointCount == 0) return false;
    at = endPoints + 2 * contourCount;
    const uint16_t instructionLength = uint16_t(BigEndian16(at));
    at += 2;
    if (end - at < instructionLength) return false;
    aCheck.Instructions = at;
    aCheck.InstructionLength = instructionLength;
    at += instructionLength;

    thread_local std::vector<uint8_t> flags;
    flags.resize(pointCount);
    uint8_t* flag = flags.data();
    uint8_t* const flagsEnd = flag + pointCount;
    while (flag < flagsEnd) {
        if (at >= end) return false;
        const uint8_t value = *at++;
        *flag++ = value;
        if (!(value & cRepeatFlag)) continue;
        if (at >= end) return false;
        const size_t repeat = *at++;
        if (repeat > size_t(flagsEnd - flag)) return false;
        std::fill_n(flag, repeat, value);
        flag += repeat;
    }
    if (!DeltaExtent(at, end, flags.data(), flagsEnd, cXShortVector, cXIsSameOrPositive, aCheck.X) ||
        !DeltaExtent(at, end, flags.data(), flagsEnd, cYShortVector, cYIsSameOrPositive, aCheck.Y))
        return false;
    aCheck.Overlap = flags[0] & cOverlapSimple;
    // As ReadSimpleRecord counts them.
    size_t first = 0;
    for (int c = 0; c + 1 < contourCount && first < pointCount; ++c) {
        const size_t endPoint = uint16_t(BigEndian16(endPoints + 2 * c));
        if (endPoint >= first) {
            ++aCheck.ContourCount;
            first = endPoint + 1;
        }
    }
    aCheck.ContourCount += first < pointCount;
    aCheck.PointCount = pointCount;
    return true;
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
    fPending.store(false, std::memory_order_release);
    fRecord.reset();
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
    TGlyfRecordRead read(TGlyfPass::Eager, &fBoundingBoxPoint, &fInstructionStream, &fHasOverlap, &fContours);
    ReadSimpleRecord(in, start, aEndPos, read);
}

void TOutlineSimple::LoadFromBytesDeferred(const std::shared_ptr<const std::string>& aBytes,
                                           int64_t aStartPos, int64_t aEndPos) {
    DropRecord();
    fInstructionStream.Clear();
    fContours.Clear();
    const auto* data = reinterpret_cast<const uint8_t*>(aBytes->data());
    TGlyfRecordRead read(TGlyfPass::Check, &fBoundingBoxPoint, &fInstructionStream, &fHasOverlap, nullptr);
    if (TFastCheck fast; CheckWellFormedRecord(data, int64_t(aBytes->size()), aStartPos, aEndPos, fast)) {
        fBoundingBoxPoint = fast.HeaderBox;
        if (fast.InstructionLength > 0)
            fInstructionStream.WriteBuffer(fast.Instructions, fast.InstructionLength);
        fInstructionStream.SetPosition(0);
        fHasOverlap = fast.Overlap ? THasOverlap::hoYes : THasOverlap::hoNo;
        read.Complete = true;
        read.ContourCount = fast.ContourCount;
        read.PointCount = fast.PointCount;
        read.PointBox = {double(fast.X.Lo), double(fast.Y.Lo), double(fast.X.Hi), double(fast.Y.Hi)};
    } else {
        TGlyfCursor in(data, int64_t(aBytes->size()), aStartPos);
        ReadSimpleRecord(in, aStartPos, aEndPos, read);
    }
    if (!read.Complete || read.ContourCount == 0) return;
    // The stored box is the one the points give, as the eager import leaves it once measured.
    fBoundingBoxPoint = read.PointBox;
    fRecord = std::make_unique<TPendingRecord>(TPendingRecord{
        {}, aBytes, aStartPos, aEndPos, read.ContourCount, read.PointCount, read.PointBox, nullptr});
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
    fInstructionStream.WriteBytes(aSource.fInstructionStream.AsBytes());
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
    auto onChange = std::move(fContours.OnChange);
    fContours.OnChange = nullptr;
    TGlyfRecordRead read(TGlyfPass::Points, nullptr, nullptr, nullptr, &fContours);
    try {
        ReadSimpleRecord(in, record.Start, record.End, read);
        if (record.Change) record.Change->Apply(fContours);
    } catch (...) {
        fContours.OnChange = std::move(onChange);
        throw;
    }
    fContours.OnChange = std::move(onChange);
    // The counts stay, for a reader on another thread that saw the record pending; the bytes go.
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
