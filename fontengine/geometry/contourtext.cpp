// The stream forms of points and contours, and the two text forms of a contour.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/contour.h"

#include <algorithm>

namespace fontengine {

namespace {

// The SVG path text of a contour: relative integer commands, one segment at a time.
class TContourIterationPath {
public:
    explicit TContourIterationPath(const TContour& aContour) : fContour(aContour) {}

    // Expects the segments in contour order: numbers are relative to the segment's own start,
    // which has to be where the text written so far ended.
    void AddSegment(const TContourSegment& aSegment) {
        const int count = fContour.Count();
        // SVG lets a repeated command drop its letter, so two lines in a row give "l10 0 0 10".
        // The first segment never counts as a repeat; without a letter its numbers would be read
        // as absolute lines belonging to the "M".
        const bool repeats = fHasPrevious && aSegment.SegmentType == PreviousSegmentType;
        fHasPrevious = true;
        PreviousSegmentType = aSegment.SegmentType;
        fStart = aSegment.fPoint1;
        // The move is assigned, not appended, so the text starts anew at point 0. A segment whose
        // first point is virtual writes no move.
        if (aSegment.FirstIndex == 0 && !aSegment.HasVirtual(vpFirst)) {
            fPath = "M" + std::to_string(RoundHalfUp(fStart.X));
            AddNumber(RoundHalfUp(fStart.Y));
        }
        // The remainder accepts both ways of naming point 0: in a contour of 4 points, a LastIndex
        // of 4 counts like 0.
        const bool closing = aSegment.LastIndex % count == 0 && !aSegment.HasVirtual(vpLast);
        // In an open contour the line back to point 0 is not part of the outline and is left out.
        // A curve ending there is still drawn.
        const bool drawn = aSegment.SegmentType != TSegmentType::stPoint &&
                           !(closing && !fContour.Closed() && aSegment.SegmentType == TSegmentType::stLine);
        if (drawn) {
            fCommand = aSegment.SegmentType == TSegmentType::stLine        ? "l"
                       : aSegment.SegmentType == TSegmentType::stQuadratic ? "q"
                                                                           : "c";
            fCommandPending = !repeats;
            switch (aSegment.SegmentType) {
            case TSegmentType::stLine:
                AddRelative(aSegment.fPoint2);
                break;
            case TSegmentType::stQuadratic:
                AddRelative(aSegment.fPoint2);
                AddRelative(aSegment.fPoint3);
                break;
            default:
                AddRelative(aSegment.fPoint2);
                AddRelative(aSegment.fPoint3);
                AddRelative(aSegment.fPoint4);
                break;
            }
        }
        if (closing && fContour.Closed()) fPath += " z";
    }

    const std::string& Path() const { return fPath; }

private:
    // The difference of two rounded coordinates needs 33 bits at the extremes.
    void AddRelative(const TCoordinatePoint& aPoint) {
        // Both ends are rounded before subtracting, so rounding errors do not add up. X values 0,
        // 0.4 and 0.8 give the steps 0 and 1 and end at 1; rounding the differences instead would
        // give 0 and 0. Control points also count from the segment's start, as SVG's relative
        // curve commands require.
        AddNumber(int64_t(RoundHalfUp(aPoint.X)) - RoundHalfUp(fStart.X));
        AddNumber(int64_t(RoundHalfUp(aPoint.Y)) - RoundHalfUp(fStart.Y));
    }
    // Writes the shortest separator: a pending command letter, nothing before a minus sign,
    // otherwise a space. The numbers 5, -3, 2 after "l" become "l5-3 2".
    void AddNumber(int64_t aValue) {
        const std::string text = std::to_string(aValue);
        if (fCommandPending) {
            fPath += fCommand;
            fCommandPending = false;
        } else if (text[0] != '-') {
            fPath += ' ';
        }
        fPath += text;
    }

