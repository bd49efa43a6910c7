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
    // The index of aClass; -1 for the cursive class or one of another list.
    int IndexOf(const TAnchorClass* aClass) const;
    // Destroys the class; the caller has dropped every use of it.
    void Remove(TAnchorClass* aClass);
    // Each class's id becomes its index.
    void RebuildIds();
    void ClearReferences();
    // Classes of the same names, in the same order.
    void Assign(const TAnchorClassList& aSource);
    // A count, then each name; the reader replaces the list only once every name is read.
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);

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
    int Count() const { return int(fItems.size()); }
    void ClearReferences();
    // One reference more on every valid anchor of that glyph, class and role, in every master.
    void ReferenceAnchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark);

    // Every anchor list of aSource for glyphs of the same index, classes of the same index in the
    // two anchor class lists and masters of the same index.
    void Assign(const TGlyphAnchors& aSource);
    // Drops the anchors of that class; with aTo they move to it instead (lists aTo already has stay).
    void DeleteClassReferences(const TAnchorClass* aClass);
    void ReplaceAnchorClass(const TAnchorClass* aFrom, const TAnchorClass* aTo);
    void DeleteMarkedGlyphs();
    // Masters. ImportMaster takes aSource's lists of aMaster (of this font: masters by index)
    // in place of this store's; ForceDefault makes aMaster's lists the default ones and gives the
    // former default lists to the font's current default master; DeleteMaster and DeleteVarLayers
    // drop the lists of aMaster, or of every master.
    void ImportMaster(const TGlyphAnchors& aSource, TFontMaster* aMaster);
    // The lists aMaster has of its own become what the other masters give at its location.
    void Reinterpolate(TFontMaster* aMaster);
    void ForceDefault(TFontMaster* aMaster);
    void DeleteMaster(TFontMaster* aMaster);
    void DeleteVarLayers();

    // The project form: a count, then per list, in glyph, class, role and master order, the
    // glyph index, the anchor class index (-1 the cursive class), the role byte (1 mark), the
    // master index (-1 the default) and the list. The reader checks every index and replaces the
    // store only once the whole form is read.
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);
    // The lists of glyphs pending deletion, in the project form; the reader adds them back.
    void SaveToUndoStream(foundation::TStream& aStream) const;
    void LoadFromUndoStream(foundation::TStream& aStream);
    // The lists of the masters other than the default one; the reader replaces those lists.
    void SaveToUndoStreamMasters(foundation::TStream& aStream) const;
    void LoadFromUndoStreamMasters(foundation::TStream& aStream);

private:
    using TKey = std::tuple<const TGlyphContainer*, const TAnchorClass*, bool, const TFontMaster*>;
    using TEntries = std::vector<std::pair<TKey, TOTGPOSAnchorList>>;
    // The entries that aKeep accepts, in the stream order, and their project form.
    template <class F> void SaveEntries(foundation::TStream& aStream, F aKeep) const;
    TEntries ReadEntries(foundation::TStream& aStream) const;
    TOpenTypeFeatureSet* fFeatureSet;
    std::map<TKey, TOTGPOSAnchorList> fItems;
};

} // namespace fontengine
