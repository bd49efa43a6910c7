#include "fontengine/layout/model/fontanchors.h"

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

} // namespace fontengine
