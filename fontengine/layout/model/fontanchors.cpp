#include "fontengine/layout/model/fontanchors.h"

#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/listsupport.h"

namespace fontengine {

TAnchorClass* TAnchorClassList::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)].get();
}

TAnchorClass* TAnchorClassList::FindByName(const std::string& aName) const {
    for (auto& item : fItems)
        if (item->Name() == aName) return item.get();
    return nullptr;
}

TAnchorClass* TAnchorClassList::ForceClass(const std::string& aName) {
    if (auto* found = FindByName(aName)) return found;
    fItems.push_back(std::make_unique<TAnchorClass>());
    fItems.back()->SetName(aName);
    fItems.back()->SetId(Count() - 1);
    return fItems.back().get();
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                          int aComponentIndex, const TFontMaster* aMaster) {
    auto& list = fItems[TKey(aGlyph, aClass, aMark, aMaster)];
    const int had = list.Count();
    auto* anchor = list.ForceAnchor(aComponentIndex);
    for (int i = had; i < aComponentIndex; ++i)
        list[i]->SetIsNULL(true);
    return anchor;
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                         int aComponentIndex, const TFontMaster* aMaster) const {
    const auto* list = Anchors(aGlyph, aClass, aMark, aMaster);
    return list ? list->FindAnchor(aComponentIndex) : nullptr;
}

const TOTGPOSAnchorList* TGlyphAnchors::Anchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                bool aMark, const TFontMaster* aMaster) const {
    auto it = fItems.find(TKey(aGlyph, aClass, aMark, aMaster));
    return it == fItems.end() ? nullptr : &it->second;
}

namespace {

// An owned layer at aLayer's location holding a copy of aAnchors (none: empty).
std::unique_ptr<TVarAnchorLayerInstance> OwnedCopy(const TBaseLayer& aLayer,
                                                   const TOTGPOSAnchorList* aAnchors) {
    auto instance = std::make_unique<TVarAnchorLayerInstance>(aLayer);
    if (aAnchors) instance->Layer()->Anchors().Assign(*aAnchors);
    return instance;
}

} // namespace

// The store keeps for a master only the anchors that its device tables moved; the others are the
// default's there, so each master's layer is completed from the default before interpolating.
std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                                         const TAnchorClass* aClass,
                                                                         bool aMark,
                                                                         const TBaseLayer* aLayer) const {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    TFontMaster* defaultMaster = font ? font->FontMasters().DefaultMaster() : nullptr;
    const TLayerInterpolated origin{TVarTuple()};
    const TBaseLayer& layer = aLayer          ? *aLayer
                              : defaultMaster ? *defaultMaster
                                              : static_cast<const TBaseLayer&>(origin);
    const TKey first(aGlyph, aClass, aMark, nullptr);
    const TOTGPOSAnchorList* defaults = nullptr;
    std::vector<std::pair<TFontMaster*, const TOTGPOSAnchorList*>> masters;
    for (auto it = fItems.lower_bound(first); it != fItems.end(); ++it) {
        const auto& [glyph, anchorClass, mark, master] = it->first;
        if (glyph != aGlyph || anchorClass != aClass || mark != aMark) break;
        if (!master || master == defaultMaster) {
            if (!defaults) defaults = &it->second;
        } else {
            masters.emplace_back(const_cast<TFontMaster*>(master), &it->second);
        }
    }
    if (masters.empty() || !defaultMaster) return OwnedCopy(layer, defaults);
    TVarAnchorLayers layers(fFeatureSet);
    TOTGPOSAnchorList& base = layers.ForceMaster(defaultMaster, false).Anchors();
    if (defaults) base.Assign(*defaults);
    for (const auto& [master, anchors] : masters) {
        TOTGPOSAnchorList& own = layers.ForceMaster(master, false).Anchors();
        own.Assign(*anchors);
        for (int i = 0; i < base.Count(); ++i) {
            if (!base.ValidAnchor(i) || own.ValidAnchor(i)) continue;
            const int had = own.Count();
            own.ForceAnchor(i)->Assign(*base[i]);
            for (int k = had; k < i; ++k)
                own[k]->SetIsNULL(true);
        }
    }
    std::unique_ptr<TVarAnchorLayerInstance> instance = layers.InstanceNeededEx(layer);
    // A borrowed layer belongs to the list made here.
    if (!instance->OwnsLayer()) return OwnedCopy(layer, &instance->Layer()->Anchors());
    return instance;
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                                            const TBaseLayer* aLayer) const {
    const TAnchorClass* cursive = fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
    return InstanceNeededEx(aGlyph, cursive, true, aLayer);
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                                           const TBaseLayer* aLayer) const {
    const TAnchorClass* cursive = fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
    return InstanceNeededEx(aGlyph, cursive, false, aLayer);
}

} // namespace fontengine
