#include "fontengine/outlines/qtcanvas/glyphpathcache.h"

#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QPainterPath>

namespace fontengine {

namespace {


struct TRegistry {
    std::mutex Lock;
    std::map<const TFontContainer*, std::weak_ptr<TGlyphPathCache>> Caches;
};

// Never destroyed: fonts kept in statics outlive any static registry.
TRegistry& Registry() {
    static TRegistry* registry = new TRegistry;
    return *registry;
}

int32_t SourcePointCount(const TOutlineContours& aContours) {
    int32_t count = 0;
    for (int c = 0; c < aContours.Count(); ++c)
        count += aContours.Get(c).Count();
    return count;
}

} // namespace

TGlyphPathCache::~TGlyphPathCache() {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    auto found = registry.Caches.find(fFont);
    if (found != registry.Caches.end() && found->second.expired()) registry.Caches.erase(found);
}

std::shared_ptr<TGlyphPathCache> TGlyphPathCache::Of(TFontContainer& aFont) {
    TRegistry& registry = Registry();
    {
        std::lock_guard<std::mutex> guard(registry.Lock);
        auto found = registry.Caches.find(&aFont);
        if (found != registry.Caches.end())
            if (std::shared_ptr<TGlyphPathCache> cache = found->second.lock()) return cache;
    }
    auto cache = std::make_shared<TGlyphPathCache>(aFont);
    {
        std::lock_guard<std::mutex> guard(registry.Lock);
        registry.Caches[&aFont] = cache;
    }
    aFont.AddListener(cache);
    return cache;
}

void TGlyphPathCache::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    ClearLocked();
}

void TGlyphPathCache::ClearLocked() {
    fSlots.clear();
    fCurrent = nullptr;
    fPoints = 0;
}

void TGlyphPathCache::SelectSlot(double aScale, const TBaseLayer* aLayer) {
    const bool isDefault = aLayer == nullptr;
    static const std::vector<double> none;
    const std::vector<double>& tuple =
        isDefault ? none : static_cast<const std::vector<double>&>(aLayer->Tuple());
    ++fUse;
    for (const auto& slot : fSlots)
        if (slot->Scale == aScale && slot->Default == isDefault && slot->Tuple == tuple) {
            fCurrent = slot.get();
            fCurrent->LastUse = fUse;
            return;
        }
    if (int(fSlots.size()) >= cMaxSlots) {
        auto oldest = std::min_element(fSlots.begin(), fSlots.end(),
                                       [](const auto& a, const auto& b) { return a->LastUse < b->LastUse; });
        for (const auto& entry : (*oldest)->Entries)
            if (entry) fPoints -= entry->Points.size();
        fSlots.erase(oldest);
    }
    auto slot = std::make_unique<TSlot>();
    slot->Scale = aScale;
    slot->Default = isDefault;
    slot->Tuple = tuple;
    slot->LastUse = fUse;
    fCurrent = slot.get();
    fSlots.push_back(std::move(slot));
}

void TGlyphPathCache::Build(TEntry& aEntry, const TOutlineSimple& aOutline, double aScale) {
    aEntry.Kinds.clear();
    aEntry.Points.clear();
    const TOutlineContours& contours = aOutline.Contours();
    // The outline drawer's transform of a simple outline: no composite matrix or offset.
    const TOutlinePositionScaleTransformData plain;
    auto add = [&](const TCoordinatePoint& aPoint) {
        const double x1 = plain.Compxscale * aPoint.X + plain.Compscale10 * aPoint.Y;
        const double y1 = plain.Compyscale * aPoint.Y + plain.Compscale01 * aPoint.X;
        const double x2 = x1 + plain.CompOffsetX;
        const double y2 = y1 + plain.CompOffsetY;
        aEntry.Points.push_back(TCachedPoint{aScale * x2, aScale * y2});
    };
    auto kind = [&](TCanvasPath::TKind aKind) { aEntry.Kinds.push_back(aKind); };
    for (int c = 0; c < contours.Count(); ++c) {
        const TContour& contour = contours.Get(c);
        const int n = contour.Count();
        if (n == 0) continue;
        auto at = [&contour, n](int aIndex) -> const TTrueTypePoint& {
            return contour.Get((aIndex % n + n) % n);
        };
        if (n == 1) {
            kind(TCanvasPath::TKind::pkMoveTo);
            add(at(0).Coordinate);
            kind(TCanvasPath::TKind::pkLineTo);
            add(at(0).Coordinate);
            kind(TCanvasPath::TKind::pkClose);
            continue;
        }
        if (contour.BezierCurve() == bcCubicCFF) {
            int index;
            TCoordinatePoint start;
            if (at(0).OnCurve) {
                start = at(0).Coordinate;
                index = 1;
            } else if (at(1).OnCurve) {
                start = at(1).Coordinate;
                index = 2;
            } else {
                start = at(-1).Coordinate;
                index = 0;
            }
            kind(TCanvasPath::TKind::pkMoveTo);
            add(start);
            while (index < n) {
                const TTrueTypePoint& point = at(index);
                if (point.OnCurve) {
                    kind(TCanvasPath::TKind::pkLineTo);
                    add(point.Coordinate);
                    ++index;
                    continue;
                }
                kind(TCanvasPath::TKind::pkCubicTo);
                add(point.Coordinate);
                add(at(index + 1).Coordinate);
                add(at(index + 2).Coordinate);
                index += 3;
            }
        } else {
            TCoordinatePoint start;
            int index;
            if (at(n - 1).OnCurve) {
                start = at(n - 1).Coordinate;
                index = n - 2;
            } else if (at(0).OnCurve) {
                start = at(0).Coordinate;
                index = n - 1;
            } else {
                start = MidPoint(at(0).Coordinate, at(n - 1).Coordinate);
                index = n - 1;
            }
            // The stored order is walked backwards, as the drawer does.
            kind(TCanvasPath::TKind::pkMoveTo);
            add(start);
            while (index >= 0) {
                const TTrueTypePoint& point = at(index);
                if (point.OnCurve) {
                    kind(TCanvasPath::TKind::pkLineTo);
                    add(point.Coordinate);
                    --index;
                    continue;
                }
                const TTrueTypePoint& before = at(index - 1);
                kind(TCanvasPath::TKind::pkQuadTo);
                add(point.Coordinate);
                if (before.OnCurve) {
                    add(before.Coordinate);
                    index -= 2;
                } else {
                    add(MidPoint(point.Coordinate, before.Coordinate));
                    --index;
                }
            }
        }
        kind(TCanvasPath::TKind::pkClose);
    }
    aEntry.Outline = &aOutline;
    aEntry.SourcePoints = SourcePointCount(contours);
    ++fBuilds;
}

