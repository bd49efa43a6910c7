// The glyph's layer set beyond its layers: the compatibility caches, the states, reinterpolation,
// tags and the operations over all layers; and each layer's validation results and tag.
#include "fontengine/base/tagsettings.h"
#include "fontengine/outlines/glyphlayerinterpolator.h"
#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

// ---- Layer: validation results and tag -----------------------------------------------------------

// Out of line: the tag type is complete only here.
TBaseGlyphLayer::TBaseGlyphLayer() : fMain(this) {}

// Reports from an outline other than the one the main part holds now are ignored. For the current
// one, the selection boxes and the issues are dropped before OutlineChanged runs, so whatever
// reacts to it does not read results of the old shape.
void TBaseGlyphLayer::HeldOutlineChanged(TOutlineBase& aSender) {
    if (&aSender != fMain.Outline()) return;
    InvalidateSelectionBoxes();
    InvalidateIssues();
    OutlineChanged();
}

// Created on the first request even though the method is const; the cast is needed because the
// issues object takes a layer it may modify.
TOutlineIssues& TBaseGlyphLayer::Issues() const {
    std::unique_ptr<TOutlineIssues>& issues = Extras().Issues;
    if (!issues) issues = std::make_unique<TOutlineIssues>(const_cast<TBaseGlyphLayer*>(this));
    return *issues;
}

// Asking for the tag through this overload creates it, so code that only wants to look should test
// HasTagObject first. Without a host the tag gets neither font tag settings nor a listener.
TTagObject& TBaseGlyphLayer::TagObject() {
    std::unique_ptr<TTagObject>& tag = Extras().Tag;
    if (!tag) {
        IGlyphLayerHost* glyph = Host();
        tag = std::make_unique<TTagObject>(glyph ? &glyph->FontTags() : nullptr);
        // A layer's host is set when it joins its list and stays: the tag tells the glyph.
        tag->SetListener(glyph);
    }
    return *tag;
}

// The const overload creates nothing: layers without a tag all share one static empty object.
const TTagObject& TBaseGlyphLayer::TagObject() const {
    static const TTagObject none(nullptr);
    return HasTagObject() ? *fExtras->Tag : none;
}

TInterpolationIssues TGlyphLayerNew::CompatibilityIssues() const {
    // Called for its side effect: when the set's cache is stale, it rewrites fCompatibilityIssues
    // in every layer. A layer without an owner returns whatever was stored last.
    if (Owner()) Owner()->GetInterpolationIssues();
    return fCompatibilityIssues;
}

bool TGlyphLayerNew::CompatibleOutlines() const {
    // One copy is taken so that the four tests look at the same result. A glyph matrix difference
    // counts as incompatible here, whereas AllowMakeCompatible masks it out.
    const TInterpolationIssues issues = CompatibilityIssues();
    return !issues.Contains(lciOutlines) && !issues.Contains(lciOutlineContourFlavour) &&
           !issues.Contains(lciOutlineNodeType) && !issues.Contains(lciOutlineGlyphMatrix);
}

// ---- Composite outline: dependencies on the member glyphs ----------------------------------------

void TCompositeMember::SetGlyphContainer(IGlyphLayerHost* aGlyph) {
    // A null glyph clears the container but keeps GlyphIndexOrg, so the member can still be looked
    // up in the font by its index.
    fGlyphContainer = aGlyph ? aGlyph->HostGlyph() : nullptr;
    if (aGlyph) GlyphIndexOrg = aGlyph->HostGlyphIndex();
}

