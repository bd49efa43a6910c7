#include "fontengine/geometry/polypolygon.h"

#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <cmath>

namespace fontengine {

// Where the walk puts its points: into the polygon buffer, or into the bounds.
struct TPolyPolyGon::TSink {
    virtual ~TSink() = default;
    virtual void Store(const TCoordinatePoint& aDevicePoint) = 0;
    // Points between A and E of a curve, in parameter order.
    virtual void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                           const TCoordinatePoint& E) = 0;
};

namespace {

constexpr int cMaxFlattenDepth = 32;

double Direction(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo) {
    return std::atan2(aTo.Y - aFrom.Y, aTo.X - aFrom.X);
}

} // namespace

void TPolyPolyGon::Clear() {
    NumberOfPoints = NumberOfContours = tmpNumberOfPoints = 0;
    PolysArray.clear();
    PolyCountsArray.clear();
}

TCoordinatePoint TPolyPolyGon::Device(const TCoordinatePoint& aPoint) const {
    double x = aPoint.X, y = aPoint.Y;
    if (!CalculateExactBounding) {
        x = RoundHalfUp(x);
        y = RoundHalfUp(y);
    }
    if (scale01 != 0 && scale10 != 0) {
        const double sx = scale10 * y, sy = scale01 * x;
        x = sx;
        y = sy;
    }
    x = x * xscale + OffsetX;
    y = y * yscale + OffsetY;
    return CoordinatePoint(Origin.X + Scale * x, Origin.Y - Scale * y);
}

void TPolyPolyGon::Walk(const TContour& aContour, double aScale, TSink& aSink) {
    (void)aScale;
    const int count = aContour.Count();
    int i = 0;
    if (aContour.Get(0).OnCurve) {
        PreviousPoint = aContour.Get(0).Coordinate;
        i = 1;
    } else if (aContour.Get(count - 1).OnCurve) {
        PreviousPoint = aContour.Get(count - 1).Coordinate;
    } else {
        PreviousPoint = MidPoint(aContour.Get(0).Coordinate, aContour.Get(count - 1).Coordinate);
    }
    auto lineTo = [&](const TCoordinatePoint& aPoint) {
        aSink.Store(Device(PreviousPoint));
        PreviousPoint = aPoint;
    };
    auto curveTo = [&](const TCoordinatePoint& C, const TCoordinatePoint& E) {
        const TCoordinatePoint a = Device(PreviousPoint);
        aSink.Store(a);
        aSink.Subdivide(a, Device(C), Device(E));
        PreviousPoint = E;
    };
    while (i < count) {
        const TTrueTypePoint& p = aContour.Get(i);
        bool endsOnRealPoint = true;
        if (p.OnCurve) {
            lineTo(p.Coordinate);
            i += 1;
        } else {
            const TTrueTypePoint& n = aContour.Get(i + 1 < count ? i + 1 : 0);
            if (!n.OnCurve) {
                curveTo(p.Coordinate, MidPoint(p.Coordinate, n.Coordinate));
                endsOnRealPoint = false;
                i += 1;
            } else {
                curveTo(p.Coordinate, n.Coordinate);
                i += 2;
            }
        }
        if (endsOnRealPoint && i == count) lineTo(aContour.Get(0).Coordinate);
    }
}

