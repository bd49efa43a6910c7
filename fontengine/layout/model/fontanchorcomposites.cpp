// The anchor store's queries by glyph, and the copies that give a composite the anchors of its
// members (automatic attachment).
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>

namespace fontengine {

// Calls aVisit once per stored layer, not once per class: a class with lists for the default and
// two masters is reported three times. The default master's lists arrive with a null master. The
// list handed over is the stored one, which is why the editing methods below cast its const away.
// A visitor must not add or remove sets or layers, since that would disturb the walk.
template <class F> void TGlyphAnchors::ForGlyph(const TGlyphContainer* aGlyph, F aVisit) const {
    const TAnchorContainer* container = ByGlyph(aGlyph);
    if (!container) return;
    for (const auto& set : container->VarAnchorSetList())
        for (auto& [master, list] : set->AnchorsLayers())
            aVisit(set->AnchorClass(), set->Mark(), master, list);
}

// The entry/exit class borrows the two roles: an entry is stored as the mark side and an exit as
// the base side, both in slot 0.
TOTGPOSAnchor* TGlyphAnchors::FindEntry(const TGlyphContainer* aGlyph, const TFontMaster* aMaster) const {
    return FindAnchor(aGlyph, CursiveClass(), true, 0, aMaster);
}

TOTGPOSAnchor* TGlyphAnchors::FindExit(const TGlyphContainer* aGlyph, const TFontMaster* aMaster) const {
    return FindAnchor(aGlyph, CursiveClass(), false, 0, aMaster);
}

// Having a list is not enough, because a list may hold nothing but null slots; one list in any
// class, role or master has to pass ContainsExistingAnchors.
bool TGlyphAnchors::HasAnchors(const TGlyphContainer* aGlyph) const {
    bool found = false;
    ForGlyph(aGlyph, [&](auto, bool, auto, const TOTGPOSAnchorList& aList) {
        found = found || aList.ContainsExistingAnchors();
    });
    return found;
}

// Cursive lists are left out because an entry is stored with the mark flag set; without that test
// a glyph with just an entry would count as a mark.
bool TGlyphAnchors::GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const {
    bool found = false;
    ForGlyph(aGlyph, [&](const TAnchorClass* aClass, bool aMark, auto, const TOTGPOSAnchorList& aList) {
        found = found || (aMark && aClass && !aClass->IsCursive() && aList.ContainsExistingAnchors());
    });
    return found;
}

namespace {

// Each class once, in the order first met.
void AddOnce(std::vector<const TAnchorClass*>& aList, const TAnchorClass* aClass) {
    // The order matters to callers: GetMarkAnchorClassesFallback picks the last base class met, so
    // a sorted container would change its answer.
    if (std::find(aList.begin(), aList.end(), aClass) == aList.end()) aList.push_back(aClass);
}

} // namespace

// Picks the class by which aMark can attach to aBase: one that aBase has in the base role and
// aMark in the mark role. Null when a glyph is null or has no anchors, or when they share no such
// class.
TAnchorClass* TGlyphAnchors::GetBestMarkAnchorClass(const TGlyphContainer* aBase,
                                                    const TGlyphContainer* aMark) const {
    if (!aBase || !aMark || !HasAnchors(aBase) || !HasAnchors(aMark)) return nullptr;
    std::vector<const TAnchorClass*> bases, marks;
    ForGlyph(aBase, [&](const TAnchorClass* aClass, bool aIsMark, auto, const TOTGPOSAnchorList&) {
        if (aClass && !aClass->IsCursive() && !aIsMark) AddOnce(bases, aClass);
    });
    ForGlyph(aMark, [&](const TAnchorClass* aClass, bool aIsMark, auto, const TOTGPOSAnchorList&) {
        if (aClass && !aClass->IsCursive() && aIsMark) AddOnce(marks, aClass);
    });
    TAnchorClassRefs candidates;
    for (const TAnchorClass* cls : marks)
        if (std::find(bases.begin(), bases.end(), cls) != bases.end())
            candidates.push_back(const_cast<TAnchorClass*>(cls));
    if (candidates.empty()) return nullptr;
    // Names tie often (classes read from a font are numbered): equal scores keep the order of the
    // class list, which is the font's.
    const TAnchorClassList* list = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    if (list)
        std::sort(candidates.begin(), candidates.end(), [&](const TAnchorClass* a, const TAnchorClass* b) {
            return list->IndexOf(a) < list->IndexOf(b);
        });
    // Has to follow the sort by index, whose order survives among equal scores because this one is
    // stable. With "top" and "bottom" both shared, "top" wins with 32768 against 16384; with two
    // names that score 0, the class earlier in the list wins.
    candidates.SortByImportance();
    return candidates.front();
}

// Prefers a class the glyph has in both roles and answers it for both. Failing that, the base
// class met last is answered and the mark side stays as constructed. Bases top, bottom with mark
// bottom give bottom twice; the same bases with no marks give bottom as the base alone.
TMarkAnchorClasses TGlyphAnchors::GetMarkAnchorClassesFallback(const TGlyphContainer* aGlyph) const {
    std::vector<const TAnchorClass*> bases, marks;
    ForGlyph(aGlyph, [&](const TAnchorClass* aClass, bool aIsMark, auto, const TOTGPOSAnchorList&) {
        if (aClass && !aClass->IsCursive()) AddOnce(aIsMark ? marks : bases, aClass);
    });
    TMarkAnchorClasses result;
    for (const TAnchorClass* cls : bases)
        if (std::find(marks.begin(), marks.end(), cls) != marks.end()) {
            result.AnchorClassBase = result.AnchorClassMark = const_cast<TAnchorClass*>(cls);
            return result;
        }
    if (!bases.empty()) result.AnchorClassBase = const_cast<TAnchorClass*>(bases.back());
    return result;
}

// Copies the slots from aFirst up to aFirst + aCount into aTo, starting at aComponentIndex and
// shifted by the offset. With aFirst 0 and aComponentIndex 2, slot 0 lands in 2 and slot 1 in 3.
// Null slots are skipped but still take up their position.
void TGlyphAnchors::AssignKnown(const TGlyphContainer* aFrom, const TGlyphContainer* aTo,
                                const TAnchorClass* aClass, bool aMark, int aFirst, int aCount,
                                int aComponentIndex, double aOffsetX, double aOffsetY,
                                const TFontMaster* aMaster) {
    const TBaseLayer* layer = aMaster;
    // Reads through an instance so that anchors this master takes from the default are copied too.
    // The instance owns its layer, so source stays valid while ForceAnchor below grows the store.
    std::unique_ptr<TVarAnchorLayerInstance> instance = InstanceNeededEx(aFrom, aClass, aMark, layer);
    const TOTGPOSAnchorList& source = instance->Layer()->Anchors();
    // The stored list is needed beside the copy: UsedByOther set on an anchor in source would be
    // lost with the instance. Null when this master keeps no list of its own.
    TOTGPOSAnchorList* own = const_cast<TOTGPOSAnchorList*>(Anchors(aFrom, aClass, aMark, aMaster));
    for (int i = aFirst; i < source.Count() && i < aFirst + aCount; ++i) {
        if (!source.ValidAnchor(i)) continue;
        if (own && own->ValidAnchor(i)) (*own)[i]->UsedByOther();
        TOTGPOSAnchor* target = ForceAnchor(aTo, aClass, aMark, aComponentIndex + i - aFirst, aMaster);
        // The target may be an existing anchor left locked by LockAnchors, so it is unlocked
        // before it is changed. AutoAttached comes after Assign, so nothing copied from the source
        // can undo it.
        target->Lock(false);
        target->Assign(*source[i]);
        target->Move(aOffsetX, aOffsetY);
        target->AutoAttached();
    }
}

// The classes are gathered before anything is copied, because AssignKnown adds to the store that
// ForGlyph walks. The count of 65536 stands for all slots; AssignKnown stops at the end of the
// source list anyway.
void TGlyphAnchors::AssignKnownBaseMarks(const TGlyphContainer* aFrom, const TGlyphContainer* aTo,
                                         int aComponentIndex, int aOffsetX, int aOffsetY,
                                         const TFontMaster* aMaster) {
    std::vector<const TAnchorClass*> classes;
    ForGlyph(aFrom, [&](const TAnchorClass* aClass, bool aIsMark, auto, const TOTGPOSAnchorList&) {
        if (aClass && !aClass->IsCursive() && !aIsMark) AddOnce(classes, aClass);
    });
    for (const TAnchorClass* cls : classes)
        AssignKnown(aFrom, aTo, cls, false, 0, 1 << 16, aComponentIndex, aOffsetX, aOffsetY, aMaster);
}

// One anchor from slot 0 to slot 0, so a later call for the same composite and master overwrites
// the entry an earlier one gave it.
void TGlyphAnchors::AssignKnownCursiveEntry(const TGlyphContainer* aFrom, const TGlyphContainer* aTo,
                                            int aOffsetX, int aOffsetY, const TFontMaster* aMaster) {
    AssignKnown(aFrom, aTo, CursiveClass(), true, 0, 1, 0, aOffsetX, aOffsetY, aMaster);
}

void TGlyphAnchors::AssignKnownCursiveExit(const TGlyphContainer* aFrom, const TGlyphContainer* aTo,
                                           int aOffsetX, int aOffsetY, const TFontMaster* aMaster) {
    AssignKnown(aFrom, aTo, CursiveClass(), false, 0, 1, 0, aOffsetX, aOffsetY, aMaster);
}

// Gives the composite the base anchors of a mark attached to it, so that further marks can stack
// on that mark. For each layer of the composite, the offset comes from the composite's base anchor
// and the mark's mark anchor of aClass, so the composite must have its base anchors of that class
// before this runs.
void TGlyphAnchors::AssignKnownMarkMarksCool(const TGlyphContainer* aMark, const TGlyphContainer* aComposite,
                                             const TAnchorClass* aClass, int aComponentIndex) {
    if (!aMark || !aComposite || !aClass) return;
    const TGlyphLayers& layers = aComposite->Layers();
    std::vector<const TAnchorClass*> classes;
    ForGlyph(aMark, [&](const TAnchorClass* aBaseClass, bool aIsMark, auto, const TOTGPOSAnchorList&) {
        if (aBaseClass && !aBaseClass->IsCursive() && !aIsMark) AddOnce(classes, aBaseClass);
    });
    for (int k = 0; k < layers.Count(); ++k) {
        const TFontMaster* master = layers.Get(k).Master();
        auto markAnchor = InstanceNeededEx(aMark, aClass, true, master);
        auto baseAnchor = InstanceNeededEx(aComposite, aClass, false, master);
        const TOTGPOSAnchorList& marks = markAnchor->Layer()->Anchors();
        const TOTGPOSAnchorList& bases = baseAnchor->Layer()->Anchors();
        // Without both anchors there is no offset for this master; it is passed over and the other
        // layers still get theirs.
        if (!marks.ValidAnchor(0) || !bases.ValidAnchor(0)) continue;
        const TPoint offset = bases[0]->Diff(*marks[0]);
        for (const TAnchorClass* cls : classes)
            AssignKnown(aMark, aComposite, cls, false, 0, 1, aComponentIndex, offset.X, offset.Y, master);
    }
}

// Lists filed under null, the key of the default master, add nothing, so a caller that needs the
// default has to add it itself.
void TGlyphAnchors::CollectMasters(const TGlyphContainer* aGlyph, TFontMasterReferenceList& aMasters) const {
    ForGlyph(aGlyph, [&](auto, bool, const TFontMaster* aMaster, const TOTGPOSAnchorList&) {
        if (aMaster) aMasters.AddUnique(const_cast<TFontMaster*>(aMaster));
    });
}

void TGlyphAnchors::MoveGlyphAnchors(const TGlyphContainer* aGlyph, const TFontMaster* aMaster, double aDiffX,
                                     double aDiffY) {
    // The default master's lists are filed under null, so comparing with aMaster itself would find
    // none of them. Moving the default's lists also moves what other masters take from them when
    // an instance is built.
    const TFontMaster* key = KeyMaster(aMaster);
    ForGlyph(aGlyph, [&](auto, bool, const TFontMaster* aListMaster, const TOTGPOSAnchorList& aList) {
        if (aListMaster == key) const_cast<TOTGPOSAnchorList&>(aList).Move(aDiffX, aDiffY);
    });
}

void TGlyphAnchors::LockAnchors(const TGlyphContainer* aGlyph, bool aLock) {
    ForGlyph(aGlyph, [&](auto, bool, auto, const TOTGPOSAnchorList& aList) {
        const_cast<TOTGPOSAnchorList&>(aList).LockAnchors(aLock);
    });
}

// Compacting waits until the walk is over, since it can remove the very sets ForGlyph is going
// through. It covers the whole store, not just this glyph.
void TGlyphAnchors::RemoveInheritedAnchors(const TGlyphContainer* aGlyph) {
    ForGlyph(aGlyph, [&](auto, bool, auto, const TOTGPOSAnchorList& aList) {
        const_cast<TOTGPOSAnchorList&>(aList).RemoveInheritedAnchors();
    });
    CompactAll();
}

// Marks one slot of the class and role in the lists of all masters; ReferenceAnchors does the same
// for all slots.
void TGlyphAnchors::ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                    int aComponentIndex) {
    ForGlyph(aGlyph, [&](const TAnchorClass* aListClass, bool aIsMark, auto, const TOTGPOSAnchorList& aList) {
        if (aListClass == aClass && aIsMark == aMark)
            const_cast<TOTGPOSAnchorList&>(aList).ReferenceAnchor(aComponentIndex);
    });
}