namespace {

// How deep the dependency questions have gone through nested composites on this thread.
thread_local int tDependencyDepth = 0;

// Counts one level for as long as it lives, so early returns are covered too. A copy would lower
// the counter without having raised it, hence the deleted copy operations.
struct TDependencyDepth {
    TDependencyDepth() { ++tDependencyDepth; }
    ~TDependencyDepth() { --tDependencyDepth; }
    TDependencyDepth(const TDependencyDepth&) = delete;
    TDependencyDepth& operator=(const TDependencyDepth&) = delete;
    // The counter is raised before this test, so a question at exactly cMaxComponentDepth is still
    // answered and the next level down is refused. That ends the recursion for composites that
    // refer to each other in a circle.
    bool Beyond() const { return tDependencyDepth > TOutlineComposite::cMaxComponentDepth; }
};

// The first member glyph for which aTest holds; none outside a font or past the depth.
template <class F> bool AnyMemberGlyph(const TOutlineComposite& aOutline, F aTest) {
    const TDependencyDepth depth;
    if (depth.Beyond()) return false;
    const TBaseGlyphLayer* layer = aOutline.Parent();
    const IGlyphLayerHost* glyph = layer ? layer->Host() : nullptr;
    if (!glyph) return false;
    const TCompositeGlyph& members = aOutline.Members();
    // Members are resolved by glyph index through the host on each call, not through the stored
    // container. Indices for which the font yields no glyph are skipped, and the walk ends at the
    // first hit.
    for (int i = 0; i < members.Count(); ++i)
        if (IGlyphLayerHost* member = glyph->FontGlyph(members.Get(i).GlyphIndexOrg);
            member && aTest(*member))
            return true;
    return false;
}

} // namespace

// Recurses by way of the member's layer set, which asks its own composites the same question; the
// depth counter bounds this.
bool TOutlineComposite::HasChangingDependancy() const {
    return AnyMemberGlyph(*this, [](IGlyphLayerHost& aGlyph) {
        return aGlyph.HostChanging() || aGlyph.HostLayers().HasChangingDependancy();
    });
}

bool TOutlineComposite::HasChangedDependancy() {
    if (!AnyMemberGlyph(*this, [](IGlyphLayerHost& aGlyph) { return aGlyph.HostHasChangedDependency(); }))
        return false;
    // A positive answer has an effect: the composite is marked outdated, which is why this
    // question is not const.
    MarkOutdated();
    return true;
}

bool TOutlineComposite::HasMemberChanges() const {
    return AnyMemberGlyph(*this, [](IGlyphLayerHost& aGlyph) { return aGlyph.HostHasMemberChanges(); });
}

bool TOutlineComposite::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const {
    return AnyMemberGlyph(*this, [&](IGlyphLayerHost& aGlyph) {
        // Without aAllMembers only glyphs with a pending delete qualify. The masters are collected
        // from the first member that qualifies, since returning true ends the walk.
        if (!aAllMembers && !aGlyph.HostDeletePending()) return false;
        aGlyph.HostCollectMasters(aMasters);
        return true;
    });
}

// ---- Simple outline: the missing-glyph frame -----------------------------------------------------

void TOutlineSimple::AddMissingGlyphOutlines(int aWidth, int aHeight, int aThickness) {
    // With width 1000, height 1400 and thickness 100, the outer contour spans x 256 to 1256 and y
    // 0 to 1400, the inner one x 356 to 1156 and y 100 to 1300. The thickness must stay below half
    // of both width and height, or the inner sides cross over.
    auto outer = std::make_unique<TContour>(bcQuadraticTTF);
    outer->AddNewPoint(256, 0, true);
    outer->AddNewPoint(256, aHeight, true);
    outer->AddNewPoint(256 + aWidth, aHeight, true);
    outer->AddNewPoint(256 + aWidth, 0, true);
    auto inner = std::make_unique<TContour>(bcQuadraticTTF);
    // The inner contour starts to the right while the outer one starts upwards, so they run in
    // opposite directions. A nonzero winding fill therefore leaves the middle empty; with equal
    // directions the frame would be a solid box.
    inner->AddNewPoint(256 + aThickness, aThickness, true);
    inner->AddNewPoint(256 + aWidth - aThickness, aThickness, true);
    inner->AddNewPoint(256 + aWidth - aThickness, aHeight - aThickness, true);
    inner->AddNewPoint(256 + aThickness, aHeight - aThickness, true);
    // Straight into the list: the frame is one change, told by the caller.
    Decoded().Add(std::move(outer));
    Decoded().Add(std::move(inner));
}