void TPolyPolyGon::AddOutlines(const TContour& aContour, double aScale) {
    if (aContour.Count() < 2) return;
    struct TBuffer : TSink {
        TPolyPolyGon& Owner;
        double S;
        explicit TBuffer(TPolyPolyGon& aOwner, double aS) : Owner(aOwner), S(aS) {}
        void Store(const TCoordinatePoint& p) override {
            Owner.PolysArray.push_back({RoundHalfUp(p.X), RoundHalfUp(p.Y)});
            ++Owner.NumberOfPoints;
            ++Owner.tmpNumberOfPoints;
        }
        void Split(const TCoordinatePoint& A, const TCoordinatePoint& C, const TCoordinatePoint& E,
                   const TCoordinatePoint& s, const TCoordinatePoint& f, double t, double h, int depth) {
            const TCoordinatePoint p = QuadraticPointAt(A, C, E, t);
            if (std::fabs(Direction(p, s) - Direction(f, p)) < 0.003 || depth > cMaxFlattenDepth) return;
            if (S * PointDistance(s, p) > 1) Split(A, C, E, s, p, t - h, h / 2, depth + 1);
            Store(p);
            if (S * PointDistance(p, f) > 1) Split(A, C, E, p, f, t + h, h / 2, depth + 1);
        }
        void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                       const TCoordinatePoint& E) override {
            if (S * PointDistance(A, E) > 1) Split(A, C, E, A, E, 0.5, 0.25, 0);
        }
    } sink(*this, std::max(aScale, MinScale));
    tmpNumberOfPoints = 0;
    Walk(aContour, aScale, sink);
    if (tmpNumberOfPoints < 2) {
        NumberOfPoints -= tmpNumberOfPoints;
        PolysArray.resize(size_t(NumberOfPoints));
        return;
    }
    PolyCountsArray.push_back(tmpNumberOfPoints);
    ++NumberOfContours;
}

void TPolyPolyGon::CloseOutline() {
    // Closes the last polygon with its own start.
    if (NumberOfPoints == 0 || PolyCountsArray.empty()) return;
    const size_t start = size_t(NumberOfPoints - PolyCountsArray.back());
    PolysArray.push_back(PolysArray[start]);
    ++NumberOfPoints;
    ++PolyCountsArray.back();
}

TDoubleRect TPolyPolyGon::CalculateBoundingRect(const TContour& aContour) {
    CalculateExactBounding = true;
    MinX = MinY = MaxX = MaxY = 0;
    if (aContour.Count() == 0) return {};
    struct TBounds : TSink {
        TPolyPolyGon& Owner;
        explicit TBounds(TPolyPolyGon& aOwner) : Owner(aOwner) {}
        void Store(const TCoordinatePoint& p) override {
            if (Owner.StartCalculateBoundingRect) {
                Owner.MinX = Owner.MaxX = p.X;
                Owner.MinY = Owner.MaxY = p.Y;
                Owner.StartCalculateBoundingRect = false;
                return;
            }
            Owner.MinX = std::min(Owner.MinX, p.X);
            Owner.MaxX = std::max(Owner.MaxX, p.X);
            Owner.MinY = std::min(Owner.MinY, p.Y);
            Owner.MaxY = std::max(Owner.MaxY, p.Y);
        }
        void Split(const TCoordinatePoint& A, const TCoordinatePoint& C, const TCoordinatePoint& E,
                   const TCoordinatePoint& s, const TCoordinatePoint& f, double t, double h) {
            const TCoordinatePoint p = QuadraticPointAt(A, C, E, t);
            if (PointDistance(s, p) > 1 && h > 0.0001) Split(A, C, E, s, p, t - h, h / 2);
            Store(p);
            if (PointDistance(p, f) > 1 && h > 0.0001) Split(A, C, E, p, f, t + h, h / 2);
        }
        void Subdivide(const TCoordinatePoint& A, const TCoordinatePoint& C,
                       const TCoordinatePoint& E) override {
            if (PointDistance(A, E) > 1) Split(A, C, E, A, E, 0.5, 0.25);
        }
    } sink(*this);
    const TCoordinatePoint first = Device(aContour.Get(0).Coordinate);
    MinX = MaxX = first.X;
    MinY = MaxY = first.Y;
    StartCalculateBoundingRect = true;
    if (aContour.Count() >= 2) Walk(aContour, 1, sink);
    return DoubleRect(MinX, -MaxY, MaxX, -MinY);
}

void TOutlineSegment::Assign(const TOutlineSegment& aSource) {
    Points.clear();
    for (const auto& p : aSource.Points)
        AddPoint(*p);
}

void TOutlineSegment::AddToContour(TContour& aContour) const {
    for (size_t i = 0; i + 1 < Points.size(); ++i)
        aContour.AddNewPointDouble(Points[i]->Coordinate.X, Points[i]->Coordinate.Y, Points[i]->OnCurve);
}

} // namespace fontengine
