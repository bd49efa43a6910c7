// The layers of a glyph: one layer per font master, each the owner of one outline of a kind that
// may change, with the layer's metrics; and the layer of any other location, interpolated from
// the masters' layers when it is asked for.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/geometry/contoursmsi.h"
#include "fontengine/outlines/glyphlayerhost.h"
#include "fontengine/outlines/interpolationissues.h"
#include "fontengine/outlines/layerselection.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinedata.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlineissues.h"
#include "fontengine/outlines/outlinemetrics.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/outlinestreams.h"
#include "fontengine/variations/fontmasters.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fontengine {

class TBaseLayer;
class TCanvasBitmap;
class TFontMaster;
class TGlyphContainer;
class TGlyphLayerInterpolator;
class TGlyphLayers;
class TTagObject;
struct TOutlinePositionScaleTransformData;

enum TLayerState : uint8_t {
    lsSelectionChanged,
    lsOutlineChanged,
    lsUndoRedo,
    lsCustom,
    lsRemoveHinting,
    lsHasMemberRemoveHinting,
    lsInterpolating
};
// One bit per TLayerState.
using TLayerStates = uint8_t;
constexpr TLayerStates LayerStateBit(TLayerState aState) {
    return TLayerStates(1u << aState);
}

class TBaseGlyphLayer : public TBlockAllocated {
public:
    TBaseGlyphLayer();
    TBaseGlyphLayer(const TBaseGlyphLayer&) = delete;
    TBaseGlyphLayer& operator=(const TBaseGlyphLayer&) = delete;
    virtual ~TBaseGlyphLayer();
    // The location the layer stands for; null for a layer bound to no master.
    virtual const TBaseLayer* BaseLayer() const { return nullptr; }
    // The glyph's layer list; null for a layer outside one.
    TGlyphLayers* Owner() const { return fOwner; }
    TLayerStates States() const { return fStates; }
    // The set's own states become aStates again (after work whose marks were cleared before).
    void RestoreStates(TLayerStates aStates) { fStates = aStates; }
    void DoStateChange(TLayerStates aEnter, TLayerStates aLeave) {
        fStates = TLayerStates((fStates | aEnter) & ~aLeave);
    }
    TOutlineBase* Outline() const { return fMain.Outline(); }
    TOutlineMetrics& Metrics() { return fMain.Metrics(); }
    const TOutlineMetrics& Metrics() const { return fMain.Metrics(); }
    bool OutlineIsEmpty() const { return fMain.Kind() == TGlyphType::gtEmpty; }
    bool OutlineIsSimple() const { return fMain.Kind() == TGlyphType::gtSimple; }
    bool OutlineIsComposite() const { return fMain.Kind() == TGlyphType::gtComposite; }
    TOutlineSimple& CreateOutlineSimple() { return fMain.CreateOutlineSimple(); }
    TOutlineComposite& CreateOutlineComposite() { return fMain.CreateOutlineComposite(); }
    TOutlineEmpty& CreateOutlineEmpty() { return fMain.CreateOutlineEmpty(); }
    // The holder of the outline and the metrics.
    TOutlineData& Main() { return fMain; }
    // The glyph that owns the layer, or nullptr.
    TGlyphContainer* Glyph() const;
    // The same glyph as the layers ask things of it.
    IGlyphLayerHost* Host() const;
    // The owning glyph is still being read: its outline's boxes wait.
    bool GlyphIsLoading() const;
    // The italic angle (degrees) of the owning glyph's font; 0 without one.
    double FontItalicAngle() const;
    // The main outline (default master's) of each glyph of the owning glyph's font; empty
    // without a font.
    TGlyphOutlineSource MainOutlineSource() const;
    // The left side bearing of the ink box with the italic slant undone.
    double ValueLSBSlanted() const;
    // Moves the outline so that the upright left side bearing becomes aLSB; the advance grows by
    // the same amount, so the right side bearing stays.
    void SetLSBValueInk14(double aLSB);
    // Keeps aLSB as the left side bearing the older project form states, for FixLSB to apply
    // once the outline is complete; the advance is set now.
    void InitMetricsInk13(double aLSB, double aAW) { fMain.Metrics().InitMetricsInk13(aLSB, aAW); }
    bool HasLegacyLSB() const { return fMain.Metrics().HasLegacyInk13LSB(); }
    // Applies the kept bearing: the outline moves so that its ink box starts there (composites
    // of the font that place this glyph move their members back), the advance stays. Nothing
    // without a kept bearing.
    void FixLSB() { fMain.Metrics().FixLSB(); }
    // Both side bearings: the left by moving the outline, the right through the advance.
    void InitSB(int aLSB, int aRSB);
    // The outline kind as text: "Empty", "Simple" or "Composite".
    std::string OutlineTypeString() const;

