// The sample panel's glyph cache: the fill path of each simple outline (and of each composite's
// decomposed outline), per font, size and instance, kept in scaled font units so that placing it
// at a glyph's origin gives exactly the device points the outline drawer computes, and as the Qt
// path last placed, whose positions alone are written for the next placing. Each font owns its
// cache (as one of its listeners): it goes with the font, and any change to the font's glyphs
// empties it.
#pragma once

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/outlinecanvas.h"
#include "fontengine/outlines/qtcanvas/qtcanvas.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace fontengine {

// A point of a cached path: scale times the font-unit point.
struct TCachedPoint {
    double X, Y;
};

class TBaseGlyphLayer;
class TBaseLayer;

class TGlyphContainer;
class TOutlineBase;
class TOutlineComposite;
class TOutlineSimple;

class TGlyphPathCache : public IFontContainerEventListener {
public:
    // Sizes and instances kept at once; the least recently used one goes first.
    static constexpr int cMaxSlots = 4;
    // Points (and Qt path elements) kept over all slots; past it the cache starts again.
    static constexpr size_t cMaxPoints = size_t(1) << 20;

    explicit TGlyphPathCache(TFontContainer& aFont) : fFont(&aFont) {}
    ~TGlyphPathCache() override;
    // The font's cache, made and handed to the font on first use.
    static std::shared_ptr<TGlyphPathCache> Of(TFontContainer& aFont);

    // Held by the caller around SelectSlot and AppendPath.
    std::mutex& Lock() { return fLock; }
    // Chooses the slot of a scale and location (null: the default one) for AppendPath.
    void SelectSlot(double aScale, const TBaseLayer* aLayer);
    // Appends the filled outline's device path at aOrigin, as the outline drawer builds it
    // without rounding; builds the glyph's entry on first use.
    void AppendPath(TCanvasPath& aPath, int32_t aGlyphIndex, const TOutlineSimple& aOutline, TPointF aOrigin);
    // The same, straight into Qt's path as the canvas would make it of those elements.
    void AppendPath(QPainterPath& aPath, int32_t aGlyphIndex, const TOutlineSimple& aOutline,
                    TPointF aOrigin);
    // The glyph's own Qt path placed at aOrigin: the elements AppendPath gives an empty path, with
    // only the positions written anew when the path is placed again. Valid until the next call.
    QPainterPath* PlacedPath(int32_t aGlyphIndex, const TOutlineSimple& aOutline, TPointF aOrigin);
    // The same for a composite layer's outline (aOwner: its glyph, whose font gives the members):
    // the path of the outline it draws, decomposed once.
    QPainterPath* PlacedPath(int32_t aGlyphIndex, const TOutlineComposite& aOutline,
                             const TBaseGlyphLayer& aLayer, const TGlyphContainer* aOwner, TPointF aOrigin);

    // The glyph's coverage placed at aOrigin, from the masks kept per glyph, size and subpixel
    // position, else rendered by the canvas from the placed path and kept; aAt: the device pixel
    // of its first byte. Null when the glyph is to be filled as a path: too large a mask, or a
    // position met for the first time.
    // A mask is reused only where it gives the very points a fill there would: at the same
    // fraction of a pixel, and only as far as float rounding of the points moves with it.
    const TCoverageMask* PlacedMask(int32_t aGlyphIndex, const TOutlineSimple& aOutline, TPointF aOrigin,
                                    TCanvasFillRule aRule, TQtOutlineCanvas& aCanvas, QPoint& aAt);
    const TCoverageMask* PlacedMask(int32_t aGlyphIndex, const TOutlineComposite& aOutline,
                                    const TBaseGlyphLayer& aLayer, const TGlyphContainer* aOwner,
                                    TPointF aOrigin, TCanvasFillRule aRule, TQtOutlineCanvas& aCanvas,
                                    QPoint& aAt);
    // Coverage bytes kept over all slots; past it the masks start again.
    static constexpr size_t cMaxMaskBytes = size_t(32) << 20;
    size_t MaskBytes() const { return fMaskBytes; }
    // Masks rendered since the cache was made (tests: a second draw renders none).
    uint64_t MaskBuildCount() const { return fMaskBuilds; }