    // Held by reference, so the contour must outlive the writer.
    const TContour& fContour;
    std::string fPath;
    TCoordinatePoint fStart;
    TSegmentType PreviousSegmentType = TSegmentType::stUndefined;
    bool fHasPrevious = false;
    const char* fCommand = "";
    bool fCommandPending = false;
};

} // namespace

std::string TContour::ToPath(bool) const {
    TContourIterationPath writer(*this);
    IterateSegments([&](const TContourSegment& aSegment, bool&) { writer.AddSegment(aSegment); });
    return writer.Path();
}

// 17 bytes per point: two doubles, then a flag byte. The loader of the contour divides by this
// size, so the two must change together.
void TTrueTypePoint::SaveToStream(foundation::TStream& aStream) const {
    WriteDouble(aStream, Coordinate.X);
    WriteDouble(aStream, Coordinate.Y);
    WriteByte(aStream, OnCurve ? 1 : 0);
}

void TTrueTypePoint::LoadFromStream(foundation::TStream& aStream) {
    Coordinate.X = ReadDouble(aStream);
    Coordinate.Y = ReadDouble(aStream);
    OnCurve = ReadByte(aStream) != 0;
}

// 18 bytes per point, with a 16-bit flag ahead of the coordinates, so the two stream forms cannot
// be read as each other.
void TTrueTypePoint::SaveToProjectStream(foundation::TStream& aStream) const {
    WriteUInt16BE(aStream, OnCurve ? 1 : 0);
    WriteDouble(aStream, Coordinate.X);
    WriteDouble(aStream, Coordinate.Y);
}

void TTrueTypePoint::LoadFromProjectStream(foundation::TStream& aStream) {
    // Only the value 1 means on-curve here, while the other form takes any nonzero byte.
    OnCurve = ReadUInt16BE(aStream) == 1;
    Coordinate.X = ReadDouble(aStream);
    Coordinate.Y = ReadDouble(aStream);
}

// The size check stands before the first write, so a refused contour leaves the stream untouched.
void TContour::SaveToStream(foundation::TStream& aStream) const {
    // The count field has 16 bits: a larger contour is refused rather than cut short.
    if (Count() > 0xFFFF)
        throw EContourException("Contour with " + std::to_string(Count()) +
                                " points exceeds the stream limit");
    WriteUInt16BE(aStream, fBezierCurve);
    WriteByte(aStream, fClosed ? 1 : 0);
    WriteUInt16BE(aStream, uint16_t(Count()));
    for (const TTrueTypePoint& p : fPoints)
        p.SaveToStream(aStream);
}

void TContour::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    // Any value other than 1 loads as quadratic.
    fBezierCurve = ReadUInt16BE(aStream) == 1 ? bcCubicCFF : bcQuadraticTTF;
    fClosed = ReadByte(aStream) != 0;
    const int count = ReadUInt16BE(aStream);
    // As in the project form: only whole points that are there, not thousands made of nothing.
    const int64_t available = (aStream.Size() - aStream.Position()) / 17;
    // With a count of 100 but 40 bytes left, 40 / 17 gives 2 points. The header must already be
    // read, since the space is measured from the current position.
    const int64_t read = std::min<int64_t>(count, available);
    // One block of the size read, bounded by the bytes there.
    if (read > 0) Reserve(int(read));
    for (int64_t i = 0; i < read; ++i) {
        TTrueTypePoint point;
        point.LoadFromStream(aStream);
        Add(point);
    }
}

void TContour::SaveToProjectStream(foundation::TStream& aStream) const {
    WriteUInt16BE(aStream, fBezierCurve);
    WriteByte(aStream, fClosed ? 1 : 0);
    // With 32 bits for the count, this form needs no limit at 65535 points.
    WriteUInt32BE(aStream, uint32_t(Count()));
    for (const TTrueTypePoint& p : fPoints)
        p.SaveToProjectStream(aStream);
}

void TContour::LoadFromProjectStream(foundation::TStream& aStream, int aVersion) {
    Clear();
    fBezierCurve = ReadUInt16BE(aStream) == 1 ? bcCubicCFF : bcQuadraticTTF;
    // The byte is read for every version to keep the following fields in step, but up to version 2
    // its value is ignored and fClosed stays as it was after Clear.
    const bool closed = ReadByte(aStream) != 0;
    if (aVersion > 2) fClosed = closed;
    // A stored count of 0x80000000 or more turns negative here, so no points are read.
    const int32_t count = int32_t(ReadUInt32BE(aStream));
    // A count larger than the bytes left cannot be genuine: read only whole points that are there.
    const int64_t available = (aStream.Size() - aStream.Position()) / 18;
    const int64_t read = std::min<int64_t>(count, available);
    if (read > 0) Reserve(int(read));
    for (int64_t i = 0; i < read; ++i) {
        TTrueTypePoint point;
        point.LoadFromProjectStream(aStream);
        Add(point);
    }
}

} // namespace fontengine