    // Selection. The one the editor works on: a master layer whose outline matches the default
    // master's shares the default master's selection, any other layer's location too.
    virtual TGlyphLayerSelection& Selection() { return OwnSelection(); }
    // Both are made on first use: most layers of a font are never selected in.
    TGlyphLayerSelection& OwnSelection();
    TSelectionBoundingBoxes& SelectionBoundingBoxes();
    void InvalidateSelectionBoxes() {
        if (fExtras && fExtras->SelectionBoxes) fExtras->SelectionBoxes->Invalidate();
    }
    // Every change of the selection or of its pivot ends here.
    virtual void SelectionChanged();
    // Drops selections that name contours, points or members the outline does not have.
    void PreventSelectionOutOfBounds();

    // Outline kinds. An outline without contours and members becomes empty.
    void NormalizeEmptyOutline();
    // Empty becomes simple, a composite is decomposed, a simple outline stays.
    void OutlineConvertToSimple();
    // A composite is replaced by its members' contours placed at this layer's location.
    void Decompose() { Decompose(nullptr, nullptr); }
    // With both selections, the contours of each member selected in aGlyphSelection are added to
    // aContourSelection; the member selection of the layer's selection is cleared afterwards.
    void Decompose(const TGlyphSelection* aGlyphSelection, TContourSelection* aContourSelection);
    // Members that name no glyph of the font are dropped; with none left the outline is empty.
    void InitCompositeConnections();
    // A composite that reaches its own glyph, directly or through other composites, is emptied.
    void FixCompositeRecursion();
    // Every member back to an unscaled placement at the origin.
    void ResetComposites();

    // The box the glyph shows in a draw mode: the colour layers' box, the ink box, or else the
    // advance between the clipping descent and ascent of this location.
    TDoubleRect BoundingBoxByMode(TGlyphDrawMode aMode) const;
    // The points lie outside the 16-bit range or far beyond the clipping heights, a side bearing
    // or the advance is out of proportion, or a glyph whose character needs an advance has none.
    bool HasOutlineMetricsIssues() const;
    // A colour layer's glyph has another origin or advance at this location.
    bool HasColorMetricsIssues() const;

