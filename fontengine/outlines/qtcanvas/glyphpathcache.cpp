#include "fontengine/outlines/qtcanvas/glyphpathcache.h"

#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void TGlyphPathCache::ClearMasks() {
    std::lock_guard<std::mutex> guard(fLock);
    DropMasks();
}

void TGlyphPathCache::ClearLocked() {
    fSlots.clear();
    fCurrent = nullptr;
    fPoints = 0;
    fMaskBytes = 0;
    ++fGeneration;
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
            if (entry) {
                fPoints -= EntrySize(*entry);
                fMaskBytes -= MaskSize(*entry);
            }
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

namespace {

// The cached elements: points scaled from font units, before the glyph's origin and the y flip
// that placing adds; every contour closes, as the filled drawing closes it.
struct TCachePathSink {
    std::vector<TCanvasPath::TKind>& Kinds;
    std::vector<TCachedPoint>& Points;
    double Scale;
    // The drawer's transform of a simple outline, no composite matrix or offset: its arithmetic
    // kept, so that hostile coordinates come out as the drawer's do.
    void Add(const TCoordinatePoint& aPoint) {
        static const TOutlinePositionScaleTransformData plain;
        const double x1 = plain.Compxscale * aPoint.X + plain.Compscale10 * aPoint.Y;
        const double y1 = plain.Compyscale * aPoint.Y + plain.Compscale01 * aPoint.X;
        Points.push_back(TCachedPoint{Scale * (x1 + plain.CompOffsetX), Scale * (y1 + plain.CompOffsetY)});
    }
    void MoveTo(const TCoordinatePoint& aPoint) {
        Kinds.push_back(TCanvasPath::TKind::pkMoveTo);
        Add(aPoint);
    }
    void LineTo(const TCoordinatePoint& aPoint) {
        Kinds.push_back(TCanvasPath::TKind::pkLineTo);
        Add(aPoint);
    }
    void QuadTo(const TCoordinatePoint& aControl, const TCoordinatePoint& aEnd) {
        Kinds.push_back(TCanvasPath::TKind::pkQuadTo);
        Add(aControl);
        Add(aEnd);
    }
    void CubicTo(const TCoordinatePoint& aA, const TCoordinatePoint& aB, const TCoordinatePoint& aC) {
        Kinds.push_back(TCanvasPath::TKind::pkCubicTo);
        Add(aA);
        Add(aB);
        Add(aC);
    }
    void Close() { Kinds.push_back(TCanvasPath::TKind::pkClose); }
    TCoordinatePoint Mid(const TCoordinatePoint& aA, const TCoordinatePoint& aB) const {
        return MidPoint(aA, aB);
    }
};

} // namespace

TGlyphPathCache::TEntry::TEntry() = default;
TGlyphPathCache::TEntry::~TEntry() = default;

void TGlyphPathCache::Build(TEntry& aEntry, const TOutlineSimple& aOutline, double aScale) {
    aEntry.Kinds.clear();
    aEntry.Points.clear();
    aEntry.Qt.reset();
    fMaskBytes -= MaskSize(aEntry);
    aEntry.Masks.clear();
    const TOutlineContours& contours = aOutline.Contours();
    TCachePathSink sink{aEntry.Kinds, aEntry.Points, aScale};
    for (int c = 0; c < contours.Count(); ++c)
        WalkContour(contours.Get(c), sink);
    aEntry.Finite = true;
    aEntry.MinX = aEntry.MinY = aEntry.MaxX = aEntry.MaxY = 0;
    for (size_t i = 0; i < aEntry.Points.size(); ++i) {
        const TCachedPoint& point = aEntry.Points[i];
        if (!std::isfinite(point.X) || !std::isfinite(point.Y)) aEntry.Finite = false;
        if (i == 0) {
            aEntry.MinX = aEntry.MaxX = point.X;
            aEntry.MinY = aEntry.MaxY = point.Y;
            continue;
        }
        aEntry.MinX = std::min(aEntry.MinX, point.X);
        aEntry.MaxX = std::max(aEntry.MaxX, point.X);
        aEntry.MinY = std::min(aEntry.MinY, point.Y);
        aEntry.MaxY = std::max(aEntry.MaxY, point.Y);
    }
    aEntry.Outline = &aOutline;
    aEntry.SourcePoints = SourcePointCount(contours);
    ++fBuilds;
}

TGlyphPathCache::TEntry* TGlyphPathCache::SlotEntry(int32_t aGlyphIndex) {
    if (!fCurrent || aGlyphIndex < 0) return nullptr;
    std::vector<std::unique_ptr<TEntry>>& entries = fCurrent->Entries;
    if (size_t(aGlyphIndex) >= entries.size()) entries.resize(size_t(aGlyphIndex) + 1);
    std::unique_ptr<TEntry>& slot = entries[size_t(aGlyphIndex)];
    if (!slot) slot = std::make_unique<TEntry>();
    return slot.get();
}

TGlyphPathCache::TEntry* TGlyphPathCache::EntryFor(int32_t aGlyphIndex, const TOutlineSimple& aOutline) {
    TEntry* entry = SlotEntry(aGlyphIndex);
    if (!entry) return nullptr;
    if (entry->Outline != &aOutline || entry->SourcePoints != SourcePointCount(aOutline.Contours())) {
        fPoints -= EntrySize(*entry);
        Build(*entry, aOutline, fCurrent->Scale);
        fPoints += entry->Points.size();
    }
    return entry;
}

// A composite's entry is its decomposed outline's, as the composite draws itself; the member
// count stands guard as the point count does for a simple outline.
TGlyphPathCache::TEntry* TGlyphPathCache::EntryFor(int32_t aGlyphIndex, const TOutlineComposite& aOutline,
                                                   const TBaseGlyphLayer& aLayer,
                                                   const TGlyphContainer* aOwner) {
    TEntry* entry = SlotEntry(aGlyphIndex);
    if (!entry) return nullptr;
    if (entry->Outline != &aOutline || entry->SourcePoints != aOutline.Members().Count()) {
        fPoints -= EntrySize(*entry);
        TOutlineSimple decomposed;
        aOutline.ConvertToSimple(decomposed.Contours(), 0, 0, 1, 1, 0, 0, false,
                                 aLayer.OutlineSource(aOwner));
        Build(*entry, decomposed, fCurrent->Scale);
        entry->Outline = &aOutline;
        entry->SourcePoints = aOutline.Members().Count();
        fPoints += entry->Points.size();
    }
    return entry;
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

// What QPainterPath makes of the elements appended to an empty path, worked out beside it: the
// same points left out where they repeat the last (Qt's own fuzzy comparison), the same cubic
// form of a quadratic curve, the same closing line or snap to the start. A path whose types come
// out the same then needs only its positions written.
struct TShadowPathSink {
    struct TElement {
        double X, Y;
        QPainterPath::ElementType Type;
    };
    // Room for every element the kinds can make: the first move and up to three per kind.
    TElement* Elements;
    TElement* End;
    int Start = 0;
    bool RequireMoveTo = false;
    // A turn the shadow does not follow (a line after a close without a move): Qt builds it.
    bool Unsure = false;

    TShadowPathSink(TElement* aElements) : Elements(aElements), End(aElements) {
        *End++ = {0, 0, QPainterPath::MoveToElement};
    }
    size_t Count() const { return size_t(End - Elements); }
    // QPointF's comparison: fuzzy, and against zero within 1e-12.
    static bool SameValue(double a, double b) {
        if (a == b) return true;
        return (a == 0 || b == 0) ? qFuzzyIsNull(a - b) : qFuzzyCompare(a, b);
    }
    static bool Same(double aX1, double aY1, double aX2, double aY2) {
        return SameValue(aX1, aX2) && SameValue(aY1, aY2);
    }
    TElement& Last() { return End[-1]; }
    void MoveTo(TPointF aPoint) {
        RequireMoveTo = false;
        if (Last().Type == QPainterPath::MoveToElement) {
            Last().X = aPoint.X;
            Last().Y = aPoint.Y;
        } else {
            *End++ = {aPoint.X, aPoint.Y, QPainterPath::MoveToElement};
        }
        Start = int(Count()) - 1;
    }
    void LineTo(TPointF aPoint) {
        if (RequireMoveTo) Unsure = true;
        if (Same(aPoint.X, aPoint.Y, Last().X, Last().Y)) return;
        *End++ = {aPoint.X, aPoint.Y, QPainterPath::LineToElement};
    }
    void Cubic(double aX1, double aY1, double aX2, double aY2, double aX3, double aY3) {
        if (RequireMoveTo) Unsure = true;
        if (Same(Last().X, Last().Y, aX1, aY1) && Same(aX1, aY1, aX2, aY2) && Same(aX2, aY2, aX3, aY3))
            return;
        End[0] = {aX1, aY1, QPainterPath::CurveToElement};
        End[1] = {aX2, aY2, QPainterPath::CurveToDataElement};
        End[2] = {aX3, aY3, QPainterPath::CurveToDataElement};
        End += 3;
    }
    void QuadCurveTo(TPointF aControl, TPointF aEnd) {
        if (RequireMoveTo) Unsure = true;
        const double px = Last().X, py = Last().Y, cx = aControl.X, cy = aControl.Y, ex = aEnd.X, ey = aEnd.Y;
        if (Same(px, py, cx, cy) && Same(cx, cy, ex, ey)) return;
        Cubic((px + 2 * cx) / 3, (py + 2 * cy) / 3, (ex + 2 * cx) / 3, (ey + 2 * cy) / 3, ex, ey);
    }
    void CurveTo(TPointF aA, TPointF aB, TPointF aC) { Cubic(aA.X, aA.Y, aB.X, aB.Y, aC.X, aC.Y); }
    void ClosePath() {
        if (Count() == 1 && Elements[0].Type == QPainterPath::MoveToElement) return;
        RequireMoveTo = true;
        const TElement first = Elements[Start];
        TElement& last = Last();
        if (first.X == last.X && first.Y == last.Y) return;
        if (qFuzzyCompare(first.X, last.X) && qFuzzyCompare(first.Y, last.Y)) {
            last.X = first.X;
            last.Y = first.Y;
        } else {
            *End++ = {first.X, first.Y, QPainterPath::LineToElement};
        }
    }
};

} // namespace

struct TGlyphPathCache::TQtForm {
    QPainterPath Path;
    std::vector<QPainterPath::ElementType> Types;
};

size_t TGlyphPathCache::EntrySize(const TEntry& aEntry) {
    return aEntry.Points.size() + (aEntry.Qt ? aEntry.Qt->Types.size() : 0);
}

QPainterPath* TGlyphPathCache::PlacedPath(int32_t aGlyphIndex, const TOutlineSimple& aOutline,
                                          TPointF aOrigin) {
    TEntry* entry = EntryFor(aGlyphIndex, aOutline);
    return entry ? Place(entry, aOrigin) : nullptr;
}

QPainterPath* TGlyphPathCache::PlacedPath(int32_t aGlyphIndex, const TOutlineComposite& aOutline,
                                          const TBaseGlyphLayer& aLayer, const TGlyphContainer* aOwner,
                                          TPointF aOrigin) {
    TEntry* entry = EntryFor(aGlyphIndex, aOutline, aLayer, aOwner);
    return entry ? Place(entry, aOrigin) : nullptr;
}

QPainterPath* TGlyphPathCache::Place(TEntry* aEntry, TPointF aOrigin) {
    static thread_local std::vector<TShadowPathSink::TElement> room;
    room.resize(1 + 3 * aEntry->Kinds.size());
    TShadowPathSink shadow(room.data());
    PlaceElements(aEntry->Kinds, aEntry->Points.data(), aOrigin, shadow);
    const size_t count = shadow.Count();
    const TShadowPathSink::TElement* elements = room.data();
    if (!aEntry->Qt) aEntry->Qt = std::make_unique<TQtForm>();
    TQtForm& form = *aEntry->Qt;
    // Short paths may be marked convex by Qt, which a path written in place would not keep.
    bool placeable = !shadow.Unsure && count > 4 && form.Types.size() == count;
    for (size_t i = 0; placeable && i < count; ++i)
        placeable = form.Types[i] == elements[i].Type;
    if (placeable) {
        for (size_t i = 0; i < count; ++i)
            form.Path.setElementPositionAt(int(i), elements[i].X, elements[i].Y);
    } else {
        fPoints -= form.Types.size();
        form.Path.clear();
        TQtPathSink sink{form.Path};
        PlaceElements(aEntry->Kinds, aEntry->Points.data(), aOrigin, sink);
        form.Types.resize(size_t(form.Path.elementCount()));
        fPoints += form.Types.size();
        for (int i = 0; i < form.Path.elementCount(); ++i)
            form.Types[size_t(i)] = form.Path.elementAt(i).type;
    }
    QPainterPath* placed = &form.Path;
    // A restart drops the entry: the path placed survives it.
    if (fPoints > cMaxPoints) {
        static thread_local QPainterPath kept;
        kept = form.Path;
        placed = &kept;
    }
    KeepBound();
    return placed;
}

size_t TGlyphPathCache::TMaskKeyHash::operator()(const TMaskKey& aKey) const {
    uint64_t x, y;
    std::memcpy(&x, &aKey.X, sizeof x);
    std::memcpy(&y, &aKey.Y, sizeof y);
    uint64_t h = x * 0x9E3779B97F4A7C15ull;
    h ^= (y + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2));
    h ^= uint64_t(uint32_t(aKey.ShiftX)) << 32 | uint32_t(aKey.ShiftY);
    h ^= uint64_t(aKey.Rule) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29));
}

