/*
 * Implements a glyph's layers: the outline kept per master, the edits and tests made on it, and
 * the list that finds, creates and interpolates layers. A request for the glyph at a location ends
 * in TLayerInstance, which takes the glyph's own layer if there is one and otherwise has the
 * list's interpolator fill a temporary one. Changes of master outlines discard that interpolator,
 * and the next request rebuilds it. The list also caches its default master and can leave layers
 * unbuilt until needed, guarded by one recursive mutex. Drawing, boxes and hit tests fetch other
 * glyphs' layers at the same location.
 */
#include "fontengine/outlines/glyphlayers.h"

#include "fontengine/base/tagsettings.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/glyphlayerinterpolator.h"
#include "fontengine/variations/fontmasters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace fontengine {

namespace {

// The layers of other glyphs (composite members, colour layers) at one layer's location. A layer
// without location takes their default masters'. Instances made here live as long as this, one
// per glyph however often a composite places it.
class TSameLocationLayers {
public:
    explicit TSameLocationLayers(const TBaseGlyphLayer& aLayer) : fBaseLayer(aLayer.BaseLayer()) {}
    const TBaseGlyphLayer* LayerOf(const IGlyphLayerHost& aGlyph) {
        TGlyphLayers& glyphLayers = aGlyph.HostLayers();
        if (!fBaseLayer) return glyphLayers.DefaultMaster();
        // A glyph's own layer there is what an instance would stand for: no instance to keep.
        if (fBaseLayer->Enabled())
            if (const TBaseGlyphLayer* own = glyphLayers.FindByLayer(fBaseLayer)) return own;
        // The map entry is taken by reference, so the instance made on the first request is stored
        // in it, and a glyph placed three times is interpolated once. The pointer handed out
        // belongs to this object and ends with it.
        std::unique_ptr<TLayerInstance>& instance = fInstances[&aGlyph];
        if (!instance) instance = glyphLayers.InstanceNeededEx(fBaseLayer);
        return instance->Layer();
    }

private:
    const TBaseLayer* fBaseLayer;
    std::map<const IGlyphLayerHost*, std::unique_ptr<TLayerInstance>> fInstances;
};

} // namespace

// Makes a deep copy: contours are cloned, and instructions and the overlap flag come along, unlike
// in Duplicate_C222, which removes the hinting data.
void TBaseGlyphLayer::CopyFrom(const TBaseGlyphLayer& aLayer) {
    fMain.Metrics() = aLayer.fMain.Metrics();
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple()) {
        TOutlineSimple& copy = CreateOutlineSimple();
        for (int i = 0; i < simple->ContourCount(); ++i)
            copy.AddContour(simple->Contour(i).Clone());
        copy.InstructionStream().WriteBytes(simple->InstructionStream().AsBytes());
        copy.SetHasOverlap(simple->HasOverlap());
    } else if (const TOutlineComposite* composite = aLayer.GetOutlineComposite()) {
        TOutlineComposite& copy = CreateOutlineComposite();
        copy.Members().Assign(composite->Members());
        copy.InstructionStream().WriteBytes(composite->InstructionStream().AsBytes());
        copy.SetHasOverlap(composite->HasOverlap());
    } else if (aLayer.Outline()) {
        CreateOutlineEmpty();
    } else {
        // No outline at all is kept apart from an empty outline: the copy then has none either.
        fMain.FreeOutline();
    }
    // The interpolator writing this layer must survive the copy.
    if (fOwner && !(fStates & LayerStateBit(lsInterpolating))) {
        fOwner->InvalidateInstance();
        fOwner->InvalidateCompatibility();
    }
}

// Here rather than with the other member operations: it reaches the member glyph.
bool TOutlineComposite::AddGlyphMember(IGlyphLayerHost* aGlyph) {
    if (!aGlyph) return false;
    const IGlyphLayerHost* own = Parent() ? Parent()->Host() : nullptr;
    if (own) {
        if (aGlyph->HostGlyph() == own->HostGlyph()) return false;
        // The member glyph as it stands at this outline's location must not place this glyph.
        const TGlyphOutlineSource source = MemberSource();
        const TOutlineBase* outline = source ? source(aGlyph->HostGlyphIndex()) : nullptr;
        if (outline && outline->UsesGlyph(own->HostGlyphIndex())) return false;
    }
    fMembers.Add().SetGlyphContainer(aGlyph);
    Changed();
    return true;
}

// Here rather than with the metrics: it reaches the layer's font.
void TOutlineMetrics::PropagateMove(double aDiffX) const {
    IGlyphLayerHost* glyph = fParent ? fParent->Host() : nullptr;
    if (!glyph || !fParent->Owner() || fParent != fParent->Owner()->DefaultMaster()) return;
    glyph->HostMoveCompositeUsers(-aDiffX);
}

int32_t TBaseGlyphLayer::IntValueHmtxLSB() const {
    return fMain.Metrics().IntValueHmtxLSB();
}

// Replaces the selected contours by the result of the operation. The work is done on clones in a
// scratch list, the originals are removed afterwards, and the new contours are appended and
// selected, so the caller's selection ends up naming the result.
void TBaseGlyphLayer::ContoursOperation(TContourSelection& aContourSelection, TMSIOperation aOperation,
                                        int aTimeout, TMSIClock* aClock) {
    TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return;
    aContourSelection.SortByIndex();
    TOutlineContours& contours = simple->Contours();
    TOutlineContours scratch;
    for (const auto& item : aContourSelection.Items())
        if (contours.ValidIndex(item.ContourIndex)) {
            auto copy = contours.Get(item.ContourIndex).Clone();
            // The clones are turned into quadratic curves before they are combined, so the results
            // come from quadratic input even where the outline's own contours are of another kind.
            copy->SetBezierCurve(bcQuadraticTTF, 1);
            scratch.Add(std::move(copy));
        }
    // Everything that can fail runs before the outline is touched.
    TContourMSIManager manager(aTimeout, aClock);
    const bool done = manager.OverlapAdd(scratch, aOperation);
    const std::vector<TContourSelectionItem> selected = aContourSelection.Items();
    // Deleting from the highest index down keeps the remaining indices right: with 1 and 3
    // selected, 3 goes first and 1 still names the same contour. This relies on the sort at the
    // top.
    for (auto i = selected.rbegin(); i != selected.rend(); ++i)
        if (contours.ValidIndex(i->ContourIndex)) contours.Delete(i->ContourIndex);
    aContourSelection.Clear();
    if (done)
        for (int i = 0; i < manager.OutlineContours.Count(); ++i) {
            contours.Add(manager.OutlineContours.Get(i).Clone());
            aContourSelection.AddSelection(contours.Count() - 1);
        }
    // An outline left with no contour changes kind to empty. In the other case the contours were
    // edited in place, so the change has to be announced here.
    if (contours.Count() == 0)
        CreateOutlineEmpty();
    else
        OutlineChanged();
}

