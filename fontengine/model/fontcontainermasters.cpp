// Axes, masters and named instances of the font container.
#include "fontengine/base/numberformats.h"
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"
#include "foundation/updateguard.h"

#include <algorithm>

namespace fontengine {

// A layer belongs to its own container, so it is matched here by master name instead of sharing
// the pointer. Without a master of that name, the source's tuple is used as a plain location. A
// source without a current layer changes nothing.
void TFontContainer::AssignCurrentLayer(const TFontContainer& aSource) {
    TBaseLayer* current = aSource.fLayerInstance.Layer();
    if (!current) return;
    TFontMaster* master = nullptr;
    if (fFontMasters.FindByName(current->Name(), master) && master)
        fLayerInstance.SetLayer(master);
    else
        fLayerInstance.SetInstance(current->Tuple());
}

// A global axis is listed but gets no coordinate in masters, instances or the current layer.
// axisUsed is set before the ids are rebuilt, so the rebuild sees the right kind of axis.
TVariationAxis& TFontContainer::AddVariationAxis(int aIndex, bool aIsGlobal) {
    TVariationAxis& axis = fVariationAxes.AddVariationAxis(aIndex);
    axis.axisUsed = !aIsGlobal;
    fVariationAxes.RebuildIds();
    if (!aIsGlobal) {
        // The coordinate slot can differ from aIndex because global axes take none: behind one
        // global axis, the axis at index 1 can have location 0. Masters, instances and the current
        // layer must all grow at the same slot.
        int location = axis.LocationIndex();
        fFontMasters.AddVariationAxis(location);
        fVarInstances.AddVariationAxis(location);
        fLayerInstance.AddVariationAxis(location);
    }
    return axis;
}

// Everything that refers to the axis by index or location is cleaned up while the axis still
// exists. The reference is dead after Delete, and the ids are rebuilt last for the axes that
// remain.
void TFontContainer::DeleteVariationAxis(int aIndex) {
    TVariationAxis& axis = fVariationAxes.Get(aIndex);
    fStyleAttributes.StatAxisValues.DeleteVariationAxis(aIndex);
    if (axis.axisUsed) {
        int location = axis.LocationIndex();
        fFontMasters.DeleteVariationAxis(location);
        fVarInstances.DeleteVariationAxis(location);
        fLayerInstance.DeleteVariationAxis(location);
        // The layout model's feature variations keep their own conditions.
    }
    fVariationAxes.Delete(aIndex);
    fVariationAxes.RebuildIds();
}

TFontMaster& TFontContainer::AddFontMaster(int aIndex) {
    return aIndex < 0 ? fFontMasters.AddMaster() : fFontMasters.InsertMaster(aIndex);
}

// The glyph layers and the current layer let go of the master before it is deleted, since both
// refer to it by address.
void TFontContainer::DeleteMaster(int aIndex) {
    TFontMaster& master = fFontMasters.Get(aIndex);
    for (TGlyphContainer* glyph : *this)
        glyph->Layers().DeleteMaster(&master);
    if (fLayerInstance.Layer() == &master) fLayerInstance.SetLayer(nullptr);
    fFontMasters.DeleteMaster(aIndex);
}

TVarInstance& TFontContainer::AddVarInstance() {
    TVarInstance& instance = fVarInstances.AddInstance();
    fVariationAxes.DefaultCoordinates(instance.fCoordinates);
    return instance;
}

void TFontContainer::ForceDefault(TFontMaster& aMaster) {
    // The glyphs' default layers follow the masters' default master.
    fFontMasters.SetDefaultMaster(&aMaster);
}

void TFontContainer::ForceSingleInstance() {
    for (TGlyphContainer* glyph : *this)
        glyph->Layers().DeleteVarLayers();
}

// Rebuilds each used axis's range from its value map, the masters and the included instances.
// Masters at user values 400 and 700 with an instance at 900 give 400 to 900. The masters' tuples
// are recalculated last because they depend on the new ranges.
void TFontContainer::UpdateAxesValues() {
    fVariationAxes.RebuildIds();
    for (int i = 0; i < fVariationAxes.Count(); ++i) {
        TVariationAxis& axis = fVariationAxes.Get(i);
        if (!axis.axisUsed) continue;
        // The first value gathered replaces the old limits instead of widening them, so a range
        // can shrink too. An axis with nothing to gather keeps its limits.
        bool first = true;
        auto gather = [&](double aValue) {
            axis.minValue = first ? aValue : std::min(axis.minValue, aValue);
            axis.maxValue = first ? aValue : std::max(axis.maxValue, aValue);
            first = false;
        };
        if (!axis.AxisValueMaps.empty()) {
            gather(axis.AxisValueMaps.front().fromCoordinate);
            gather(axis.AxisValueMaps.back().fromCoordinate);
        }
        size_t location = size_t(axis.LocationIndex());
        for (int m = 0; m < fFontMasters.Count(); ++m) {
            TFontMaster& master = fFontMasters.Get(m);
            if (location >= master.Coordinates().size()) continue;
            // Master coordinates are in design space while the axis limits are in user space, so
            // they are converted before comparison. The default master also supplies the axis
            // default.
            double value = axis.DesignSpaceToUser(master.Coordinates()[location]);
            gather(value);
            if (master.IsDefault()) axis.defaultValue = value;
        }
        for (int n = 0; n < fVarInstances.Count(); ++n) {
            TVarInstance& instance = fVarInstances.Get(n);
            if (instance.fInclude && location < instance.fCoordinates.size())
                gather(axis.DesignSpaceToUser(instance.fCoordinates[location]));
        }
    }
    // The layout model's feature-variation conditions widen the ranges once that model offers them.
    for (int m = 0; m < fFontMasters.Count(); ++m)
        fFontMasters.Get(m).RecalcTuple();
}

void TFontContainer::InvalidateVariations() {
    fFontMasters.InvalidateInstance();
    for (TGlyphContainer* glyph : *this) {
        glyph->Layers().InvalidateInstance();
        glyph->Layers().InvalidateCompatibility();
    }
}

void TFontContainer::OpenTypeFeaturesChanged() {
    fHaveOpenTypeFeaturesChanged = true;
    AxesChanged();
}

// Marks the outlines of all layers as changed although their contours stay the same; layers
// without an outline are passed over.
void TFontContainer::ItalicAngleChanged() {
    for (TGlyphContainer* glyph : *this) {
        TGlyphLayers& layers = glyph->Layers();
        for (int i = 0; i < layers.Count(); ++i)
            if (TOutlineBase* outline = layers.Get(i).Outline()) outline->Changed();
    }
}

// Recomputes a master's metrics, glyph layers and feature values from the other masters, as if it
// had none of its own. Null does nothing.
void TFontContainer::Reinterpolate(TFontMaster* aMaster) {
    if (!aMaster) return;
    {
        // The master's own values stay out of the interpolation that replaces them.
        const bool enabled = aMaster->Enabled();
        aMaster->SetEnabled(false);
        // The cached instance was built with this master taking part, so it is dropped after
        // disabling. It is dropped again once the flag is restored, on failure as well, so the
        // temporary state leaves no cached result behind.
        fFontMasters.InvalidateInstance();
        try {
            TLayerInterpolated location(aMaster->GetTuple());
            TMetricsInstance metrics(fFontMasters, location);
            aMaster->Metrics().Assign(metrics.Metrics());
            aMaster->MetricsEx().Assign(metrics.MetricsEx());
        } catch (...) {
            aMaster->SetEnabled(enabled);
            fFontMasters.InvalidateInstance();
            throw;
        }
        aMaster->SetEnabled(enabled);
        fFontMasters.InvalidateInstance();
    }
    for (TGlyphContainer* glyph : *this)
        glyph->Layers().Reinterpolate(aMaster);
    if (fFeatureSet && FeatureSetLink().Reinterpolate) FeatureSetLink().Reinterpolate(*fFeatureSet, aMaster);
}

// The current layer may point to a master that is no longer in the list, so it returns to the
// default master before caches and axis ranges are renewed.
void TFontContainer::MastersChanged() {
    fHaveMastersChanged = true;
    fLayerInstance.SetLayer(fFontMasters.DefaultMaster());
    InvalidateVariations();
    UpdateAxesValues();
}

// Moving masters leaves the list itself alone, so the current layer is kept.
void TFontContainer::MastersLocationChanged() {
    InvalidateVariations();
    UpdateAxesValues();
}

// Names only the masters that have no name. A named instance at the same coordinates provides the
// name; otherwise it is put together from the axis values. Uniqueness is then enforced over the
// whole list, including masters that already had names.
void TFontContainer::ProcessFontMasters() {
    for (int m = 0; m < fFontMasters.Count(); ++m) {
        TFontMaster& master = fFontMasters.Get(m);
        if (!master.GetName().empty()) continue;
        std::string name;
        bool allElided = true;
        TVarInstance* instance = nullptr;
        if (fVarInstances.FindByCoordinates(master.Coordinates(), instance) && instance) {
            name = instance->fStyleName.DefaultName();
        } else {
            const TVarCoordinates& coordinates = master.Coordinates();
            for (int i = 0; i < fVariationAxes.Count(); ++i) {
                TVariationAxis& axis = fVariationAxes.Get(i);
                int location = axis.LocationIndex();
                if (!axis.axisUsed || location < 0 || size_t(location) >= coordinates.size()) continue;
                double value = coordinates[size_t(location)];
                if (TStatAxisValue* best = fStyleAttributes.StatAxisValues.GetBestValue(&axis, value)) {
                    // An elidable value is left out only if the coordinate really lies in its
                    // range. With "Bold" on one axis and an elidable "Normal" on another, the name
                    // is "Bold"; without any STAT value, the axis adds its tag and number, such as
                    // "wght=650".
                    if (!best->InRange(value) || !best->fElidable) {
                        allElided = false;
                        name += " " + best->ValueNames.DefaultName();
                    }
                } else {
                    allElided = false;
                    name = name + " " + axis.AxisTag + "=" + FormatFloatValue(value, false);
                }
            }
            for (int i = 0; i < fVariationAxes.Count(); ++i) {
                TVariationAxis& axis = fVariationAxes.Get(i);
                if (axis.axisUsed) continue;
                // Global axes have no coordinate in a master, so their value is looked up at 0.
                TStatAxisValue* best = fStyleAttributes.StatAxisValues.GetBestValue(&axis, 0);
                if (best && !best->fElidable) {
                    allElided = false;
                    name += " " + best->ValueNames.DefaultName();
                }
            }
        }
        // An instance without a style name leaves the name empty too.
        if (foundation::Trim(name).empty()) {
            if (!IsVariable())
                name = GetDefaultVarInstance().fStyleName.DefaultName();
            else if (allElided)
                name = fStyleAttributes.ElidedFallbackNames.DefaultName();
            else
                name = fVariationAxes.DisplayName(master.Coordinates());
        }
        master.SetName(foundation::Trim(name));
    }
    fFontMasters.ForceUniqueNames();
    fFontMasters.ForceColors();
}

void TFontContainer::RemoveVar() {
    // One by one, so that the glyphs drop their layers of each master too.
    for (int i = fFontMasters.Count() - 1; i >= 0; --i)
        if (!fFontMasters.Get(i).IsDefault()) DeleteMaster(i);
    // The default location is taken while the axes still exist, since the instances are compared
    // with it. Without a default master no instance is kept. Used axes go last, and the loops run
    // downwards so that deleting does not shift the indexes still to come.
    TVarCoordinates coordinates = DefaultCoordinates();
    for (int i = fVarInstances.Count() - 1; i >= 0; --i)
        if (!fFontMasters.DefaultMaster() || !fVarInstances.Get(i).fCoordinates.Equals(coordinates))
            fVarInstances.DeleteInstance(i);
    for (int i = fVariationAxes.Count() - 1; i >= 0; --i)
        if (fVariationAxes.Get(i).axisUsed) DeleteVariationAxis(i);
}

// The first master of a container becomes its default and current layer; later ones are added at
// aCoordinates. Name, metrics and note come from the source's default master, if it has one.
void TFontContainer::ImportMaster(TFontContainer& aSource, const TVarCoordinates& aCoordinates) {
    TFontMaster* master = nullptr;
    if (fFontMasters.Count() > 0) {
        master = &fFontMasters.AddMaster();
        master->SetCoordinates(aCoordinates);
    } else {
        master = &fFontMasters.AddDefault();
        fLayerInstance.SetLayer(master);
    }
    foundation::TUpdateGuard update(*this, false);
    if (TFontMaster* sourceMaster = aSource.fFontMasters.DefaultMaster()) {
        master->SetName(sourceMaster->GetName());
        master->Metrics() = sourceMaster->Metrics();
        master->MetricsEx() = sourceMaster->MetricsEx();
        master->SetNote(sourceMaster->Note());
    }
    TVarInstance& instance = fVarInstances.ForceInstance(aCoordinates);
    instance.Assign(aSource.GetDefaultVarInstance());
    // Assign may bring the source's own coordinates along, so the requested ones are set again
    // afterwards.
    instance.fCoordinates = aCoordinates;
    // The count already includes the master added above, so 1 means this is the first. Only then,
    // and with no glyphs yet, is the whole source taken over; otherwise its outlines are merged
    // into the existing glyphs.
    if (Count() > 0 || fFontMasters.Count() != 1) {
        ImportMasterData(*master, aSource, aSource.fFontMasters.DefaultMaster());
    } else {
        fIsSymbol = aSource.fIsSymbol;
        fTags.Assign(aSource.fTags);
        fGlobalMetrics.Assign(aSource.fGlobalMetrics);
        AssignGlyphData(aSource);
    }
}

// Source glyphs are matched by preferred code point first and by name second, so a differently
// named glyph for the same character still matches. Glyphs without a counterpart are skipped; none
// are added.
void TFontContainer::ImportMasterData(TFontMaster& aDstMaster, TFontContainer& aSrcContainer,
                                      TFontMaster* aSrcMaster) {
    for (TGlyphContainer* source : aSrcContainer) {
        TGlyphContainer* match = nullptr;
        int32_t code = source->PreferredCodePoint();
        if ((code < 0 || !GlyphByCodepoint(code, match)) && !GlyphByName(source->Name(), match)) continue;
        TGlyphLayerMaster* sourceLayer = source->Layers().FindByMaster(aSrcMaster);
        if (!sourceLayer && aSrcMaster && aSrcMaster->IsDefault())
            sourceLayer = source->Layers().DefaultMaster();
        if (!sourceLayer) continue;
        TGlyphLayerMaster& layer = match->Layers().ForceMaster(&aDstMaster);
        // Outlines already in the target layer are kept, so if two source glyphs match the same
        // target, the first one with outlines wins.
        if (layer.Outline() && layer.Outline()->GetHasOutlines()) continue;
        layer.CopyFrom(*sourceLayer);
    }
}

// Instances are stored by coordinates, so the layer's tuple is converted before the search. An
// instance without a style name falls through to the axis-based name.
std::string TFontContainer::GetLayerName(const TBaseLayer& aLayer) {
    if (aLayer.IsMaster()) return aLayer.Name();
    TVarCoordinates coordinates;
    fVariationAxes.SetCoordinates(coordinates, aLayer.Tuple(), false);
    TVarInstance* instance = nullptr;
    if (fVarInstances.FindByCoordinates(coordinates, instance) && instance) {
        std::string name = instance->fStyleName.DefaultName();
        if (!name.empty()) return name;
    }
    return fVariationAxes.DisplayName(aLayer.Tuple());
}

} // namespace fontengine