size_t TGlyphPathCache::MaskSize(const TEntry& aEntry) {
    size_t bytes = 0;
    for (const auto& [key, mask] : aEntry.Masks)
        bytes += mask.Coverage.size() + sizeof(TCoverageMask);
    return bytes;
}

void TGlyphPathCache::DropMasks() {
    for (const auto& slot : fSlots)
        for (const auto& entry : slot->Entries)
            if (entry) entry->Masks.clear();
    fMaskBytes = 0;
}

namespace {

// Device coordinates within which masks are kept: far inside what the rasteriser takes unclipped.
constexpr double cMaskCoordinateLimit = 16384;

// The key of one axis. Between two origins of the same fraction whose glyph's coordinates all lie
// in one binade of the same sign, every rounding of a point (to double, to float, to the
// rasteriser's 1/64) moves with the whole pixels between them, and so does the coverage; else
// only the same origin gives the same coverage.
struct TAxisKey {
    double Value;
    int32_t Shift;
    double Whole;
};

TAxisKey AxisKey(double aOrigin, double aLow, double aHigh) {
    // Float rounding of a point may carry it a little past the extent.
    constexpr double cSlack = 1.0 / 64;
    const double low = aLow - cSlack, high = aHigh + cSlack;
    const bool positive = low > 0, negative = high < 0;
    if ((positive || negative) && std::ilogb(low) == std::ilogb(high)) {
        const double whole = std::floor(aOrigin);
        return {aOrigin - whole, (positive ? 1 : -1) * (std::ilogb(low) + 2000), whole};
    }
    return {aOrigin, 0, 0};
}

} // namespace

