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
#include <unordered_map>
#include <vector>

namespace fontengine {

class TAnchorSelection;
class TBaseLayer;
class TGlyphContainer;
class TFontMaster;
class TOpenTypeFeatureSet;

class TAnchorClassList {
public:
    // The model's list owns its classes; a reference list (below) only names classes of another.
    explicit TAnchorClassList(bool aOwnsObjects = true)
        : fOwnsObjects(aOwnsObjects), fEntryExitClass(std::make_unique<TAnchorClassCursive>()) {}
    TAnchorClassList(const TAnchorClassList&) = delete;
    TAnchorClassList& operator=(const TAnchorClassList&) = delete;
    TAnchorClassList(TAnchorClassList&&) noexcept = default;
    TAnchorClassList& operator=(TAnchorClassList&&) = delete;
    virtual ~TAnchorClassList() { Clear(); }
    int Count() const { return int(fItems.size()); }
    TAnchorClass* Get(int aIndex) const;
    const std::vector<TAnchorClass*>& Items() const { return fItems; }
    // Appends aClass, which an owning list then owns; a reference list may hold null entries.
    int Add(TAnchorClass* aClass);
    // Puts aClass at aIndex; an owning list destroys the class that was there.
    void Replace(int aIndex, TAnchorClass* aClass);
    TAnchorClass* FindByName(const std::string& aName) const;
    // The first class of that name, ASCII case ignored.
    TAnchorClass* FindClass(const std::string& aName) const;
    // The class at aIndex, the cursive class for -1, else null.
    TAnchorClass* FindClassByIndex(int aIndex) const;
    // Appends a class of that name whose id is its index.
    TAnchorClass* CreateClass(const std::string& aName);
    // A class named "Anchor_" and the next number of this list's counter that no class has yet
    // (classes read from a file may already hold such names).
    TAnchorClass* CreateUniqueClass();
    // FindClass, else CreateClass.
    TAnchorClass* ForceClass(const std::string& aName);
    // The classes conventionally used for a combining mark, by its canonical combining class;
    // either may be null (no convention, or the font has no class of that name).
    TMarkAnchorClasses GetMarkAnchorClasses(int32_t aMarkCodePoint) const;
    TAnchorClassCursive* EntryExitClass() const { return fEntryExitClass.get(); }
    void Clear();
    // The index of aClass; -1 for the cursive class or one of another list.
    int IndexOf(const TAnchorClass* aClass) const;
    // Takes the class out (an owning list destroys it); the caller has dropped every use of it.
    void Remove(TAnchorClass* aClass);
    // Each class's id becomes its index.
    void RebuildIds();
    void ClearReferences();
    // Classes of the same names, in the same order.
    void Assign(const TAnchorClassList& aSource);
    // A count, then each name; the reader replaces the list only once every name is read.
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);
    // The previous project form: a count that includes the former cursive entry, then each name
    // as a length and UTF-16 units; the first entry is skipped, entry i becomes class i - 1.
    void LoadFromStreamInk13(foundation::TStream& aStream);

private:
    std::vector<TAnchorClass*> fItems;
    bool fOwnsObjects;
    std::unique_ptr<TAnchorClassCursive> fEntryExitClass;
    int32_t fAnchorCounter = 0;
};

// The classes of one attachment subtable, in its mark class order: classes of the model's list,
// not owned (their ids are renumbered to this order before the subtable is written). Classes are
// made by the model's list, never here.
class TAnchorClassReferenceList : public TAnchorClassList {
public:
    TAnchorClassReferenceList() : TAnchorClassList(false) {}
    TAnchorClass* CreateClass(const std::string&) = delete;
    TAnchorClass* CreateUniqueClass() = delete;
    TAnchorClass* ForceClass(const std::string&) = delete;
    void Assign(const TAnchorClassList&) = delete;
    void LoadFromStreamInk14(foundation::TStream&) = delete;
};

// A temporary list of classes that owns none of them.
class TAnchorClassRefs : public std::vector<TAnchorClass*> {
public:
    // One bit per word found in the name (case-sensitive): "stacked" weighs most, then the
    // positions ("top", "bottom", ...) and the mark shapes.
    static int32_t Importance(const std::string& aName);
    // Highest importance first; equal scores keep the order they had.
    void SortByImportance();
};

// The role of an anchor set: entry and exit for the cursive class, base and mark for the others.
enum TAnchorType : uint8_t { atEntry, atExit, atBase, atMark };

class TVarAnchorSetList;
class TAnchorContainer;