    // Hit tests. aPos is a screen position: font units are (aPos - aOrigin) / aScale with y
    // upwards. OutlineAtPos: the position lies inside a contour; GlyphInContour: every contour
    // lies inside aContour.
    bool OutlineAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos) const;
    // The same with the position already in font units.
    bool OutlineAtFontPos(const TCoordinatePoint& aPos) const;
    bool ColorGlyphAtFontPos(const TCoordinatePoint& aPos, std::vector<int>* aGlyphs) const;
    bool GlyphInContour(const TContour& aContour) const;
    // The colour layers hit, by index into the glyph's colour glyph (may be null).
    bool ColorGlyphAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos,
                         std::vector<int>* aGlyphs) const;
    bool ColorGlyphInContour(const TContour& aContour, std::vector<int>* aGlyphs) const;
    bool ColorGlyphInRectangle(const TDoubleRect& aRect, std::vector<int>* aGlyphs) const;

    // Editing pass-throughs: false and nothing done on another kind.
    bool DeleteOpenContours();
    bool RemoveContoursWithOneAndTwoPoints();
    bool FixDuplicateKnots();
    bool RemoveDuplicateContours();
    bool CorrectContourDirections();
    bool AddOnCurveExtremes(bool aLocal);
    bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                               double aMaxOnCurveDistance, double aMaxOffCurveDistance);
    // Composites: the duplicate members and those whose glyph draws nothing are deleted; a
    // composite left without members becomes empty.
    bool RemoveDuplicateComponents();
    bool RemoveEmptyComponents();
    // Copies the outline and the metrics.
    void CopyFrom(const TBaseGlyphLayer& aLayer);
    // This layer's outline becomes a copy of aSource's without its hinting: a composite is
    // decomposed at aSource's location when aDecomposeComposite, else copied with its members'
    // glyphs; the metrics come along when aIncludeMetrics. Nothing for the layer itself; a null
    // source leaves an empty outline.
    void Duplicate_C222(const TBaseGlyphLayer* aSource, bool aDecomposeComposite, bool aIncludeMetrics);
    // The default master's outline and metrics, composites kept.
    void DuplicateDefaultOutline_C111();
    // The outline becomes the logo mark scaled to aUnitsPerEm, with both side bearings 100 units
    // of a 2048-unit em.
    void MakeVQLogo(int aUnitsPerEm);
    // The side bearing the outline's points give at this layer's origin (the point box, as hmtx
    // states it), else the one given to a layer that draws nothing.
    int32_t IntValueHmtxLSB() const;
    TOutlineSimple* GetOutlineSimple() const {
        return OutlineIsSimple() ? static_cast<TOutlineSimple*>(fMain.Outline()) : nullptr;
    }
    TOutlineComposite* GetOutlineComposite() const {
        return OutlineIsComposite() ? static_cast<TOutlineComposite*>(fMain.Outline()) : nullptr;
    }
    // Draws by the glyph's draw mode: the outline, the colour layers in the options' palette, or
    // the glyph's SVG document. aGlyph is the glyph that owns the layer; without it the outline
    // is drawn alone.
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const IGlyphLayerHost* aGlyph) const;
    // The outline of glyph aIndex of aGlyph's font at this layer's location (while the source
    // lives); without a location, its default master's.
    TGlyphOutlineSource OutlineSource(const IGlyphLayerHost* aGlyph) const;
    // What OutlineSource(aGlyph) gives for glyph aIndex, where it needs no instance: true with
    // aOutline set; false where an instance would stand in for the glyph's own layer.
    bool OwnOutlineAt(const IGlyphLayerHost* aGlyph, int32_t aIndex, const TOutlineBase*& aOutline) const;
    // Replaces the selected contours of a simple outline by the operation's result, which is
    // appended and becomes the selection. An exception of the engine (its time-out among them)
    // leaves the outline and the selection as they were. aClock: tests only.
    void ContoursOperation(TContourSelection& aContourSelection, TMSIOperation aOperation, int aTimeout,
                           TMSIClock* aClock = nullptr);
    // Unites all contours of a simple outline; any failure leaves the outline unchanged.
    void RemoveOverlap(TMSIClock* aClock = nullptr);

    // ---- Stream forms (outlinestreams.cpp). A reader builds what it reads apart and puts it in
    // place only once all of it has been read: a cut or hostile stream raises FontException and
    // leaves the layer as it was.
    // The kind byte (1 simple, 2 composite, else empty) and the outline's precise form; an
    // outline read without contours and members becomes empty.
    void SaveOutlineToStream(foundation::TStream& aStream) const;
    void LoadOutlineFromStream(foundation::TStream& aStream, int aVersion);
    // The outline record of the older project form: a big-endian kind (1 simple, 2 composite,
    // else empty), the outline's project form of aVersion and, up to version 1, the left side
    // bearing and advance (big-endian), kept for FixLSB. The selection is cleared.
    void LoadOutlineFromProjectStreamInk13(foundation::TStream& aStream, int aVersion);
    // The project form: tag, outline block, metrics.
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream, int aVersion);
    // ---- Validation results and tag (glyphlayerset.cpp) ----
    // The checks' results for the current outline, computed when first read after a change.
    // Made on first use: most layers of a large font are never checked.
    TOutlineIssues& Issues() const;
    void InvalidateIssues() {
        if (fExtras && fExtras->Issues) fExtras->Issues->Invalidate();
    }
    // The layer's tag, on the tags of the owning glyph's font (made when first asked for).
    TTagObject& TagObject();
    // A layer that was never given a tag answers an empty one.
    const TTagObject& TagObject() const;
    bool HasTagObject() const { return fExtras && fExtras->Tag; }

protected:
    // Every replacement of the outline ends here.
    virtual void OutlineChanged() {}
    // Every change a metrics setter makes ends here.
    virtual void MetricsChanged() {}
    // Every change of an outline this layer holds, wired (the main one; a mask in derived
    // layers), ends here.
    virtual void HeldOutlineChanged(TOutlineBase& aSender);
    // Takes the outline, wires its changes to this layer and marks its boxes outdated.
    void ReplaceOutline(std::unique_ptr<TOutlineBase> aOutline) { fMain.ReplaceOutline(std::move(aOutline)); }
    // Hands the outline over, unwired; the layer is left without one.
    std::unique_ptr<TOutlineBase> TakeOutline() { return fMain.TakeOutline(); }