void TBaseGlyphLayer::RemoveOverlap(TMSIClock* aClock) {
    const TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return;
    TContourSelection all;
    for (int i = 0; i < simple->ContourCount(); ++i)
        all.AddSelection(i);
    try {
        // The time limit grows with the number of contours: 5 contours give 100 * 5 + 1000 = 1500.
        // An exception can leave ContoursOperation before it deletes anything, which is why
        // swallowing it keeps the outline.
        ContoursOperation(all, opUnion, 100 * simple->ContourCount() + 1000, aClock);
    } catch (const std::exception&) {
        // The command reports nothing and keeps the outline.
    }
}

TGlyphContainer* TBaseGlyphLayer::Glyph() const {
    return fOwner ? fOwner->GlyphObject() : nullptr;
}

IGlyphLayerHost* TBaseGlyphLayer::Host() const {
    return fOwner ? fOwner->Host() : nullptr;
}

double TBaseGlyphLayer::ValueLSBSlanted() const {
    return fMain.Metrics().ValueLSBSlanted();
}

void TBaseGlyphLayer::SetLSBValueInk14(double aLSB) {
    fMain.Metrics().SetLSBValueInk14(aLSB);
}

void TBaseGlyphLayer::InitSB(int aLSB, int aRSB) {
    fMain.Metrics().InitSB(aLSB, aRSB);
}

bool TBaseGlyphLayer::GlyphIsLoading() const {
    const IGlyphLayerHost* glyph = Host();
    return glyph && glyph->HostLoading();
}

double TBaseGlyphLayer::FontItalicAngle() const {
    const IGlyphLayerHost* glyph = Host();
    return glyph ? glyph->FontItalicAngle() : 0;
}

// Looks up each member's default master at the time of the call, so later edits of that glyph are
// seen. It ignores this layer's location, which is where it differs from OutlineSource. The
// function holds a plain pointer to the host and must not outlive it.
TGlyphOutlineSource TBaseGlyphLayer::MainOutlineSource() const {
    const IGlyphLayerHost* glyph = Host();
    if (!glyph) return {};
    return [glyph](int32_t aIndex) -> const TOutlineBase* {
        const IGlyphLayerHost* member = glyph->FontGlyph(aIndex);
        const TGlyphLayerMaster* main = member ? member->HostLayers().DefaultMaster() : nullptr;
        return main ? main->Outline() : nullptr;
    };
}

std::string TBaseGlyphLayer::OutlineTypeString() const {
    if (OutlineIsSimple()) return "Simple";
    if (OutlineIsComposite()) return "Composite";
    return "Empty";
}

void TBaseGlyphLayer::NormalizeEmptyOutline() {
    fMain.Normalize();
}

// A composite goes through Decompose; an empty or absent outline becomes a simple one without
// contours, ready to be drawn into. A simple outline stays as it is.
void TBaseGlyphLayer::OutlineConvertToSimple() {
    if (OutlineIsComposite())
        Decompose();
    else if (!OutlineIsSimple())
        CreateOutlineSimple();
}

void TBaseGlyphLayer::Decompose(const TGlyphSelection* aGlyphSelection,
                                TContourSelection* aContourSelection) {
    if (!OutlineIsComposite()) return;
    // The members' selection may be the layer's own, which is cleared below: the holder reads it
    // first.
    fMain.Decompose(aGlyphSelection, aContourSelection);
    NormalizeEmptyOutline();
    Selection().ClearGlyphSelection();
}

// ---- Selection --------------------------------------------------------------------------------------

TBaseGlyphLayer::~TBaseGlyphLayer() {
    // The callbacks hold this layer's address. They are cut before the members are destroyed, so a
    // selection that changes while it is torn down cannot call back into a half-destroyed layer.
    if (!fExtras) return;
    if (fExtras->Selection) fExtras->Selection->OnChange = nullptr;
    if (fExtras->SelectionBoxes) fExtras->SelectionBoxes->OnChange = nullptr;
}

// Made on first use and wired to this layer. Where other masters share the default's selection, it
// is therefore the default layer's SelectionChanged that runs, whichever layer the edit came
// through.
TGlyphLayerSelection& TBaseGlyphLayer::OwnSelection() {
    std::unique_ptr<TGlyphLayerSelection>& selection = Extras().Selection;
    if (!selection) {
        selection = std::make_unique<TGlyphLayerSelection>(this);
        selection->OnChange = [this] { SelectionChanged(); };
    }
    return *selection;
}

TSelectionBoundingBoxes& TBaseGlyphLayer::SelectionBoundingBoxes() {
    std::unique_ptr<TSelectionBoundingBoxes>& boxes = Extras().SelectionBoxes;
    if (!boxes) {
        boxes = std::make_unique<TSelectionBoundingBoxes>(this);
        boxes->OnChange = [this] { SelectionChanged(); };
    }
    return *boxes;
}

namespace {

// The boxes of every layer of the glyph that owns aLayer's list (aLayer's alone outside one).
void InvalidateAllSelectionBoxes(TBaseGlyphLayer& aLayer) {
    aLayer.InvalidateSelectionBoxes();
    if (TGlyphLayers* layers = aLayer.Owner())
        for (int i = 0; i < layers->Count(); ++i)
            layers->Get(i).InvalidateSelectionBoxes();
}

} // namespace

void TBaseGlyphLayer::SelectionChanged() {
    InvalidateAllSelectionBoxes(*this);
    DoStateChange(LayerStateBit(lsSelectionChanged), 0);
}

// Brings the selection back in line with the outline after edits. Parts that do not belong to the
// outline's kind are cleared, and one bad index drops that whole part: with 3 contours, a contour
// selection of 0 and 5 is emptied, not cut down to 0.
void TBaseGlyphLayer::PreventSelectionOutOfBounds() {
    TGlyphLayerSelection& selection = Selection();
    if (const TOutlineSimple* simple = GetOutlineSimple()) {
        const TOutlineContours& contours = simple->Contours();
        selection.ClearGlyphSelection();
        for (const TContourSelectionItem& item : selection.ContourSelection().Items())
            if (!contours.ValidIndex(item.ContourIndex)) {
                selection.ClearContourSelection();
                // Leaving the loop at once is needed, since the clear has just emptied the list
                // being walked. The point and glyph loops below do the same.
                break;
            }
        for (const TPointSelectionItem& item : selection.PointSelection().Items())
            if (!contours.ValidIndex(item)) {
                selection.ClearPointSelection();
                break;
            }
    } else if (const TOutlineComposite* composite = GetOutlineComposite()) {
        selection.ClearContourSelection();
        selection.ClearPointSelection();
        for (const TGlyphSelectionItem& item : selection.GlyphSelection().Items())
            if (item.GlyphIndex < 0 || item.GlyphIndex >= composite->Members().Count()) {
                selection.ClearGlyphSelection();
                break;
            }
    } else {
        selection.ClearGlyphSelection();
        selection.ClearContourSelection();
        selection.ClearPointSelection();
    }
}