// The anchors of one glyph for one class and role: one anchor list per font master (the default
// master's kept without master), one anchor per ligature component.
// A font's many sets come from an import's blocks, with their lists.
class TVarAnchorSet : public TBlockAllocated {
public:
    using TLayer = std::pair<const TFontMaster*, TOTGPOSAnchorList>;
    using TLayers = std::vector<TLayer, TBlockAllocator<TLayer>>;
    TVarAnchorSet(TVarAnchorSetList* aParent, const TAnchorClass* aClass, bool aMark)
        : fParent(aParent), fMark(aMark), fAnchorClass(aClass) {}
    TVarAnchorSetList* Parent() const { return fParent; }
    bool Mark() const { return fMark; }
    const TAnchorClass* AnchorClass() const { return fAnchorClass; }
    void SetAnchorClass(const TAnchorClass* aClass) { fAnchorClass = aClass; }
    TAnchorType AnchorType() const;
    // "Entry", "Exit", "Base" or "Mark".
    std::string AnchorClassTypeName() const;
    // The number of anchors the glyph uses: its ligature components for a base set of a
    // ligature, else 1.
    int UsedAnchorCount() const;
    TLayers& AnchorsLayers() { return fAnchorsLayers; }
    const TLayers& AnchorsLayers() const { return fAnchorsLayers; }
    // Null when the set has no list of that master.
    TOTGPOSAnchorList* FindLayer(const TFontMaster* aMaster);
    TOTGPOSAnchorList& ForceLayer(const TFontMaster* aMaster);
    // Compacts every list and drops the lists left without a valid anchor.
    void Compact();

private:
    TVarAnchorSetList* fParent;
    bool fMark;
    TLayers fAnchorsLayers;
    const TAnchorClass* fAnchorClass;
};

// The sets of one glyph, at most one per class and role, in the order they were made.
class TVarAnchorSetList {
public:
    explicit TVarAnchorSetList(TAnchorContainer* aParent) : fParent(aParent) {}
    TAnchorContainer* Parent() const { return fParent; }
    int Count() const { return int(fItems.size()); }
    TVarAnchorSet& Get(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    TVarAnchorSet* FindAnchorSet(const TAnchorClass* aClass, bool aMark) const;
    TVarAnchorSet& ForceAnchorSet(const TAnchorClass* aClass, bool aMark);
    bool HasMarkAnchors() const;
    void Delete(int aIndex) { fItems.erase(fItems.begin() + aIndex); }
    // Drops the sets left without lists (after compacting them).
    void Compact();
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    TAnchorContainer* fParent;
    std::vector<std::unique_ptr<TVarAnchorSet>, TBlockAllocator<std::unique_ptr<TVarAnchorSet>>> fItems;
};

// Sets gathered from several glyphs; owns none of them, and an entry may be null.
class TVarAnchorSetRefList : public std::vector<const TVarAnchorSet*> {
public:
    using std::vector<const TVarAnchorSet*>::vector;
    // Same length and, position by position, both null or both sets with equal anchor lists per
    // master.
    bool SameEx(const TVarAnchorSetRefList& aOther) const;
};

// The anchors of one glyph.
class TAnchorContainer : public TBlockAllocated {
public:
    explicit TAnchorContainer(const TGlyphContainer* aGlyph) : fGlyph(aGlyph), fVarAnchorSetList(this) {}
    TAnchorContainer(const TAnchorContainer&) = delete;
    TAnchorContainer& operator=(const TAnchorContainer&) = delete;
    const TGlyphContainer* Glyph() const { return fGlyph; }
    TVarAnchorSetList& VarAnchorSetList() { return fVarAnchorSetList; }
    const TVarAnchorSetList& VarAnchorSetList() const { return fVarAnchorSetList; }

private:
    const TGlyphContainer* fGlyph;
    TVarAnchorSetList fVarAnchorSetList;
};

// One master's anchor as a reader gives it: the master (null for the default) and the position.
struct TAnchorLayerCoords {
    const TFontMaster* Master = nullptr;
    int16_t X = 0, Y = 0;
};

class TGlyphAnchors {
public:
    // aFeatureSet is the layout model; its font gives the masters and axes of instances.
    explicit TGlyphAnchors(TOpenTypeFeatureSet* aFeatureSet = nullptr) : fFeatureSet(aFeatureSet) {}
    // The anchor of that glyph, class, role (mark or base), component and master; made, with the
    // lower components as NULL anchors, when missing.
    TOTGPOSAnchor* ForceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                               int aComponentIndex, const TFontMaster* aMaster = nullptr);
    // The set of that glyph, class and role, made when missing; a reader that gives one anchor
    // in many masters finds the set once and forces each master's anchor in it.
    TVarAnchorSet& ForceAnchorSet(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark) {
        return ForceByGlyph(aGlyph).ForceAnchorSet(aClass, aMark);
    }
    // ForceAnchor of the set's glyph, class and role.
    TOTGPOSAnchor* ForceAnchor(TVarAnchorSet& aSet, int aComponentIndex,
                               const TFontMaster* aMaster = nullptr);
    // ForceAnchor(aSet, aComponentIndex, master) and SetCoords for aFirst, then for each of aCount
    // layers in turn, with the default master looked up once: a reader replays one anchor
    // table's layers so.
    void SetAnchorLayers(TVarAnchorSet& aSet, int aComponentIndex, const TAnchorLayerCoords& aFirst,
                         const TAnchorLayerCoords* aLayers, size_t aCount);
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
    // Anchors of that glyph, of the cursive class, exit (base role) or entry (mark role).
    TOTGPOSAnchor* FindEntry(const TGlyphContainer* aGlyph, const TFontMaster* aMaster = nullptr) const;
    TOTGPOSAnchor* FindExit(const TGlyphContainer* aGlyph, const TFontMaster* aMaster = nullptr) const;
    // The glyph has any anchor list, or a list of the mark role of a non-cursive class.
    bool HasAnchors(const TGlyphContainer* aGlyph) const;
    bool GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const;
    // The classes of aMark's mark lists for which aBase has base lists, the most important
    // first; null when there is none.
    TAnchorClass* GetBestMarkAnchorClass(const TGlyphContainer* aBase, const TGlyphContainer* aMark) const;
    // The first class the glyph has both as base and mark; else the last base class and no mark.
    TMarkAnchorClasses GetMarkAnchorClassesFallback(const TGlyphContainer* aGlyph) const;