const TCoverageMask* TGlyphPathCache::PlacedMask(int32_t aGlyphIndex, const TOutlineSimple& aOutline,
                                                 TPointF aOrigin, TCanvasFillRule aRule,
                                                 TQtOutlineCanvas& aCanvas, QPoint& aAt) {
    TEntry* entry = EntryFor(aGlyphIndex, aOutline);
    return entry ? Mask(entry, aOrigin, aRule, aCanvas, aAt) : nullptr;
}

const TCoverageMask* TGlyphPathCache::PlacedMask(int32_t aGlyphIndex, const TOutlineComposite& aOutline,
                                                 const TBaseGlyphLayer& aLayer, const TGlyphContainer* aOwner,
                                                 TPointF aOrigin, TCanvasFillRule aRule,
                                                 TQtOutlineCanvas& aCanvas, QPoint& aAt) {
    TEntry* entry = EntryFor(aGlyphIndex, aOutline, aLayer, aOwner);
    return entry ? Mask(entry, aOrigin, aRule, aCanvas, aAt) : nullptr;
}

const TCoverageMask* TGlyphPathCache::Mask(TEntry* aEntry, TPointF aOrigin, TCanvasFillRule aRule,
                                           TQtOutlineCanvas& aCanvas, QPoint& aAt) {
    if (!aEntry->Finite) return nullptr;
    const double x = aOrigin.X, y = aOrigin.Y;
    // Device y grows downwards: the highest point is the lowest coordinate.
    const double left = x + aEntry->MinX, right = x + aEntry->MaxX;
    const double top = y - aEntry->MaxY, bottom = y - aEntry->MinY;
    if (!(std::abs(left) < cMaskCoordinateLimit && std::abs(right) < cMaskCoordinateLimit &&
          std::abs(top) < cMaskCoordinateLimit && std::abs(bottom) < cMaskCoordinateLimit))
        return nullptr;
    if (right - left > TQtOutlineCanvas::cMaxCoverageSide - 4 ||
        bottom - top > TQtOutlineCanvas::cMaxCoverageSide - 4)
        return nullptr;
    // Wholly above or left of the image (a scrolled line): no mask could hold its coverage, and a
    // kept placeholder would have it placed twice on every draw.
    if (right < -1 || bottom < -1) return nullptr;
    const TAxisKey keyX = AxisKey(x, left, right), keyY = AxisKey(y, top, bottom);
    const TMaskKey key{keyX.Value, keyY.Value, keyX.Shift, keyY.Shift, int32_t(aRule)};
    auto found = aEntry->Masks.find(key);
    if (found == aEntry->Masks.end()) {
        // A position met once is filled as a path, as cheap as ever; a mask is made when it
        // comes again, in this draw or the next.
        if (fMaskBytes + sizeof(TCoverageMask) > cMaxMaskBytes) DropMasks();
        TCoverageMask seen;
        seen.Width = -1;
        aEntry->Masks.emplace(key, std::move(seen));
        fMaskBytes += sizeof(TCoverageMask);
        return nullptr;
    }
    if (found->second.Width < 0) {
        const uint64_t generation = fGeneration;
        QPainterPath* placed = Place(aEntry, aOrigin);
        if (!placed) return nullptr;
        // Placing restarted the cache: the entry is gone, the mask is drawn from the path it left.
        const bool kept = generation == fGeneration;
        // The placed points' own bounds, a pixel wider either way: all the coverage there is.
        const QRectF bounds = placed->controlPointRect();
        // The rasteriser's coverage next to the image's top and left edges is that of a clipped
        // outline: a mask there starts at the edge, as the fill's own device does. Such a glyph
        // crosses zero, whose key is its exact origin.
        const QRect area(QPoint(std::max(int(std::floor(bounds.left())) - 1, 0),
                                std::max(int(std::floor(bounds.top())) - 1, 0)),
                         QPoint(int(std::floor(bounds.right())) + 1, int(std::floor(bounds.bottom())) + 1));
        TCoverageMask mask;
        if (placed->isEmpty()) {
            mask.Left = area.left();
            mask.Top = area.top();
        } else if (!aCanvas.RenderCoverage(*placed, aRule, area, mask)) {
            return nullptr;
        }
        ++fMaskBuilds;
        if (!kept) {
            static thread_local TCoverageMask alone;
            alone = std::move(mask);
            aAt = QPoint(alone.Left, alone.Top);
            return &alone;
        }
        // Kept relative to the whole pixels of the origin that a reuse moves by.
        mask.Left -= int(keyX.Whole);
        mask.Top -= int(keyY.Whole);
        if (fMaskBytes + mask.Coverage.size() > cMaxMaskBytes) DropMasks();
        fMaskBytes += mask.Coverage.size();
        found = aEntry->Masks.find(key);
        if (found == aEntry->Masks.end()) {
            fMaskBytes += sizeof(TCoverageMask);
            found = aEntry->Masks.emplace(key, TCoverageMask{}).first;
        }
        found->second = std::move(mask);
    }
    aAt = QPoint(found->second.Left + int(keyX.Whole), found->second.Top + int(keyY.Whole));
    return &found->second;
}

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