// ---- Layer set: caches and states ----------------------------------------------------------------

void TGlyphLayers::Changed() {
    // The bit stays set in the set itself until ResetStates, apart from the states of the single
    // layers.
    fStates = TLayerStates(fStates | LayerStateBit(lsOutlineChanged));
    InvalidateCompatibility();
}

void TGlyphLayers::InvalidateValidationIssues() {
    for (auto& layer : List())
        layer->InvalidateIssues();
}

TLayerStates TGlyphLayers::PendingLayerStates() const {
    // Read while no other thread adds the layers.
    const std::unique_lock<std::recursive_mutex> lock = LockPendingMasterLayers();
    TLayerStates states = 0;
    // A layer still to be built would carry the outline change its building marks, until cleared.
    if (MasterLayersPending() && !fPendingStatesCleared) states = LayerStateBit(lsOutlineChanged);
    for (auto& layer : fLayers)
        states = TLayerStates(states | layer->States());
    return states;
}

TLayerStates TGlyphLayers::CalcCombinedStates() {
    const TLayerStates states = TLayerStates(fStates | LayerStates());
    // While the outline bit stands, every call drops the compatibility caches again. This catches
    // changes recorded only in a layer's own states, which never passed through Changed.
    if (states & LayerStateBit(lsOutlineChanged)) InvalidateCompatibility();
    return states;
}

void TGlyphLayers::ResetStates() {
    fStates = 0;
    if (MasterLayersPending()) {
        // Layers not built yet cannot be reset, so the clearing is remembered and
        // PendingLayerStates stops reporting an outline change for them. The loop below still
        // resets the layers already present.
        fPendingStatesCleared = true;
    } else if (fLayers.size() == 1) {
        // A set of one layer holds its default master, reached without the list's storage.
        if (TGlyphLayerMaster* only = DefaultMaster()) {
            only->DoStateChange(0, TLayerStates(0xFF));
            return;
        }
    }
    for (auto& layer : fLayers)
        layer->DoStateChange(0, TLayerStates(0xFF));
}

TInterpolationIssues TGlyphLayers::GetInterpolationIssues() {
    if (!fCalcInterpolationIssues) return fInterpolationIssues;
    // Lowered before the work starts, so a layer that asks for its issues during the calculation
    // gets the stored value instead of starting it again.
    fCalcInterpolationIssues = false;
    const TGlyphLayerMaster* defaultLayer = DefaultMaster();
    fInterpolationIssues = {};
    for (auto& layer : List()) {
        // Without a default outline there is nothing to compare with, so every layer, the default
        // one included, is marked lciOutlines. Otherwise the default layer is the reference and
        // has no issues.
        if (!defaultLayer || !defaultLayer->Outline() || !layer->Outline())
            layer->fCompatibilityIssues = {lciOutlines};
        else if (layer.get() == defaultLayer)
            layer->fCompatibilityIssues = {};
        else
            layer->fCompatibilityIssues = layer->Outline()->Compatible(*defaultLayer->Outline(), true);
        // The set's result is the union: if one layer differs in node type and another in contour
        // flavour, both bits are set.
        fInterpolationIssues |= layer->fCompatibilityIssues;
    }
    return fInterpolationIssues;
}

bool TGlyphLayers::GetCompatibleLayers() {
    if (!fCalcCompatibleLayers) return fCompatibleLayers;
    fCalcCompatibleLayers = false;
    const TGlyphLayerMaster* defaultLayer = DefaultMaster();
    fCompatibleLayers = true;
    // The loop condition stops at the first incompatible layer. An empty set counts as compatible,
    // and so does a set holding just its default layer, which is not compared.
    for (size_t i = 0; i < List().size() && fCompatibleLayers; ++i) {
        const TGlyphLayerMaster* layer = List()[i].get();
        if (!defaultLayer)
            fCompatibleLayers = false;
        else if (layer != defaultLayer)
            fCompatibleLayers = layer->Outline() && defaultLayer->Outline() &&
                                layer->Outline()->CompatibleBasic(*defaultLayer->Outline());
    }
    return fCompatibleLayers;
}