    // Building a composite from its members (aFrom a member, aTo the composite): the member's
    // base anchors of aMaster, each moved by the member's offset, become the composite's at
    // aComponentIndex + i, marked inherited; the member's own anchors are marked used.
    void AssignKnownBaseMarks(const TGlyphContainer* aFrom, const TGlyphContainer* aTo, int aComponentIndex,
                              int aOffsetX, int aOffsetY, const TFontMaster* aMaster);
    void AssignKnownCursiveEntry(const TGlyphContainer* aFrom, const TGlyphContainer* aTo, int aOffsetX,
                                 int aOffsetY, const TFontMaster* aMaster);
    void AssignKnownCursiveExit(const TGlyphContainer* aFrom, const TGlyphContainer* aTo, int aOffsetX,
                                int aOffsetY, const TFontMaster* aMaster);
    // After mark aMark is attached to the composite by aClass: the mark's own base anchors move
    // with it into the composite at aComponentIndex, so that later marks stack on it.
    void AssignKnownMarkMarksCool(const TGlyphContainer* aMark, const TGlyphContainer* aComposite,
                                  const TAnchorClass* aClass, int aComponentIndex);
    // The masters (other than the default) the glyph's anchors have lists of.
    void CollectMasters(const TGlyphContainer* aGlyph, TFontMasterReferenceList& aMasters) const;
    // Every anchor of the glyph in aMaster moves (locked ones stay).
    void MoveGlyphAnchors(const TGlyphContainer* aGlyph, const TFontMaster* aMaster, double aDiffX,
                          double aDiffY);
    // Locks (or unlocks) every anchor of the glyph: locked anchors do not move.
    void LockAnchors(const TGlyphContainer* aGlyph, bool aLock);
    // Drops the anchors automatic attachment made for the glyph, then compacts.
    void RemoveInheritedAnchors(const TGlyphContainer* aGlyph);
    // One reference more on that component's anchor in every master.
    void ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                         int aComponentIndex);
    void DeleteAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                      int aComponentIndex, const TFontMaster* aMaster = nullptr);
    // Drops trailing NULL anchors and the lists left without any anchor.
    void CompactAll();
    // The glyph's valid anchors at aLayer (null: the default master) with left <= X < right and
    // top <= Y < bottom of the normalised rectangle. Without a selection, whether any is there;
    // with one, every such anchor is selected (the selection is cleared first).
    bool AnchorsInRectangle(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer, TDoubleRect aRect,
                            TAnchorSelection* aSelection) const;
    // Drops from the glyph's anchor selection, last first, what is no valid anchor of aMaster.
    void ValidateSelection(TGlyphContainer* aGlyph, const TFontMaster* aMaster) const;

    bool IsEmpty() const { return fContainers.empty(); }
    void Clear() {
        fContainers.clear();
        fByGlyph.clear();
    }
    // The number of anchor lists (glyph, class, role and master).
    int Count() const;
    // The glyph's container, or null.
    TAnchorContainer* ByGlyph(const TGlyphContainer* aGlyph) const;
    // The glyph's set list, made with its container when missing.
    TVarAnchorSetList& ForceByGlyph(const TGlyphContainer* aGlyph);
    void DeleteByGlyph(const TGlyphContainer* aGlyph);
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
    // The copy-and-paste form of one glyph's anchors: per set its class by name (or the cursive
    // class) and role, per list the design-space location of its master and the anchors. The
    // reader takes the glyph's anchors out and forces classes by name and masters by location;
    // it reads the whole form before it changes anything.
    void SaveToUniversalStream(foundation::TStream& aStream, const TGlyphContainer* aGlyph) const;
    void LoadFromUniversalStream(foundation::TStream& aStream, const TGlyphContainer* aGlyph);
    // The same for the glyph's anchors at one location (a master's or an interpolated one,
    // null: the default master); the reader replaces the glyph's lists of aMaster.
    void SaveToUniversalStreamInstance(foundation::TStream& aStream, const TGlyphContainer* aGlyph,
                                       const TBaseLayer* aLayer) const;
    void LoadFromUniversalStreamInstance(foundation::TStream& aStream, const TGlyphContainer* aGlyph,
                                         TFontMaster* aMaster);

