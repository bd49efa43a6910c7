#include "fontengine/outlines/outlinesimple.h"

#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/model/base/warningcollector.h"
#include "fontengine/outlines/drawitdirect.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// One coordinate pass: the deltas the flags describe, read from the cursor's position onwards.
void ReadCoordinates(TGlyfCursor& aCursor, const std::vector<uint8_t>& aFlags, uint8_t aShort,
                     uint8_t aSameOrPositive, std::vector<int32_t>& aResult, int64_t& aByteCount) {
    aResult.resize(aFlags.size());
    int32_t value = 0;
    aByteCount = 0;
    for (size_t i = 0; i < aFlags.size(); ++i) {
        const uint8_t flag = aFlags[i];
        if (flag & aShort) {
            const int32_t delta = aCursor.Byte();
            value += (flag & aSameOrPositive) ? delta : -delta;
            aByteCount += 1;
        } else if (!(flag & aSameOrPositive)) {
            value += aCursor.Int16();
            aByteCount += 2;
        }
        aResult[i] = value;
    }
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

int TOutlineSimple::NumberOfPoints() const {
    int result = 0;
    for (int i = 0; i < fContours.Count(); ++i)
        result += fContours.Get(i).Count();
    return result;
}

void TOutlineSimple::LoadFromStream(TStream& aStream, int64_t aStartPos, int64_t aEndPos) {
    fInstructionStream.Clear();
    fContours.Clear();
    const int64_t start = aStartPos >= 0 ? aStartPos : aStream.Position();
    TGlyfCursor in(aStream, start);
    const TPositionSync sync(aStream, in);
    const int contourCount = in.Int16();
    fBoundingBoxPoint.Left = in.Int16();
    fBoundingBoxPoint.Top = in.Int16();
    fBoundingBoxPoint.Right = in.Int16();
    fBoundingBoxPoint.Bottom = in.Int16();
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
    if (instructionLength > 0)
        if (const uint8_t* instructions = in.Span(instructionLength))
            fInstructionStream.WriteBuffer(instructions, instructionLength);
    fInstructionStream.SetPosition(0);
    const int64_t flagStart = start + 12 + 2 * int64_t(contourCount) + instructionLength;
    in.SetPosition(flagStart);

    // The flags, one per point with the repeat runs unfolded.
    flags.clear();
    flags.reserve(pointCount);
    while (flags.size() < pointCount) {
        // Flags that run past the glyph's data make no outline (the boundary check below), however
        // many points the end points promise: stop before unfolding them.
        if (aEndPos >= 0 && in.Position() >= aEndPos) {
            TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d",
                                      {in.Position(), aEndPos});
            fHasOverlap =
                !flags.empty() && (flags[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
            return;
        }
        const uint8_t flag = in.Byte();
        flags.push_back(flag);
        if (!(flag & cRepeatFlag)) continue;
        const int repeat = in.Byte();
        for (int r = 0; r < repeat; ++r) {
            if (flags.size() >= pointCount) {
                TWarningCollector::AddFmt("Invalid repeat count in glyf data! Pos %d", {in.Position()});
                break;
            }
            flags.push_back(flag);
        }
    }
    fHasOverlap = (flags[0] & cOverlapSimple) ? THasOverlap::hoYes : THasOverlap::hoNo;
    // Positions follow the bytes the flags account for, not where a short stream stopped.
    int64_t xBytes = 0, yBytes = 0;
    const int64_t xStart = in.Position();
    ReadCoordinates(in, flags, cXShortVector, cXIsSameOrPositive, xs, xBytes);
    in.SetPosition(xStart + xBytes);
    ReadCoordinates(in, flags, cYShortVector, cYIsSameOrPositive, ys, yBytes);
    const int64_t end = xStart + xBytes + yBytes;
    in.SetPosition(end);
    if (aEndPos >= 0 && end > aEndPos) {
        TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d", {end, aEndPos});
        return;
    }

    // Each point goes to the contour its end points name; a contour with no points of its own
    // (an end point equal to the one before) is left out rather than taking the next point.
    // Each contour's points are one block of their size, allocated with the contour.
    size_t contour = 0;
    auto open = [&](size_t aFirst) {
        auto next = std::make_unique<TContour>(bcQuadraticTTF);
        const size_t last = contour < endPoints.size() ? size_t(endPoints[contour]) : flags.size() - 1;
        if (last >= aFirst) next->Reserve(int(std::min(last + 1, flags.size()) - aFirst));
        return next;
    };
    auto current = open(0);
    for (size_t i = 0; i < flags.size(); ++i) {
        while (contour + 1 < endPoints.size() && endPoints[contour] < i) {
            if (current->Count() > 0) fContours.Add(std::move(current));
            ++contour;
            current = open(i);
        }
        current->AddNewPoint(xs[i], ys[i], flags[i] & cOnCurvePoint);
    }
    if (current->Count() > 0) fContours.Add(std::move(current));
}

TDoubleRect TOutlineSimple::PointBoxNow() const {
    return fContours.Count() > 0 ? fContours.CalculateContourGlyfBoundings() : TDoubleRect{};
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
    void Add(const std::vector<TTrueTypePoint>& aPoints) {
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
    void Add(const std::vector<TTrueTypePoint>& aPoints) {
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
    const int count = fContours.Count();
    // Each contour and its points are blocks of their own: all are asked for at once, so that a
    // glyph of many contours waits on memory about once rather than once per contour.
    for (int c = 0; c < count; ++c)
        __builtin_prefetch(&fContours.Get(c));
    for (int c = 0; c < count; ++c) {
        const std::vector<TTrueTypePoint>& points = fContours.Get(c).Points();
        const char* const begin = reinterpret_cast<const char*>(points.data());
        const char* const end = reinterpret_cast<const char*>(points.data() + points.size());
        for (const char* line = begin; line < end; line += 64)
            __builtin_prefetch(line);
    }
    for (int c = 0; c < count; ++c)
        boxes.Add(fContours.Get(c).Points());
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
            const TContour& contour = fContours.Get(c);
            if (!any || ControlOutside(contour, x, y)) AddContourInk(x, y, any, contour);
        }
        fBoundingBoxInk = {x.Lo, y.Lo, x.Hi, y.Hi};
    }
    const double angle = ParentItalicAngle();
    fBoundingBoxRevSlanted =
        SameValueLoose(angle, 0)
            ? fBoundingBoxInk
            : fContours.CalculateContourRevSlantedBoundings(angle * 0.017453292519943295);
}

void TOutlineSimple::SaveToStreamTTF(TStream& aStream, bool aIncludeHinting) {
    for (int i = 0; i < fContours.Count(); ++i)
        if (fContours.Get(i).BezierCurve() == bcCubicCFF)
            RaiseFontException("Can not save cubic outlines in glyf table");
    if (fHasOverlap == THasOverlap::hoUnknown)
        fHasOverlap = fContours.CheckIntersectingContours(nullptr, nullptr, nullptr) ? THasOverlap::hoYes
                                                                                     : THasOverlap::hoNo;
    const bool overlap = fHasOverlap == THasOverlap::hoYes;

    WriteInt16BE(aStream, fContours.Count());
    // The record states the box of the points written, not what a cache may hold.
    const TDoubleRect box = PointBoxNow();
    for (double side : {box.Left, box.Top, box.Right, box.Bottom})
        WriteInt16BE(aStream, ClampToInt16(RoundHalfUp(side)));
    int total = 0;
    for (int i = 0; i < fContours.Count(); ++i) {
        total += fContours.Get(i).Count();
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
    for (int c = 0; c < fContours.Count(); ++c) {
        const TContour& contour = fContours.Get(c);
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
    copy.AddContours(fContours);
    copy.Transform(aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10, aIs2By2);
    aTarget.AddContours(copy);
}

void TOutlineSimple::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                  const TOutlinePositionScaleTransformData& aTransform,
                                  const TGlyphOutlineSource& /*aSource*/) const {
    DrawContours(aBitmap, &fContours, aOptions, aTransform);
}

} // namespace fontengine
