// The per-glyph chain of the anchor store: a container per glyph, its sets by class and role, and
// each set's anchor lists by master.
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>

namespace fontengine {

TAnchorType TVarAnchorSet::AnchorType() const {
    // A set without a class counts as not cursive and falls through to mark or base.
    if (fAnchorClass && fAnchorClass->IsCursive()) return fMark ? atEntry : atExit;
    return fMark ? atMark : atBase;
}

std::string TVarAnchorSet::AnchorClassTypeName() const {
    // Indexed by the enum value, so the order of the names must follow TAnchorType.
    static const char* const cNames[] = {"Entry", "Exit", "Base", "Mark"};
    return cNames[AnchorType()];
}

int TVarAnchorSet::UsedAnchorCount() const {
    // Either link up to the glyph may be absent; the result is then one anchor.
    const TGlyphContainer* glyph = fParent && fParent->Parent() ? fParent->Parent()->Glyph() : nullptr;
    // Only the base role of a ligature has a slot per component. A ligature that gives a component
    // count of 0 still gets one.
    if (AnchorType() == atBase && glyph && glyph->OTTypeUsed() == gotLigature)
        return std::max(1, int(glyph->LigaCompCountUsed()));
    return 1;
}

TOTGPOSAnchorList* TVarAnchorSet::FindLayer(const TFontMaster* aMaster) {
    for (auto& [master, list] : fAnchorsLayers)
        if (master == aMaster) return &list;
    return nullptr;
}

TOTGPOSAnchorList& TVarAnchorSet::ForceLayer(const TFontMaster* aMaster) {
    if (TOTGPOSAnchorList* list = FindLayer(aMaster)) return *list;
    fAnchorsLayers.emplace_back(aMaster, TOTGPOSAnchorList());
    return fAnchorsLayers.back().second;
}

void TVarAnchorSet::Compact() {
    // Trimming comes first, then layers without a valid anchor go. A list of NULL, valid stays
    // with both slots, as the first one holds the index; a list of two NULL anchors is dropped.
    for (auto& layer : fAnchorsLayers)
        layer.second.Compact();
    std::erase_if(fAnchorsLayers,
                  [](const TLayer& aLayer) { return !aLayer.second.ContainsExistingAnchors(); });
}

TVarAnchorSet* TVarAnchorSetList::FindAnchorSet(const TAnchorClass* aClass, bool aMark) const {
    // Class and role together are the key, so a glyph can be both base and mark for one class,
    // with two sets.
    for (const auto& set : fItems)
        if (set->AnchorClass() == aClass && set->Mark() == aMark) return set.get();
    return nullptr;
}

TVarAnchorSet& TVarAnchorSetList::ForceAnchorSet(const TAnchorClass* aClass, bool aMark) {
    if (TVarAnchorSet* set = FindAnchorSet(aClass, aMark)) return *set;
    // The set gets this list as its parent, the path by which it later reaches its glyph. It is
    // allocated on its own, so references handed out earlier stay good when fItems grows.
    fItems.push_back(std::make_unique<TVarAnchorSet>(this, aClass, aMark));
    return *fItems.back();
}

bool TVarAnchorSetList::HasMarkAnchors() const {
    // Testing the type and not Mark() leaves out cursive entries, which also have the mark role.
    return std::any_of(fItems.begin(), fItems.end(),
                       [](const auto& aSet) { return aSet->AnchorType() == atMark; });
}

void TVarAnchorSetList::Compact() {
    // The sets must drop their empty layers first, or the test below would not see them as empty.
    for (auto& set : fItems)
        set->Compact();
    std::erase_if(fItems, [](const auto& aSet) { return aSet->AnchorsLayers().empty(); });
}

// ---- The store's primitives over the chain --------------------------------------------------------

int TGlyphAnchors::Count() const {
    // Counts anchor lists, one per glyph, class, role and master, not single anchors.
    int count = 0;
    ForEachList([&](const TKey&, const TOTGPOSAnchorList&) { ++count; });
    return count;
}

TAnchorContainer* TGlyphAnchors::ByGlyph(const TGlyphContainer* aGlyph) const {
    auto it = fByGlyph.find(aGlyph);
    return it == fByGlyph.end() ? nullptr : it->second;
}

TVarAnchorSetList& TGlyphAnchors::ForceByGlyph(const TGlyphContainer* aGlyph) {
    if (TAnchorContainer* container = ByGlyph(aGlyph)) return container->VarAnchorSetList();
    // fContainers owns the container and fByGlyph only points to it, so both must change together.
    fContainers.push_back(std::make_unique<TAnchorContainer>(aGlyph));
    fByGlyph[aGlyph] = fContainers.back().get();
    return fContainers.back()->VarAnchorSetList();
}

void TGlyphAnchors::DeleteByGlyph(const TGlyphContainer* aGlyph) {
    // The lookup entry goes before its container, so the map never points to a destroyed one.
    fByGlyph.erase(aGlyph);
    std::erase_if(fContainers, [&](const auto& aContainer) { return aContainer->Glyph() == aGlyph; });
}

TOTGPOSAnchorList* TGlyphAnchors::FindList(const TKey& aKey) const {
    const auto& [glyph, anchorClass, mark, master] = aKey;
    // Creates nothing: the first absent link of the chain ends the search with null.
    TAnchorContainer* container = ByGlyph(glyph);
    TVarAnchorSet* set = container ? container->VarAnchorSetList().FindAnchorSet(anchorClass, mark) : nullptr;
    return set ? set->FindLayer(master) : nullptr;
}

TOTGPOSAnchorList& TGlyphAnchors::ForceList(const TKey& aKey) {
    const auto& [glyph, anchorClass, mark, master] = aKey;
    // Adds whichever links are absent. A new list has no anchors yet, but its layer already keeps
    // RemoveEmpty from deleting the set.
    return ForceByGlyph(glyph).ForceAnchorSet(anchorClass, mark).ForceLayer(master);
}

void TGlyphAnchors::RemoveEmpty() {
    for (auto& container : fContainers) {
        TVarAnchorSetList& sets = container->VarAnchorSetList();
        // Backwards, so a deletion does not shift the indexes still to be visited.
        for (int i = sets.Count() - 1; i >= 0; --i)
            if (sets.Get(i).AnchorsLayers().empty()) sets.Delete(i);
    }
    for (int i = int(fContainers.size()) - 1; i >= 0; --i)
        if (fContainers[size_t(i)]->VarAnchorSetList().Count() == 0) {
            // The glyph is read from the container, so the map entry must go before the container
            // is erased.
            fByGlyph.erase(fContainers[size_t(i)]->Glyph());
            fContainers.erase(fContainers.begin() + i);
        }
}

} // namespace fontengine