void TGlyphAnchors::DeleteAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                 int aComponentIndex, const TFontMaster* aMaster) {
    TOTGPOSAnchorList* list = FindList(TKey(aGlyph, aClass, aMark, KeyMaster(aMaster)));
    if (!list) return;
    list->DeleteAnchor(aComponentIndex);
    // Compact and RemoveEmpty may destroy the list and its container, so neither pointer is used
    // after them. The glyph is told last, when the store is consistent again; if there was no
    // list, it is not told at all.
    if (TAnchorContainer* container = ByGlyph(aGlyph)) container->VarAnchorSetList().Compact();
    RemoveEmpty();
    if (aGlyph) const_cast<TGlyphContainer*>(aGlyph)->AnchorsChanged();
}

// Compacting comes first because it is what can leave a container with no sets for RemoveEmpty to
// drop.
void TGlyphAnchors::CompactAll() {
    for (auto& container : fContainers)
        container->VarAnchorSetList().Compact();
    RemoveEmpty();
}

// Tests the anchors as they stand at aLayer, interpolated if need be. With a null aSelection it
// answers at the first hit; otherwise it gathers all hits, and the old selection is cleared even
// when there are none.
bool TGlyphAnchors::AnchorsInRectangle(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer,
                                       TDoubleRect aRect, TAnchorSelection* aSelection) const {
    if (aSelection) aSelection->Clear();
    if (aRect.Left > aRect.Right) std::swap(aRect.Left, aRect.Right);
    if (aRect.Top > aRect.Bottom) std::swap(aRect.Top, aRect.Bottom);
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    // Each class and role once: ForGlyph reports a pair again for each master, and the instance
    // built below already covers them all.
    std::vector<std::pair<const TAnchorClass*, bool>> sets;
    ForGlyph(aGlyph, [&](const TAnchorClass* aClass, bool aMark, auto, const TOTGPOSAnchorList&) {
        if (std::find(sets.begin(), sets.end(), std::pair{aClass, aMark}) == sets.end())
            sets.emplace_back(aClass, aMark);
    });
    bool found = false;
    for (const auto& [anchorClass, mark] : sets) {
        const auto instance = InstanceNeededEx(aGlyph, anchorClass, mark, aLayer);
        const TOTGPOSAnchorList& anchors = instance->Layer()->Anchors();
        for (int i = 0; i < anchors.Count(); ++i) {
            if (!anchors.ValidAnchor(i)) continue;
            const double x = anchors[i]->XCoord(), y = anchors[i]->YCoord();
            // Left and top are inclusive, right and bottom exclusive: between 0 and 100, an anchor
            // at 0 is in and one at 100 is out. A rectangle without width or height therefore
            // catches nothing.
            if (x < aRect.Left || x >= aRect.Right || y < aRect.Top || y >= aRect.Bottom) continue;
            if (!aSelection) return true;
            found = true;
            // The entry/exit class is not in the class list and is selected as -1, which
            // FindClassByIndex turns back into that class.
            const int classIndex = anchorClass && anchorClass->IsCursive() ? -1
                                   : classes                               ? classes->IndexOf(anchorClass)
                                                                           : -1;
            aSelection->AddSelection(classIndex, mark, i);
        }
    }
    return found;
}

void TGlyphAnchors::ValidateSelection(TGlyphContainer* aGlyph, const TFontMaster* aMaster) const {
    if (!aGlyph) return;
    TAnchorSelection& selection = aGlyph->AnchorSelection();
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    // Runs from the end so that a removal does not shift the items still to be checked. The item
    // is taken by value because the removal takes it out of the selection.
    for (int i = selection.Count() - 1; i >= 0; --i) {
        const TAnchorSelectionItem item = selection[i];
        const TAnchorClass* anchorClass =
            classes ? classes->FindClassByIndex(item.AnchorClassIndex) : nullptr;
        if (!TOTGPOSAnchor::IsValid(FindAnchor(aGlyph, anchorClass, item.Mark, item.ComponentIndex, aMaster)))
            selection.RemoveSelection(item.AnchorClassIndex, item.Mark, item.ComponentIndex);
    }
}

} // namespace fontengine
