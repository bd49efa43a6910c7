// The font's attachment anchors, least form: anchor classes by name (with the one cursive class),
// and per glyph, class and role one anchor list per master (null for the default master), one
// anchor per ligature component; and those anchors at any location of the design space.
#pragma once

#include "fontengine/layout/model/anchorlayers.h"
#include "fontengine/layout/model/anchors.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fontengine {

class TBaseLayer;
class TGlyphContainer;
class TFontMaster;
class TOpenTypeFeatureSet;

class TAnchorClassList {
public:
    TAnchorClassList() : fEntryExitClass(std::make_unique<TAnchorClassCursive>()) {}
    int Count() const { return int(fItems.size()); }
    TAnchorClass* Get(int aIndex) const;
    TAnchorClass* FindByName(const std::string& aName) const;
    // The class of that name, made when missing.
    TAnchorClass* ForceClass(const std::string& aName);
    TAnchorClassCursive* EntryExitClass() const { return fEntryExitClass.get(); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TAnchorClass>> fItems;
    std::unique_ptr<TAnchorClassCursive> fEntryExitClass;
};

class TGlyphAnchors {
public:
    // aFeatureSet is the layout model; its font gives the masters and axes of instances.
    explicit TGlyphAnchors(TOpenTypeFeatureSet* aFeatureSet = nullptr) : fFeatureSet(aFeatureSet) {}
    // The anchor of that glyph, class, role (mark or base), component and master; made, with the
    // lower components as NULL anchors, when missing.
    TOTGPOSAnchor* ForceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                               int aComponentIndex, const TFontMaster* aMaster = nullptr);
    // Null when there is none.
    TOTGPOSAnchor* FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                              int aComponentIndex, const TFontMaster* aMaster = nullptr) const;
    // The anchor list of that glyph, class, role and master; null when there is none.
    const TOTGPOSAnchorList* Anchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                     const TFontMaster* aMaster = nullptr) const;
    // The anchors of that glyph, class and role at aLayer (null: the default master): a
    // master's own, or interpolated from the masters' for any other location; empty when the
    // glyph has none. The caller owns the result.
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                              const TAnchorClass* aClass, bool aMark,
                                                              const TBaseLayer* aLayer) const;
    // The same for the cursive class: entry as the mark role, exit as the base role.
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                                 const TBaseLayer* aLayer) const;
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                                const TBaseLayer* aLayer) const;
    bool IsEmpty() const { return fItems.empty(); }
    void Clear() { fItems.clear(); }

private:
    using TKey = std::tuple<const TGlyphContainer*, const TAnchorClass*, bool, const TFontMaster*>;
    TOpenTypeFeatureSet* fFeatureSet;
    std::map<TKey, TOTGPOSAnchorList> fItems;
};

} // namespace fontengine
