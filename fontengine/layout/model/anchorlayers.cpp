/*
 * Keeps one set of anchors per font master and works out the anchors at other locations of the
 * design space. A request for a location first looks for a usable stored layer; otherwise an
 * interpolator turns the stored layers into delta headers, sums them at that location and moves
 * copies of the default layer's anchors. Prepare has to run before Generate, which only reads the
 * headers. Anchors are matched by component index throughout, so deltas, sums and anchor lists
 * must keep the same order.
 */
#include "fontengine/layout/model/anchorlayers.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"

#include <cmath>

namespace fontengine {

// ---- Instance ------------------------------------------------------------------------------------

TVarAnchorLayerInstance::TVarAnchorLayerInstance(TVarAnchorLayerMaster* aLayer, bool aOwnsLayer)
    : fOwnsLayer(aOwnsLayer), fLayer(aLayer) {}

// Makes a temporary layer at aLayer's location and owns it. It gets its anchors only when an
// interpolator generates them.
TVarAnchorLayerInstance::TVarAnchorLayerInstance(const TBaseLayer& aLayer)
    : fOwnsLayer(true), fLayer(new TVarAnchorLayerInterpolated(aLayer.GetTuple())) {}

TVarAnchorLayerInstance::~TVarAnchorLayerInstance() {
    // A borrowed layer still belongs to the layer list and must survive the instance.
    if (fOwnsLayer) delete fLayer;
}

// ---- Layers --------------------------------------------------------------------------------------

int TVarAnchorLayers::MaxComponents() const {
    int result = 0;
    for (const auto& layer : fItems)
        result = std::max(result, layer->Anchors().Count());
    return result;
}

bool TVarAnchorLayers::ContainsAnchor(int aComponentIndex) const {
    for (const auto& layer : fItems)
        if (layer->Anchors().ValidAnchor(aComponentIndex)) return true;
    return false;
}

void TVarAnchorLayers::CollectMasters(TFontMasterReferenceList& aFontMasters) const {
    for (const auto& layer : fItems)
        aFontMasters.AddUnique(layer->Master());
}

void TVarAnchorLayers::FillFromInstance(TVarAnchorLayerPrimary& aLayer) {
    // The instance may own the layer being read, so it has to stay alive until the anchors are
    // copied.
    std::unique_ptr<TVarAnchorLayerInstance> instance = InstanceNeededEx(aLayer.BaseLayer());
    aLayer.Anchors().Assign(instance->Layer()->Anchors());
}

// Ensures a layer for aMaster while leaving an existing one untouched. A new layer starts with the
// anchors interpolated at its location, or without interpolated ones when the list is empty.
void TVarAnchorLayers::ForceDefault(TFontMaster* aMaster) {
    if (FindByLayer(aMaster)) return;
    TLayerPtr layer = NewLayer(aMaster);
    if (!fItems.empty()) {
        // Interpolation runs before the layer is appended, so the still unfilled layer cannot act
        // as a master for its own values.
        TAnchorLayerInterpolator interpolator(Font().VariationAxes(), *this);
        interpolator.Prepare();
        interpolator.Generate(*layer);
    }
    Append(std::move(layer));
}

// Lends the stored layer when it is usable and otherwise returns an owned, interpolated one. A
// lent layer is valid only while it stays in this list, and changes made through it alter the
// stored anchors.
std::unique_ptr<TVarAnchorLayerInstance> TVarAnchorLayers::InstanceNeededEx(const TBaseLayer& aLayer) {
    if (aLayer.Enabled()) {
        // A layer set aside for reinterpolation, or holding no valid anchor, stands for nothing.
        TVarAnchorLayerPrimary* found = FindByLayer(&aLayer);
        if (found && !found->Ignore() && found->Anchors().ContainsExistingAnchors())
            return std::make_unique<TVarAnchorLayerInstance>(found, false);
    }
    auto instance = std::make_unique<TVarAnchorLayerInstance>(aLayer);
    if (!fItems.empty()) {
        TAnchorLayerInterpolator interpolator(Font().VariationAxes(), *this);
        interpolator.Prepare();
        interpolator.Generate(*instance->Layer());
    }
    return instance;
}

// Matches by name rather than by pointer, so a layer whose master belongs to another font lands on
// this font's master of the same name. Raises when this font has no such master.
TVarAnchorLayerPrimary& TVarAnchorLayers::ForceByName(const TFontMaster* aSourceMaster) {
    const std::string name = aSourceMaster ? aSourceMaster->GetName() : std::string();
    for (const auto& layer : fItems)
        if (layer->Master() && layer->Master()->GetName() == name) return *layer;
    TFontMaster* master = nullptr;
    if (!Font().FontMasters().FindByName(name, master)) Raise("Should never happen!");
    return Append(NewLayer(master));
}

void TVarAnchorLayers::Assign(const TVarAnchorLayers& aSource) {
    // Clearing the list would otherwise destroy the source before it is copied.
    if (&aSource == this) return;
    fItems.clear();
    for (const auto& layer : aSource.fItems)
        ForceByName(layer->Master()).Anchors().Assign(layer->Anchors());
}

// Copies each source layer's anchor 0 into slot aComponentIndex. Component 0 starts afresh by
// clearing the list, so it has to be assigned before the others: calls for 0, 1 and 2 build a
// three-component set, while a later call for 0 would discard it.
void TVarAnchorLayers::AssignToComponent(const TVarAnchorLayers& aSource, int aComponentIndex) {
    if (aComponentIndex == 0 && &aSource != this) fItems.clear();
    for (const auto& layer : aSource.fItems) {
        if (layer->Anchors().Count() == 0) continue;
        const TOTGPOSAnchor* source = layer->Anchors()[0];
        ForceByName(layer->Master()).Anchors().ForceAnchor(aComponentIndex)->Assign(*source);
    }
}

// Pairs layers by position without comparing their masters, so both lists need the same layer
// order for the result to be meaningful.
bool TVarAnchorLayers::SameEx(const TVarAnchorLayers& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!fItems[size_t(i)]->Anchors().Matches(aOther.fItems[size_t(i)]->Anchors())) return false;
    return true;
}