const TGlyphPathCache::TEntry* TGlyphPathCache::EntryFor(int32_t aGlyphIndex,
                                                         const TOutlineSimple& aOutline) {
    if (!fCurrent || aGlyphIndex < 0) return nullptr;
    std::vector<std::unique_ptr<TEntry>>& entries = fCurrent->Entries;
    if (size_t(aGlyphIndex) >= entries.size()) entries.resize(size_t(aGlyphIndex) + 1);
    std::unique_ptr<TEntry>& slot = entries[size_t(aGlyphIndex)];
    if (!slot) slot = std::make_unique<TEntry>();
    TEntry& entry = *slot;
    if (entry.Outline != &aOutline || entry.SourcePoints != SourcePointCount(aOutline.Contours())) {
        fPoints -= entry.Points.size();
        Build(entry, aOutline, fCurrent->Scale);
        fPoints += entry.Points.size();
    }
    return &entry;
}

// A font larger than the bound starts again rather than growing without end; the path just
// placed holds its own points.
void TGlyphPathCache::KeepBound() {
    if (fPoints <= cMaxPoints || !fCurrent) return;
    auto slot = std::make_unique<TSlot>();
    slot->Scale = fCurrent->Scale;
    slot->Default = fCurrent->Default;
    slot->Tuple = fCurrent->Tuple;
    slot->LastUse = fUse;
    ClearLocked();
    fCurrent = slot.get();
    fSlots.push_back(std::move(slot));
}

namespace {

// Walks an entry's elements, each point placed at the origin as the outline drawer places it.
template <class TSink>
void PlaceElements(const std::vector<TCanvasPath::TKind>& aKinds, const TCachedPoint* aPoint, TPointF aOrigin,
                   TSink& aSink) {
    const double x = aOrigin.X, y = aOrigin.Y;
    auto device = [x, y](const TCachedPoint& aPoint) {
        return TPointF{LimitedDeviceCoordinate(x + aPoint.X), LimitedDeviceCoordinate(y - aPoint.Y)};
    };
    for (TCanvasPath::TKind kind : aKinds) {
        switch (kind) {
        case TCanvasPath::TKind::pkMoveTo:
            aSink.MoveTo(device(aPoint[0]));
            ++aPoint;
            break;
        case TCanvasPath::TKind::pkLineTo:
            aSink.LineTo(device(aPoint[0]));
            ++aPoint;
            break;
        case TCanvasPath::TKind::pkQuadTo:
            aSink.QuadCurveTo(device(aPoint[0]), device(aPoint[1]));
            aPoint += 2;
            break;
        case TCanvasPath::TKind::pkCubicTo:
            aSink.CurveTo(device(aPoint[0]), device(aPoint[1]), device(aPoint[2]));
            aPoint += 3;
            break;
        case TCanvasPath::TKind::pkClose:
            aSink.ClosePath();
            break;
        }
    }
}

// Qt's path as the canvas makes it of the same elements.
struct TQtPathSink {
    QPainterPath& Path;
    void MoveTo(TPointF aPoint) { Path.moveTo(aPoint.X, aPoint.Y); }
    void LineTo(TPointF aPoint) { Path.lineTo(aPoint.X, aPoint.Y); }
    void QuadCurveTo(TPointF aControl, TPointF aEnd) { Path.quadTo(aControl.X, aControl.Y, aEnd.X, aEnd.Y); }
    void CurveTo(TPointF a, TPointF b, TPointF c) { Path.cubicTo(a.X, a.Y, b.X, b.Y, c.X, c.Y); }
    void ClosePath() { Path.closeSubpath(); }
};

} // namespace

void TGlyphPathCache::AppendPath(TCanvasPath& aPath, int32_t aGlyphIndex, const TOutlineSimple& aOutline,
                                 TPointF aOrigin) {
    if (const TEntry* entry = EntryFor(aGlyphIndex, aOutline))
        PlaceElements(entry->Kinds, entry->Points.data(), aOrigin, aPath);
    KeepBound();
}

void TGlyphPathCache::AppendPath(QPainterPath& aPath, int32_t aGlyphIndex, const TOutlineSimple& aOutline,
                                 TPointF aOrigin) {
    if (const TEntry* entry = EntryFor(aGlyphIndex, aOutline)) {
        TQtPathSink sink{aPath};
        PlaceElements(entry->Kinds, entry->Points.data(), aOrigin, sink);
    }
    KeepBound();
}

} // namespace fontengine