    void Clear();
    // Drops the coverage masks alone: the paths stay.
    void ClearMasks();
    int SlotCount() const { return int(fSlots.size()); }
    size_t PointCount() const { return fPoints; }
    // Entries built since the cache was made (tests: a second draw builds none).
    uint64_t BuildCount() const { return fBuilds; }

    void NotifyBeginDispatch(TFontContainerEventManager&) override {}
    void NotifyEndDispatch(TFontContainerEventManager&) override {}
    void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx&) override { Clear(); }
    void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx&) override { Clear(); }
    void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx&) override { Clear(); }
    void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx&) override { Clear(); }
    void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx&) override {}
    void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates) override { Clear(); }
    void NotifyGlyphSyncSelection(TFontContainerEventManager&) override {}

private:
    // The entry's Qt path and its element types (glyphpathcache.cpp).
    struct TQtForm;
    // A subpixel position: per axis the origin's fraction with the sign and binary exponent all
    // the glyph's device coordinates share (Shift 0: the exact origin).
    struct TMaskKey {
        double X = 0, Y = 0;
        int32_t ShiftX = 0, ShiftY = 0;
        int32_t Rule = 0;
        bool operator==(const TMaskKey& aOther) const {
            return X == aOther.X && Y == aOther.Y && ShiftX == aOther.ShiftX && ShiftY == aOther.ShiftY &&
                   Rule == aOther.Rule;
        }
    };
    struct TMaskKeyHash {
        size_t operator()(const TMaskKey& aKey) const;
    };
    struct TEntry {
        TEntry();
        ~TEntry();
        const TOutlineBase* Outline = nullptr;
        int32_t SourcePoints = -1;
        std::vector<TCanvasPath::TKind> Kinds;
        // Scale times the font-unit point, one to three per kind.
        std::vector<TCachedPoint> Points;
        std::unique_ptr<TQtForm> Qt;
        // The cached points' extent (Finite false: some point is not).
        double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
        bool Finite = true;
        std::unordered_map<TMaskKey, TCoverageMask, TMaskKeyHash> Masks;
    };
    struct TSlot {
        double Scale = 0;
        bool Default = true;
        std::vector<double> Tuple;
        uint64_t LastUse = 0;
        std::vector<std::unique_ptr<TEntry>> Entries;
    };
    void Build(TEntry& aEntry, const TOutlineSimple& aOutline, double aScale);
    TEntry* SlotEntry(int32_t aGlyphIndex);
    TEntry* EntryFor(int32_t aGlyphIndex, const TOutlineSimple& aOutline);
    TEntry* EntryFor(int32_t aGlyphIndex, const TOutlineComposite& aOutline, const TBaseGlyphLayer& aLayer,
                     const TGlyphContainer* aOwner);
    QPainterPath* Place(TEntry* aEntry, TPointF aOrigin);
    const TCoverageMask* Mask(TEntry* aEntry, TPointF aOrigin, TCanvasFillRule aRule,
                              TQtOutlineCanvas& aCanvas, QPoint& aAt);
    static size_t MaskSize(const TEntry& aEntry);
    void DropMasks();
    // Points and Qt path elements an entry keeps, as the bound counts them.
    static size_t EntrySize(const TEntry& aEntry);
    void KeepBound();
    void ClearLocked();

    TFontContainer* fFont;
    std::mutex fLock;
    std::vector<std::unique_ptr<TSlot>> fSlots;
    TSlot* fCurrent = nullptr;
    uint64_t fUse = 0;
    uint64_t fBuilds = 0;
    size_t fPoints = 0;
    size_t fMaskBytes = 0;
    // Counts restarts: an entry held across a call that may restart is gone when it moved.
    uint64_t fGeneration = 0;
    uint64_t fMaskBuilds = 0;
};

} // namespace fontengine