// Tells whether this single-component set equals one component of aOther, comparing anchor 0 here
// with anchor aComponentIndex there for each master.
bool TVarAnchorLayers::MatchesComponent(const TVarAnchorLayers& aOther, int aComponentIndex) const {
    if (MaxComponents() != 1 || !aOther.ContainsAnchor(aComponentIndex)) return false;
    // Masters from both sides are needed to notice a layer that only one side has. A master listed
    // twice is merely compared twice.
    std::vector<TFontMaster*> masters;
    for (const auto& layer : fItems)
        masters.push_back(layer->Master());
    for (const auto& layer : aOther.fItems)
        masters.push_back(layer->Master());
    for (TFontMaster* master : masters) {
        TVarAnchorLayerPrimary* mine = FindByLayer(master);
        TVarAnchorLayerPrimary* theirs = aOther.FindByLayer(master);
        TOTGPOSAnchor* a = mine ? mine->Anchors().FindAnchor(0) : nullptr;
        TOTGPOSAnchor* b = theirs ? theirs->Anchors().FindAnchor(aComponentIndex) : nullptr;
        // An anchor present on just one side is a mismatch; one absent from both sides is not.
        if (!a != !b) return false;
        if (a && !a->Matches(*b)) return false;
    }
    return true;
}

void TVarAnchorLayers::ClearInternalFlags() {
    for (const auto& layer : fItems)
        layer->Anchors().ClearInternalFlags();
}

void TVarAnchorLayers::ClearReferences() {
    for (const auto& layer : fItems)
        layer->Anchors().ClearReferences();
}

void TVarAnchorLayers::LockAnchors(bool aLock) {
    for (const auto& layer : fItems)
        layer->Anchors().LockAnchors(aLock);
}

void TVarAnchorLayers::RemoveInheritedAnchors() {
    for (const auto& layer : fItems)
        layer->Anchors().RemoveInheritedAnchors();
}

void TVarAnchorLayers::ReferenceAnchor(int aComponentIndex) {
    for (const auto& layer : fItems)
        layer->Anchors().ReferenceAnchor(aComponentIndex);
}

void TVarAnchorLayers::Compact() {
    // Runs backwards so that erasing a layer does not shift the ones still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        TOTGPOSAnchorList& anchors = fItems[size_t(i)]->Anchors();
        anchors.Compact();
        if (anchors.Count() == 0) fItems.erase(fItems.begin() + i);
    }
}

void TVarAnchorLayers::SaveToProjectStream(foundation::TStream& aStream) const {
    SaveLayers(aStream, [&](const TVarAnchorLayerPrimary& aLayer) { aLayer.Anchors().SaveToStreamInk14(aStream); });
}

void TVarAnchorLayers::LoadFromStreamInk14(foundation::TStream& aStream) {
    LoadLayers(aStream, [&](TVarAnchorLayerPrimary& aLayer) {
        aLayer.Anchors().Clear();
        aLayer.Anchors().LoadFromStreamInk14(aStream);
    });
}

// ---- Anchor headers ------------------------------------------------------------------------------

bool TAnchorVariationHeaderEx::Useless() const {
    // Compares exactly with zero, so even a tiny delta keeps the header. A header without deltas
    // counts as useless too.
    for (const TPoint& d : fDeltas)
        if (d.X != 0 || d.Y != 0) return false;
    return true;
}

// Stores one delta per anchor of aMasterDefault. An anchor missing on either side gets a zero
// delta instead of being skipped, which keeps later deltas at their component index.
void TAnchorVariationHeaderEx::BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault,
                                           const TVarAnchorLayerMaster& aMasterPeak) {
    const TOTGPOSAnchorList& defaults = aMasterDefault.Anchors();
    for (int i = 0; i < defaults.Count(); ++i) {
        TOTGPOSAnchor* peak = nullptr;
        if (TOTGPOSAnchor::IsValid(defaults[i]) && aMasterPeak.Anchors().ValidAnchor(i, peak) &&
            TOTGPOSAnchor::IsValid(peak))
            fDeltas.push_back(peak->Diff(*defaults[i]));
        else
            fDeltas.push_back({0, 0});
    }
}