// Tells whether the default master's selection fits this layer: same kind, and the same contour,
// point or member counts. Contours of 4 and 8 points share with 4 and 8, but not with 4 and 9. An
// absent outline counts as empty, so two layers without shapes share as well.
bool TGlyphLayerMaster::SharesDefaultSelection() const {
    const TGlyphLayerMaster* main = Owner() ? Owner()->DefaultMaster() : nullptr;
    if (!main || main == this) return true;
    const TOutlineBase* own = Outline();
    const TOutlineBase* other = main->Outline();
    const TGlyphType ownType = own ? own->GlyphType() : TGlyphType::gtEmpty;
    if (ownType != (other ? other->GlyphType() : TGlyphType::gtEmpty)) return false;
    if (const TOutlineSimple* simple = GetOutlineSimple()) {
        // Used without a null test: the kinds were found equal above, so the default's outline is
        // simple too. The composite branch rests on the same fact.
        const TOutlineSimple* mainSimple = main->GetOutlineSimple();
        if (simple->ContourCount() != mainSimple->ContourCount()) return false;
        for (int i = 0; i < simple->ContourCount(); ++i)
            if (simple->Contour(i).Count() != mainSimple->Contour(i).Count()) return false;
    } else if (const TOutlineComposite* composite = GetOutlineComposite()) {
        if (composite->Members().Count() != main->GetOutlineComposite()->Members().Count()) return false;
    }
    return true;
}

// A layer that is the default, or that has no default to share with, ends up at its own selection;
// one of the same structure is sent to the default's. The answer can change after an edit of
// either outline, so a reference should not be kept across edits.
TGlyphLayerSelection& TGlyphLayerMaster::Selection() {
    if (SharesDefaultSelection())
        if (TGlyphLayerMaster* main = Owner() ? Owner()->DefaultMaster() : nullptr)
            return main->OwnSelection();
    return OwnSelection();
}

// A selection of its own concerns just this layer's boxes; a shared one makes those of the whole
// list stale. The layer is marked in both cases.
void TGlyphLayerMaster::SelectionChanged() {
    if (SharesDefaultSelection())
        InvalidateAllSelectionBoxes(*this);
    else
        InvalidateSelectionBoxes();
    DoStateChange(LayerStateBit(lsSelectionChanged), 0);
}

// An intermediate layer uses the default master's selection without comparing structures, and its
// own only when there is no default.
TGlyphLayerSelection& TGlyphLayerIntermediate::Selection() {
    if (TGlyphLayerMaster* main = Owner() ? Owner()->DefaultMaster() : nullptr) return main->OwnSelection();
    return OwnSelection();
}

// Ties members that were read as plain glyph indices to the glyphs themselves. Members naming a
// glyph the font does not have are removed. Nothing happens without a host, since the font is
// reached through it.
void TBaseGlyphLayer::InitCompositeConnections() {
    TOutlineComposite* composite = GetOutlineComposite();
    const IGlyphLayerHost* glyph = Host();
    if (!composite || !glyph) return;
    TCompositeGlyph& members = composite->Members();
    bool dropped = false;
    // Walking backwards lets members be deleted on the way: the ones that shift down have already
    // been handled.
    for (int i = members.Count() - 1; i >= 0; --i)
        if (TCompositeMember& member = members.Get(i);
            IGlyphLayerHost* target = glyph->FontGlyph(member.GlyphIndexOrg)) {
            // Connected, the member follows its glyph when the font's glyphs are renumbered.
            member.SetGlyphContainer(target);
        } else {
            members.Delete(i);
            dropped = true;
        }
    // If the last member went, the composite is replaced by an empty outline. A change is
    // announced on the composite only when some members were dropped and others remain; connecting
    // alone is not announced.
    if (members.Count() == 0)
        CreateOutlineEmpty();
    else if (dropped)
        composite->Changed();
}

// A glyph that places itself, as UsesGlyph answers, loses its whole outline, not just the member
// concerned.
void TBaseGlyphLayer::FixCompositeRecursion() {
    const IGlyphLayerHost* glyph = Host();
    if (fMain.Outline() && glyph && fMain.Outline()->UsesGlyph(glyph->HostGlyphIndex())) CreateOutlineEmpty();
}

void TBaseGlyphLayer::ResetComposites() {
    TOutlineComposite* composite = GetOutlineComposite();
    if (!composite) return;
    TCompositeGlyph& members = composite->Members();
    for (int i = 0; i < members.Count(); ++i)
        members.Get(i).Reset();
    composite->Changed();
}

namespace {

// The clipping heights and advance of a layer's location.
TDoubleRect MetricsBox(const TBaseGlyphLayer& aLayer, const IGlyphLayerHost& aGlyph) {
    TFontMasters& masters = aGlyph.FontMasterList();
    const TBaseLayer* base = aLayer.BaseLayer();
    if (!base) base = masters.DefaultMaster();
    double descent = 0, ascent = 0;
    if (base) {
        std::unique_ptr<TMetricsInstance> metrics = masters.MetricsNeeded(*base);
        descent = metrics->Metrics().f_hcld;
        ascent = metrics->Metrics().f_hcla;
    }
    return {0, descent, double(aLayer.Metrics().GetIntValueAW()), ascent};
}

} // namespace

// The mode the host settles on picks the box: the union of the colour layers, the outline's own
// ink, or the metrics box where there is no ink to measure. Without a host there is no mode to ask
// for, and the ink box or a zero rectangle is returned.
TDoubleRect TBaseGlyphLayer::BoundingBoxByMode(TGlyphDrawMode aMode) const {
    const IGlyphLayerHost* glyph = Host();
    if (!glyph) return fMain.Outline() ? fMain.Outline()->BoundingBoxInk() : TDoubleRect{};
    switch (glyph->HostDrawMode(aMode)) {
    case TGlyphDrawMode::gdmColorCOLR:
    case TGlyphDrawMode::gdmColorDev: {
        // The union of the colour layers' ink boxes at this location.
        TSameLocationLayers layers(*this);
        TDoubleRect box;
        bool any = false;
        for (int i = 0; i < glyph->HostColorLayerCount(); ++i) {
            const IGlyphLayerHost* member = glyph->HostColorLayer(i).Glyph;
            const TBaseGlyphLayer* layer = member ? layers.LayerOf(*member) : nullptr;
            if (!layer || !layer->Outline() || !layer->Outline()->GetHasOutlines()) continue;
            const TDoubleRect ink = layer->Outline()->BoundingBoxInk();
            // The first ink box replaces the starting value instead of being united with it;
            // otherwise a glyph drawn at x 100 to 300 could get a box that begins at 0.
            box = any ? UnionDoubleRect(box, ink) : ink;
            any = true;
        }
        if (any) return box;
        // No colour layer had ink, so the metrics box below is used.
        break;
    }
    case TGlyphDrawMode::gdmMonochrome:
        if (fMain.Outline() && fMain.Outline()->GetHasOutlines()) return fMain.Outline()->BoundingBoxInk();
        break;
    default:
        break;
    }
    return MetricsBox(*this, *glyph);
}