private:
    friend class TGlyphLayers;
    friend class TLayerInstance;
    friend class TOutlineBase;
    friend class TOutlineMetrics;
    // What most layers of a font never make, held behind one pointer made at the first of them.
    struct TExtras : TBlockAllocated {
        std::unique_ptr<TGlyphLayerSelection> Selection;
        std::unique_ptr<TSelectionBoundingBoxes> SelectionBoxes;
        std::unique_ptr<TOutlineIssues> Issues;
        std::unique_ptr<TTagObject> Tag;
    };
    TExtras& Extras() const {
        if (!fExtras) fExtras = std::make_unique<TExtras>();
        return *fExtras;
    }

    TGlyphLayers* fOwner = nullptr;
    TLayerStates fStates = 0;
    TOutlineData fMain;
    mutable std::unique_ptr<TExtras> fExtras;
};

class TGlyphLayerNew : public TBaseGlyphLayer {
public:
    TGlyphLayerNew();
    // An ignored layer is passed over when the default master's layer is sought.
    bool Ignore() const { return fIgnore; }
    void SetIgnore(bool aValue);
    // The reference outline drawn behind the layer; empty until something is copied to it.
    TOutlineBase* Mask() const { return MaskData().Outline(); }
    void ClearMask();
    // Copies the contours of a simple outline (those of aSelected, all when it is null or
    // empty) to the mask, replacing its contours unless aAdd. A composite mask stays.
    void CopyToMask(bool aAdd, const TContourSelection* aSelected = nullptr);
    // The outline and the mask change places.
    void SwapWithMask();
    // Draws the mask as the outline is drawn in monochrome; nothing in the colour modes.
    void DrawMaskOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                          const TOutlinePositionScaleTransformData& aTransform,
                          const IGlyphLayerHost* aGlyph) const;

    // ---- Stream forms (outlinestreams.cpp).
    // The mask's kind byte and precise form.
    void SaveMaskToStream(foundation::TStream& aStream) const;
    void LoadMaskFromStream(foundation::TStream& aStream);
    // The copy-and-paste block: five offsets, tag, outline, its decomposition (composites only),
    // mask and metrics. The flags choose what a read applies.
    void SaveToUniversalStream(foundation::TStream& aStream) const;
    void LoadFromUniversalStream(foundation::TStream& aStream, bool aSameFont, double aScale,
                                 TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags);
    // ---- Compatibility with the default master (glyphlayerset.cpp, layercompat.cpp) ----
    // What keeps this layer from interpolating with the default master, brought up to date by
    // the owner first; a layer outside a layer list has no issues.
    TInterpolationIssues CompatibilityIssues() const;
    // The outline can be interpolated with the default master's, perhaps after a start point,
    // direction or order fix.
    bool CompatibleOutlines() const;
    // Brings the outline into the structure of aMain's (nullptr: the default master): members
    // in aMain's order, contours in its order with its start points and directions.
    void MakeCompatible(TGlyphLayerNew* aMain = nullptr);

protected:
    // The mask's changes, besides the main outline's.
    void HeldOutlineChanged(TOutlineBase& aSender) override;

private:
    friend class TGlyphLayers;
    // The mask's holder, made with its empty outline at the first use: most layers never get one.
    TOutlineData& MaskData() const;
    // The mask as the stream writers see it: an untouched layer's is empty.
    const TOutlineBase* MaskOrNull() const { return fMaskData ? fMaskData->Outline() : nullptr; }

    TInterpolationIssues fCompatibilityIssues;
    bool fIgnore = false;
    mutable std::unique_ptr<TOutlineData> fMaskData;
};