bool TGlyphLayers::AllowMakeCompatible() {
    if (Count() < 2 || !DefaultMaster()) return false;
    TInterpolationIssues issues = GetInterpolationIssues();
    // A glyph matrix difference alone does not allow the operation: with only that bit set the
    // rest is empty and the answer is false, while matrix plus node type gives true.
    issues.Bits = uint16_t(issues.Bits & ~TInterpolationIssues{lciOutlineGlyphMatrix}.Bits);
    return !issues.Empty();
}

int TGlyphLayers::IndexByLayer(const TBaseLayer* aLayer) const {
    // Layers without a master are passed over, so a null argument gives -1 rather than the first
    // layer that has no master.
    for (size_t i = 0; i < List().size(); ++i)
        if (List()[i]->Master() && List()[i]->Master() == aLayer) return int(i);
    return -1;
}

// ---- Layer set: masters by interpolation ---------------------------------------------------------

namespace {

// Marks a layer ignored while it is written, so that the interpolator leaves it out of the
// masters it works from; the mark goes also when the writing fails.
struct TIgnoreWhile {
    TGlyphLayerMaster& Layer;
    bool Was;
    // The previous mark is kept and restored, so a layer that was already ignored stays ignored
    // afterwards.
    explicit TIgnoreWhile(TGlyphLayerMaster& aLayer) : Layer(aLayer), Was(aLayer.Ignore()) {
        Layer.SetIgnore(true);
    }
    ~TIgnoreWhile() { Layer.SetIgnore(Was); }
};

} // namespace

TGlyphLayerMaster& TGlyphLayers::Reinterpolate(TFontMaster* aMaster) {
    TGlyphLayerMaster* existing = FindByMaster(aMaster);
    TGlyphLayerMaster& layer = existing ? *existing : AddMaster(aMaster);
    {
        // The inner block ends the ignore mark before Changed is called and the layer is returned.
        TIgnoreWhile ignore(layer);
        InvalidateInstance();
        InvalidateCompatibility();
        TGlyphLayerInterpolator* interpolator = ForceInterpolator();
        // Falls back in steps: interpolate at the master's tuple, else copy the default layer,
        // else make sure there is at least an empty outline. An outline already present survives
        // the last step.
        if (interpolator && aMaster)
            interpolator->Generate(layer, aMaster->GetTuple());
        else if (const TGlyphLayerMaster* defaultLayer = DefaultMaster())
            layer.CopyFrom(*defaultLayer);
        else if (!layer.Outline())
            layer.CreateOutlineEmpty();
        // Repeated because the layer has new content now, and an instance built during the writing
        // would not reflect it.
        InvalidateInstance();
    }
    if (!existing) Changed();
    return layer;
}

TGlyphLayerMaster& TGlyphLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
    // An existing layer is returned untouched, even when aInterpolate is set; use Reinterpolate to
    // rewrite it.
    if (TGlyphLayerMaster* layer = FindByMaster(aMaster)) return *layer;
    // An empty set has nothing to interpolate from, so its first layer starts with an empty
    // outline below.
    if (aInterpolate && Count() > 0) return Reinterpolate(aMaster);
    TGlyphLayerMaster& layer = AddMaster(aMaster);
    layer.CreateOutlineEmpty();
    Changed();
    return layer;
}

void TGlyphLayers::AddMissingGlyphOutlines(int aWidth, int aHeight, int aThickness, int aBearings) {
    TGlyphLayerMaster* layer = DefaultMaster();
    if (!layer) return;
    TOutlineSimple& simple = layer->CreateOutlineSimple();
    simple.AddMissingGlyphOutlines(aWidth, aHeight, aThickness);
    // The one notice for both contours, which were added without any.
    simple.Changed();
    layer->InitSB(aBearings, aBearings);
}

// ---- Layer set: tags -----------------------------------------------------------------------------