bool TBaseGlyphLayer::HasOutlineMetricsIssues() const {
    const IGlyphLayerHost* glyph = Host();
    if (!glyph || !fMain.Outline()) return false;
    const TDoubleRect b = fMain.Outline()->BoundingBox();
    const double upm = glyph->FontUnitsPerEm();
    const int32_t aw = fMain.Metrics().GetIntValueAW();
    // The limits are those of a 16-bit value halved, -16384 to 16383, and both ends are still
    // accepted.
    if (b.Left < -16384 || b.Right > 16383 || b.Top < -16384 || b.Bottom > 16383) return true;
    const TDoubleRect heights = MetricsBox(*this, *glyph);
    // With 1000 units per em, an ascent of 800 and a descent of -200, an outline is reported when
    // it rises above 1700 or falls below -1100.
    if (b.Bottom > heights.Bottom + 0.9 * upm || b.Top < heights.Top - 0.9 * upm) return true;
    // Bearings count only on a glyph that has a real advance: at 1000 units per em, wider than
    // 100, with a side bearing below -900. Narrow or zero-width glyphs may hang far outside their
    // advance without being reported.
    if (aw > 0.1 * upm &&
        (fMain.Metrics().GetIntValueRSB() < -0.9 * upm || fMain.Metrics().GetIntValueLSB() < -0.9 * upm))
        return true;
    // Reports too much empty space: an advance of 2500 around an outline 1400 wide leaves 1100,
    // more than an em of 1000.
    if (aw - b.GetWidth() > upm) return true;
    // A character that must advance the pen (a letter, a digit) on a glyph of no width.
    return aw == 0 && glyph->HostNeedsAdvance();
}

// The colour layers are painted over one another, so each is expected to have this layer's
// horizontal offset and advance. Offsets may differ by 0.0001, the integer widths must be equal.
// The first mismatch ends the search, and layers without a usable glyph are passed over.
bool TBaseGlyphLayer::HasColorMetricsIssues() const {
    const IGlyphLayerHost* glyph = Host();
    if (!glyph) return false;
    TSameLocationLayers layers(*this);
    for (int i = 0; i < glyph->HostColorLayerCount(); ++i) {
        const IGlyphLayerHost* member = glyph->HostColorLayer(i).Glyph;
        const TBaseGlyphLayer* layer = member ? layers.LayerOf(*member) : nullptr;
        if (!layer) continue;
        if (std::fabs(layer->Metrics().HorizontalOffset() - fMain.Metrics().HorizontalOffset()) > 1e-4 ||
            layer->Metrics().GetIntValueAW() != fMain.Metrics().GetIntValueAW())
            return true;
    }
    return false;
}

// The hit test needs a selection to write into, but just the yes or no is wanted, so a scratch one
// is filled and thrown away. A scale of 0 has no position to map and never hits.
bool TBaseGlyphLayer::OutlineAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos) const {
    if (aScale == 0) return false;
    if (const TOutlineSimple* simple = GetOutlineSimple()) {
        TContourSelection scratch;
        return simple->ContourAtPos(aOrigin, aScale, aPos, scratch);
    }
    if (const TOutlineComposite* composite = GetOutlineComposite()) {
        TGlyphSelection scratch;
        return composite->GlyphAtPos(aOrigin, aScale, aPos, scratch);
    }
    return false;
}

// Works in font units, not pixels. A composite is first flattened into a temporary list of
// contours, with its members taken through MemberSource, and then tested like a simple outline.
// The outline itself is not altered.
bool TBaseGlyphLayer::OutlineAtFontPos(const TCoordinatePoint& pos) const {
    if (!fMain.Outline()) return false;
    TContourSelection scratch;
    if (const TOutlineSimple* simple = GetOutlineSimple()) return simple->Contours().ContoursAtPos(pos, scratch);
    if (const TOutlineComposite* composite = GetOutlineComposite()) {
        TOutlineContours decomposed;
        composite->ConvertToSimple(decomposed, 0, 0, 1, 1, 0, 0, false, composite->MemberSource());
        return decomposed.ContoursAtPos(pos, scratch);
    }
    return false;
}

bool TBaseGlyphLayer::GlyphInContour(const TContour& aContour) const {
    auto inside = [&aContour](const TOutlineContours& aContours) {
        TContourSelection selected;
        aContours.ContoursInContour(aContour, selected);
        // The count test comes first because an outline without contours would otherwise pass: 0
        // selected equals 0 present.
        return aContours.Count() > 0 && selected.Count() == aContours.Count();
    };
    if (const TOutlineSimple* simple = GetOutlineSimple()) return inside(simple->Contours());
    if (const TOutlineComposite* composite = GetOutlineComposite()) {
        TOutlineContours decomposed;
        composite->ConvertToSimple(decomposed, 0, 0, 1, 1, 0, 0, false, composite->MemberSource());
        return inside(decomposed);
    }
    return false;
}

namespace {

// Runs one test over the glyph's colour layers and collects the positions that pass. The numbers
// are places in the colour layer list, not glyph indices. The walk does not stop at a hit, so the
// list is complete, and it is emptied even when there is no host.
template <class TTest>
bool TestColorLayers(const TBaseGlyphLayer& aLayer, std::vector<int>* aGlyphs, bool aBackwards, TTest aTest) {
    if (aGlyphs) aGlyphs->clear();
    const IGlyphLayerHost* glyph = aLayer.Host();
    if (!glyph) return false;
    TSameLocationLayers layers(aLayer);
    const int count = glyph->HostColorLayerCount();
    bool hit = false;
    for (int n = 0; n < count; ++n) {
        // With 3 layers, backwards visits 2, 1, 0. Layers are painted in order, so this puts the
        // topmost one first in the list.
        const int i = aBackwards ? count - 1 - n : n;
        const IGlyphLayerHost* member = glyph->HostColorLayer(i).Glyph;
        const TBaseGlyphLayer* layer = member ? layers.LayerOf(*member) : nullptr;
        if (!layer || !aTest(*layer)) continue;
        hit = true;
        if (aGlyphs) aGlyphs->push_back(i);
    }
    return hit;
}

} // namespace

bool TBaseGlyphLayer::ColorGlyphAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos,
                                      std::vector<int>* aGlyphs) const {
    if (aScale == 0) {
        if (aGlyphs) aGlyphs->clear();
        return false;
    }
    // Bitmap y grows downwards and font y upwards, hence the swapped operands for y. With origin
    // (100, 200), scale 0.5 and position (150, 180) the result is (100, 40).
    return ColorGlyphAtFontPos({(aPos.X - aOrigin.X) / aScale, (aOrigin.Y - aPos.Y) / aScale}, aGlyphs);
}