// The layer of one font master; a layer without master stands for the default master of a font
// that has no masters yet.
class TGlyphLayerMaster : public TGlyphLayerNew {
public:
    explicit TGlyphLayerMaster(TFontMaster* aMaster) : fMaster(aMaster) {}
    TFontMaster* Master() const { return fMaster; }
    const TBaseLayer* BaseLayer() const override { return fMaster; }
    // Its own while its outline does not match the default master's, else the default master's.
    TGlyphLayerSelection& Selection() override;
    void SelectionChanged() override;
    // The outline has the default master's structure (kind, contours with their point counts,
    // members), so the default master's selection indices mean the same here.
    bool SharesDefaultSelection() const;

protected:
    // A new outline of a master makes the glyph's interpolator stale, unless the interpolator is
    // the one writing it.
    void OutlineChanged() override;
    void MetricsChanged() override { DoStateChange(LayerStateBit(lsOutlineChanged), 0); }

private:
    TFontMaster* fMaster;
};

// A layer at a location that is no master of the glyph; it owns that location.
class TGlyphLayerIntermediate : public TGlyphLayerNew {
public:
    explicit TGlyphLayerIntermediate(const TVarTuple& aTuple) : fLayer(aTuple) {}
    const TBaseLayer* BaseLayer() const override { return &fLayer; }
    // Always the default master's.
    TGlyphLayerSelection& Selection() override;

private:
    TLayerInterpolated fLayer;
};

// The layer the interpolator makes for a location.
class TGlyphLayerInterpolated : public TGlyphLayerIntermediate {
public:
    using TGlyphLayerIntermediate::TGlyphLayerIntermediate;
};

// A layer for a location kept only while a tool works on it; the program makes none of its own.
class TGlyphLayerTemp : public TGlyphLayerIntermediate {
public:
    using TGlyphLayerIntermediate::TGlyphLayerIntermediate;
};

// The layer of a glyph for one location: the glyph's own master layer, borrowed, or an owned
// interpolated one.
class TLayerInstance {
public:
    // aLayer null: the glyph's default master.
    TLayerInstance(TGlyphLayers& aGlyphLayers, const TBaseLayer* aLayer);
    TLayerInstance(const TLayerInstance&) = delete;
    TLayerInstance& operator=(const TLayerInstance&) = delete;
    TGlyphLayerNew* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwned != nullptr; }

private:
    TGlyphLayerNew* fLayer = nullptr;
    std::unique_ptr<TGlyphLayerInterpolated> fOwned;
};

using TGlyphLayerList =
    std::vector<std::unique_ptr<TGlyphLayerMaster>, TBlockAllocator<std::unique_ptr<TGlyphLayerMaster>>>;

// Builds the master layers of glyphs whose layers wait for their first use: a read-only import of
// a variable font reads them from the file only when something asks for them. A glyph's layers
// are built as the eager import would have built them; the default master's layer is there all
// along and stays the default.
class IPendingMasterLayers {
public:
    virtual ~IPendingMasterLayers() = default;
    // Adds the master layers of the glyph the import numbered aIndex to aLayers.
    virtual void BuildMasterLayers(TGlyphLayers& aLayers, uint32_t aIndex) = 0;
};

class TGlyphLayers {
public:
    // aGlyph owns the list and answers for it as aHost; its font gives the variation axes
    // interpolation works over.
    TGlyphLayers() : TGlyphLayers(nullptr, nullptr) {}
    TGlyphLayers(TGlyphContainer* aGlyph, IGlyphLayerHost* aHost);
    ~TGlyphLayers();
    TGlyphLayers(const TGlyphLayers&) = delete;
    TGlyphLayers& operator=(const TGlyphLayers&) = delete;
    TGlyphContainer* GlyphObject() const { return fGlyph; }
    IGlyphLayerHost* Host() const { return fHost; }
    // The index of the glyph in its font; -1 for a list outside a glyph.
    int32_t GlyphIndex() const;
    // The first layer not ignored whose master is the default (a layer without master stands for
    // it in a font without masters), else the first layer not ignored; nullptr when none is left.
    // Remembered: found again only after a change of the list, of a layer's ignore flag or of
    // any font's default master.
    TGlyphLayerMaster* DefaultMaster() const {
        if (fDefaultEpoch != TFontMasters::DefaultMasterEpoch()) [[unlikely]]
            FindDefaultMaster();
        return fDefault;
    }
    // Every change of the layer list or of a layer's ignore flag calls this.
    void ForgetDefaultMaster() { fDefaultEpoch = 0; }
    TGlyphLayerMaster& AddMaster(TFontMaster* aMaster);
    TGlyphLayerMaster* FindByMaster(const TFontMaster* aMaster) const;
    // The layer bound to exactly that location object (a master), or nullptr.
    TGlyphLayerMaster* FindByLayer(const TBaseLayer* aLayer) const;
    // The glyph's layer for aLayer, made on demand; the caller owns the result.
    std::unique_ptr<TLayerInstance> InstanceNeededEx(const TBaseLayer* aLayer);
    // Drops the interpolator; the next instance prepares a new one over the current layers.
    void InvalidateInstance();
    // The interpolator kept since the last structural change, or nullptr.
    const TGlyphLayerInterpolator* Interpolator() const { return fInterpolator.get(); }
    TGlyphLayerMaster& ForceMaster(TFontMaster* aMaster);
    // The layer of aMaster; a new one is interpolated from the others when aInterpolate and the
    // set has layers, and is empty otherwise.
    TGlyphLayerMaster& ForceMaster(TFontMaster* aMaster, bool aInterpolate);
    void DeleteMaster(const TFontMaster* aMaster);
    // Keeps only the default master's layer.
    void DeleteVarLayers();
    // Removes the overlaps of every layer's outline.
    void RemoveOverlap();
    // Some layer's outline places the glyph as a composite member.
    bool UsesGlyph(int32_t aGlyphIndex) const;
    // Copies of aSource's layers, each bound to the master aMapMaster gives for its own.
    void Assign(const TGlyphLayers& aSource, const std::function<TFontMaster*(TFontMaster*)>& aMapMaster);
    int Count() const { return int(List().size()); }
    TGlyphLayerMaster& Get(int aIndex) const { return *List().at(size_t(aIndex)); }
    void Clear();