private:
    using TKey = std::tuple<const TGlyphContainer*, const TAnchorClass*, bool, const TFontMaster*>;
    // The default master's lists are keyed without master.
    const TFontMaster* KeyMaster(const TFontMaster* aMaster) const;
    const TAnchorClass* CursiveClass() const;
    // Calls aVisit(class, mark, master, list) for every list of the glyph.
    template <class F> void ForGlyph(const TGlyphContainer* aGlyph, F aVisit) const;
    void AssignKnown(const TGlyphContainer* aFrom, const TGlyphContainer* aTo, const TAnchorClass* aClass,
                     bool aMark, int aFirst, int aCount, int aComponentIndex, double aOffsetX,
                     double aOffsetY, const TFontMaster* aMaster);
    using TEntries = std::vector<std::pair<TKey, TOTGPOSAnchorList>>;
    // The entries that aKeep accepts, in the stream order, and their project form.
    template <class F> void SaveEntries(foundation::TStream& aStream, F aKeep) const;
    TEntries ReadEntries(foundation::TStream& aStream) const;
    // The storage primitives: one list by key, every list with its key (in container and set
    // order), and removal of lists; removal drops sets and containers left empty.
    TOTGPOSAnchorList* FindList(const TKey& aKey) const;
    TOTGPOSAnchorList& ForceList(const TKey& aKey);
    template <class F> void ForEachList(F aVisit) const;
    template <class P> void EraseLists(P aDrop);
    // Drops the sets without lists and the containers without sets.
    void RemoveEmpty();
    TOpenTypeFeatureSet* fFeatureSet;
    std::vector<std::unique_ptr<TAnchorContainer>> fContainers;
    std::unordered_map<const TGlyphContainer*, TAnchorContainer*, std::hash<const TGlyphContainer*>,
                       std::equal_to<const TGlyphContainer*>,
                       TBlockAllocator<std::pair<const TGlyphContainer* const, TAnchorContainer*>>>
        fByGlyph;
};

template <class F> void TGlyphAnchors::ForEachList(F aVisit) const {
    for (const auto& container : fContainers)
        for (const auto& set : container->VarAnchorSetList())
            for (auto& [master, list] : set->AnchorsLayers())
                aVisit(TKey(container->Glyph(), set->AnchorClass(), set->Mark(), master), list);
}

template <class P> void TGlyphAnchors::EraseLists(P aDrop) {
    for (const auto& container : fContainers)
        for (const auto& set : container->VarAnchorSetList())
            std::erase_if(set->AnchorsLayers(), [&](auto& aLayer) {
                return aDrop(TKey(container->Glyph(), set->AnchorClass(), set->Mark(), aLayer.first),
                             aLayer.second);
            });
    RemoveEmpty();
}

} // namespace fontengine