// Adds this header's share at aTuple to the running sums. With a scalar of 0.5, a delta of (30,
// -10) adds (15, -5). The sums may be longer than the deltas but not shorter.
void TAnchorVariationHeaderEx::Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple,
                                     bool aAllowExtrapolation) const {
    const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
    if (SameValueLoose(s, 0)) return;
    if (aCombinedDeltas.size() < fDeltas.size()) RaiseIndexOutOfRange(int(fDeltas.size()) - 1);
    for (size_t i = 0; i < fDeltas.size(); ++i) {
        aCombinedDeltas[i].X += fDeltas[i].X * s;
        aCombinedDeltas[i].Y += fDeltas[i].Y * s;
    }
}

TPoint TAnchorVariationHeaderEx::GetSingleDelta(int aComponentIndex) const {
    if (aComponentIndex < 0 || size_t(aComponentIndex) >= fDeltas.size()) RaiseIndexOutOfRange(aComponentIndex);
    return fDeltas[size_t(aComponentIndex)];
}

// Rebuilds aLayer as the default layer's anchors plus the weighted deltas of all headers collected
// so far. Without a default layer, aLayer is left unchanged.
void TAnchorVariationHeadersEx::InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer, bool aAllowExtrapolation) const {
    if (!fDefaultLayer) return;
    TCoordinatePointList sums(size_t(fDefaultLayer->Anchors().Count()));
    const TVarTuple tuple = aLayer.BaseLayer().GetTuple();
    for (const auto& header : *this)
        header->Apply(sums, tuple, aAllowExtrapolation);
    // Replaces the anchors before moving them, so whatever aLayer held earlier does not affect the
    // result.
    aLayer.Anchors().Assign(fDefaultLayer->Anchors());
    for (int i = 0; i < aLayer.Anchors().Count(); ++i)
        aLayer.Anchors()[i]->Move(sums[size_t(i)].X, sums[size_t(i)].Y);
}

// Gives the largest distance between a delta of one header and aFactor times its counterpart in
// the other. With factor 2, (23, 24) against (10, 10) leaves (3, 4), a distance of 5.
double TAnchorVariationHeadersEx::MaxDeltaDistance(int aIndex, int aOtherIndex, double aFactor) const {
    const auto& mine = Get(aIndex).fDeltas;
    const auto& other = Get(aOtherIndex).fDeltas;
    if (other.size() < mine.size()) RaiseIndexOutOfRange(int(mine.size()) - 1);
    double result = 0;
    for (size_t i = 0; i < mine.size(); ++i)
        result = std::max(result, std::hypot(mine[i].X - aFactor * other[i].X, mine[i].Y - aFactor * other[i].Y));
    return result;
}

// ---- Anchor interpolator -------------------------------------------------------------------------

TAnchorLayerInterpolator::TAnchorLayerInterpolator(const TVariationAxes& aVariationAxes, TVarAnchorLayers& aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(&aLayers) {
    fAnchorVariationHeaders.SetDefaultLayer(aLayers.DefaultMaster());
    fAnchorVariationHeaders.fDefault = aLayers.DefaultMaster();
}

void TAnchorLayerInterpolator::Generate(TVarAnchorLayerMaster& aInstance) const {
    // Allows extrapolation, unlike the prediction made while the headers are being built.
    fAnchorVariationHeaders.InterpolateFromDeltas(aInstance, true);
}

TFontMaster* TAnchorLayerInterpolator::GetDefaultMaster() const {
    TVarAnchorLayerPrimary* layer = fLayers->DefaultMaster();
    return layer ? layer->Master() : nullptr;
}

void TAnchorLayerInterpolator::DoFillMasters() {
    for (int i = 0; i < fLayers->Count(); ++i) {
        TVarAnchorLayerPrimary& layer = fLayers->Get(i);
        // Ignored layers, and those whose master is absent or disabled, must not shape the
        // interpolation.
        if (layer.Ignore() || !layer.Master() || !layer.Master()->Enabled()) continue;
        if (layer.Anchors().ContainsExistingAnchors()) fMasters.AddUnique(layer.Master());
    }
}

// Adds the header for one master, holding only what the earlier headers do not yet explain. If
// they already move an anchor by 40 of the 60 units between default and peak, this one carries the
// remaining 20. The result therefore depends on the order in which masters are processed.
void TAnchorLayerInterpolator::DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                    const TVarTuple& aEndTuple) {
    TVarAnchorLayerPrimary* peak = fLayers->FindByLayer(&aMaster);
    if (!peak) return;
    TVarAnchorLayerInterpolated predicted(peak->BaseLayer().GetTuple());
    // Has to run before the new header is added, since it sums every header in the list.
    fAnchorVariationHeaders.InterpolateFromDeltas(predicted, false);
    auto header = std::make_unique<TAnchorVariationHeaderEx>(aStartTuple, peak->BaseLayer().GetTuple(), aEndTuple,
                                                            fVariationAxes);
    header->BuildDeltas(predicted, *peak);
    if (!header->Useless()) fAnchorVariationHeaders.Add(std::move(header));
}

} // namespace fontengine