namespace fontengine {

namespace {

// The stream helpers read zeros past the end of a stream; through this window a read cut short
// raises instead, so a truncated undo stream is never taken for a shorter one.
class TCompleteReadStream final : public foundation::TStream {
public:
    // The inner stream is borrowed and has to outlive this wrapper. Both share one position, so
    // reads here move the inner stream on.
    explicit TCompleteReadStream(foundation::TStream& aInner) : fInner(aInner) {}
    int64_t Read(void* aBuffer, int64_t aCount) override {
        const int64_t read = fInner.Read(aBuffer, aCount);
        if (read < aCount) throw foundation::EReadError("Stream read error");
        return read;
    }
    int64_t Write(const void*, int64_t) override { throw foundation::EWriteError("Stream write error"); }
    int64_t Seek(int64_t aOffset, foundation::TSeekOrigin aOrigin) override {
        return fInner.Seek(aOffset, aOrigin);
    }
    int64_t GetSize() override { return fInner.GetSize(); }

private:
    foundation::TStream& fInner;
};

} // namespace

// The order of masters, instances, STAT values and features is the stream format, and
// LoadFromUndoStreamAxis must read the same order. Nothing here marks whether a feature part was
// written.
void TFontContainer::SaveToUndoStreamAxis(foundation::TStream& aStream) {
    fFontMasters.SaveToUndoStreamAxis(aStream);
    fVarInstances.SaveToUndoStreamAxis(aStream);
    fStyleAttributes.StatAxisValues.SaveToUndoStreamAxis(aStream);
    if (fFeatureSet && FeatureSetLink().SaveToUndoStreamAxis)
        FeatureSetLink().SaveToUndoStreamAxis(*fFeatureSet, aStream);
}

void TFontContainer::LoadFromUndoStreamAxis(foundation::TStream& aStream) {
    // Masters and instances read in place and are put back as they were on a failure; the STAT values are
    // only inserted, so their part is first read into a stand-in list of as many values, and goes in once
    // everything else has been read.
    std::vector<std::pair<TVarTuple, TVarCoordinates>> masters;
    // The copies are matched by position when they are put back, which relies on the load leaving
    // the number of masters and instances unchanged.
    for (int i = 0; i < fFontMasters.Count(); ++i)
        masters.emplace_back(fFontMasters.Get(i).fTuple, fFontMasters.Get(i).fCoordinates);
    std::vector<TVarCoordinates> instances;
    for (int i = 0; i < fVarInstances.Count(); ++i)
        instances.push_back(fVarInstances.Get(i).fCoordinates);
    TCompleteReadStream in(aStream);
    try {
        fFontMasters.LoadFromUndoStreamAxis(in);
        fVarInstances.LoadFromUndoStreamAxis(in);
        // The STAT part is read twice: first into the trial list, then from statAt into the real
        // one. Moving on to end afterwards leaves the stream behind the feature part, so the
        // stream has to support seeking.
        const int64_t statAt = in.Position();
        TStatAxisValues trial(&fVariationAxes);
        for (int i = 0; i < fStyleAttributes.StatAxisValues.Count(); ++i)
            trial.AddStatAxisValue();
        trial.LoadFromUndoStreamAxis(in);
        if (fFeatureSet && FeatureSetLink().LoadFromUndoStreamAxis)
            FeatureSetLink().LoadFromUndoStreamAxis(*fFeatureSet, in);
        const int64_t end = in.Position();
        in.SetPosition(statAt);
        fStyleAttributes.StatAxisValues.LoadFromUndoStreamAxis(in);
        in.SetPosition(end);
    } catch (...) {
        for (int i = 0; i < fFontMasters.Count(); ++i) {
            fFontMasters.Get(i).fTuple = masters[size_t(i)].first;
            fFontMasters.Get(i).fCoordinates = masters[size_t(i)].second;
        }
        // An instance cached from partly loaded masters would no longer fit the restored values.
        fFontMasters.InvalidateInstance();
        for (int i = 0; i < fVarInstances.Count(); ++i)
            fVarInstances.Get(i).fCoordinates = instances[size_t(i)];
        throw;
    }
}

} // namespace fontengine