    // The master layers other than the default are built by aBuilder at the first question that
    // reaches them; every reader of the list (Count, Get, the finders, the streams, the
    // interpolator) asks, DefaultMaster does not. Safe to meet from several threads at once.
    void SetPendingMasterLayers(std::shared_ptr<IPendingMasterLayers> aBuilder, uint32_t aIndex);
    bool MasterLayersPending() const { return fPendingState.load(std::memory_order_acquire) == cLayersPending; }
    // The layers built and held for their host (HostMasterLayersBuilt) are shown to all threads.
    void PublishMasterLayers();
    // Held while layers are built: other threads wait for them meanwhile.
    static std::unique_lock<std::recursive_mutex> LockPendingMasterLayers();
    void EnsureMasterLayers() const {
        if (fPendingState.load(std::memory_order_acquire) != cLayersBuilt) [[unlikely]]
            BuildPendingMasterLayers();
    }

    // ---- Stream forms (outlinestreams.cpp). Masters are named by their position in the
    // font's master list (-1: a layer without master). A reader changes nothing until the whole
    // form has been read; a cut or hostile stream raises FontException.
    // Each layer's outline block in list order; reading keeps the set of layers.
    void OutlinesSaveToStream(foundation::TStream& aStream) const;
    void OutlinesLoadFromStream(foundation::TStream& aStream);
    // The project form: the count, then per layer its master and its project form.
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void LoadGlyphFromStreamInk14(foundation::TStream& aStream, int aVersion);
    // The layers of masters marked for deletion, with their positions; reading puts them back
    // where they were.
    void SaveToUndoStreamMasters(foundation::TStream& aStream) const;
    void LoadFromUndoStreamMasters(foundation::TStream& aStream);
    // The copy-and-paste form: an offset table, then per layer its location in the design space
    // and its universal block. Reading finds or makes the font's master at each location; with
    // gpOutline it makes the glyph's layer for it and drops the layers the stream does not name.
    void SaveToUniversalStream(foundation::TStream& aStream) const;
    void LoadFromUniversalStream(foundation::TStream& aStream, bool aSameFont, double aScale,
                                 TGlyphPropertyFlags aGlyphPropertyFlags,
                                 TMetricsPropertyFlags aMetricsPropertyFlags);
    // ---- Caches, states and all-layer operations (glyphlayerset.cpp) ----
    TLayerStates States() const { return fStates; }
    // The set's own states become aStates again (after work whose marks were cleared before).
    void RestoreStates(TLayerStates aStates) { fStates = aStates; }
    // Every layer's states together, those still to be built included (without building them).
    TLayerStates LayerStates() const {
        if (fPendingState.load(std::memory_order_acquire) != cLayersBuilt) [[unlikely]]
            return PendingLayerStates();
        TLayerStates states = 0;
        for (auto& layer : fLayers)
            states = TLayerStates(states | layer->States());
        return states;
    }
    // A layer's outline changed: the compatibility answers are recomputed when next read.
    void Changed();
    void InvalidateCompatibility() { fCalcCompatibleLayers = fCalcInterpolationIssues = true; }
    void InvalidateValidationIssues();
    // The set's and every layer's states together.
    TLayerStates CalcCombinedStates();
    void ResetStates();
    // The union of every layer's issues against the default master.
    TInterpolationIssues GetInterpolationIssues();
    // Every layer has the default master's structure.
    bool GetCompatibleLayers();
    // Two or more layers with a default master, and an issue that matching can mend.
    bool AllowMakeCompatible();
    int IndexByLayer(const TBaseLayer* aLayer) const;
    // The layer of aMaster recomputed from the other masters (marked ignored meanwhile); a
    // master without a layer gets a new interpolated one.
    TGlyphLayerMaster& Reinterpolate(TFontMaster* aMaster);
    // The default master gets the missing-glyph frame, with both side bearings aBearings.
    void AddMissingGlyphOutlines(int aWidth, int aHeight, int aThickness, int aBearings);
    bool HasTags();
    // Every layer carries a tag of one colour, given in aColor; false without layers.
    bool SameTagColor(TAlphaColor& aColor);
    void ClearTags();
    bool ContainsScaledComponent() const;
    bool ContainsOverlappingComponents() const;
    // Any layer's outline answers true (TOutlineBase).
    bool HasChangingDependancy() const;
    bool HasChangedDependancy();
    bool HasMemberChanges() const;
    // aMasters is cleared, then the layers' outlines are asked in order until one answers true.
    bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const;
    // The glyph's selection of colour layers changed: every layer's selection is told.
    void ColorSelectionChanged();
    // Every layer's metrics whose expression did not evaluate take their plain value
    // (linkedmetrics.cpp: the expressions name other glyphs of the font).
    void ClearInvalidExpressions();
    void PreventSelectionOutOfBounds();
    void Decompose();
    void DeleteOpenContours();
    void ResetComposites();
    // Interpolated layers for aMasters, then every layer decomposed.
    void ForceDecomposedInstances(const std::vector<TFontMaster*>& aMasters);
    // Layers compatible with the default master are converted to quadratic curves together, so
    // that each contour gets the same segments in all of them; the others one by one.
    void ForceCompatibleQuadraticCurves(double aTolerance);
    void ForceCompatibleCubicCurves(double aTolerance);

private:
    friend class TLayerInstance;
    // Fills aLayer at its location from the master layers; false where they cannot be
    // interpolated (the layer is then empty with the default metrics).
    bool Generate(TGlyphLayerInterpolated& aLayer);
    TGlyphLayerInterpolator* ForceInterpolator();
    void FindDefaultMaster() const;
    void BuildPendingMasterLayers() const;
    TLayerStates PendingLayerStates() const;
    void FindDefaultMasterIn() const;
    void DropPendingMasterLayers();
    // The layers, with those still to be built built first.
    TGlyphLayerList& List() {
        EnsureMasterLayers();
        return fLayers;
    }
    const TGlyphLayerList& List() const {
        EnsureMasterLayers();
        return fLayers;
    }

    static constexpr uint8_t cLayersBuilt = 0, cLayersPending = 1, cLayersBuilding = 2;

    // What every pass over a font's glyphs reads comes first: a glyph holds its list near its own
    // states.
    mutable TGlyphLayerMaster* fDefault = nullptr;
    // The default master epoch fDefault was found at; 0: to be found.
    mutable uint64_t fDefaultEpoch = 0;
    // Read through List() only, but by FindDefaultMaster and the builder.
    TGlyphLayerList fLayers;
    mutable std::atomic<uint8_t> fPendingState{cLayersBuilt};
    TLayerStates fStates = 0;
    bool fCalcCompatibleLayers = true;
    bool fCalcInterpolationIssues = true;
    bool fCompatibleLayers = false;
    // The states were cleared while the layers waited (ResetStates).
    bool fPendingStatesCleared = false;
    TInterpolationIssues fInterpolationIssues;
    uint32_t fPendingIndex = 0;
    TGlyphContainer* fGlyph;
    IGlyphLayerHost* fHost;
    std::shared_ptr<IPendingMasterLayers> fPending;
    std::unique_ptr<TGlyphLayerInterpolator> fInterpolator;
};

} // namespace fontengine