bool TBaseGlyphLayer::ColorGlyphAtFontPos(const TCoordinatePoint& aPos, std::vector<int>* aGlyphs) const {
    return TestColorLayers(*this, aGlyphs, true, [&](const TBaseGlyphLayer& aColorLayer) {
        return aColorLayer.OutlineAtFontPos(aPos);
    });
}

bool TBaseGlyphLayer::ColorGlyphInContour(const TContour& aContour, std::vector<int>* aGlyphs) const {
    return TestColorLayers(*this, aGlyphs, false, [&](const TBaseGlyphLayer& aColorLayer) {
        return aColorLayer.GlyphInContour(aContour);
    });
}

bool TBaseGlyphLayer::ColorGlyphInRectangle(const TDoubleRect& aRect, std::vector<int>* aGlyphs) const {
    TDoubleRect rect = aRect;
    // Both rectangles are normalized before they are compared, so a rectangle dragged from right
    // to left works too. A layer passes only when its whole ink box lies inside.
    rect.NormalizeRect();
    return TestColorLayers(*this, aGlyphs, false, [&](const TBaseGlyphLayer& aColorLayer) {
        if (!aColorLayer.Outline()) return false;
        TDoubleRect ink = aColorLayer.Outline()->BoundingBoxInk();
        ink.NormalizeRect();
        return rect.Contains(ink);
    });
}

bool TBaseGlyphLayer::DeleteOpenContours() {
    TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return false;
    simple->Contours().DeleteOpenContours();
    return true;
}

bool TBaseGlyphLayer::RemoveContoursWithOneAndTwoPoints() {
    TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return false;
    // The result is saved first because an outline that has lost its last contour is replaced by
    // an empty one, after which the pointer must not be used. RemoveEmptyComponents follows the
    // same order.
    const bool result = simple->Contours().RemoveContoursWithOneAndTwoPoints();
    if (simple->ContourCount() == 0) CreateOutlineEmpty();
    return result;
}

bool TBaseGlyphLayer::FixDuplicateKnots() {
    TOutlineSimple* simple = GetOutlineSimple();
    return simple && simple->Contours().FixDuplicateKnots();
}

bool TBaseGlyphLayer::RemoveDuplicateContours() {
    TOutlineSimple* simple = GetOutlineSimple();
    return simple && simple->Contours().RemoveDuplicateContours();
}

bool TBaseGlyphLayer::CorrectContourDirections() {
    TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return false;
    const bool result = simple->Contours().CorrectContourDirections(0);
    // The change is announced whatever the correction answered, so what depends on the outline is
    // refreshed even if no contour was turned.
    simple->Changed();
    return result;
}

bool TBaseGlyphLayer::AddOnCurveExtremes(bool aLocal) {
    TOutlineSimple* simple = GetOutlineSimple();
    return simple && simple->AddOnCurveExtremes(aLocal);
}

bool TBaseGlyphLayer::RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                            double aMaxOnCurveDistance, double aMaxOffCurveDistance) {
    TOutlineSimple* simple = GetOutlineSimple();
    return simple && simple->RemoveRedundantPoints(aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                                   aMaxOnCurveDistance, aMaxOffCurveDistance);
}

bool TBaseGlyphLayer::RemoveDuplicateComponents() {
    TOutlineComposite* composite = GetOutlineComposite();
    return composite && composite->RemoveDuplicateComponents();
}

bool TBaseGlyphLayer::RemoveEmptyComponents() {
    TOutlineComposite* composite = GetOutlineComposite();
    if (!composite) return false;
    const bool result = composite->RemoveEmptyComponents();
    if (composite->Members().Count() == 0) CreateOutlineEmpty();
    return result;
}

// Makes this outline a copy of another layer's, without its hinting data. Composites are kept with
// their connections or flattened at the source's location, as asked. A missing or empty source
// leaves this layer with an empty outline.
void TBaseGlyphLayer::Duplicate_C222(const TBaseGlyphLayer* aSource, bool aDecomposeComposite,
                                     bool aIncludeMetrics) {
    // Copying onto itself must stop here: creating the new outline would destroy the one about to
    // be read.
    if (aSource == this) return;
    if (!aSource || !aSource->Outline() || aSource->OutlineIsEmpty()) {
        CreateOutlineEmpty();
    } else if (const TOutlineSimple* simple = aSource->GetOutlineSimple()) {
        CreateOutlineSimple().Contours().Assign(simple->Contours());
    } else if (const TOutlineComposite* composite = aSource->GetOutlineComposite()) {
        if (aDecomposeComposite) {
            TOutlineSimple& copy = CreateOutlineSimple();
            composite->ConvertToSimple(copy.Contours(), 0, 0, 1, 1, 0, 0, false, composite->MemberSource());
        } else {
            CreateOutlineComposite().AssignWithConnections(*composite);
        }
    }
    if (Outline()) Outline()->RemoveHintingData();
    if (aSource && aIncludeMetrics) fMain.Metrics() = aSource->fMain.Metrics();
    InvalidateSelectionBoxes();
    OutlineChanged();
}

void TBaseGlyphLayer::DuplicateDefaultOutline_C111() {
    // On the default layer itself this does nothing, as source and target are the same. In a layer
    // without a list the source is null and the outline becomes empty.
    Duplicate_C222(fOwner ? fOwner->DefaultMaster() : nullptr, false, true);
}

void TBaseGlyphLayer::MakeVQLogo(int aUnitsPerEm) {
    CreateOutlineSimple().AddOrvendalLogo(aUnitsPerEm);
    // The bearing is 100 on an em of 2048 and scales with it: 1000 units give 48.83, rounded to
    // 49.
    const int bearing = RoundHalfUp(aUnitsPerEm * 100.0 / 2048);
    InitSB(bearing, bearing);
}

// ---- Mask ----------------------------------------------------------------------------------------

TGlyphLayerNew::TGlyphLayerNew() = default;

// The mask is made at the first request, also from const callers, so the callers here can rely on
// it having an outline. Drawing asks MaskOrNull instead and paints nothing when that is null.
TOutlineData& TGlyphLayerNew::MaskData() const {
    if (!fMaskData) {
        auto* self = const_cast<TGlyphLayerNew*>(this);
        auto data = std::make_unique<TOutlineData>(self);
        // Made before it is the mask: the empty mask every layer starts with is no change.
        data->CreateOutlineEmpty();
        fMaskData = std::move(data);
    }
    return *fMaskData;
}

void TGlyphLayerNew::HeldOutlineChanged(TOutlineBase& aSender) {
    // Nothing reads the mask's boxes or checks; an edit of it is still a change of the layer.
    if (fMaskData && &aSender == fMaskData->Outline())
        DoStateChange(LayerStateBit(lsOutlineChanged), 0);
    else
        TBaseGlyphLayer::HeldOutlineChanged(aSender);
}