bool TGlyphLayers::HasTags() {
    for (auto& layer : List())
        if (layer->HasTagObject() && layer->TagObject().TagType() != ttNone) return true;
    return false;
}

bool TGlyphLayers::SameTagColor(TAlphaColor& aColor) {
    if (List().empty()) return false;
    TAlphaColor color = 0;
    for (size_t i = 0; i < List().size(); ++i) {
        // HasTagObject is tested first, because TagObject would otherwise create a tag on this
        // non-const layer. One untagged layer makes the answer false.
        if (!List()[i]->HasTagObject() || List()[i]->TagObject().TagType() == ttNone) return false;
        const TAlphaColor own = List()[i]->TagObject().TagColor();
        // The first layer only supplies the colour to compare with, so the initial 0 is never
        // taken for one. aColor is written only on success.
        if (i > 0 && own != color) return false;
        color = own;
    }
    aColor = color;
    return true;
}

void TGlyphLayers::ClearTags() {
    for (auto& layer : List())
        if (layer->HasTagObject()) layer->TagObject().SetTagType(ttNone);
}

// ---- Layer set: questions and operations over all layers -----------------------------------------

bool TGlyphLayers::ContainsScaledComponent() const {
    for (auto& layer : List())
        if (const TOutlineComposite* composite = layer->GetOutlineComposite())
            for (int i = 0; i < composite->Members().Count(); ++i)
                if (composite->Members().Get(i).IsScaled()) return true;
    return false;
}

bool TGlyphLayers::ContainsOverlappingComponents() const {
    for (auto& layer : List()) {
        // Needed only as an argument; the selection is discarded, and each layer gets a fresh one.
        TGlyphSelection scratch;
        if (layer->Outline() && layer->Outline()->CheckIntersectingCompositeGlyphComponents(scratch, nullptr))
            return true;
    }
    return false;
}

bool TGlyphLayers::HasChangingDependancy() const {
    return std::any_of(List().begin(), List().end(), [](auto& aLayer) {
        return aLayer->Outline() && aLayer->Outline()->HasChangingDependancy();
    });
}

bool TGlyphLayers::HasChangedDependancy() {
    return std::any_of(List().begin(), List().end(), [](auto& aLayer) {
        return aLayer->Outline() && aLayer->Outline()->HasChangedDependancy();
    });
}

bool TGlyphLayers::HasMemberChanges() const {
    return std::any_of(List().begin(), List().end(), [](auto& aLayer) {
        return aLayer->Outline() && aLayer->Outline()->HasMemberChanges();
    });
}

bool TGlyphLayers::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const {
    // Emptied first, so masters from an earlier call do not mix with those gathered now.
    aMasters.clear();
    for (auto& layer : List())
        if (layer->Outline() && layer->Outline()->NeedsSimplification(aMasters, aAllMembers)) return true;
    return false;
}

void TGlyphLayers::ColorSelectionChanged() {
    for (auto& layer : List())
        layer->SelectionChanged();
}

void TGlyphLayers::PreventSelectionOutOfBounds() {
    for (auto& layer : List())
        layer->PreventSelectionOutOfBounds();
}

void TGlyphLayers::Decompose() {
    for (auto& layer : List())
        layer->Decompose();
    // Done once after the loop, when all layers have their new outlines.
    InvalidateInstance();
}

void TGlyphLayers::DeleteOpenContours() {
    for (auto& layer : List())
        if (layer->DeleteOpenContours()) layer->Outline()->Changed();
}

void TGlyphLayers::ResetComposites() {
    for (auto& layer : List())
        layer->ResetComposites();
}

void TGlyphLayers::ForceDecomposedInstances(const std::vector<TFontMaster*>& aMasters) {
    if (aMasters.empty()) return;
    // All masters get their layers before anything is decomposed, so each is interpolated while
    // the set still has its components. Decompose then affects the whole set, not just the listed
    // masters.
    for (TFontMaster* master : aMasters)
        ForceMaster(master, true);
    Decompose();
}

} // namespace fontengine