void TGlyphLayerNew::DrawMaskOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                      const TOutlinePositionScaleTransformData& aTransform,
                                      const IGlyphLayerHost* aGlyph) const {
    const TGlyphDrawMode mode =
        aGlyph ? aGlyph->HostDrawMode(aOptions.GlyphDrawMode) : TGlyphDrawMode::gdmMonochrome;
    // The mask is drawn only when the glyph itself appears in monochrome; the host may have
    // settled on that even if another mode was asked for.
    if (mode != TGlyphDrawMode::gdmMonochrome) return;
    if (const TOutlineBase* mask = MaskOrNull())
        mask->DrawOnBitmap(aBitmap, aOptions, aTransform, OutlineSource(aGlyph));
}

void TGlyphLayerNew::ClearMask() {
    MaskData().CreateOutlineEmpty();
}

// A composite mask is left alone, since contours cannot be added to it. A layer that is not simple
// has nothing to copy, so an existing simple mask keeps its contours.
void TGlyphLayerNew::CopyToMask(bool aAdd, const TContourSelection* aSelected) {
    TOutlineData& maskData = MaskData();
    if (maskData.Outline()->GlyphType() == TGlyphType::gtComposite) return;
    if (maskData.Outline()->GlyphType() != TGlyphType::gtSimple) maskData.CreateOutlineSimple();
    auto& mask = static_cast<TOutlineSimple&>(*maskData.Outline());
    if (const TOutlineSimple* simple = GetOutlineSimple()) {
        if (!aAdd) mask.Contours().Clear();
        const TOutlineContours& contours = simple->Contours();
        if (!aSelected || aSelected->Count() == 0) {
            // Nothing selected: the mask becomes a copy of the whole outline, also when adding.
            mask.Contours().Assign(contours);
        } else {
            for (const auto& item : aSelected->Items())
                if (contours.ValidIndex(item.ContourIndex)) mask.AddContour(contours.Get(item.ContourIndex).Clone());
        }
    }
    // If nothing arrived, for instance because the selected indices were all out of range, the
    // mask goes back to an empty outline instead of staying a simple one without contours.
    if (mask.ContourCount() == 0) ClearMask();
}

void TGlyphLayerNew::SwapWithMask() {
    TOutlineData& maskData = MaskData();
    // Both outlines are taken out before either is put back, so neither is destroyed by the
    // other's arrival. A layer without a main outline leaves an empty mask behind, which keeps the
    // mask's outline from being null.
    std::unique_ptr<TOutlineBase> outline = maskData.TakeOutline();
    if (std::unique_ptr<TOutlineBase> main = TakeOutline())
        maskData.ReplaceOutline(std::move(main));
    else
        maskData.CreateOutlineEmpty();
    ReplaceOutline(std::move(outline));
}

void TGlyphLayers::RemoveOverlap() {
    for (auto& layer : List())
        layer->RemoveOverlap();
    InvalidateInstance();
}

void TGlyphLayerMaster::OutlineChanged() {
    // While the layer is marked as interpolating, the interpolator is the one writing it and must
    // not be destroyed under its own call. The state bit and the message to the list still follow.
    if (Owner() && !(States() & LayerStateBit(lsInterpolating))) Owner()->InvalidateInstance();
    DoStateChange(LayerStateBit(lsOutlineChanged), 0);
    if (Owner()) Owner()->Changed();
}

// ---- TLayerInstance ------------------------------------------------------------------------------

TLayerInstance::TLayerInstance(TGlyphLayers& aGlyphLayers, const TBaseLayer* aLayer) {
    if (!aLayer) {
        fLayer = aGlyphLayers.DefaultMaster();
    } else if (aLayer->Enabled()) {
        fLayer = aGlyphLayers.FindByLayer(aLayer);
    }
    if (fLayer) return;
    fOwned = std::make_unique<TGlyphLayerInterpolated>(aLayer ? aLayer->GetTuple() : TVarTuple());
    // Set before the layer is filled, because the layer finds its host, and through it the font,
    // by way of its owner.
    fOwned->fOwner = &aGlyphLayers;
    fLayer = fOwned.get();
    // Without a location (and no default layer to stand for it) there is nothing to interpolate.
    if (!aLayer || aGlyphLayers.Count() == 0)
        fOwned->CreateOutlineEmpty();
    else
        aGlyphLayers.Generate(*fOwned);
}

// ---- TGlyphLayers --------------------------------------------------------------------------------

namespace {

// One for all glyphs: building a glyph's layers may build those of the glyphs it measures.
std::recursive_mutex& PendingLayersMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace


TGlyphLayers::TGlyphLayers(TGlyphContainer* aGlyph, IGlyphLayerHost* aHost) : fGlyph(aGlyph), fHost(aHost) {}

int32_t TGlyphLayers::GlyphIndex() const {
    return fHost ? fHost->HostGlyphIndex() : -1;
}

TGlyphLayers::~TGlyphLayers() = default;

// Replaces the list by copies of the source's layers, each assigned to the master that aMapMaster
// returns for the old one. A null from it makes a layer without master, which the search for the
// default accepts as the default.
void TGlyphLayers::Assign(const TGlyphLayers& aSource,
                          const std::function<TFontMaster*(TFontMaster*)>& aMapMaster) {
    Clear();
    for (auto& layer : aSource.List())
        AddMaster(aMapMaster(layer->Master())).CopyFrom(*layer);
}

void TGlyphLayers::Clear() {
    InvalidateInstance();
    // The cached default is a plain pointer into the list, so it has to go before the layers are
    // freed.
    ForgetDefaultMaster();
    // Layers still to be built would only be built to go.
    DropPendingMasterLayers();
    fLayers.clear();
}

// Appends a layer without looking for one of the same master; ForceMaster is the call that avoids
// duplicates. The reference stays good while the list grows, since the list holds pointers to the
// layers.
TGlyphLayerMaster& TGlyphLayers::AddMaster(TFontMaster* aMaster) {
    InvalidateInstance();
    TGlyphLayerList& layers = List();
    layers.push_back(std::make_unique<TGlyphLayerMaster>(aMaster));
    layers.back()->fOwner = this;
    // The layers built at their first use are other masters': the default stays, and a thread
    // asking for it meanwhile does not walk the list as it grows.
    if (fPendingState.load(std::memory_order_relaxed) != cLayersBuilding) {
        // A first layer, not ignored, is the default whatever its master: known without a search.
        if (layers.size() == 1) {
            fDefault = layers.back().get();
            fDefaultEpoch = TFontMasters::DefaultMasterEpoch();
        } else {
            // A further layer can outrank the cached one, for example when its master is the
            // font's default and the cached layer was just the first in line.
            ForgetDefaultMaster();
        }
    }
    return *layers.back();
}

void TGlyphLayers::SetPendingMasterLayers(std::shared_ptr<IPendingMasterLayers> aBuilder, uint32_t aIndex) {
    std::lock_guard lock(PendingLayersMutex());
    fPending = std::move(aBuilder);
    fPendingIndex = aIndex;
    // The state is written last, with release order: a thread that reads it with acquire order
    // also sees the builder and index stored before it. A null builder simply means that there is
    // nothing to wait for.
    fPendingState.store(fPending ? cLayersPending : cLayersBuilt, std::memory_order_release);
}

void TGlyphLayers::DropPendingMasterLayers() {
    // The usual case, nothing pending, is answered without the mutex. The state is read again
    // under the lock, since another thread may have started or finished the build in between. A
    // build in progress is not dropped.
    if (fPendingState.load(std::memory_order_acquire) == cLayersBuilt) return;
    std::lock_guard lock(PendingLayersMutex());
    if (fPendingState.load(std::memory_order_relaxed) != cLayersPending) return;
    fPending.reset();
    fPendingState.store(cLayersBuilt, std::memory_order_release);
}

void TGlyphLayers::BuildPendingMasterLayers() const {
    std::lock_guard lock(PendingLayersMutex());
    // Built meanwhile by another thread, or being built by this one (a layer added by the builder).
    if (fPendingState.load(std::memory_order_relaxed) != cLayersPending) return;
    auto& self = const_cast<TGlyphLayers&>(*this);
    // The default master is found before the list grows, so nobody walks it meanwhile.
    DefaultMaster();
    // Marks the build before the builder runs, so that AddMaster keeps the cached default, and a
    // nested request on this thread, which the recursive mutex lets in, returns at once instead of
    // building twice.
    self.fPendingState.store(cLayersBuilding, std::memory_order_relaxed);
    // The builder is moved out of the list and kept alive by this local until the end, so it runs
    // once and is released afterwards.
    const std::shared_ptr<IPendingMasterLayers> builder = std::move(self.fPending);
    struct TBuilt {
        const TGlyphLayers& Layers;
        bool Held = false;
        // Also runs when the builder throws, so the list does not stay in the building state. Held
        // leaves that state in place for PublishMasterLayers to end.
        ~TBuilt() {
            if (!Held) Layers.fPendingState.store(cLayersBuilt, std::memory_order_release);
        }
    } built{*this};
    const int first = int(fLayers.size());
    builder->BuildMasterLayers(self, fPendingIndex);
    // The eager import's layers had their states cleared with the glyph's since.
    if (fPendingStatesCleared)
        for (size_t i = size_t(first); i < fLayers.size(); ++i)
            fLayers[i]->DoStateChange(0, TLayerStates(0xFF));
    if (fHost && fHost->HostMasterLayersBuilt(first)) built.Held = true;
}

void TGlyphLayers::PublishMasterLayers() {
    std::lock_guard lock(PendingLayersMutex());
    // Does nothing unless a build is waiting to be published, so an extra call is harmless.
    if (fPendingState.load(std::memory_order_relaxed) == cLayersBuilding)
        fPendingState.store(cLayersBuilt, std::memory_order_release);
}

std::unique_lock<std::recursive_mutex> TGlyphLayers::LockPendingMasterLayers() {
    return std::unique_lock<std::recursive_mutex>(PendingLayersMutex());
}

void TGlyphLayers::InvalidateInstance() {
    // Frees the headers computed from the old outlines. The next ForceInterpolator makes new ones,
    // so nothing is recalculated during a series of edits.
    fInterpolator.reset();
}

std::unique_ptr<TLayerInstance> TGlyphLayers::InstanceNeededEx(const TBaseLayer* aLayer) {
    return std::make_unique<TLayerInstance>(*this, aLayer);
}

TGlyphLayerInterpolator* TGlyphLayers::ForceInterpolator() {
    if (fInterpolator || !fHost) return fInterpolator.get();
    auto interpolator = std::make_unique<TGlyphLayerInterpolator>(fHost->FontAxes(), this);
    // Prepared while still a local: if this throws, the list keeps no half-prepared interpolator
    // and the next request starts again.
    interpolator->Prepare();
    fInterpolator = std::move(interpolator);
    return fInterpolator.get();
}

// Fills aLayer for its own location. False also covers the case without a host, where the default
// master's outline was copied in place of an interpolation.
bool TGlyphLayers::Generate(TGlyphLayerInterpolated& aLayer) {
    // Without a font there are no axes to interpolate over: the default master stands.
    TGlyphLayerInterpolator* interpolator = ForceInterpolator();
    if (!interpolator) {
        if (const TGlyphLayerMaster* layer = DefaultMaster()) aLayer.CopyFrom(*layer);
        return false;
    }
    return interpolator->Generate(aLayer, aLayer.BaseLayer()->GetTuple());
}

void TGlyphLayers::FindDefaultMaster() const {
    // Not while another thread adds the layers still to be built.
    if (fPendingState.load(std::memory_order_acquire) != cLayersBuilt) [[unlikely]] {
        const std::lock_guard lock(PendingLayersMutex());
        FindDefaultMasterIn();
        return;
    }
    FindDefaultMasterIn();
}

void TGlyphLayers::FindDefaultMasterIn() const {
    // The epoch is read before the walk. Should the font's default master change meanwhile, the
    // result is stored under the old number and can be recognized as out of date.
    const uint64_t epoch = TFontMasters::DefaultMasterEpoch();
    TGlyphLayerMaster* first = nullptr;
    TGlyphLayerMaster* found = nullptr;
    for (auto& layer : fLayers) {
        // Ignored layers never become the default. Of the rest, the first without a master or with
        // the font's default master wins, else the first of them: for masters A and B with B the
        // default, B is taken, and without a default A. If all are ignored the result is null.
        if (layer->Ignore()) continue;
        if (!layer->Master() || layer->Master()->IsDefault()) {
            found = layer.get();
            break;
        }
        if (!first) first = layer.get();
    }
    fDefault = found ? found : first;
    fDefaultEpoch = epoch;
}

void TGlyphLayerNew::SetIgnore(bool aValue) {
    fIgnore = aValue;
    // The cached default may be this very layer, or this layer may now take its place, so it has
    // to be searched for again.
    if (Owner()) Owner()->ForgetDefaultMaster();
}

TGlyphLayerMaster* TGlyphLayers::FindByLayer(const TBaseLayer* aLayer) const {
    // The layers built at their first use come after those there: the ones there answer first,
    // read while no other thread adds to them.
    std::unique_lock<std::recursive_mutex> lock;
    // The lock object starts out empty and takes the mutex only while layers are outstanding, so
    // the common lookup runs without locking. Once taken, it is held until the method returns.
    if (fPendingState.load(std::memory_order_acquire) != cLayersBuilt) lock = LockPendingMasterLayers();
    // A layer without master is skipped, so a null aLayer finds nothing here, while FindByMaster
    // with null does find such a layer.
    for (auto& layer : fLayers)
        if (layer->Master() && layer->Master() == aLayer) return layer.get();
    if (fPendingState.load(std::memory_order_acquire) == cLayersBuilt) return nullptr;
    const size_t first = fLayers.size();
    const TGlyphLayerList& layers = List();
    // The layers before first have been compared already, so only those added by the build are
    // looked at.
    for (size_t i = first; i < layers.size(); ++i)
        if (layers[i]->Master() && layers[i]->Master() == aLayer) return layers[i].get();
    return nullptr;
}

TGlyphLayerMaster& TGlyphLayers::ForceMaster(TFontMaster* aMaster) {
    TGlyphLayerMaster* layer = FindByMaster(aMaster);
    return layer ? *layer : AddMaster(aMaster);
}

void TGlyphLayers::DeleteVarLayers() {
    // The interpolator and its headers go first, as they were derived from the layers about to be
    // erased. With no default to keep, the list ends up empty.
    InvalidateInstance();
    TGlyphLayerMaster* keep = DefaultMaster();
    std::erase_if(List(), [keep](auto& layer) { return layer.get() != keep; });
    ForgetDefaultMaster();
}

TGlyphLayerMaster* TGlyphLayers::FindByMaster(const TFontMaster* aMaster) const {
    // As FindByLayer: the layers there answer before any is built.
    std::unique_lock<std::recursive_mutex> lock;
    if (fPendingState.load(std::memory_order_acquire) != cLayersBuilt) lock = LockPendingMasterLayers();
    for (auto& layer : fLayers)
        if (layer->Master() == aMaster) return layer.get();
    if (fPendingState.load(std::memory_order_acquire) == cLayersBuilt) return nullptr;
    const size_t first = fLayers.size();
    const TGlyphLayerList& layers = List();
    for (size_t i = first; i < layers.size(); ++i)
        if (layers[i]->Master() == aMaster) return layers[i].get();
    return nullptr;
}

void TGlyphLayers::DeleteMaster(const TFontMaster* aMaster) {
    InvalidateInstance();
    std::erase_if(List(), [aMaster](auto& layer) { return layer->Master() == aMaster; });
    // The cached pointer may name a layer just erased, so it must be forgotten before anyone asks
    // for the default.
    ForgetDefaultMaster();
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
    for (auto& layer : List())
        if (layer->Outline() && layer->Outline()->UsesGlyph(aGlyphIndex)) return true;
    return false;
}

namespace {

// Each colour layer is its glyph's outline filled in its palette colour, painted in order.
void DrawColorGlyphs(TCanvasBitmap& aBitmap, const IGlyphLayerHost& aGlyph, const TBaseGlyphLayer& aLayer,
                     TOutlineDrawOptions aOptions, const TOutlinePositionScaleTransformData& aTransform,
                     int aPalette) {
    TSameLocationLayers layers(aLayer);
    for (int i = 0; i < aGlyph.HostColorLayerCount(); ++i) {
        const TColorLayerRef color = aGlyph.HostColorLayer(i);
        if (!color.Glyph) continue;
        const TBaseGlyphLayer* layer = layers.LayerOf(*color.Glyph);
        // A layer skipped here or above does not clear FillBackground, so the background is
        // painted by the first layer that is really drawn. The options are this function's own
        // copy, and the caller's stay unchanged.
        if (!layer || !layer->Outline()) continue;
        aGlyph.HostPaletteColor(aPalette, color.PaletteEntryIndex, aOptions.FillColor);
        layer->Outline()->DrawOnBitmap(aBitmap, aOptions, aTransform, layer->OutlineSource(color.Glyph));
        // Only the first layer paints the background.
        aOptions.FillBackground = false;
    }
}

} // namespace

// Gives outlines of other glyphs at this layer's location, interpolating where a glyph has no
// layer there. The function keeps plain pointers to aGlyph and to the location, so both must
// outlive its copies.
TGlyphOutlineSource TBaseGlyphLayer::OutlineSource(const IGlyphLayerHost* aGlyph) const {
    if (!aGlyph) return {};
    // The source is copied around; the member instances it made stay with every copy.
    auto layers = std::make_shared<TSameLocationLayers>(*this);
    return [aGlyph, layers](int32_t aIndex) -> const TOutlineBase* {
        const IGlyphLayerHost* member = aGlyph->FontGlyph(aIndex);
        if (!member) return nullptr;
        const TBaseGlyphLayer* layer = layers->LayerOf(*member);
        return layer ? layer->Outline() : nullptr;
    };
}

// Looks for the member's outline without making an instance. False means that one would have to be
// interpolated; true with a null aOutline means that there is nothing to draw.
bool TBaseGlyphLayer::OwnOutlineAt(const IGlyphLayerHost* aGlyph, int32_t aIndex,
                                   const TOutlineBase*& aOutline) const {
    aOutline = nullptr;
    if (!aGlyph) return true;
    const IGlyphLayerHost* member = aGlyph->FontGlyph(aIndex);
    if (!member) return true;
    // As TSameLocationLayers::LayerOf finds the layer.
    const TBaseLayer* base = BaseLayer();
    const TBaseGlyphLayer* layer = nullptr;
    if (!base)
        layer = member->HostLayers().DefaultMaster();
    else if (base->Enabled())
        layer = member->HostLayers().FindByLayer(base);
    // A location for which the glyph has no layer, or whose master is disabled, is the case that
    // needs an instance. Without a location the default master decides, even if there is none.
    if (base && !layer) return false;
    aOutline = layer ? layer->Outline() : nullptr;
    return true;
}

void TBaseGlyphLayer::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                   const TOutlinePositionScaleTransformData& aTransform,
                                   const IGlyphLayerHost* aGlyph) const {
    // Without a glyph the mode is monochrome, which is why the colour and SVG branches below may
    // use aGlyph without a null test.
    const TGlyphDrawMode mode =
        aGlyph ? aGlyph->HostDrawMode(aOptions.GlyphDrawMode) : TGlyphDrawMode::gdmMonochrome;
    switch (mode) {
    case TGlyphDrawMode::gdmMonochrome:
        if (fMain.Outline())
            fMain.Outline()->DrawOnBitmap(aBitmap, aOptions, aTransform, OutlineSource(aGlyph));
        break;
    case TGlyphDrawMode::gdmColorCOLR:
    case TGlyphDrawMode::gdmColorDev: {
        TOutlineDrawOptions options = aOptions;
        // Tests the mode asked for, not the one settled on: a request for gdmColorDev gets its
        // lines even when the host answers gdmColorCOLR.
        if (aOptions.GlyphDrawMode == TGlyphDrawMode::gdmColorDev) options.DrawLine = true;
        // If the glyph's font lacks the chosen palette nothing is painted, not even the
        // background.
        if (aGlyph->HostHasPalette(options.Palette4567))
            DrawColorGlyphs(aBitmap, *aGlyph, *this, options, aTransform, options.Palette4567);
        break;
    }
    case TGlyphDrawMode::gdmColorSVG:
        DrawSVGDocumentFMX(aBitmap, aGlyph->HostSVGDocument(), int(aGlyph->FontUnitsPerEm()), aOptions,
                           aTransform);
        break;
    default:
        break;
    }
}

} // namespace fontengine
